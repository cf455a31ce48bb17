/*
 * Turns the text of the kernel's mount table into MountEntry values and answers questions about
 * them. read() loads the bytes and hands them to parse(), which drops a malformed line and goes on
 * with the next; diff() compares two such lists by mount id, and mountContaining() searches one
 * for the mount holding a path. No reading is kept between calls, so a caller watching for changes
 * must hold the earlier list itself.
 */
#include "platform/fs/MountTable.h"

#include "platform/fs/PathContainment.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <sys/statvfs.h>

namespace platform {

namespace {

// A mount table larger than this is not a mount table (tens of thousands of mounts).
constexpr qint64 kMaximumMountTableBytes = 32 * 1024 * 1024;

// Decodes the kernel's escapes in mount table fields: a backslash and three octal digits.
QString unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash with fewer than three characters after it cannot start an escape and is
        // copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // Three octal digits reach 511 (\777), more than a byte holds; such a sequence stays
            // as written.
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Decoded only once all bytes are in place, since a multi-byte character may be made of
    // several escapes.
    return QFile::decodeName(out);
}

} // namespace

QString MountEntry::deviceNumber() const
{
    return QStringLiteral("%1:%2").arg(major).arg(minor);
}

namespace MountTable {

QString mountInfoPath()
{
    const QString path = qEnvironmentVariable("VANTREL_MOUNTINFO");
    return path.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : path;
}

QList<MountEntry> parse(const QByteArray& text)
{
    QList<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype separator = fields.indexOf("-");
        // Six fields come before the "-" and at least two after it, hence nine. A missing
        // separator gives -1 and fails the second test.
        if (fields.size() < 9 || separator < 6 || separator + 2 >= fields.size())
            continue;
        MountEntry e;
        bool okId = false;
        bool okParent = false;
        e.mountId = fields[0].toInt(&okId);
        e.parentId = fields[1].toInt(&okParent);
        const QList<QByteArray> device = fields[2].split(':');
        bool okMajor = false;
        bool okMinor = false;
        // Without exactly two parts both flags stay false, and the line is dropped below.
        if (device.size() == 2) {
            e.major = device[0].toUInt(&okMajor);
            e.minor = device[1].toUInt(&okMinor);
        }
        if (!okId || !okParent || !okMajor || !okMinor)
            continue;
        e.root = unescape(fields[3]);
        e.mountPoint = unescape(fields[4]);
        if (!e.mountPoint.startsWith(u'/'))
            continue;
        for (const QByteArray& option : fields[5].split(','))
            e.mountOptions << QString::fromUtf8(option);
        e.fsType = unescape(fields[separator + 1]);
        e.source = unescape(fields[separator + 2]);
        if (separator + 3 < fields.size())
            e.superOptions = unescape(fields[separator + 3]).split(u',', Qt::SkipEmptyParts);
        entries << e;
    }
    return entries;
}

QList<MountEntry> read(const QString& path)
{
    QFile file(path.isEmpty() ? mountInfoPath() : path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size; read in pieces up to the limit.
    QByteArray text;
    // The text may pass the limit by up to one chunk; that excess is how the check below tells an
    // oversized table from one exactly at the limit.
    while (text.size() <= kMaximumMountTableBytes) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    if (text.size() > kMaximumMountTableBytes)
        return {};
    return parse(text);
}

MountChanges diff(const QList<MountEntry>& before, const QList<MountEntry>& after)
{
    MountChanges changes;
    // Both hashes point into the caller's lists, which must stay unchanged during the call; of
    // entries sharing an id, the last wins.
    QHash<int, const MountEntry*> old;
    for (const MountEntry& e : before)
        old.insert(e.mountId, &e);
    QHash<int, const MountEntry*> current;
    for (const MountEntry& e : after)
        current.insert(e.mountId, &e);
    for (const MountEntry& e : after) {
        const MountEntry* was = old.value(e.mountId);
        // Tested before the mount point: if id 40 goes from 8:1 to 8:17, it is reported as removed
        // and added, even when its mount point changed too. A change of options alone is not
        // reported.
        if (!was)
            changes.added << e;
        else if (was->deviceNumber() != e.deviceNumber() || was->source != e.source) {
            // The kernel gave the id of an unmounted file system to a new mount.
            changes.removed << *was;
            changes.added << e;
        } else if (was->mountPoint != e.mountPoint)
            changes.moved.append({*was, e});
    }
    for (const MountEntry& e : before)
        if (!current.contains(e.mountId))
            changes.removed << e;
    return changes;
}

// The result points into `table` and is valid only as long as that list is alive and unmodified.
const MountEntry* mountContaining(const QList<MountEntry>& table, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const MountEntry* best = nullptr;
    for (const MountEntry& e : table) {
        if (!isPathAtOrInside(clean, e.mountPoint))
            continue;
        // For "/mnt/usb/a", "/mnt/usb" (8 characters) beats "/" (1). Two mount points of equal
        // length that both hold the path are the same folder, so >= lets the later mount win.
        if (!best || e.mountPoint.size() >= best->mountPoint.size())
            best = &e;
    }
    return best;
}

bool isNetworkFileSystem(const QString& fsType)
{
    static const QStringList network = {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("9p"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),
        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("davfs"),
        QStringLiteral("fuse.rclone"),
    };
    return network.contains(fsType);
}

QStringList volumeFolders()
{
    return {volumesFolder(), QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
}

bool isInVolumeFolder(const QString& mountPoint)
{
    const QString clean = QDir::cleanPath(mountPoint);
    for (const QString& folder : volumeFolders())
        if (clean.startsWith(QDir::cleanPath(folder) + u'/'))
            return true;
    return false;
}

std::optional<FileSystemSpace> space(const QString& path)
{
    struct statvfs fs
    {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize: 262144 blocks of 4096 bytes make 1 GiB. Widening
    // before multiplying avoids overflow where the fields are 32 bits. f_bavail leaves out blocks
    // reserved for root.
    return FileSystemSpace{quint64(fs.f_blocks) * quint64(fs.f_frsize),
                           quint64(fs.f_bavail) * quint64(fs.f_frsize)};
}

} // namespace MountTable

} // namespace platform
