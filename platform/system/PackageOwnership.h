#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <future>
#include <memory>
#include <mutex>

// Which installed package a file belongs to: the Debian package whose file list names it,
// or the Flatpak installation that holds it. What a package installed belongs to the
// system and is never offered for removal.
namespace platform {

struct PackageOwner
{
    enum class Kind
    {
        None,
        Debian,
        Flatpak,
    };
    Kind kind = Kind::None;
    // Debian: the package's name (without its architecture), its architecture, its full
    // Version and Installed-Size (KiB; 0 when the status does not say).
    QString name;
    QString architecture;
    QString version;
    qint64 installedKiB = 0;
    // Flatpak: the installation's folder (a real path).
    QString installation;

    bool owned() const { return kind != Kind::None; }
};

// A Debian package removed but not purged: dpkg's status keeps it in the "config-files"
// state, and the settings its programs wrote in the users' homes are left behind.
struct RemovedPackage
{
    QString name; // without its architecture
    QString version;

    bool operator==(const RemovedPackage& other) const = default;
};

// The packages in the "config-files" state of the package database of the system root
// (<root>/var/lib/dpkg/status), each name once, sorted by name; read at every call. None
// without a status file, or when it is longer than PackageOwnership::kMaxStatusBytes.
QList<RemovedPackage> removedPackagesWithConfigFiles();

// FNV-1a, 64 bits, over the bytes.
quint64 fnv1a64(QByteArrayView bytes);

// The upstream part of a Debian version: without the epoch ("1:") and the Debian revision
// (from the last "-"). upstreamVersion("1:2.4-1") is "2.4".
QString upstreamVersion(const QString& debianVersion);

// The package database of the system root (<root>/var/lib/dpkg: info/*.list, diversions,
// status) and the installations the Linux application kinds name (LinuxApplicationKinds.h):
// the Flatpak installations (<root>/var/lib/flatpak and $XDG_DATA_HOME/flatpak).
//
// The Debian lists are read into an index of path hashes when first asked, on a worker
// thread while the asker waits, and read again when info/, status or diversions change
// (checked at every ask by their inode, size and times) or the system root moves. A hash
// only names candidates: a path is owned when the candidate's own list holds it exactly,
// so a collision never makes a path owned. Only installed packages own files. Without a
// dpkg folder nothing is a Debian package's.
//
// Thread-safe: every search may ask from its own thread.
class PackageOwnership
{
public:
    using PathHash = quint64 (*)(QByteArrayView);

    // Limits on what is read: a longer status or diversions file is not read at all (it
    // owns nothing), a longer list is taken as far as the limit.
    static constexpr qint64 kMaxStatusBytes = 256 * 1024 * 1024;
    static constexpr qint64 kMaxDiversionsBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxListBytes = 256 * 1024 * 1024;
    // Links followed from a program before giving up (the kernel's own limit).
    static constexpr int kMaxLinks = 40;

    // hash: the path hash of the index (tests give a poor one to make collisions).
    explicit PackageOwnership(PathHash hash = &fnv1a64);
    ~PackageOwnership();
    PackageOwnership(const PackageOwnership&) = delete;
    PackageOwnership& operator=(const PackageOwnership&) = delete;

    // The process's one instance.
    static PackageOwnership& shared();

    // The owner of the file at realPath (a path on this machine, beneath the system root
    // for a Debian package). The path is taken as written and, where the root's /bin,
    // /sbin, /lib, /lib32, /lib64 or /libx32 is a link to the same folder of /usr, under
    // its other name. Diversions count: the diverted path belongs to the diverting
    // package (nobody's for a local diversion), the path it was diverted to belongs to the
    // package that ships the diverted path.
    PackageOwner ownerOf(const QString& realPath) const;

    // The same for a program: when the path itself is not owned, its links are followed
    // inside the system root (an absolute target is taken below the root, ".." stops at
    // the root) and every path on the way is asked in turn: /usr/bin/vim →
    // /etc/alternatives/vim → /usr/bin/vim.basic.
    PackageOwner ownerOfProgram(const QString& realPath) const;

private:
    struct Index;
    struct Stamp;
    using IndexPointer = std::shared_ptr<const Index>;

    IndexPointer index() const;
    PackageOwner debianOwner(const Index& index, const QByteArray& systemPath) const;
    PackageOwner ownerInLists(const Index& index, const QByteArray& systemPath,
                              const QString& excludedPackage) const;

    PathHash m_hash;
    mutable std::mutex m_mutex; // the members below
    mutable IndexPointer m_index;
    mutable std::shared_future<IndexPointer> m_pending;
    mutable std::unique_ptr<Stamp> m_pendingStamp;
};

} // namespace platform
