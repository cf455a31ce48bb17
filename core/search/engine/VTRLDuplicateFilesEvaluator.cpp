/*
 * Decides which items of a run are duplicates while reading as little of them as it can. Plain
 * files go by size, then prefix, then direct comparison, with full hashes as the fallback;
 * packages go by identifier, preliminary hash and full hash. An item waits in the context's tables
 * until a second one matches it, and the earlier one is then sent on ahead of the later. New
 * groups are appended to the list passed down as made, while members of an existing group go only
 * to the context's addDuplicate. The tables are used without a lock.
 */
#include "core/search/engine/VTRLDuplicateFilesEvaluator.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/search/engine/VTRLFileInfo.h"
#include "core/search/engine/VTRLPackageInfo.h"

#include <QFile>

#include <algorithm>
#include <cstring>

using Fingerprint = VTRLPathInfo::Fingerprint;
using InfoList = VTRLDuplicateFilesSearchContext::InfoList;

VTRLDuplicateFilesEvaluator::VTRLDuplicateFilesEvaluator(
    std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_context(std::move(context))
{}

InfoList* VTRLDuplicateFilesEvaluator::objectsWithKey(const std::optional<QString>& value,
                                                      VTRLDuplicateFilesSearchContext::StageMap& map)
{
    // No list is made without a value, so items whose fingerprint failed never meet under a common
    // key.
    if (!value)
        return nullptr;
    return &map[*value];
}

const InfoList* VTRLDuplicateFilesEvaluator::mapInfo(const VTRLPathInfoPtr& info,
                                                     VTRLDuplicateFilesSearchContext::StageMap& map,
                                                     Fingerprint key)
{
    ++m_mappingsTried;
    // The mark is tested before the fingerprint is asked for, because working one out can mean
    // reading the item.
    if (!info || info->isMapped(key))
        return nullptr;
    InfoList* same = objectsWithKey(info->fingerprint(key), map);
    if (!same)
        return nullptr;
    info->setMapped(key);
    same->push_back(info);
    return same;
}

QList<std::shared_ptr<VTRLDuplicatesGroup>>
VTRLDuplicateFilesEvaluator::evaluateInfo(const VTRLPathInfoPtr& info)
{
    QList<std::shared_ptr<VTRLDuplicatesGroup>> made;
    // A plain file goes by its size and path and is done here; the identifier map below is for the
    // other items.
    if (auto* file = dynamic_cast<VTRLFileInfo*>(info.get())) {
        const QByteArray path = info->path().toUtf8();
        enterSizeStage(std::string_view(path.constData(), size_t(path.size())), file->filesize(), info, made);
        return made;
    }
    const InfoList* sameIdentifier = mapInfo(info, m_context->map(), Fingerprint::Identifier);
    if (!sameIdentifier || sameIdentifier->size() < 2)
        return made;
    // The first item of a list waited alone; the second one to join takes it along.
    if (sameIdentifier->size() == 2)
        enterPreliminaryStage(sameIdentifier->front(), made);
    enterPreliminaryStage(info, made);
    return made;
}

QList<std::shared_ptr<VTRLDuplicatesGroup>>
VTRLDuplicateFilesEvaluator::evaluateFileWithPath(std::string_view path, quint64 size)
{
    QList<std::shared_ptr<VTRLDuplicatesGroup>> made;
    enterSizeStage(path, size, nullptr, made);
    return made;
}

VTRLPathInfoPtr VTRLDuplicateFilesEvaluator::fileInfo(std::string_view path, quint64 size,
                                                      const std::optional<QString>& preliminaryMD5Hash) const
{
    auto info = std::make_shared<VTRLFileInfo>(QString::fromUtf8(path.data(), qsizetype(path.size())),
                                               m_context, size);
    if (preliminaryMD5Hash)
        info->setPreliminaryMD5Hash(*preliminaryMD5Hash);
    // A file that gets its info here has both early stages behind it. The marks keep mapInfo from
    // entering it into those maps should it be offered again.
    info->setMapped(Fingerprint::Identifier);
    info->setMapped(Fingerprint::PreliminaryMD5Hash);
    return info;
}

void VTRLDuplicateFilesEvaluator::enterSizeStage(std::string_view path, quint64 size, VTRLPathInfoPtr info,
                                                 QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    ++m_mappingsTried;
    if (info) {
        if (info->isMapped(Fingerprint::Identifier))
            return;
        info->setMapped(Fingerprint::Identifier);
    }
    // With three files of 500 bytes, the first is kept as a path in loneSizes, the second moves
    // the size to sharedSizes and sends both on, and the third goes straight on from here.
    if (m_context->sharedSizes().contains(size)) {
        enterPrefixStage(path, nullptr, size, std::move(info), made);
        return;
    }
    auto& lone = m_context->loneSizes();
    const auto first = lone.find(size);
    if (first == lone.end()) {
        // Alone so far: the path is all that is kept (an info given is dropped).
        lone.emplace(size, m_context->storePath(path));
        return;
    }
    // The second file of the size takes the first along, which waited as a path.
    const VTRLDuplicateFilesSearchContext::StoredPath firstStored = first->second;
    // The stored path was copied out first, since the erase invalidates the iterator. A size is in
    // loneSizes or in sharedSizes, never in both.
    lone.erase(first);
    m_context->sharedSizes().insert(size);
    // The first file goes ahead so that it becomes the founder the second is compared with. The
    // rebuilt path is a temporary that lives until this call returns, so the callee must not keep
    // the view; it gets the stored record for that.
    enterPrefixStage(m_context->storedPath(firstStored), firstStored, size, nullptr, made);
    enterPrefixStage(path, nullptr, size, std::move(info), made);
}

void VTRLDuplicateFilesEvaluator::enterPrefixStage(std::string_view path,
                                                   VTRLDuplicateFilesSearchContext::StoredPath stored,
                                                   quint64 size, VTRLPathInfoPtr info,
                                                   QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    if (m_context->isCancelled())
        return;
    ++m_mappingsTried;
    // A file whose first bytes cannot be read leaves the search here, read no further.
    std::optional<QString> digest;
    if (info)
        digest = info->preliminaryMD5Hash();
    else
        digest = m_context->prefixDigestOfFile(path, size);
    if (!digest)
        return;
    VTRLDuplicateFilesSearchContext::FilePrefix key;
    key.size = size;
    // The empty text of an empty file stays all zero.
    const QByteArray bytes = QByteArray::fromHex(digest->toLatin1());
    // Only as many digest bytes as the key has room for are copied. Files that agree in that part
    // but differ elsewhere can share a key, which does no harm to the groups: bytes are compared
    // before anything joins one.
    std::memcpy(key.digest.data(), bytes.constData(), std::min(size_t(bytes.size()), key.digest.size()));

    auto& sharedPrefixes = m_context->prefixContents();
    if (sharedPrefixes.contains(key)) {
        if (!info)
            info = fileInfo(path, size, *digest);
        info->setMapped(Fingerprint::PreliminaryMD5Hash);
        enterContentsStage(key, info, made);
        return;
    }
    // Taking the path out moves the prefix from the lone table to the shared one, as with sizes. A
    // null answer means this is the first file with the prefix.
    const VTRLDuplicateFilesSearchContext::StoredPath first = m_context->lonePrefixes().take(key);
    if (!first) {
        // A file that already waited in the size stage has a record, which is used again instead
        // of storing its path twice.
        m_context->keepLonePrefix(key, stored ? stored : m_context->storePath(path));
        return;
    }
    // The second file of the prefix takes the first along, which waited as a path.
    sharedPrefixes.try_emplace(key);
    const VTRLPathInfoPtr founder = fileInfo(m_context->storedPath(first), size, *digest);
    if (!info)
        info = fileInfo(path, size, *digest);
    info->setMapped(Fingerprint::PreliminaryMD5Hash);
    // The order matters: the founder finds no contents yet and becomes the first entry, and the
    // second file is then compared with it.
    enterContentsStage(key, founder, made);
    enterContentsStage(key, info, made);
}

void VTRLDuplicateFilesEvaluator::enterContentsStage(const VTRLDuplicateFilesSearchContext::FilePrefix& key,
                                                     const VTRLPathInfoPtr& info,
                                                     QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    using Comparison = VTRLFileInfo::Comparison;
    if (m_context->isCancelled())
        return;
    ++m_mappingsTried;
    VTRLDuplicateFilesSearchContext::PrefixContents& prefix = m_context->prefixContents()[key];
    if (prefix.hashed) {
        enterHashStage(info, made);
        return;
    }
    const QByteArray path = QFile::encodeName(info->path());
    // Counts the readable founders this file differs from. Unreadable ones are left out, so they
    // do not push the prefix towards hashing.
    size_t live = 0;
    for (VTRLDuplicateFilesSearchContext::FileContents& contents : prefix.contents) {
        if (!contents.readable)
            continue;
        switch (VTRLFileInfo::compareContents(contents.founderPath, path, key.size, m_context->canceled(),
                                              &m_compareBlocks)) {
        case Comparison::Same:
            // A content has no group until its second member turns up. The founder is known only
            // by its path until then, so its URL is made from that and added before the new
            // file's.
            if (!contents.group) {
                contents.group = std::make_shared<VTRLDuplicatesGroup>(m_context->iconCache());
                m_context->addDuplicate(contents.group,
                                        QUrl::fromLocalFile(QFile::decodeName(contents.founderPath)));
                made.append(contents.group);
            }
            m_context->addDuplicate(contents.group, info->url());
            return;
        case Comparison::Different:
            ++live;
            break;
        case Comparison::FirstUnreadable:
            // The founder changed or went away: nothing joins it any more.
            contents.readable = false;
            break;
        // A file that could not be compared to the end must not found a content, as it might equal
        // one of the founders not yet tried.
        case Comparison::SecondUnreadable:
        case Comparison::Cancelled:
            return; // never read again
        }
    }
    // With the limit at 8, the first eight different contents each get an entry. A file that
    // differs from all eight finds live at 8 and turns the prefix over to hashing, and later files
    // of the prefix go to the hash stage directly.
    if (live >= kMostContentsCompared) {
        prefix.hashed = true;
        // The founders must be in the hash map before this file enters it. Otherwise the file
        // would become the front of its list, and a group already made would not be found under
        // the hash.
        hashContents(key, prefix);
        enterHashStage(info, made);
        return;
    }
    prefix.contents.push_back({path, nullptr});
}

void VTRLDuplicateFilesEvaluator::hashContents(const VTRLDuplicateFilesSearchContext::FilePrefix& key,
                                               VTRLDuplicateFilesSearchContext::PrefixContents& prefix)
{
    for (VTRLDuplicateFilesSearchContext::FileContents& contents : prefix.contents) {
        if (!contents.readable || m_context->isCancelled())
            continue;
        // The digest of its first bytes is read again should anything ask for it (the key
        // holds only half of it; nothing does past this stage).
        const VTRLPathInfoPtr founder =
            fileInfo(std::string_view(contents.founderPath.constData(), size_t(contents.founderPath.size())),
                     key.size, std::nullopt);
        // A list of exactly one means this founder is now its front, the item groupInfo compares
        // later arrivals with. Only then may its group be registered under the hash.
        const InfoList* same = mapInfo(founder, m_context->hashMap(), Fingerprint::MD5Hash);
        // A second founder under one hash (an MD5 collision) leaves its content behind.
        if (!same || same->size() != 1)
            continue;
        // With the group registered, groupInfo adds later matches to it instead of making a second
        // group for the same content.
        if (contents.group)
            if (const std::optional<QString> hash = founder->MD5Hash())
                m_context->groupMap().emplace(*hash, contents.group);
    }
    prefix.contents.clear();
}

void VTRLDuplicateFilesEvaluator::enterPreliminaryStage(const VTRLPathInfoPtr& info,
                                                        QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    if (m_context->isCancelled())
        return;
    const InfoList* samePreliminary =
        mapInfo(info, m_context->preliminaryHashMap(), Fingerprint::PreliminaryMD5Hash);
    if (!samePreliminary || samePreliminary->size() < 2)
        return;
    // At a size of two the front has not been hashed yet. At three or more it went on when the
    // second item came, so only the new item needs to.
    if (samePreliminary->size() == 2)
        enterHashStage(samePreliminary->front(), made);
    enterHashStage(info, made);
}

void VTRLDuplicateFilesEvaluator::enterHashStage(const VTRLPathInfoPtr& info,
                                                 QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    if (m_context->isCancelled())
        return;
    const InfoList* sameHash = mapInfo(info, m_context->hashMap(), Fingerprint::MD5Hash);
    // The front of this list is not sent on separately as in the earlier stages, because groupInfo
    // takes the founder and the other items from the list itself.
    if (!sameHash || sameHash->size() < 2)
        return;
    if (const std::optional<QString> hash = info->MD5Hash())
        groupInfo(info, *hash, *sameHash, made);
}

void VTRLDuplicateFilesEvaluator::groupInfo(const VTRLPathInfoPtr& info, const QString& hash,
                                            const InfoList& same,
                                            QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    const VTRLPathInfoPtr& founder = same.front();
    auto& groups = m_context->groupMap();
    if (const auto existing = groups.find(hash); existing != groups.end()) {
        // An item that shares the hash but not the bytes stays in the list without a group.
        if (info->hasSameContentsAs(*founder))
            m_context->addDuplicate(existing->second, info->url());
        return;
    }
    // No group yet: the founder and every item that matches it byte for byte.
    InfoList members{founder};
    // The whole list is gone through, not just the new item. If it holds A, B and C, and B differs
    // from A while C equals it, the members are A and C.
    for (size_t k = 1; k < same.size(); ++k) {
        if (m_context->isCancelled())
            return;
        if (same[k]->hasSameContentsAs(*founder))
            members.push_back(same[k]);
    }
    // Only the founder is left when nothing matched it, and one item is no group.
    if (members.size() < 2)
        return;
    auto group = std::make_shared<VTRLDuplicatesGroup>(m_context->iconCache());
    groups.emplace(hash, group);
    for (const VTRLPathInfoPtr& member : members)
        m_context->addDuplicate(group, member->url());
    made.append(group);
}

QList<std::shared_ptr<VTRLDuplicatesGroup>> VTRLDuplicateFilesEvaluator::evaluateFileAtURL(const QUrl& url)
{
    VTRLPathInfoPtr info;
    // The kind of info made here decides which chain evaluateInfo takes the item through.
    if (URLAdditions::isPackage(url))
        info = std::make_shared<VTRLPackageInfo>(url, m_context);
    else
        info = std::make_shared<VTRLFileInfo>(url, m_context);
    return evaluateInfo(info);
}
