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

} // namespace VTRLArchivePlatform
