/*
 * Compares owner, group and mode of a fixed list of system files, plus the entries of dpkg's
 * statoverride, with what a mounted volume really holds, and on request sets them right.
 * SystemPermissions::check() opens the volume, requires a Debian-like os-release, builds the list
 * of entries and hands them one at a time to a Checker, which has loaded the volume's user and
 * group ids on construction. An item is opened first, then judged and changed through that one
 * descriptor, so finding and repair concern the same inode. An entry that fails does not stop the
 * others; it only turns the final status into kProblems.
 */
#include "adapters/diskutil/SystemPermissions.h"

#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/proc/AdapterRun.h"

#include <QHash>
#include <QList>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace run = platform::AdapterRun;
using platform::ConfinedFolder;
using platform::FileDescriptor;

namespace {

// The largest system file (os-release, passwd, group, statoverride) that is read.
constexpr qint64 kMaximumFileBytes = 4 * 1024 * 1024;

enum class Kind
{
    Folder,
    File,
    Either, // dpkg's overrides name either
};

// The expected state of one item. User and group stay names until Checker::check() resolves them,
// because the numbers differ from volume to volume; an entry from statoverride may hold "#id"
// there instead.
struct Entry
{
    QByteArray path; // beneath the volume; empty for the volume's own folder
    Kind kind = Kind::Either;
    QByteArray user;
    QByteArray group;
    // Permission, set-id and sticky bits only, at most 07777, so that it compares directly with
    // st_mode & 07777.
    mode_t mode = 0;
};

// Paths carry no leading or trailing slash. addOverrides() brings its own paths into the same
// form, and without that an override would not find the entry it replaces.
QList<Entry> fixedTable()
{
    QList<Entry> table{
        {"", Kind::Folder, "root", "root", 0755},
        {"etc", Kind::Folder, "root", "root", 0755},
        {"etc/passwd", Kind::File, "root", "root", 0644},
        {"etc/group", Kind::File, "root", "root", 0644},
        {"etc/shadow", Kind::File, "root", "shadow", 0640},
        {"etc/gshadow", Kind::File, "root", "shadow", 0640},
        {"etc/sudoers", Kind::File, "root", "root", 0440},
        {"etc/sudoers.d", Kind::Folder, "root", "root", 0755},
        {"root", Kind::Folder, "root", "root", 0700},
        {"tmp", Kind::Folder, "root", "root", 01777},
        {"var/tmp", Kind::Folder, "root", "root", 01777},
    };
    // The leading octal digit holds the special bits: 4 is set-user-id, 2 set-group-id and 1
    // sticky. So 04755 runs with the file owner's rights, and 02755 below with those of the file's
    // group.
    for (const char* program :
         {"passwd", "su", "mount", "umount", "newgrp", "chsh", "chfn", "gpasswd", "sudo"})
        table.append({QByteArray("usr/bin/") + program, Kind::File, "root", "root", 04755});
    for (const char* program : {"chage", "expiry"})
        table.append({QByteArray("usr/bin/") + program, Kind::File, "root", "shadow", 02755});
    table.append({"usr/bin/crontab", Kind::File, "root", "crontab", 02755});
    // With 01730 the crontab group may enter the folder and create files but not list it, and the
    // sticky bit keeps its members from removing each other's files.
    table.append({"var/spool/cron/crontabs", Kind::Folder, "root", "crontab", 01730});
    table.append({"usr/lib/openssh/ssh-keysign", Kind::File, "root", "root", 04755});
    return table;
}

QString shown(const QByteArray& path)
{
    return path.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(path);
}

// A regular file beneath the volume, reached without following any link; nullopt when
// it is missing, of another kind or unreadable. `status` receives the opened file's.
std::optional<QByteArray> readBeneath(const ConfinedFolder& volume, const QByteArray& path,
                                      struct stat* status = nullptr)
{
    std::optional<QList<QByteArray>> components = ConfinedFolder::components(path, false);
    if (!components || components->isEmpty())
        return std::nullopt;
    // The last component is split off: the folders before it are opened through the confined
    // folder, and only the file itself by the openat() below.
    const QByteArray name = components->takeLast();
    const ConfinedFolder folder = volume.openFolder(*components);
    if (!folder.isValid())
        return std::nullopt;
    // O_NONBLOCK keeps the open from waiting for a writer if the name turns out to be a FIFO,
    // since the type is known only from the fstat() that follows. O_NOFOLLOW makes a link as the
    // last component fail.
    const FileDescriptor fd(
        ::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaximumFileBytes)
        return std::nullopt;
    QByteArray text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        // Counted again while reading, because the file may grow after the fstat(); the text never
        // exceeds kMaximumFileBytes.
        if (n == 0 || text.size() + n > kMaximumFileBytes)
            break;
        text.append(buffer, n);
    }
    // Filled only on success; after a nullopt the caller's struct is unchanged.
    if (status)
        *status = st;
    return text;
}

