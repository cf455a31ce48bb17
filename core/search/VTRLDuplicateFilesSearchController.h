#pragma once

#include "core/search/VTRLFolderSearchController.h"

// Finds files and packages with identical contents in a set of folders and publishes
// each set of them as a VTRLDuplicatesGroup (VTRLDuplicateFilesEvaluator says how).
// Hidden items, links, aliases (they have no fingerprint), applications, empty files and
// everything inside packages never join a group; packages are weighed whole, after the
// walk.
//
// An item reached by a second path in one run (overlapping folders, a folder that is a
// link to another, a bind mount, a hard link) is weighed once, by the path the walk
// reached first: a group never holds one item twice, so removing "the copies" never
// removes the only one. Hard links of one file are therefore never duplicates of each
// other.
//
// Each run starts from nothing: it withdraws the results of the last one. A stop ends a
// run within one block of reading (the cancel flag); a run that was stopped leaves no
// results.
//
// Threads: the run walks on the search manager's serial queue and compares the files it
// met, in the walk's order, on a thread of its own, while a few readers read their first
// bytes ahead (PrefixDigestReaders); groups are published from the comparing thread, and
// packages are weighed on the run's thread once the files are done. stopSearch() and
// notePathsWereDeleted() on the main thread.
class VTRLDuplicateFilesSearchController : public VTRLFolderSearchController
{
    Q_OBJECT
public:
    using VTRLFolderSearchController::VTRLFolderSearchController;
    ~VTRLDuplicateFilesSearchController() override;

    // Groups are published as they are: no path filter applies to them.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;
    void search() override;
    // Removes each deleted item from the group that holds it (on the main thread). Groups
    // stay among the results, also with fewer than two members.
    void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results) override;
};
