/*
 * Keeps the path, URL and run context shared by both kinds of item, and passes a request for a
 * named fingerprint to the virtual method that computes it.
 */
#include "core/search/engine/VTRLPathInfo.h"

#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"

VTRLPathInfo::VTRLPathInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_path(url.toLocalFile()), m_url(url), m_context(std::move(context))
{}

VTRLPathInfo::VTRLPathInfo(const QString& path, std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_path(path), m_context(std::move(context))
{}

QUrl VTRLPathInfo::url() const
{
    // Filled on first use for an info made from a path; m_url is mutable so that this const getter
    // can keep it.
    if (m_url.isEmpty())
        m_url = QUrl::fromLocalFile(m_path);
    return m_url;
}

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
    return m_context && m_context->isCancelled();
}