// Strips one pair of matching quotes, so "debian" in quotes gives the bare word, while a value
// with only an opening quote stays as it is. The size test keeps a single quote character, which
// is its own front and back, from passing as a pair.
QByteArray unquoted(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// Whether the volume's os-release (etc/os-release, else usr/lib/os-release) names Debian
// as the system or one it is like.
bool isDebianFamily(const ConfinedFolder& volume)
{
    std::optional<QByteArray> text = readBeneath(volume, "etc/os-release");
    // Also reached when etc/os-release is a link, as it commonly is on Debian, because
    // readBeneath() follows none.
    if (!text)
        text = readBeneath(volume, "usr/lib/os-release");
    if (!text)
        return false;
    for (const QByteArray& line : text->split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = unquoted(line.mid(equals + 1));
        if (key == "ID" && value == "debian")
            return true;
        // ID_LIKE is a list of words: "ubuntu debian" is split in two and matches, while a longer
        // word that merely contains debian does not.
        if (key == "ID_LIKE" && value.simplified().split(' ').contains("debian"))
            return true;
    }
    return false;
}

// Names and ids of a passwd or group file of the volume.
QHash<QByteArray, unsigned> idsByName(const ConfinedFolder& volume, const QByteArray& path)
{
    QHash<QByteArray, unsigned> ids;
    // An unreadable file leaves the table empty, and Checker::check() then reports the names it
    // looks up as unknown.
    const std::optional<QByteArray> text = readBeneath(volume, path);
    if (!text)
        return ids;
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        bool ok = false;
        // The id is the third field in both files: "root:x:0:0:..." gives root and 0. On a short
        // line value() yields an empty array, so the conversion fails instead of reading past the
        // end.
        const unsigned id = fields.value(2).toUInt(&ok);
        // The first line for a name counts; a later duplicate is skipped.
        if (fields.size() >= 3 && ok && !fields[0].isEmpty() && !ids.contains(fields[0]))
            ids.insert(fields[0], id);
    }
    return ids;
}

// A name of the volume's, or dpkg's "#id".
std::optional<unsigned> resolved(const QHash<QByteArray, unsigned>& ids, const QByteArray& name)
{
    // "#1000" is taken as the number itself, whether or not passwd or group lists it. A bare "#"
    // or "#x" fails the conversion and stays unresolved.
    if (name.startsWith('#')) {
        bool ok = false;
        const unsigned id = name.mid(1).toUInt(&ok);
        return ok ? std::optional<unsigned>(id) : std::nullopt;
    }
    const auto found = ids.constFind(name);
    return found == ids.cend() ? std::nullopt : std::optional<unsigned>(*found);
}

