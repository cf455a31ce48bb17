#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// What the archive needs of parts of the core that are still being settled, in one
// place: link targets, keyed archives of dictionaries, localized names.
namespace VTRLArchivePlatform {

// The absolute path a link (alias or symbolic link) resolves to; empty when it does not.
QString targetOfLink(const QString& path);

// A keyed archive of a dictionary (strings, data, null values) and back.
QByteArray archivedDictionary(const QVariantMap& dictionary);
std::optional<QVariantMap> unarchivedDictionary(const QByteArray& data);

// The url with every component replaced by its localized name.
QUrl localizedFileURL(const QUrl& url);

} // namespace VTRLArchivePlatform
