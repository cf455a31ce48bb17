#include "platform/proc/ToolPaths.h"

#include "platform/proc/ConsoleUser.h"
#include "platform/proc/UserDatabase.h"

#include <QByteArray>
#include <QFile>

namespace platform {

namespace {

constexpr gid_t kWheelGroupId = 0;

} // namespace

QString toolPath(Tool tool)
{
    switch (tool) {
    case Tool::Chown:
        return QStringLiteral("/usr/bin/chown");
    case Tool::Chmod:
        return QStringLiteral("/usr/bin/chmod");
    case Tool::Shell:
        return QStringLiteral("/bin/sh");
    case Tool::Bash:
        return QStringLiteral("/bin/bash");
    case Tool::Diskutil:
        return {};
    case Tool::True:
        return QStringLiteral("/usr/bin/true");
    }
    return {};
}

std::optional<gid_t> groupIdForName(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    if (name == QLatin1String("wheel"))
        return kWheelGroupId;
    if (name == QLatin1String("staff"))
        return consoleUser().gid;
    return UserDatabase::groupIDNamed(QFile::encodeName(name));
}

QStringList translatedChownArguments(const QStringList& arguments)
{
    QStringList translated = arguments;
    for (QString& argument : translated) {
        if (argument.startsWith(u'-'))
            continue;
        const qsizetype colon = argument.indexOf(u':');
        if (colon >= 0) {
            if (const auto gid = groupIdForName(argument.mid(colon + 1)))
                argument = argument.left(colon + 1) + QString::number(*gid);
        }
        break;
    }
    return translated;
}

QString shellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace platform
