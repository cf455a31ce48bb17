/*
 * Turns a tool's identity into a program path and prepares text for its command line. toolPath()
 * answers fixed paths for most tools, while environment variables can replace the two adapters and
 * systemctl. translatedChownArguments() relies on groupIdForName(), which settles two names itself
 * and leaves the rest to the group database. Nothing is cached, so the variables are read again on
 * each call.
 */
#include "platform/proc/ToolPaths.h"

#include "platform/proc/ConsoleUser.h"
#include "platform/proc/UserDatabase.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

namespace {

constexpr gid_t kWheelGroupId = 0;

// One of this system's adapters: the variable's program when it is set, else the first
// executable of that name beside the library holding this code, then beside the program.
QString adapterPath(const char* variable, const QString& name)
{
    const QString configured = qEnvironmentVariable(variable);
    if (!configured.isEmpty())
        return configured;
    QStringList candidates;
    Dl_info info{};
    // The address of toolPath() leads to the file this code was loaded from; the canonical path
    // follows links, so a linked library still leads to the folder of the real one.
    if (dladdr(reinterpret_cast<void*>(&toolPath), &info) != 0 && info.dli_fname) {
        const QString library = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
        if (!library.isEmpty())
            candidates << QFileInfo(library).absolutePath() + u'/' + name;
    }
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + u'/' + name;
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    // With nothing executable found, the first place looked at is still the answer, so the caller
    // has a path to name; an empty list gives an empty string.
    return candidates.value(0);
}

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
        return adapterPath("VANTREL_DISKUTIL", QStringLiteral("vantrel-diskutil"));
    case Tool::Mdutil:
        return adapterPath("VANTREL_MDUTIL", QStringLiteral("vantrel-mdutil"));
    case Tool::True:
        return QStringLiteral("/usr/bin/true");
    case Tool::Systemctl:
        if (const QString configured = qEnvironmentVariable("VANTREL_SYSTEMCTL"); !configured.isEmpty())
            return configured;
        return QStringLiteral("/usr/bin/systemctl");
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
        // Only the first non-option is looked at: "-R", "root:wheel", "/data/a:staff" becomes
        // "-R", "root:0", "/data/a:staff", so a colon in a file name is left alone.
        break;
    }
    return translated;
}

QString shellQuote(const QString& text)
{
    QString quoted = text;
    // A single-quoted word cannot hold a single quote, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace platform
