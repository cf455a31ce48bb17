/*
 * Holds a file's URL and search context and turns a fingerprint kind into a call of the method
 * that computes it.
 */
#include "search/VTRLPathInfo.h"

#include "search/VTRLDuplicateFilesSearchContext.h"

VTRLPathInfo::VTRLPathInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_url(url), m_context(std::move(context))
{}

VTRLPathInfo::~VTRLPathInfo() = default;

std::optional<QString> VTRLPathInfo::fingerprint(Fingerprint which)
{
    switch (which) {
    case Fingerprint::Identifier:
        return identifier();
    case Fingerprint::PreliminaryMD5Hash:
        return preliminaryMD5Hash();
    case Fingerprint::MD5Hash:
        return MD5Hash();
    }
    return std::nullopt;
}

bool VTRLPathInfo::isCancelled() const
{
    // Without a context there is no search to cancel, so the answer is false.
    return m_context && m_context->isCancelled();
}
