#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/search/engine/VTRLFileInfo.h"

#include <cstring>

VTRLDuplicateFilesSearchContext::StageMap&
VTRLDuplicateFilesSearchContext::stageMap(VTRLPathInfo::Fingerprint which)
{
    switch (which) {
    case VTRLPathInfo::Fingerprint::Identifier:
        break;
    case VTRLPathInfo::Fingerprint::PreliminaryMD5Hash:
        return m_preliminaryHashMap;
    case VTRLPathInfo::Fingerprint::MD5Hash:
        return m_hashMap;
    }
    return m_map;
}

const char* VTRLDuplicateFilesSearchContext::storePath(std::string_view path)
{
    const size_t needed = path.size() + 1;
    char* copy = nullptr;
    if (needed > kPathBlockBytes) {
        m_longPaths.push_back(std::make_unique_for_overwrite<char[]>(needed));
        copy = m_longPaths.back().get();
    } else {
        if (m_pathBlocks.empty() || kPathBlockBytes - m_pathBlockUsed < needed) {
            m_pathBlocks.push_back(std::make_unique_for_overwrite<char[]>(kPathBlockBytes));
            m_pathBlockUsed = 0;
        }
        copy = m_pathBlocks.back().get() + m_pathBlockUsed;
        m_pathBlockUsed += needed;
    }
    std::memcpy(copy, path.data(), path.size());
    copy[path.size()] = '\0';
    return copy;
}

std::optional<QString> VTRLDuplicateFilesSearchContext::prefixDigestOfFile(std::string_view nativePath,
                                                                           quint64 size) const
{
    if (m_prefixDigestSource)
        return m_prefixDigestSource(nativePath, size);
    return VTRLFileInfo::preliminaryMD5HashOfFile(QByteArray(nativePath.data(), qsizetype(nativePath.size())),
                                                  size);
}

void VTRLDuplicateFilesSearchContext::addDuplicate(const std::shared_ptr<VTRLDuplicatesGroup>& group,
                                                   const QUrl& url) const
{
    if (m_duplicateSink)
        m_duplicateSink(group, url);
    else
        group->addDuplicateWithURL(url);
}
