#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

#include <sys/types.h>

// What the archive needs of the platform and of the rest of the core, in one place:
// item queries, attributes and forks, icons, keyed archives, names of users and groups.
namespace VTRLArchivePlatform {

// Names of a folder's immediate children, in a stable order, hidden ones included.
QStringList childNames(const QString& path);
bool isAlias(const QString& path);
bool isSymbolicLink(const QString& path);
// A real folder (a link to one is a link).
bool isDirectory(const QString& path);
// The absolute path a link resolves to; empty when it does not resolve.
QString targetOfLink(const QString& path);

// The item's own extended attributes (a link is not followed), by their platform-neutral
// names: name -> QByteArray, or a QVariant holding nullptr for an empty value or one that
// cannot be read. nullopt when they cannot be listed.
std::optional<QVariantMap> extendedAttributes(const QString& path);
// The platform name under which an attribute of that neutral name is kept.
QByteArray platformAttributeName(const QString& name);
// The item's resource fork (of the link's target for a link); nullopt when it has none.
std::optional<QByteArray> resourceFork(const QString& path);
// The platform name of the attribute that stands in for resource forks.
QByteArray resourceForkAttributeName();
// Longest resource fork the stand-in can hold.
constexpr qint64 kMaxResourceForkLength = 65536;

// The item's icon drawn into a square of `side` pixels; null when there is none.
QImage iconForPath(const QString& path, int side);

// A keyed archive of a dictionary (strings, data, null values) and back.
QByteArray archivedDictionary(const QVariantMap& dictionary);
std::optional<QVariantMap> unarchivedDictionary(const QByteArray& data);

// True when `url` lies inside the folder `parent`.
bool isParentDirectoryOfURL(const QUrl& parent, const QUrl& url);
// The path that leads from the folder `base` to `url`, relative ("../C/f").
QString relativePath(const QUrl& url, const QUrl& base);

// The url with every component replaced by its localized name.
QUrl localizedFileURL(const QUrl& url);

// Names on this machine; null when the ID has none.
QString userName(uid_t uid);
QString groupName(gid_t gid);
// The console user and the group that stands for "staff" (its primary group).
uid_t consoleUserID();
gid_t staffGroupID();

// The attributes (platform names and values) that make an empty file an alias of the
// target.
QList<QPair<QByteArray, QByteArray>> aliasAttributes(const QString& targetPath);

} // namespace VTRLArchivePlatform
