#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>

class FixtureTree;

// A stand-in for the kernel's mount table and block devices, beneath a fixture tree:
// <base>/mountinfo, <base>/sys (class/block, dev/block, devices/…) and <base>/dev (device
// nodes as plain files). While it lives VANTREL_MOUNTINFO, VANTREL_SYSFS and VANTREL_DEVFS
// point there. The table starts with the fixture root's file system mounted at "/"
// (device 254:0, "/dev/vda", ext4).
class MountFixture
{
public:
    explicit MountFixture(const FixtureTree& tree);
    MountFixture(const MountFixture&) = delete;
    MountFixture& operator=(const MountFixture&) = delete;

    struct Mount
    {
        int id = 0;
        unsigned major = 0;
        unsigned minor = 0;
        QString mountPoint;
        QString fsType;
        QString source;
        QString superOptions = QStringLiteral("rw"); // the file system's own options
    };

    // Adds a mount line (and creates the mount point folder); answers its id.
    int mount(unsigned major, unsigned minor, const QString& mountPoint, const QString& fsType,
              const QString& source);
    void unmount(int id);
    // Records the file system's own options of a mount ("rw,uid=1000,fmask=0022").
    void setSuperOptions(int id, const QString& options);
    // Moves a mount to another place, keeping its id (mount --move).
    void move(int id, const QString& mountPoint);

    // Lists a block device in sysfs with its device number; a partition names its disk.
    void addBlockDevice(const QString& name, unsigned major, unsigned minor, const QString& disk = {});
    void removeBlockDevice(const QString& name);
    void setLoopBackingFile(const QString& name, const QString& file);
    // Gives the device node a file system that carries `uuid` (a small ext2 header).
    void setVolumeUUID(const QString& name, const QString& uuid);

    QString sysfs() const;
    QString devfs() const;
    QString mountInfo() const;
    QList<Mount> mounts() const { return m_mounts; }

private:
    void writeTable() const;

    const FixtureTree& m_tree;
    QList<Mount> m_mounts;
    int m_nextId = 100;
    ScopedEnvironment m_environment;
};
