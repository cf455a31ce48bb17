#include "platform/system/PackageOwnership.h"

#include "platform/fs/FileContents.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kDpkgFolder = QStringLiteral("/var/lib/dpkg");
// The root's folders that a merged /usr turns into links to the same folder of /usr.
const char* const kMergedFolders[] = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileStamp fileStamp(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct Package
{
    QString name;
    QString architecture;
    QString version;
    qint64 installedKiB = 0;
    QString listPath; // empty until its list is found
};

struct Entry
{
    quint64 hash;
    quint32 package;

    bool operator<(const Entry& other) const
    {
        return hash != other.hash ? hash < other.hash : package < other.package;
    }
    bool operator==(const Entry& other) const { return hash == other.hash && package == other.package; }
};

struct Diversion
{
    QByteArray from;
    QByteArray to;
    QString package; // empty for a local diversion
};

PackageOwner ownerFromPackage(const Package& package)
{
    PackageOwner owner;
    owner.kind = PackageOwner::Kind::Debian;
    owner.name = package.name;
    owner.architecture = package.architecture;
    owner.version = package.version;
    owner.installedKiB = package.installedKiB;
    return owner;
}

// A list's line as a path: dpkg writes the root as "/.".
QByteArray listPath(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line == "/.")
        return QByteArrayLiteral("/");
    return line;
}

// Calls fn(path) for every path of a list file, as far as kMaxListBytes.
template <typename Fn> bool forEachListedPath(const QString& listFile, Fn fn)
{
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 total = 0;
    while (!file.atEnd() && total < PackageOwnership::kMaxListBytes) {
        const QByteArray line = file.readLine(PATH_MAX + 1);
        if (line.isEmpty())
            break;
        total += line.size();
        if (!line.endsWith('\n') && !file.atEnd()) {
            // Longer than any path: its pieces must not pass for paths of their own.
            while (!file.atEnd() && total < PackageOwnership::kMaxListBytes) {
                const QByteArray rest = file.readLine(PATH_MAX + 1);
                total += rest.size();
                if (rest.isEmpty() || rest.endsWith('\n'))
                    break;
            }
            continue;
        }
        const QByteArray path = listPath(line);
        if (path.startsWith('/') && fn(path))
            return true;
    }
    return false;
}

bool listHolds(const QString& listFile, const QByteArray& path)
{
    return forEachListedPath(listFile, [&](const QByteArray& listed) { return listed == path; });
}

// The state word of a "Status: want flag state" field; empty when it is not one.
QByteArray stateOf(const QByteArray& status)
{
    const QList<QByteArray> words = status.simplified().split(' ');
    return words.size() == 3 && words[1] == "ok" ? words[2] : QByteArray();
}

// The packages of a status file in that state, in its order. A package's files are on the
// system once its state is "installed", whatever is wanted of it next (a held package, one
// marked for removal); a removed one keeps its configuration files in "config-files".
std::vector<Package> readStatus(const QString& path, const QByteArray& state)
{
    std::vector<Package> packages;
    const std::optional<QByteArray> bytes = readFileUpTo(path, PackageOwnership::kMaxStatusBytes);
    if (!bytes)
        return packages;
    Package current;
    bool inState = false;
    auto finish = [&] {
        if (inState && !current.name.isEmpty())
            packages.push_back(current);
        current = {};
        inState = false;
    };
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.trimmed().isEmpty()) {
            finish();
            continue;
        }
        if (line.startsWith(' ') || line.startsWith('\t'))
            continue; // a continuation line of a field we do not read
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray field = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (field == "package")
            current.name = QString::fromUtf8(value);
        else if (field == "status")
            inState = stateOf(value) == state;
        else if (field == "version")
            current.version = QString::fromUtf8(value);
        else if (field == "architecture")
            current.architecture = QString::fromUtf8(value);
        else if (field == "installed-size")
            current.installedKiB = std::max<qint64>(0, value.toLongLong());
    }
    finish();
    return packages;
}

