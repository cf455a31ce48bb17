/*
 * Holds a file by path, with its URL and search context, and sends a request for a fingerprint to
 * the method for that kind.
 */
#include "search/VTRLPathInfoProtocol.h"

#include "search/VTRLDuplicateFilesSearchContext.h"

VTRLPathInfoProtocol::VTRLPathInfoProtocol(const QUrl& url,
                                           std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_path(url.toLocalFile()), m_url(url), m_context(std::move(context))
{}

VTRLPathInfoProtocol::VTRLPathInfoProtocol(const QString& path,
                                           std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : m_path(path), m_context(std::move(context))
{}

QUrl VTRLPathInfoProtocol::url() const
{
    // An object made from a path has no URL yet; the first call builds it and keeps it for later
    // ones.
    if (m_url.isEmpty())
        m_url = QUrl::fromLocalFile(m_path);
    return m_url;
}

VTRLPathInfoProtocol::~VTRLPathInfoProtocol() = default;

std::optional<QString> VTRLPathInfoProtocol::fingerprint(Fingerprint which)
{
    switch (which) {
    case Fingerprint::Identifier:
        return identifier();
    case Fingerprint::PreliminaryMD5Hash:
        return preliminaryMD5Hash();
    case Fingerprint::MD5Hash:
        return MD5Hash();
    }
    // Reached only by a value outside the three kinds above.
    return std::nullopt;
}

bool VTRLPathInfoProtocol::isCancelled() const
{
    return m_context && m_context->isCancelled();
}
