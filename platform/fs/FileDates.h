#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The dates of a file-system item, in UTC. Each answers nullopt when the item cannot be
// examined. A link is not followed unless asked.
namespace platform {

// When the item was made: the file system's birth time where it records one (statx),
// else its modification time.
std::optional<QDateTime> creationDate(const QString& path, bool followLinks = false);

// When the item's contents last changed.
std::optional<QDateTime> modificationDate(const QString& path, bool followLinks = false);

// When the item's contents were last read (access time). Mounted with noatime or
// relatime, this lags behind real use; callers that show it say "about".
std::optional<QDateTime> accessDate(const QString& path, bool followLinks = false);

// When the item was last used, the stand-in for the metadata's "last used" attribute:
// for an application with a program of its own, the access time of that program, since
// starting a program reads it while browsing a bundle only lists folders and menus read
// every desktop entry: a bundle's (the package rule of TypeIdentifiers.h) executable; a
// desktop entry's TryExec, else its Exec program found on PATH; an AppImage itself (also
// through its integration entry); a Flatpak deployment's files/bin/<command>; an /opt
// tree's program (Bundle::executablePath()). For anything else (and an application
// without a program found) the item's own access time, links followed. nullopt when the
// item cannot be examined.
std::optional<QDateTime> lastUsedDate(const QString& path);

} // namespace platform
