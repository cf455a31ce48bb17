#include "core/search/engine/VTRLFileInfo.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"
#include "core/support/VTRLMD5HashGenerator.h"

#include "platform/fs/Alias.h"
#include "platform/fs/FileContents.h"

#include <QFile>

VTRLFileInfo::VTRLFileInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context,
                           std::optional<quint64> filesize)
    : VTRLPathInfo(url, std::move(context)), m_filesize(filesize)
{}

VTRLFileInfo::VTRLFileInfo(const QString& path, std::shared_ptr<VTRLDuplicateFilesSearchContext> context,
                           std::optional<quint64> filesize)
    : VTRLPathInfo(path, std::move(context)), m_filesize(filesize)
{}

quint64 VTRLFileInfo::filesize()
{
    if (!m_filesize)
        m_filesize = URLAdditions::filesize(url());
    return *m_filesize;
}

std::optional<QString> VTRLFileInfo::identifier()
{
    // Not kept: the search keys files by the number itself.
    return QString::number(filesize());
}

std::optional<QString> VTRLFileInfo::preliminaryMD5HashOfFile(const QString& path, quint64 size)
{
    // Decided here: the generator's empty text means "no digest".
    if (size == 0)
        return QString(QLatin1String(""));
    const QString digest =
        VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(QUrl::fromLocalFile(path), kPreliminaryBytes);
    if (digest.isEmpty())
        return std::nullopt;
    return digest;
}

std::optional<QString> VTRLFileInfo::preliminaryMD5Hash()
{
    if (!m_preliminaryMD5Hash)
        m_preliminaryMD5Hash = preliminaryMD5HashOfFile(path(), filesize());
    return m_preliminaryMD5Hash;
}

std::optional<QString> VTRLFileInfo::MD5Hash()
{
    if (m_MD5Hash)
        return m_MD5Hash;
    if (filesize() == 0)
        return m_MD5Hash = QString(QLatin1String(""));
    // Asked this late, the question costs nothing for the many files that no other file
    // resembles.
    if (platform::Alias::isAlias(path()))
        return std::nullopt;
    const QString digest = VTRLMD5HashGenerator::MD5HashOfFileAtURL(url(), nullptr, context()->canceled());
    if (digest.isEmpty())
        return std::nullopt;
    return m_MD5Hash = digest;
}

bool VTRLFileInfo::hasSameContentsAs(const VTRLPathInfo& other) const
{
    if (!dynamic_cast<const VTRLFileInfo*>(&other))
        return false;
    return platform::haveSameContents(URLAdditions::fileSystemRepresentation(url()),
                                      URLAdditions::fileSystemRepresentation(other.url()),
                                      context()->canceled());
}
