#pragma once

#include "platform/system/TypeIdentifiers.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>

// Additions to file URLs that the whole system leans on: the C path, ordering, the parent
// test of every exclusion and protection list, link tests, the recursive size, dates and
// type, and the relative URL used when symbolic links are recreated.
//
// No state; every function is safe on any thread. Queries read the item itself and never
// follow a final symbolic link. A URL that is not a file URL, or an item that cannot be
// read, gives the stated default (false, 0, empty, nullopt). Only the platform layer is
// used, so the privileged helper can compile this file in as well.
namespace URLAdditions {

// The URL's path as the file system's bytes (UTF-8), without a trailing separator (the
// root stays "/"). Empty for a URL that is not a file URL.
QByteArray fileSystemRepresentation(const QUrl& url);

// A file URL for a NUL-terminated path of UTF-8 bytes; an empty (invalid) URL when the
// pointer is null, the text empty or not valid UTF-8.
QUrl initWithFilePath(const char* path);
QUrl urlWithFilePath(const char* path);

// Orders two URLs by their path texts: -1, 0 or 1. Plain comparison of the characters.
int compare(const QUrl& a, const QUrl& b);
// The same, case-insensitive in the collation of the user's first preferred language
// (StringAdditions::localizedCaseInsensitiveCompare); the order panes sort lists of URLs in.
int localizedCaseInsensitiveCompare(const QUrl& a, const QUrl& b);

// A set of URLs as the system lists one: sorted by compare(), each URL once (a trailing
// "/" dropped).
QList<QUrl> sortedURLSet(QList<QUrl> urls);
// The file URLs of local paths, as such a set.
QList<QUrl> fileURLSet(const QStringList& paths);

// A relative URL that leads from the folder `base` to `receiver`, e.g. base /V/X/a/b and
// receiver /V/X/a/c/f give "../c/f"; base /V/X/a and receiver /V/X/a/c give "./c"; the
// same path gives "."; a receiver that is an ancestor of the base gives "..", "../..".
// Both paths are standardized first ("." and ".." steps, repeated separators). When the
// two share only the root, the answer climbs to the root and descends the receiver's
// whole path (base /a/b, receiver /c/d: "../../c/d"). nullopt when either is not a file
// URL, either path is empty, or the base is the root. The result carries no base: read
// its text with path(QUrl::FullyDecoded), which gives back every name exactly (spaces,
// "%", "#" and "?" included).
std::optional<QUrl> URLRelativeToURL(const QUrl& receiver, const QUrl& base);

// True when both are file URLs and every path component of `receiver` equals (exactly,
// case-sensitive) the component at the same position of `url`, which has more of them.
// /a is the parent of /a/b, not of /a, /ab/c or /A/b.
bool isParentDirectoryOfURL(const QUrl& receiver, const QUrl& url);

bool isSymlink(const QUrl& url);
// An alias stand-in file (platform/fs/Alias.h).
bool isAlias(const QUrl& url);
// 1 when isAlias or isSymlink, else 0.
int isLink(const QUrl& url);

// The item's size in bytes; for a folder that is not a link, the sum over everything
// beneath it (hidden items, package contents and volumes mounted inside included, links
// counted as themselves and never entered, unreadable folders passed over):
// FileOperations::itemSize. Synchronous and possibly long: never call it on the main
// thread for a folder. A set cancel flag only shortens the count.
quint64 filesize(const QUrl& url, const std::atomic<bool>* cancel = nullptr);

// A folder itself (a link to a folder is not one).
bool isDirectory(const QUrl& url);
// The shared package rule (platform/system/TypeIdentifiers.h).
bool isPackage(const QUrl& url);
// The item's uniform type identifier; empty when it cannot be read (nothing there). With
// `copies`, the item is one of a set of files with the same contents, all typed with that
// memo (platform::TypeIdentifiers::SharedContents).
QString typeIdentifier(const QUrl& url, platform::TypeIdentifiers::SharedContents* copies = nullptr);

std::optional<QDateTime> creationDate(const QUrl& url);
std::optional<QDateTime> modificationDate(const QUrl& url);
// The access date; the modification date where the access date cannot be read.
std::optional<QDateTime> accessDate(const QUrl& url);
// When the item was last used (platform::lastUsedDate).
std::optional<QDateTime> lastUsedDate(const QUrl& url);

} // namespace URLAdditions
