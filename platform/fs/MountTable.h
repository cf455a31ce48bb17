#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kernel's mount table (/proc/self/mountinfo) and the rules that say which mounts
// are volumes.
namespace platform {

// One line of the mount table.
struct MountEntry
{
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    QString root;       // the folder of the file system that is mounted
    QString mountPoint; // where it is mounted
    QString fsType;     // "ext4", "nfs4", "fuse.sshfs"
    QString source;     // "/dev/sda1", "server:/export", "tmpfs"
    QStringList mountOptions;
    QStringList superOptions; // the file system's own: a FAT volume's uid and masks

    // The device number as the kernel writes it, "8:1".
    QString deviceNumber() const;
    bool operator==(const MountEntry& other) const = default;
};

// What changed between two readings of the mount table. Mounts are told apart by their
// mount id; a mount whose id stays but whose mount point changes (mount --move) is moved.
struct MountChanges
{
    QList<MountEntry> added;
    QList<MountEntry> removed;
    QList<std::pair<MountEntry, MountEntry>> moved; // before, after

    bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && moved.isEmpty(); }
};

// How big a file system is, and how much of it an ordinary user may still fill.
struct FileSystemSpace
{
    quint64 totalBytes = 0;
    quint64 availableBytes = 0;
};

namespace MountTable {

// The mount table read by this process: VANTREL_MOUNTINFO when set (tests), else
// /proc/self/mountinfo. Read at every call.
QString mountInfoPath();

// The entries of a mount table's text, in the table's order. Lines that do not parse are
// skipped; the kernel's octal escapes (\040 for a space) are decoded.
QList<MountEntry> parse(const QByteArray& text);

// Reads and parses the mount table at `path` (mountInfoPath() when empty); empty when
// it cannot be read.
QList<MountEntry> read(const QString& path = {});

// The changes from `before` to `after`.
MountChanges diff(const QList<MountEntry>& before, const QList<MountEntry>& after);

// The mount that holds `path`: the one with the longest mount point that is `path` or a
// parent of it, the later one when several share a mount point (it hides the others).
// Null when none does.
const MountEntry* mountContaining(const QList<MountEntry>& table, const QString& path);

// File systems that reach another machine (nfs, cifs, sshfs…).
bool isNetworkFileSystem(const QString& fsType);

// The folders under which mounted volumes appear: the system's Volumes folder (beneath
// the system root), then /media, /run/media and /mnt.
QStringList volumeFolders();

// True when `mountPoint` lies strictly inside one of volumeFolders().
bool isInVolumeFolder(const QString& mountPoint);

// The size of the file system holding `path` (statvfs); nullopt when it cannot be asked.
std::optional<FileSystemSpace> space(const QString& path);

} // namespace MountTable

} // namespace platform