// Adds dpkg's overrides to the table; each wins for its path. Only a file that root owns
// and nobody else may write is believed.
void addOverrides(const ConfinedFolder& volume, QList<Entry>* entries)
{
    struct stat st
    {};
    const std::optional<QByteArray> text = readBeneath(volume, "var/lib/dpkg/statoverride", &st);
    if (!text) {
        // Something there that cannot be read without following a link is not believed
        // either. (Only looked at: whatever a link on the way leads to is not opened.)
        struct stat any
        {};
        if (::fstatat(volume.fd(), "var/lib/dpkg/statoverride", &any, AT_SYMLINK_NOFOLLOW) == 0)
            run::say(QStringLiteral("untrusted statoverride"));
        return;
    }
    // Owner and mode come from the descriptor the text was read from, so they belong to that very
    // text and not to a file that took the name later.
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        run::say(QStringLiteral("untrusted statoverride"));
        return;
    }
    // A line holds user, group, octal mode and path: "root adm 2750 /var/log/x/" becomes the path
    // "var/log/x" with mode 02750. Lines without exactly four fields are skipped, which includes a
    // path with a space in it.
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 4 || !fields[3].startsWith('/'))
            continue;
        bool ok = false;
        const unsigned mode = fields[2].toUInt(&ok, 8);
        if (!ok || mode > 07777)
            continue;
        QByteArray path = fields[3].mid(1);
        // A path of "/" is already empty here, and so matches the entry for the volume's own
        // folder.
        while (path.endsWith('/'))
            path.chop(1);
        // Searched anew for each line, because the append() below may move the list's elements and
        // leave an older pointer dangling.
        Entry* existing = nullptr;
        for (Entry& e : *entries) {
            if (e.path == path)
                existing = &e;
        }
        if (existing) {
            // The entry's kind stays as the table has it: an override changes owner and mode, not
            // whether a file or a folder is expected. A later line for the same path overwrites an
            // earlier one.
            existing->user = fields[0];
            existing->group = fields[1];
            existing->mode = mode_t(mode);
        } else {
            entries->append({path, Kind::Either, fields[0], fields[1], mode_t(mode)});
        }
    }
}

// "drwxrwxrwt", "-rwsr-xr-x": the mode as a listing shows it.
QString modeText(mode_t type, mode_t mode)
{
    QString text(10, u'-');
    text[0] = S_ISDIR(type) ? u'd' : u'-';
    const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        // 0400 >> i runs from the owner's read bit at i = 0 to the others' execute bit 0001 at i =
        // 8.
        if (mode & (0400 >> i))
            text[i + 1] = QLatin1Char(letters[i]);
    }
    // A special bit shares the column of an execute letter and is a capital where execute is
    // missing: 04755 on a file gives "-rwsr-xr-x", and 01730 on a folder gives "drwx-wx--T". It
    // must run after the loop, which fills in the x it looks for.
    const auto special = [&](int at, mode_t bit, QChar withExecute, QChar without) {
        if (mode & bit)
            text[at] = text[at] == u'x' ? withExecute : without;
    };
    special(3, S_ISUID, u's', u'S');
    special(6, S_ISGID, u's', u'S');
    special(9, S_ISVTX, u't', u'T');
    return text;
}

bool hasKind(mode_t type, Kind kind)
{
    switch (kind) {
    case Kind::Folder:
        return S_ISDIR(type);
    case Kind::File:
        return S_ISREG(type);
    // Links, devices, FIFOs and sockets fail even here.
    case Kind::Either:
        return S_ISDIR(type) || S_ISREG(type);
    }
    return false;
}

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Folder:
        return QStringLiteral("a folder");
    case Kind::File:
        return QStringLiteral("a file");
    case Kind::Either:
        break;
    }
    return QStringLiteral("a file or folder");
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Holds what the entries share: the open volume, the action and the id tables, which are read
// once. open() finds and opens an item, and check() compares and repairs it.
class Checker
{
public:
    Checker(const ConfinedFolder& volume, SystemPermissions::Action action)
        : m_volume(volume), m_action(action), m_users(idsByName(volume, "etc/passwd")),
          m_groups(idsByName(volume, "etc/group"))
    {}

