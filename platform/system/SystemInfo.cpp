#include "platform/system/SystemInfo.h"

#include <sys/utsname.h>

namespace platform::SystemInfo {

QString machine()
{
    QString name = qEnvironmentVariable("VANTREL_MACHINE");
    if (name.isEmpty()) {
        struct utsname system;
        if (::uname(&system) != 0)
            return {};
        name = QString::fromLatin1(system.machine);
    }
    if (name == QLatin1String("aarch64"))
        return QStringLiteral("arm64");
    return name;
}

} // namespace platform::SystemInfo
