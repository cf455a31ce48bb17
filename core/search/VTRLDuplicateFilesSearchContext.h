#pragma once

#include "search/VTRLPathInfo.h"

#include <QString>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class VTRLDuplicatesGroup;
class VTRLIconCache;

// What one run of the duplicate-files search keeps: the three stage maps from a
// fingerprint to the infos that share it (in the order they entered, so the first of a
// full-hash list is the founding item of its group), the groups made so far by full
// hash, the run's cancel flag and the icon cache. It lives for one run; nothing in it is
// reused by the next. Used on the search's thread only; the flag it points at is written
// by other threads and only ever polled.
class VTRLDuplicateFilesSearchContext
{
public:
    using InfoList = std::vector<VTRLPathInfoPtr>;
    using StageMap = std::unordered_map<QString, InfoList>;

    VTRLDuplicateFilesSearchContext() = default;
    VTRLDuplicateFilesSearchContext(const VTRLDuplicateFilesSearchContext&) = delete;
    VTRLDuplicateFilesSearchContext& operator=(const VTRLDuplicateFilesSearchContext&) = delete;

    // Identifier -> infos, preliminary hash -> infos, full hash -> infos.
    StageMap& map() { return m_map; }
    StageMap& preliminaryHashMap() { return m_preliminaryHashMap; }
    StageMap& hashMap() { return m_hashMap; }
    // The stage map of a fingerprint.
    StageMap& stageMap(VTRLPathInfo::Fingerprint which);
    // Full hash -> the group made for it.
    std::unordered_map<QString, std::shared_ptr<VTRLDuplicatesGroup>>& groupMap() { return m_groupMap; }

    // The run's cancel flag (the controller's); may be null (never cancelled).
    const std::atomic<bool>* canceled() const { return m_canceled; }
    void setCanceled(const std::atomic<bool>* canceled) { m_canceled = canceled; }
    bool isCancelled() const { return m_canceled && m_canceled->load(std::memory_order_relaxed); }

    std::shared_ptr<VTRLIconCache> iconCache() const { return m_iconCache; }
    void setIconCache(std::shared_ptr<VTRLIconCache> iconCache) { m_iconCache = std::move(iconCache); }

private:
    StageMap m_map;
    StageMap m_preliminaryHashMap;
    StageMap m_hashMap;
    std::unordered_map<QString, std::shared_ptr<VTRLDuplicatesGroup>> m_groupMap;
    const std::atomic<bool>* m_canceled = nullptr;
    std::shared_ptr<VTRLIconCache> m_iconCache;
};