    // Checks one entry; answers whether it is (now) as it should be, or not there.
    bool check(const Entry& e)
    {
        const QString path = shown(e.path);
        const std::optional<unsigned> uid = resolved(m_users, e.user);
        const std::optional<unsigned> gid = resolved(m_groups, e.group);
        // Without both ids there is nothing to compare with. The entry is reported but does not
        // count as a problem, so a volume with no crontab group can still come out sound. If both
        // names are unknown, the message names the user.
        if (!uid || !gid) {
            run::say(QStringLiteral("No %1 \"%2\" on this volume: \"%3\" is not checked")
                         .arg(uid ? QStringLiteral("group") : QStringLiteral("user"),
                              QString::fromUtf8(uid ? e.group : e.user), path));
            return true;
        }
        FileDescriptor fd;
        struct stat st
        {};
        // m_missing tells the two failures apart: an absent item counts as sound, one that is
        // there but could not be checked does not.
        if (!open(e, &fd, &st))
            return m_missing;

        const mode_t mode = st.st_mode & 07777;
        const bool modeDiffers = mode != e.mode;
        const bool userDiffers = st.st_uid != *uid;
        const bool groupDiffers = st.st_gid != *gid;
        // Both texts take their first letter from the item found, so they differ only in the
        // permission letters, even for an entry of Kind::Either.
        if (modeDiffers)
            run::say(QStringLiteral("Permissions differ on \"%1\": should be %2, they are %3")
                         .arg(path, modeText(st.st_mode, e.mode), modeText(st.st_mode, mode)));
        if (userDiffers)
            run::say(QStringLiteral("User differs on \"%1\": should be %2, user is %3")
                         .arg(path)
                         .arg(*uid)
                         .arg(st.st_uid));
        if (groupDiffers)
            run::say(QStringLiteral("Group differs on \"%1\": should be %2, group is %3")
                         .arg(path)
                         .arg(*gid)
                         .arg(st.st_gid));
        if (!modeDiffers && !userDiffers && !groupDiffers)
            return true;
        // Verifying ends here, before the first call that changes anything.
        if (m_action == SystemPermissions::Action::Verify)
            return false;

        // A user's file is never handed to root: made root's, what its owner wrote would
        // count as root's own (and a later repair could give it a set-id mode). Nor does a
        // user's file get a set-id mode.
        if ((userDiffers && *uid == 0) || ((e.mode & (S_ISUID | S_ISGID)) != 0 && st.st_uid != 0)) {
            // A file of uid 1000 that should be root's stops at the first half of the condition.
            // The second half looks at the present owner alone, so a set-id override naming
            // another user is also refused on a file that this user already owns.
            run::say(QStringLiteral("\"%1\": owner is not root: left alone").arg(path));
            return false;
        }
        // The owner first: a change of owner clears the set-id bits that the mode sets.
        if ((userDiffers || groupDiffers) && ::fchown(fd.get(), *uid, *gid) != 0) {
            // The mode is left untouched after a failed change of owner, so no set-id bit is put
            // on a file that still has the wrong owner or group.
            run::say(QStringLiteral("Could not repair \"%1\": %2").arg(path, errorText(errno)));
            return false;
        }
        // Done even if only the owner or group differed, because the fchown() may have cleared
        // bits that were right before: a 02755 program with the wrong group could otherwise end up
        // as 0755.
        if (::fchmod(fd.get(), e.mode) != 0) {
            run::say(QStringLiteral("Could not repair \"%1\": %2").arg(path, errorText(errno)));
            return false;
        }
        // The result is read back because some file systems can report success without storing the
        // owner or mode.
        struct stat now
        {};
        if (::fstat(fd.get(), &now) != 0 || (now.st_mode & 07777) != e.mode || now.st_uid != *uid ||
            now.st_gid != *gid) {
            run::say(QStringLiteral("Could not repair \"%1\"").arg(path));
            return false;
        }
        run::say(QStringLiteral("Repaired \"%1\"").arg(path));
        return true;
    }

private:
    // Opens the entry's item without following a link; false (after saying why, unless it
    // is missing, which sets m_missing) when it cannot be checked.
    bool open(const Entry& e, FileDescriptor* fd, struct stat* st)
    {
        // One Checker serves the whole list, so the answer for the previous entry must be cleared.
        m_missing = false;
        const QString path = shown(e.path);
        // The volume's own folder has no parent and name to go through. Opening "." gives a
        // separate descriptor, which can be closed without closing the volume's.
        if (e.path.isEmpty()) {
            *fd = FileDescriptor(::openat(m_volume.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fd->isValid() || ::fstat(fd->get(), st) != 0) {
                run::say(QStringLiteral("\"%1\" cannot be opened: %2").arg(path, errorText(errno)));
                *fd = FileDescriptor();
                return false;
            }
            return true;
        }
        std::optional<QList<QByteArray>> components = ConfinedFolder::components(e.path, false);
        if (!components || components->isEmpty()) {
            m_missing = true; // no path beneath the volume at all
            return false;
        }
        const QByteArray name = components->takeLast();
        // errno decides below between missing and unreachable; a stale ENOENT from an earlier call
        // would make an unreachable folder pass as missing.
        errno = 0;
        const ConfinedFolder folder = m_volume.openFolder(*components);
        if (!folder.isValid()) {
            if (errno == ENOENT) {
                m_missing = true;
                return false;
            }
            run::say(
                QStringLiteral("\"%1\" cannot be reached without following a link: left alone").arg(path));
            return false;
        }
        // Examined by name before it is opened, so that a link or an item of the wrong kind can be
        // named in the message and a device or FIFO is not opened at all.
        const std::optional<struct stat> before = folder.status(name);
        if (!before) {
            m_missing = errno == ENOENT;
            if (!m_missing)
                run::say(QStringLiteral("\"%1\" cannot be examined: %2").arg(path, errorText(errno)));
            return false;
        }
        if (S_ISLNK(before->st_mode)) {
            run::say(QStringLiteral("\"%1\" is a symbolic link, should be %2: left alone")
                         .arg(path, kindText(e.kind)));
            return false;
        }
        if (!hasKind(before->st_mode, e.kind)) {
            run::say(QStringLiteral("\"%1\" is not %2: left alone").arg(path, kindText(e.kind)));
            return false;
        }
        // With O_DIRECTORY the open fails if something else has replaced the folder just seen.
        // Read access is enough for the later fchown() and fchmod(), which depend on ownership and
        // privilege, not on the open mode.
        const int directory = S_ISDIR(before->st_mode) ? O_DIRECTORY : 0;
        *fd = FileDescriptor(::openat(folder.fd(), name.constData(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | directory));
        if (!fd->isValid() || ::fstat(fd->get(), st) != 0) {
            run::say(QStringLiteral("\"%1\" cannot be opened: %2").arg(path, errorText(errno)));
            *fd = FileDescriptor();
            return false;
        }
        // Device and inode together identify an item; a mismatch means that the name led elsewhere
        // between the two calls.
        if (st->st_dev != before->st_dev || st->st_ino != before->st_ino) {
            run::say(QStringLiteral("\"%1\" changed while it was checked: left alone").arg(path));
            *fd = FileDescriptor();
            return false;
        }
        return true;
    }

    // Only a reference: the folder must stay open for as long as the Checker is used.
    const ConfinedFolder& m_volume;
    SystemPermissions::Action m_action;
    QHash<QByteArray, unsigned> m_users;
    QHash<QByteArray, unsigned> m_groups;
    // Set by open(), and meaningful only after it has returned false.
    bool m_missing = false;
};

} // namespace

int SystemPermissions::check(const QString& mountPoint, Action action)
{
    const ConfinedFolder volume = ConfinedFolder::openRoot(mountPoint);
    if (!volume.isValid()) {
        run::say(QStringLiteral("%1 cannot be opened").arg(mountPoint));
        return run::kNotRun;
    }
    // Settled before any entry is examined, because the table's owners and modes are Debian's, and
    // a repair would force them on a system that may use others.
    if (!isDebianFamily(volume)) {
        run::say(QStringLiteral("not a Debian system"));
        return run::kProblems;
    }
    QList<Entry> entries = fixedTable();
    // Merged before the loop, so an overridden path is compared once, with the override's values,
    // and is not first repaired to the table's.
    addOverrides(volume, &entries);
    Checker checker(volume, action);
    bool allSound = true;
    for (const Entry& e : entries) {
        if (!checker.check(e))
            allSound = false;
    }
    return allSound ? run::kDone : run::kProblems;
}
