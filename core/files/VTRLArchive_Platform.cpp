#include "files/VTRLArchive_Platform.h"

#include "platform/Alias.h"

#include <QDir>
#include <QFile>

namespace VTRLArchivePlatform {

QString targetOfLink(const QString& path)
{
    if (const auto target = platform::Alias::aliasTarget(path))
        return *target;
    const QString content = QFile::symLinkTarget(path);
    return content.isEmpty() ? QString() : QDir::cleanPath(content);
}

QByteArray archivedDictionary(const QVariantMap& dictionary)
{
    Q_UNUSED(dictionary)
    return {};
}

std::optional<QVariantMap> unarchivedDictionary(const QByteArray& data)
{
    Q_UNUSED(data)
    return std::nullopt;
}

QUrl localizedFileURL(const QUrl& url)
{
    return url;
}

bool isParentDirectoryOfURL(const QUrl& parent, const QUrl& url)
{
    QString folder = QDir::cleanPath(parent.toLocalFile());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::cleanPath(url.toLocalFile()).startsWith(folder);
}

QString relativePath(const QUrl& url, const QUrl& base)
{
    return QDir(base.toLocalFile()).relativeFilePath(url.toLocalFile());
}

} // namespace VTRLArchivePlatform