std::vector<Diversion> readDiversions(const QString& path)
{
    std::vector<Diversion> diversions;
    const std::optional<QByteArray> bytes = readFileUpTo(path, PackageOwnership::kMaxDiversionsBytes);
    if (!bytes)
        return diversions;
    QList<QByteArray> lines = bytes->split('\n');
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3) {
        Diversion d{lines[i], lines[i + 1], QString::fromUtf8(lines[i + 2])};
        if (!d.from.startsWith('/') || !d.to.startsWith('/'))
            continue;
        if (d.package == QLatin1String(":"))
            d.package.clear();
        diversions.push_back(std::move(d));
    }
    return diversions;
}

// A path's components with "." dropped and ".." stopping at "/", so that no path leaves the
// system root.
QString confinedPath(const QString& path)
{
    QStringList kept;
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << component;
    }
    return u'/' + kept.join(u'/');
}

std::optional<QString> linkTarget(const QString& realPath)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(realPath).constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, n));
}

// The system path reached from systemPath by following the link it is, inside the root.
std::optional<QString> followLink(const QString& systemPathOfLink)
{
    const std::optional<QString> target = linkTarget(systemPath(systemPathOfLink));
    if (!target)
        return std::nullopt;
    if (target->startsWith(u'/'))
        return confinedPath(*target);
    const qsizetype slash = systemPathOfLink.lastIndexOf(u'/');
    return confinedPath(systemPathOfLink.left(slash) + u'/' + *target);
}

// Every link on the way resolved inside the root; nullopt past kMaxLinks links.
std::optional<QString> canonicalInRoot(const QString& path)
{
    QStringList pending = path.split(u'/', Qt::SkipEmptyParts);
    QStringList done;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        const QString candidate = u'/' + (done + QStringList{component}).join(u'/');
        const std::optional<QString> target = linkTarget(systemPath(candidate));
        if (!target) {
            done << component;
            continue;
        }
        if (++links > PackageOwnership::kMaxLinks)
            return std::nullopt;
        if (target->startsWith(u'/'))
            done.clear();
        pending = target->split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return u'/' + done.join(u'/');
}

// True when the root's /<folder> is a link to its /usr/<folder>.
bool isMergedIntoUsr(const QString& folder)
{
    const std::optional<QString> target = linkTarget(systemPath(u'/' + folder));
    return target && confinedPath(u'/' + *target) == QStringLiteral("/usr/") + folder;
}

// The names a system path has through the root's /usr-merge links, itself first.
QStringList mergedAliases(const QString& path)
{
    QStringList names{path};
    for (const char* merged : kMergedFolders) {
        const QString top = u'/' + QLatin1String(merged);
        const QString usr = QStringLiteral("/usr") + top;
        if (path == top || path.startsWith(top + u'/')) {
            if (isMergedIntoUsr(QLatin1String(merged)))
                names << QStringLiteral("/usr") + path;
            break;
        }
        if (path == usr || path.startsWith(usr + u'/')) {
            if (isMergedIntoUsr(QLatin1String(merged)))
                names << path.mid(4);
            break;
        }
    }
    return names;
}

// The installation of a Linux application kind (a Flatpak installation) that holds the
// path in one of the folders where it keeps what it installed.
PackageOwner installationOwner(const QString& path)
{
    for (const LinuxApplicationKind& kind : linuxApplicationKinds()) {
        if (!kind.installations)
            continue;
        for (const QString& installation : kind.installations()) {
            for (const char* folder : kind.installedFolders) {
                const QString owned = installation + u'/' + QLatin1String(folder);
                if (path == owned || path.startsWith(owned + u'/')) {
                    PackageOwner owner;
                    owner.kind = kind.installer;
                    owner.installation = installation;
                    return owner;
                }
            }
        }
    }
    return {};
}

} // namespace

struct PackageOwnership::Stamp
{
    QString dpkg; // the database folder on this machine
    FileStamp info;
    FileStamp status;
    FileStamp diversions;

    bool operator==(const Stamp& other) const
    {
        return dpkg == other.dpkg && info == other.info && status == other.status &&
               diversions == other.diversions;
    }
    bool hasDatabase() const { return info.exists || status.exists || diversions.exists; }

    static Stamp now()
    {
        const QString dpkg = systemPath(kDpkgFolder);
        return {dpkg, fileStamp(dpkg + QStringLiteral("/info")), fileStamp(dpkg + QStringLiteral("/status")),
                fileStamp(dpkg + QStringLiteral("/diversions"))};
    }
};

