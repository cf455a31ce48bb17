#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Extended attributes of files, as the system names them ("com.apple.FinderInfo",
// "com.apple.ResourceFork"). They are kept in the kernel's `user.` namespace: the name
// "com.apple.FinderInfo" is stored as "user.com.apple.FinderInfo". Attributes of other
// namespaces (security., trusted., system.) are neither listed nor touched.
//
// Every call takes `followLinks`: false works on a symbolic link itself (which cannot
// carry `user.` attributes on Linux, so reads answer nothing and writes fail), true on
// what it points to. Each call is one system call or two; thread-safe.
namespace platform::ExtendedAttributes {

// Bounds on what is read: larger values are refused rather than allocated.
constexpr qsizetype kMaxValueBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxListBytes = 1024 * 1024;

// The names of the item's attributes (without "user."), sorted; an empty list when it
// has none, nullopt when they cannot be read (missing item, no permission).
std::optional<QStringList> list(const QString& path, bool followLinks = false);

// The value of one attribute; nullopt when the item lacks it or it cannot be read.
std::optional<QByteArray> get(const QString& path, const QString& name, bool followLinks = false);

// Sets (creates or replaces) an attribute; false on failure (errno says why).
bool set(const QString& path, const QString& name, const QByteArray& value, bool followLinks = false);

// Removes an attribute; true when it is gone afterwards (also when it never existed).
bool remove(const QString& path, const QString& name, bool followLinks = false);

// True when the file system holding the path accepts `user.` attributes. Asks without
// writing anything. Tests of attributes call this and skip where it is false (tmpfs on
// older kernels, some network and FUSE file systems).
bool supported(const QString& path);

// Descriptor-level access for copying an item's attributes whole, every namespace
// included. Names are the kernel's own ("user.com.apple.FinderInfo",
// "security.selinux"); the bounds above hold. nullopt on failure, errno says why
// (E2BIG past a bound).
std::optional<QList<QByteArray>> kernelNames(int fd);
std::optional<QByteArray> kernelValue(int fd, const QByteArray& fullName);

// Sets (creates or replaces) an attribute of an open file, name as for set().
bool setOnDescriptor(int fd, const QString& name, const QByteArray& value);

} // namespace platform::ExtendedAttributes
