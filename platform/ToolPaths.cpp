/*
 * Gives the fixed paths of command-line tools and prepares arguments for them.
 * translatedChownArguments replaces a group name by its number through groupIdForName, which
 * answers two names itself and asks the group database for the others.
 */
#include "platform/ToolPaths.h"

#include "platform/ConsoleUser.h"

#include <QByteArray>
#include <QFile>

#include <grp.h>

#include <vector>

namespace platform {

namespace {

constexpr gid_t kWheelGroupId = 0;

std::optional<gid_t> groupDatabaseId(const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing group is not an error to getgrnam_r: it returns 0 and leaves found null, so both
    // are tested.
    if (getgrnam_r(encoded.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

} // namespace

QString toolPath(Tool tool)
{
    switch (tool) {
    case Tool::Chown: return QStringLiteral("/usr/bin/chown");
    case Tool::Chmod: return QStringLiteral("/usr/bin/chmod");
    case Tool::Shell: return QStringLiteral("/bin/sh");
    case Tool::Bash: return QStringLiteral("/bin/bash");
    case Tool::Diskutil: return {};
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
    return groupDatabaseId(name);
}

// Only the first argument that is not an option is the owner; later ones are files and may contain
// colons themselves. "-R", "root:wheel", "/a:b" becomes "-R", "root:0", "/a:b". An unknown group
// stays as written.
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
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace platform
