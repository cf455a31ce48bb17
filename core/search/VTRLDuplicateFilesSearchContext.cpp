#include "search/VTRLDuplicateFilesSearchContext.h"

VTRLDuplicateFilesSearchContext::StageMap&
VTRLDuplicateFilesSearchContext::stageMap(VTRLPathInfoProtocol::Fingerprint which)
{
    switch (which) {
    case VTRLPathInfoProtocol::Fingerprint::Identifier:
        break;
    case VTRLPathInfoProtocol::Fingerprint::PreliminaryMD5Hash:
        return m_preliminaryHashMap;
    case VTRLPathInfoProtocol::Fingerprint::MD5Hash:
        return m_hashMap;
    }
    return m_map;
}
