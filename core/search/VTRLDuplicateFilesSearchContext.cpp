/*
 * Picks the stage map for a fingerprint kind; Identifier breaks out to the final return, which
 * gives every path a result.
 */
#include "search/VTRLDuplicateFilesSearchContext.h"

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