struct PackageOwnership::Index
{
    Stamp stamp;
    std::vector<Package> packages; // installed, with a list
    std::vector<Entry> entries;    // sorted
    std::vector<Diversion> diversions;
    QHash<QByteArray, qsizetype> divertedFrom; // → diversions
    QHash<QByteArray, qsizetype> divertedTo;
    QHash<QString, qsizetype> packageNamed; // → packages, the first of that name

    static IndexPointer build(const Stamp& stamp, PathHash hash)
    {
        auto index = std::make_shared<Index>();
        index->stamp = stamp;
        if (!stamp.hasDatabase())
            return index;
        const QString& dpkg = stamp.dpkg;

        // Status stanzas by "name:arch" and by name alone, for lists named either way.
        std::vector<Package> installed = readStatus(dpkg + QStringLiteral("/status"), "installed");
        QHash<QString, qsizetype> byQualifiedName, byName;
        for (qsizetype i = 0; i < qsizetype(installed.size()); ++i) {
            byQualifiedName.insert(installed[i].name + u':' + installed[i].architecture, i);
            if (!byName.contains(installed[i].name))
                byName.insert(installed[i].name, i);
        }

        const QDir info(dpkg + QStringLiteral("/info"));
        const QStringList lists = info.entryList({QStringLiteral("*.list")}, QDir::Files, QDir::Name);
        for (const QString& list : lists) {
            const QString qualified = list.chopped(5);
            const qsizetype colon = qualified.indexOf(u':');
            const qsizetype found = (colon < 0 ? byName : byQualifiedName).value(qualified, -1);
            if (found < 0)
                continue; // not installed: its files are not (all) there
            Package package = installed[size_t(found)];
            // Joined by hand: QDir::filePath() consults Qt's process-wide search paths, which
            // a build still running while the process ends would find already destroyed.
            package.listPath = info.path() + u'/' + list;
            const quint32 number = quint32(index->packages.size());
            forEachListedPath(package.listPath, [&](const QByteArray& path) {
                index->entries.push_back({hash(path), number});
                return false;
            });
            if (!index->packageNamed.contains(package.name))
                index->packageNamed.insert(package.name, qsizetype(number));
            index->packages.push_back(std::move(package));
        }
        std::sort(index->entries.begin(), index->entries.end());
        index->entries.erase(std::unique(index->entries.begin(), index->entries.end()), index->entries.end());
        index->entries.shrink_to_fit();

        index->diversions = readDiversions(dpkg + QStringLiteral("/diversions"));
        for (qsizetype i = 0; i < qsizetype(index->diversions.size()); ++i) {
            index->divertedFrom.insert(index->diversions[size_t(i)].from, i);
            index->divertedTo.insert(index->diversions[size_t(i)].to, i);
        }
        return index;
    }
};

