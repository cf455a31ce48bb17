/*
 * Works out which user the session belongs to and looks up names, groups and home folders in the
 * user database. consoleUserID() asks a chain of sources, each answering with a uid or nothing,
 * and takes the first answer; consoleUser() then completes that uid from its database entry.
 * Nothing is cached, so each call sees the current state. The one piece of shared state is the
 * root service flag, which takes the elevation variables out of the chain.
 */
#include "platform/ConsoleUser.h"

#include "platform/DomainFolders.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> g_rootService{false};

// The seat file is a few lines; anything longer is not what we look for.
constexpr qint64 kMaxSeatFileBytes = 64 * 1024;

// Empty or non-numeric text gives no uid, so an unset variable simply passes the question on to
// the next source. 4294967294 is the largest value accepted.
std::optional<uid_t> parseUid(const QByteArray& text)
{
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok || value > 0xfffffffeULL) // (uid_t)-1 is "no user"
        return std::nullopt;
    return uid_t(value);
}

struct PasswdEntry
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    QString home;
};

// Copies the strings out of the record, because the pointers in it lead into a lookup buffer that
// dies with the caller.
std::optional<PasswdEntry> passwdEntry(const passwd* pw)
{
    if (!pw)
        return std::nullopt;
    return PasswdEntry{pw->pw_uid, pw->pw_gid, QString::fromLocal8Bit(pw->pw_name),
                       pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString()};
}

// Calls a reentrant user-database lookup (getpwuid_r and kin) with a buffer that grows
// while the answer is ERANGE. The entry found points into `buffer`; null when none.
template<typename Entry, typename Lookup>
Entry* lookUp(std::vector<char>& buffer, int sizeName, Entry& entry, const Lookup& lookup)
{
    constexpr size_t kMaxBufferBytes = 1u << 20;
    const long initial = sysconf(sizeName);
    buffer.resize(initial > 0 ? size_t(initial) : 16384);
    Entry* result = nullptr;
    // Starting from 16384 bytes, six doublings reach the limit of 1 MiB. If even that is too small
    // the loop ends with a null result, which callers treat like an unknown user or group.
    while (lookup(&entry, buffer.data(), buffer.size(), &result) == ERANGE && buffer.size() < kMaxBufferBytes)
        buffer.resize(buffer.size() * 2);
    return result;
}

std::optional<PasswdEntry> lookupUid(uid_t uid)
{
    std::vector<char> buffer;
    passwd pw{};
    return passwdEntry(lookUp(buffer, _SC_GETPW_R_SIZE_MAX, pw,
                              [uid](auto... arguments) { return getpwuid_r(uid, arguments...); }));
}

std::optional<PasswdEntry> lookupName(const QString& name)
{
    const QByteArray encoded = name.toLocal8Bit();
    std::vector<char> buffer;
    passwd pw{};
    return passwdEntry(lookUp(buffer, _SC_GETPW_R_SIZE_MAX, pw, [&encoded](auto... arguments) {
        return getpwnam_r(encoded.constData(), arguments...);
    }));
}

std::optional<uid_t> fromEnvironmentOverride()
{
    const QByteArray value = qgetenv("VANTREL_CONSOLE_USER").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // A number is tried before a name, so a user name made only of digits is taken as a uid. A
    // name the database does not know counts as no answer, and the chain goes on.
    if (const auto uid = parseUid(value))
        return uid;
    if (const auto entry = lookupName(QString::fromLocal8Bit(value)))
        return entry->uid;
    return std::nullopt;
}

std::optional<uid_t> fromConsoleDevice()
{
    struct stat st{};
    const QByteArray path = QFile::encodeName(systemPath(QStringLiteral("/dev/console")));
    // A console owned by root names no session user, so uid 0 is treated as no answer here.
    if (::stat(path.constData(), &st) != 0 || st.st_uid == 0)
        return std::nullopt;
    return st.st_uid;
}

std::optional<uid_t> fromLogindSeat()
{
    QFile file(systemPath(QStringLiteral("/run/systemd/seats/seat0")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(kMaxSeatFileBytes);
    for (const QByteArray& line : text.split('\n')) {
        // The first matching line decides, even if its value does not parse. sizeof counts the
        // closing NUL, hence the - 1: 11 characters are cut, and "ACTIVE_UID=1000" leaves "1000".
        if (line.startsWith("ACTIVE_UID="))
            return parseUid(line.mid(int(sizeof("ACTIVE_UID=") - 1)));
    }
    return std::nullopt;
}

std::optional<uid_t> fromElevation()
{
    // In a root service these variables are ignored, and the chain ends at getuid() instead.
    if (g_rootService.load())
        return std::nullopt;
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        if (const auto uid = parseUid(qgetenv(name)))
            return uid;
    }
    return std::nullopt;
}

} // namespace

// The order is the rule: an explicit override beats what the system reports, and that beats the
// traces of elevation. The process's own uid is the last resort, so there is always an answer.
uid_t consoleUserID()
{
    if (const auto uid = fromEnvironmentOverride())
        return *uid;
    if (const auto uid = fromConsoleDevice())
        return *uid;
    if (const auto uid = fromLogindSeat())
        return *uid;
    if (const auto uid = fromElevation())
        return *uid;
    return getuid();
}

ConsoleUser consoleUser()
{
    ConsoleUser user;
    user.uid = consoleUserID();
    const auto entry = lookupUid(user.uid);
    // A uid without a database entry still yields a usable record: no group, and the number as its
    // name, such as "1234".
    user.gid = entry ? entry->gid : kNoGroup;
    user.name = entry ? entry->name : QString::number(user.uid);

    const QString homeOverride = qEnvironmentVariable("VANTREL_CONSOLE_HOME");
    // The override applies whoever the user is. homeFolder() speaks for the running process, so it
    // is used only when that is the same user; for another one the database entry decides.
    if (!homeOverride.isEmpty())
        user.home = homeOverride;
    else if (user.uid == getuid())
        user.home = homeFolder();
    else if (entry)
        user.home = entry->home;
    return user;
}

// Affects only lookups made after the call; an earlier consoleUserID() may already have answered
// from the elevation variables.
void setRootService(bool rootService)
{
    g_rootService.store(rootService);
}

QString homeFolderOfUser(const QString& userName)
{
    if (userName.isEmpty())
        return {};
    const auto entry = lookupName(userName);
    return entry ? entry->home : QString();
}

QString userNameOfID(uid_t uid)
{
    const auto entry = lookupUid(uid);
    return entry && !entry->name.isEmpty() ? entry->name : QString::number(uid);
}

QString groupNameOfID(gid_t gid)
{
    std::vector<char> buffer;
    group gr{};
    const group* result =
        lookUp(buffer, _SC_GETGR_R_SIZE_MAX, gr, [gid](auto... arguments) { return getgrgid_r(gid, arguments...); });
    if (!result || !result->gr_name || !*result->gr_name)
        return QString::number(gid);
    return QString::fromLocal8Bit(result->gr_name);
}

} // namespace platform
