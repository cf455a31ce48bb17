#pragma once

#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"
#include "core/search/engine/VTRLPathInfo.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class VTRLDuplicatesGroup;

// Narrows the items of one run down to groups of identical ones in three stages, so that
// only what could be equal is read: items that share an identifier (files: a size) get a
// preliminary hash, items that also share it get a full hash, and items that also share
// that are compared byte for byte with the founding item of their hash (the first to
// reach that hash) before they join its group. An item whose bytes differ from the
// founder's is left out, so an MD5 collision never groups two different items.
//
// Each item enters each stage once, and only once another item shares its previous
// fingerprint; whichever item of a matching pair comes second makes the group. An item is
// offered to each stage at most once, also when its fingerprint cannot be computed (it is
// never read again for the items that follow), so the work per item stays the same however
// many items share a size. Plain files take the first two stages by numbers (their size,
// then their size and first bytes: VTRLDuplicateFilesSearchContext), and get an info only
// once another file shares both; packages take them by identifier and preliminary hash.
// Plain files that share both are compared byte for byte with the founders of the
// contents met under their prefix instead of being hashed first (a hash costs a whole
// read of every file, and a group's members are compared anyway); only a prefix with
// more than kMostContentsCompared different contents falls back to hashing, so the work
// per file stays bounded.
// Used on the search's thread only.
class VTRLDuplicateFilesEvaluator
{
public:
    // The most distinct contents of one size and prefix that a new plain file is compared
    // with byte for byte; past them, the prefix's files are hashed (each read once) instead.
    static constexpr size_t kMostContentsCompared = 8;

    explicit VTRLDuplicateFilesEvaluator(std::shared_ptr<VTRLDuplicateFilesSearchContext> context);

    const std::shared_ptr<VTRLDuplicateFilesSearchContext>& context() const { return m_context; }

    // Puts the info into the stage map of the fingerprint and answers the infos that share
    // its value, the info among them; null when it has no such value or already entered
    // that map.
    const VTRLDuplicateFilesSearchContext::InfoList* mapInfo(const VTRLPathInfoPtr& info,
                                                             VTRLDuplicateFilesSearchContext::StageMap& map,
                                                             VTRLPathInfo::Fingerprint key);
    // Takes one new item through the stages; answers the groups it made (usually none).
    // Members it adds to a group made earlier reach that group's list on the main thread.
    QList<std::shared_ptr<VTRLDuplicatesGroup>> evaluateInfo(const VTRLPathInfoPtr& info);
    // The same for the plain file at `path` (UTF-8 bytes) of `size` bytes, as a walk meets
    // it: while no other file has its size, only the path is kept.
    QList<std::shared_ptr<VTRLDuplicatesGroup>> evaluateFileWithPath(std::string_view path, quint64 size);
    // The same for the item at `url`: a package info for a package, else a file info.
    QList<std::shared_ptr<VTRLDuplicatesGroup>> evaluateFileAtURL(const QUrl& url);
    // The list of the value in the map, made (empty) when missing; null without a value.
    static VTRLDuplicateFilesSearchContext::InfoList*
    objectsWithKey(const std::optional<QString>& value, VTRLDuplicateFilesSearchContext::StageMap& map);

    // How many times an item was offered to a stage (calls of mapInfo, and each plain
    // file's entry into the size and the prefix stage): the measure of the evaluator's own
    // work, which tests read.
    quint64 mappingsTried() const { return m_mappingsTried; }

private:
    // The first two stages of a plain file, given by its info or else by its path; `stored`
    // is the path's copy in the context's store when it has one already.
    void enterSizeStage(std::string_view path, quint64 size, VTRLPathInfoPtr info,
                        QList<std::shared_ptr<VTRLDuplicatesGroup>>& made);
    void enterPrefixStage(std::string_view path, VTRLDuplicateFilesSearchContext::StoredPath stored,
                          quint64 size, VTRLPathInfoPtr info,
                          QList<std::shared_ptr<VTRLDuplicatesGroup>>& made);
    // An info of a plain file that took the first two stages; without a digest of its first
    // bytes, it reads them when asked.
    VTRLPathInfoPtr fileInfo(std::string_view path, quint64 size,
                             const std::optional<QString>& preliminaryMD5Hash) const;
    // The third stage of a plain file that shares its prefix with another: compared with
    // the founder of each content of the prefix met so far, it joins the first it equals
    // (making its group with the second member) or founds a content of its own, kept as its
    // path. Its info is not kept either way.
    void enterContentsStage(const VTRLDuplicateFilesSearchContext::FilePrefix& key,
                            const VTRLPathInfoPtr& info, QList<std::shared_ptr<VTRLDuplicatesGroup>>& made);
    // Turns the prefix over to the full-hash map: each content's founder gets an info, is
    // hashed and becomes the founder of its hash's list, with its group, if any.
    void hashContents(const VTRLDuplicateFilesSearchContext::FilePrefix& key,
                      VTRLDuplicateFilesSearchContext::PrefixContents& prefix);
    // The item that has just joined a list of two or more of the stage before: into the
    // preliminary-hash stage, or the full-hash stage (and its group).
    void enterPreliminaryStage(const VTRLPathInfoPtr& info,
                               QList<std::shared_ptr<VTRLDuplicatesGroup>>& made);
    void enterHashStage(const VTRLPathInfoPtr& info, QList<std::shared_ptr<VTRLDuplicatesGroup>>& made);
    // The last stage for an info that has just joined the full-hash list `same`.
    void groupInfo(const VTRLPathInfoPtr& info, const QString& hash,
                   const VTRLDuplicateFilesSearchContext::InfoList& same,
                   QList<std::shared_ptr<VTRLDuplicatesGroup>>& made);

    std::shared_ptr<VTRLDuplicateFilesSearchContext> m_context;
    quint64 m_mappingsTried = 0;
    std::vector<char> m_compareBlocks; // room for the comparisons of file contents
};
