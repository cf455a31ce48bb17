#include "platform/proc/Elevation.h"

#include "platform/proc/UserDatabase.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform::Elevation {

namespace {

constexpr char kVariablePrefix[] = "VANTREL_";

// A uid marker (PKEXEC_UID, SUDO_UID) that is set: whether it names anyone but root.
bool namesUserId(const char* value)
{
    return QByteArray(value) != "0";
}

// A user-name marker (DOAS_USER) that is set: whether it names anyone but root.
bool namesUser(const char* value)
{
    const std::optional<UserDatabase::User> user = UserDatabase::userNamed(QByteArray(value));
    return !user || user->uid != 0;
}

} // namespace

bool askedByUser()
{
    if (::getuid() != ::geteuid())
        return true;
    for (const char* marker : {"PKEXEC_UID", "SUDO_UID"}) {
        if (const char* value = std::getenv(marker); value && namesUserId(value))
            return true;
    }
    if (const char* value = std::getenv("DOAS_USER"); value && namesUser(value))
        return true;
    return false;
}

void prepareRootRun()
{
    ::umask(kRootUmask);
    if (!askedByUser())
        return;
    // The names first: unsetting while walking environ would skip entries.
    QList<QByteArray> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, kVariablePrefix, sizeof kVariablePrefix - 1) != 0)
            continue;
        const char* equals = std::strchr(*entry, '=');
        names.append(equals ? QByteArray(*entry, equals - *entry) : QByteArray(*entry));
    }
    for (const QByteArray& name : names)
        ::unsetenv(name.constData());
    ::setenv("PATH", kSystemPath, 1);
}

} // namespace platform::Elevation
