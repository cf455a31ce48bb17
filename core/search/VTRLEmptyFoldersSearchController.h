#pragma once

#include "core/search/VTRLFolderSearchController.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class VTRLDirectory;

// Finds the folders that hold nothing (but the bookkeeping files ".localized" and
// ".DS_Store") in a set of folders and publishes each as a VTRLDirectory; only the
// innermost are reported (a folder that holds an empty folder holds something). A search
// folder that is itself empty is reported too. Hidden items count as contents; links,
// aliases and packages count as contents and are never entered.
//
// A folder is reported only when it was listed to its end and held nothing: one that
// cannot be opened or read, or that the walk does not enter (a bind mount of a folder
// above it, which would otherwise make the walk endless), is never taken for empty.
//
// An empty folder that belongs to the system (an installed package's, an exact system
// folder) is published with the system-path protection set, for the pane to show it
// locked; excluded and blacklisted folders are held back as by every search.
//
// A run adds to the results; changing the folders (to another set) forgets them. A stop
// ends a run before its next entry (the cancel flag); what it published stays, each a
// true empty folder.
//
// Threads: the run is on the search manager's serial queue; stopSearch() and
// setSearchDirectories() on the main thread.
class VTRLEmptyFoldersSearchController : public VTRLFolderSearchController
{
    Q_OBJECT
public:
    using VTRLFolderSearchController::VTRLFolderSearchController;
    ~VTRLEmptyFoldersSearchController() override;

    // ".localized" and ".DS_Store".
    const QSet<QString>& ignoredFilenames() const { return m_ignoredFilenames; }

    // Setting another set of folders invalidates the search first; setting the same set
    // keeps the results.
    void setSearchDirectories(const QList<QUrl>& directories) override;

    // A result for the folder: its URL, localized URL, icon, modification date and
    // system-path protection.
    std::shared_ptr<VTRLDirectory> directoryWithURL(const QUrl& url) const;
    // Reports the empty folders in and below the folder (the folder itself included).
    void searchEmptyFoldersInDirectory(const QUrl& folder);
    void search() override;
    // The system's own folders pass (they carry their protection); see above.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;

private:
    const QSet<QString> m_ignoredFilenames{QStringLiteral(".localized"), QStringLiteral(".DS_Store")};
};
