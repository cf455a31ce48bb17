/*
 * Keeps a list of mounts in memory and mirrors it, with a small sysfs and device folder, as files
 * below the fixture tree. Each change to a mount ends in writeTable(), which writes the whole
 * table anew from m_mounts. Block devices live only on disk: addBlockDevice() creates a folder and
 * two links to it, and removal and the loop backing file find that folder again through the
 * class/block link. Adding a device does not mount it, and mounting does not add a device.
 */
#include "tests/support/MountFixture.h"

#include "tests/support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace {

// Writes the characters that would split a field or start an escape as a backslash and three octal
// digits: a space (32, octal 40) becomes \040.
QByteArray escaped(const QString& field)
{
    QByteArray out;
    for (char c : QFile::encodeName(field)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

} // namespace

MountFixture::MountFixture(const FixtureTree& tree) : m_tree(tree)
{
    // These folders must exist before addBlockDevice() runs, since QFile::link() creates no
    // parents.
    QDir().mkpath(sysfs() + QStringLiteral("/class/block"));
    QDir().mkpath(sysfs() + QStringLiteral("/dev/block"));
    QDir().mkpath(devfs());
    m_environment.set("VANTREL_MOUNTINFO", QFile::encodeName(mountInfo()));
    m_environment.set("VANTREL_SYSFS", QFile::encodeName(sysfs()));
    m_environment.set("VANTREL_DEVFS", QFile::encodeName(devfs()));
    addBlockDevice(QStringLiteral("vda"), 254, 0);
    // Id 1 is the root: writeTable() gives it parent 0 and makes it the parent of all others.
    // mount() counts from 100, clear of these fixed ids.
    m_mounts.append({1, 254, 0, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda")});
    // The kernel's own file systems are in every table and are never volumes.
    m_mounts.append({2, 0, 20, QStringLiteral("/proc"), QStringLiteral("proc"), QStringLiteral("proc")});
    m_mounts.append({3, 0, 21, QStringLiteral("/sys"), QStringLiteral("sysfs"), QStringLiteral("sysfs")});
    writeTable();
}

QString MountFixture::sysfs() const
{
    return m_tree.base() + QStringLiteral("/sys");
}

QString MountFixture::devfs() const
{
    return m_tree.base() + QStringLiteral("/dev");
}

QString MountFixture::mountInfo() const
{
    return m_tree.base() + QStringLiteral("/mountinfo");
}

int MountFixture::mount(unsigned major, unsigned minor, const QString& mountPoint, const QString& fsType,
                        const QString& source)
{
    QDir().mkpath(mountPoint);
    const int id = m_nextId++;
    m_mounts.append({id, major, minor, mountPoint, fsType, source});
    writeTable();
    return id;
}

void MountFixture::unmount(int id)
{
    // An unknown id removes nothing; the mount point's folder stays in either case.
    m_mounts.removeIf([id](const Mount& m) { return m.id == id; });
    writeTable();
}

void MountFixture::setSuperOptions(int id, const QString& options)
{
    for (Mount& m : m_mounts)
        if (m.id == id)
            m.superOptions = options;
    writeTable();
}

void MountFixture::move(int id, const QString& mountPoint)
{
    QDir().mkpath(mountPoint);
    for (Mount& m : m_mounts)
        if (m.id == id)
            m.mountPoint = mountPoint;
    writeTable();
}

void MountFixture::addBlockDevice(const QString& name, unsigned major, unsigned minor, const QString& disk)
{
    // The layout of sysfs: a partition's folder lies inside its disk's folder, and
    // class/block and dev/block hold links to the folders.
    const QString devices = sysfs() + QStringLiteral("/devices/virtual/block/");
    // Partition sda1 of disk sda, numbered 8:1, gets the folder sda/sda1 with "8:1" in its dev
    // file, and links named class/block/sda1 and dev/block/8:1.
    const QString folder = disk.isEmpty() ? devices + name : devices + disk + u'/' + name;
    QDir().mkpath(folder);
    m_tree.writeFile(folder + QStringLiteral("/dev"),
                     QStringLiteral("%1:%2\n").arg(major).arg(minor).toUtf8());
    if (!disk.isEmpty())
        m_tree.writeFile(folder + QStringLiteral("/partition"), "1\n");
    QFile::link(folder, sysfs() + QStringLiteral("/class/block/") + name);
    QFile::link(folder, sysfs() + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor));
}

void MountFixture::removeBlockDevice(const QString& name)
{
    const QString link = sysfs() + QStringLiteral("/class/block/") + name;
    // Read before the link goes. The dev/block link is named by number, which is not known here,
    // so it is found by having the same target.
    const QString folder = QFileInfo(link).symLinkTarget();
    QDir devBlock(sysfs() + QStringLiteral("/dev/block"));
    for (const QString& entry : devBlock.entryList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot))
        if (QFileInfo(devBlock.filePath(entry)).symLinkTarget() == folder)
            QFile::remove(devBlock.filePath(entry));
    QFile::remove(link);
    QDir(folder).removeRecursively();
}

void MountFixture::setLoopBackingFile(const QString& name, const QString& file)
{
    const QString folder = QFileInfo(sysfs() + QStringLiteral("/class/block/") + name).symLinkTarget();
    m_tree.writeFile(folder + QStringLiteral("/loop/backing_file"), QFile::encodeName(file) + '\n');
}

void MountFixture::setVolumeUUID(const QString& name, const QString& uuid)
{
    // The least an ext2 superblock needs to be recognised: its magic number and uuid.
    QByteArray image(64 * 1024, '\0');
    // The superblock starts at byte 1024; the magic number 0xEF53 lies at 56 in it, low byte
    // first, and the 16 raw uuid bytes at 104.
    image[1024 + 56] = char(0x53);
    image[1024 + 57] = char(0xEF);
    image.replace(1024 + 104, 16, QUuid::fromString(uuid).toRfc4122());
    m_tree.writeFile(devfs() + u'/' + name, image);
}

void MountFixture::writeTable() const
{
    QByteArray text;
    for (const Mount& m : m_mounts) {
        // Mount 100 of 8:1 at "/media/my disk" gives: 100 1 8:1 / /media/my\040disk rw,relatime
        // shared:1 - ext4 /dev/sda1 rw. The options before the dash are fixed; only those at the
        // end come from superOptions.
        text += QByteArray::number(m.id) + ' ' + QByteArray::number(m.id == 1 ? 0 : 1) + ' ' +
                QByteArray::number(m.major) + ':' + QByteArray::number(m.minor) + " / " +
                escaped(m.mountPoint) + " rw,relatime shared:1 - " + escaped(m.fsType) + ' ' +
                escaped(m.source) + ' ' + escaped(m.superOptions) + '\n';
    }
    // Replaced in one step, as the kernel's table changes in one step.
    QSaveFile file(mountInfo());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}
