/*
 * Finds duplicates by passing items through three stages, each with its own map from fingerprint
 * to items: identifier, preliminary hash, full hash. An item moves on only once another item
 * shares its fingerprint, so the later fingerprints are not requested for items that stay alone.
 * groupInfo() then compares contents before anything joins a group. The lists and groups live in
 * the context, so each call builds on the earlier ones and returns only the groups it made itself.
 */
#include "search/VTRLDuplicateFilesEvaluator.h"

#include "Classes/Additions/URLAdditions.h"
#include "search/VTRLDuplicatesGroup.h"
#include "search/VTRLFileInfo.h"
#include "search/VTRLPackageInfo.h"

using Fingerprint = VTRLPathInfo::Fingerprint;
using InfoList = VTRLDuplicateFilesSearchContext::InfoList;

VTRLDuplicateFilesEvaluator::VTRLDuplicateFilesEvaluator(
    std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_context(std::move(context))
{}

InfoList* VTRLDuplicateFilesEvaluator::objectsWithKey(const std::optional<QString>& value,
                                                      VTRLDuplicateFilesSearchContext::StageMap& map)
{
    if (!value)
        return nullptr;
    // Creates an empty list for a new key. The pointer stays good while other keys are added,
    // because an unordered_map does not move its elements when it grows.
    return &map[*value];
}

const InfoList* VTRLDuplicateFilesEvaluator::mapInfo(const VTRLPathInfoPtr& info,
                                                     VTRLDuplicateFilesSearchContext::StageMap& map,
                                                     Fingerprint key)
{
    ++m_mappingsTried;
    // Keeps an item from entering the same stage twice, which would make it look like its own
    // duplicate.
    if (!info || info->isMapped(key))
        return nullptr;
    InfoList* same = objectsWithKey(info->fingerprint(key), map);
    if (!same)
        return nullptr;
    // Marked only once a fingerprint was obtained; an item without one joins no list and stops at
    // this stage.
    info->setMapped(key);
    same->push_back(info);
    return same;
}

QList<std::shared_ptr<VTRLDuplicatesGroup>>
VTRLDuplicateFilesEvaluator::evaluateInfo(const VTRLPathInfoPtr& info)
{
    QList<std::shared_ptr<VTRLDuplicatesGroup>> made;
    const InfoList* sameIdentifier = mapInfo(info, m_context->map(), Fingerprint::Identifier);
    if (!sameIdentifier || sameIdentifier->size() < 2)
        return made;
    // The first item of a list waited alone; the second one to join takes it along.
    if (sameIdentifier->size() == 2)
        enterPreliminaryStage(sameIdentifier->front(), made);
    // With A, B and C sharing an identifier, A stops at size 1, B sends A and then itself, and C
    // sends only itself. Sending A first keeps it ahead of B in the next list.
    enterPreliminaryStage(info, made);
    return made;
}

void VTRLDuplicateFilesEvaluator::enterPreliminaryStage(const VTRLPathInfoPtr& info,
                                                        QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    // Checked before mapInfo(), so a cancelled run asks for no further fingerprint.
    if (m_context->isCancelled())
        return;
    const InfoList* samePreliminary =
        mapInfo(info, m_context->preliminaryHashMap(), Fingerprint::PreliminaryMD5Hash);
    if (!samePreliminary || samePreliminary->size() < 2)
        return;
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
    if (!sameHash || sameHash->size() < 2)
        return;
    if (const std::optional<QString> hash = info->MD5Hash())
        groupInfo(info, *hash, *sameHash, made);
}

void VTRLDuplicateFilesEvaluator::groupInfo(const VTRLPathInfoPtr& info, const QString& hash,
                                            const InfoList& same,
                                            QList<std::shared_ptr<VTRLDuplicatesGroup>>& made)
{
    // Every comparison is made against this one item, so an equal hash alone never puts an item in
    // a group.
    const VTRLPathInfoPtr& founder = same.front();
    auto& groups = m_context->groupMap();
    if (const auto existing = groups.find(hash); existing != groups.end()) {
        if (info->hasSameContentsAs(*founder))
            existing->second->addDuplicateWithURL(info->url());
        return;
    }
    // No group yet: the founder and every item that matches it byte for byte.
    InfoList members{founder};
    // Goes over the whole list because earlier items may have failed to form a group. If B differs
    // from A, B's call ends with one member; when C then matches A, this loop skips B and groups A
    // with C.
    for (size_t k = 1; k < same.size(); ++k) {
        // Leaves before the group is recorded, so a cancelled run adds no partly compared group.
        if (m_context->isCancelled())
            return;
        if (same[k]->hasSameContentsAs(*founder))
            members.push_back(same[k]);
    }
    if (members.size() < 2)
        return;
    auto group = std::make_shared<VTRLDuplicatesGroup>(m_context->iconCache());
    groups.emplace(hash, group);
    for (const VTRLPathInfoPtr& member : members)
        group->addDuplicateWithURL(member->url());
    // Reported once, by the call that made it; later members are added to the same shared group in
    // the branch above.
    made.append(group);
}

QList<std::shared_ptr<VTRLDuplicatesGroup>> VTRLDuplicateFilesEvaluator::evaluateFileAtURL(const QUrl& url)
{
    VTRLPathInfoPtr info;
    if (URLAdditions::isPackage(url))
        info = std::make_shared<VTRLPackageInfo>(url, m_context);
    else
        info = std::make_shared<VTRLFileInfo>(url, m_context);
    return evaluateInfo(info);
}