quint64 fnv1a64(QByteArrayView bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        hash ^= quint8(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

QList<RemovedPackage> removedPackagesWithConfigFiles()
{
    QList<RemovedPackage> removed;
    for (const Package& package :
         readStatus(systemPath(kDpkgFolder + QStringLiteral("/status")), "config-files")) {
        // One stanza per architecture of a multi-arch package: the name once.
        if (std::none_of(removed.cbegin(), removed.cend(),
                         [&](const RemovedPackage& known) { return known.name == package.name; }))
            removed.append({package.name, package.version});
    }
    std::sort(removed.begin(), removed.end(),
              [](const RemovedPackage& a, const RemovedPackage& b) { return a.name < b.name; });
    return removed;
}

QString upstreamVersion(const QString& debianVersion)
{
    QString version = debianVersion.trimmed();
    const qsizetype colon = version.indexOf(u':');
    if (colon > 0 &&
        std::all_of(version.cbegin(), version.cbegin() + colon, [](QChar c) { return c.isDigit(); }))
        version = version.mid(colon + 1);
    const qsizetype dash = version.lastIndexOf(u'-');
    if (dash > 0)
        version.truncate(dash);
    return version;
}

PackageOwnership::PackageOwnership(PathHash hash) : m_hash(hash) {}

PackageOwnership::~PackageOwnership() = default;

PackageOwnership& PackageOwnership::shared()
{
    // Never destroyed: a search still running on a worker while the program exits may ask it.
    static auto* instance = new PackageOwnership;
    return *instance;
}

PackageOwnership::IndexPointer PackageOwnership::index() const
{
    const Stamp now = Stamp::now();
    std::shared_future<IndexPointer> pending;
    {
        std::lock_guard lock(m_mutex);
        if (m_index && m_index->stamp == now)
            return m_index;
        if (!now.hasDatabase()) {
            m_index = Index::build(now, m_hash);
            return m_index;
        }
        if (!m_pending.valid() || !m_pendingStamp || !(*m_pendingStamp == now)) {
            m_pendingStamp = std::make_unique<Stamp>(now);
            m_pending = std::async(std::launch::async, &Index::build, now, m_hash).share();
        }
        pending = m_pending;
    }
    // Waited for without the lock: other askers of the same stamp wait for the same build.
    IndexPointer built = pending.get();
    std::lock_guard lock(m_mutex);
    if (m_pendingStamp && *m_pendingStamp == now) {
        m_index = built;
        m_pending = {};
        m_pendingStamp.reset();
    }
    return built;
}

PackageOwner PackageOwnership::ownerInLists(const Index& index, const QByteArray& path,
                                            const QString& excludedPackage) const
{
    const Entry first{m_hash(path), 0};
    for (auto it = std::lower_bound(index.entries.begin(), index.entries.end(), first);
         it != index.entries.end() && it->hash == first.hash; ++it) {
        const Package& package = index.packages[it->package];
        if (!excludedPackage.isEmpty() && package.name == excludedPackage)
            continue;
        if (listHolds(package.listPath, path))
            return ownerFromPackage(package);
    }
    return {};
}

PackageOwner PackageOwnership::debianOwner(const Index& index, const QByteArray& path) const
{
    // What another package ships at a diverted path lies at the path it was diverted to.
    if (const auto to = index.divertedTo.constFind(path); to != index.divertedTo.constEnd()) {
        const Diversion& diversion = index.diversions[size_t(*to)];
        const PackageOwner owner = ownerInLists(index, diversion.from, diversion.package);
        if (owner.owned())
            return owner;
    }
    // The diverted path itself holds the diverting package's file, or the administrator's.
    if (const auto from = index.divertedFrom.constFind(path); from != index.divertedFrom.constEnd()) {
        const Diversion& diversion = index.diversions[size_t(*from)];
        const auto package = index.packageNamed.constFind(diversion.package);
        if (diversion.package.isEmpty() || package == index.packageNamed.constEnd())
            return {};
        return ownerFromPackage(index.packages[size_t(*package)]);
    }
    return ownerInLists(index, path, {});
}

PackageOwner PackageOwnership::ownerOf(const QString& realPath) const
{
    if (!realPath.startsWith(u'/'))
        return {};
    const QString path = QDir::cleanPath(realPath);
    if (PackageOwner owner = installationOwner(path); owner.owned())
        return owner;
    if (!isUnderSystemRoot(path))
        return {};
    const IndexPointer current = index();
    if (current->entries.empty() && current->diversions.empty())
        return {};
    for (const QString& name : mergedAliases(unmapSystemPath(path))) {
        if (PackageOwner owner = debianOwner(*current, QFile::encodeName(name)); owner.owned())
            return owner;
    }
    return {};
}

PackageOwner PackageOwnership::ownerOfProgram(const QString& realPath) const
{
    if (PackageOwner owner = ownerOf(realPath); owner.owned())
        return owner;
    if (!realPath.startsWith(u'/'))
        return {};
    const QString path = QDir::cleanPath(realPath);
    if (!isUnderSystemRoot(path))
        return {};
    // The chain of links the program is, one step at a time (an alternative is a link to a
    // link), then whatever links the folders on the way hold.
    QString step = unmapSystemPath(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const std::optional<QString> next = followLink(step);
        if (!next)
            break;
        step = *next;
        if (PackageOwner owner = ownerOf(systemPath(step)); owner.owned())
            return owner;
    }
    const std::optional<QString> canonical = canonicalInRoot(step);
    if (canonical && *canonical != step)
        return ownerOf(systemPath(*canonical));
    return {};
}

} // namespace platform
