/*
 * Picks one user id by asking a fixed chain of sources, where each source that returns an empty
 * optional passes the question on, then fills in group, name and home from the user database. No
 * answer is kept here, so two calls can differ when a source changes in between. The only shared
 * state is an atomic flag, which the elevation source reads.
 */
#include "platform/proc/ConsoleUser.h"

#include "platform/proc/UserDatabase.h"
#include "platform/system/DomainFolders.h"

#include <QFile>

#include <atomic>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> g_rootService{false};

// The seat file is a few lines; anything longer is not what we look for.
constexpr qint64 kMaxSeatFileBytes = 64 * 1024;

// The whole trimmed text must be a decimal number: "1000" gives 1000, while an empty text, "12x"
// and 4294967295 give nothing. An unset variable therefore reads as no answer.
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

std::optional<PasswdEntry> passwdEntry(const std::optional<UserDatabase::User>& user)
{
    if (!user)
        return std::nullopt;
    return PasswdEntry{user->uid, user->gid, QString::fromLocal8Bit(user->name),
                       QString::fromLocal8Bit(user->home)};
}

std::optional<PasswdEntry> lookupUid(uid_t uid)
{
    return passwdEntry(UserDatabase::userWithID(uid));
}

std::optional<PasswdEntry> lookupName(const QString& name)
{
    return passwdEntry(UserDatabase::userNamed(name.toLocal8Bit()));
}

std::optional<uid_t> fromEnvironmentOverride()
{
    const QByteArray value = qgetenv("VANTREL_CONSOLE_USER").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // A number is tried before a name, so an account whose name is "1000" cannot be chosen by name
    // here. An unknown name gives no answer, and the next source is asked.
    if (const auto uid = parseUid(value))
        return uid;
    if (const auto entry = lookupName(QString::fromLocal8Bit(value)))
        return entry->uid;
    return std::nullopt;
}

std::optional<uid_t> fromConsoleDevice()
{
    struct stat st
    {};
    const QByteArray path = QFile::encodeName(systemPath(QStringLiteral("/dev/console")));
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
        // The first line with this key decides; when its value does not parse, later lines are not
        // searched. The literal's size includes its ending zero byte, so mid() starts at 12 - 1 =
        // 11 and "ACTIVE_UID=1000" leaves "1000".
        if (line.startsWith("ACTIVE_UID="))
            return parseUid(line.mid(int(sizeof("ACTIVE_UID=") - 1)));
    }
    return std::nullopt;
}

std::optional<uid_t> fromElevation()
{
    if (g_rootService.load())
        return std::nullopt;
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        // An unset or malformed first variable lets the second one answer, but "0" is a valid uid
        // and ends the search with root.
        if (const auto uid = parseUid(qgetenv(name)))
            return uid;
    }
    return std::nullopt;
}

} // namespace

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
    user.gid = entry ? entry->gid : kNoGroup;
    user.name = entry ? entry->name : QString::number(user.uid);

    const QString homeOverride = qEnvironmentVariable("VANTREL_CONSOLE_HOME");
    // For another user's uid without a database entry no branch applies, and home stays empty.
    if (!homeOverride.isEmpty())
        user.home = homeOverride;
    else if (user.uid == getuid())
        user.home = homeFolder();
    else if (entry)
        user.home = entry->home;
    return user;
}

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
    const std::optional<QByteArray> name = UserDatabase::groupNameOfID(gid);
    return name ? QString::fromLocal8Bit(*name) : QString::number(gid);
}

} // namespace platform
