/*
 * Installs a preference pane for the current user and writes a desktop entry that opens it in the
 * host program. A pane that already lies in a PreferencePanes folder, or has an installed copy at
 * least as new, is answered with that path and nothing is written. Otherwise install moves the
 * user's older copies to the Trash, copies the bundle and then writes the entry from the copy's
 * new path. The text of the entry comes from desktopEntry, with execArgument and escapedValue
 * doing the quoting.
 */
#include "companions/prefpane/host/PaneInstaller.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/Trash.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr mode_t kDesktopEntryMode = 0644;

// A desktop entry's string value: a backslash and the control characters escaped, a
// leading space kept.
QString escapedValue(const QString& value)
{
    // The value " a b" becomes "\sa b": only the space at index 0 is escaped, since leading blanks
    // would be dropped when the entry is read.
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            escaped += QLatin1String("\\\\");
        else if (c == u'\n')
            escaped += QLatin1String("\\n");
        else if (c == u'\t')
            escaped += QLatin1String("\\t");
        else if (c == u'\r')
            escaped += QLatin1String("\\r");
        else if (c == u' ' && i == 0)
            escaped += QLatin1String("\\s");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

// The flag in the result is true only when a copy was made here. Each failure returns no result
// and stops at that step.
std::optional<PaneInstaller::Result> PaneInstaller::install(const PaneBundle& pane,
                                                            const QString& hostProgram, QString* error)
{
    // Gives the reason to the caller if a string was passed, and returns the empty result so that
    // each failure is a single return.
    const auto fail = [error](const QString& why) -> std::optional<Result> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (PaneBundle::liesInPreferencePanesFolder(pane.path))
        return Result{pane.path, false};

    // The newest installed copy of the same pane, the user's first among equals.
    const QList<PaneBundle::Installed> installed = PaneBundle::installed();
    // Points into the list above, which must therefore stay unchanged while it is in use. For a
    // pane of version 5 with copies of 4, 5 and 7, the 4 is passed over and the 7 wins.
    const PaneBundle::Installed* best = nullptr;
    for (const PaneBundle::Installed& copy : installed) {
        if (copy.pane.identifier != pane.identifier || copy.pane.version < pane.version)
            continue;
        if (!best || copy.pane.version > best->pane.version ||
            (copy.pane.version == best->pane.version && copy.domain < best->domain))
            best = &copy;
    }
    if (best)
        return Result{best->pane.path, false};

    const QString folder = userFolder();
    if (!platform::makeOwnFolder(platform::OwnFolder::Data) || !QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));
    // A copy of equal or higher version would have ended the call above, so those with this
    // identifier are older here. Copies in other domains stay where they are.
    for (const PaneBundle::Installed& copy : installed) {
        if (copy.domain != platform::UserDomain || copy.pane.identifier != pane.identifier)
            continue;
        // A result other than 0 is an error number, which strerror turns into the message; the
        // copy below reports the same way.
        if (const int result =
                platform::moveToTrash(QFile::encodeName(copy.pane.path), platform::TrashOwner::currentUser()))
            return fail(QStringLiteral("cannot move the older copy %1 to the Trash: %2")
                            .arg(copy.pane.path, QString::fromLocal8Bit(std::strerror(result))));
    }
    const QString destination = folder + u'/' + QFileInfo(pane.path).fileName();
    // The copy is made under a working name in the folder and renamed into place whole.
    if (const int result =
            platform::FileOperations::copyItem(QFile::encodeName(pane.path), QFile::encodeName(destination)))
        return fail(QStringLiteral("cannot copy %1 into %2: %3")
                        .arg(pane.path, folder, QString::fromLocal8Bit(std::strerror(result))));

    // The entry must name the installed copy, not the source, which may be moved or deleted later.
    // Both the Exec and the Icon line derive from this path.
    PaneBundle copied = pane;
    copied.path = destination;
    const QString entry = desktopEntryPath(copied);
    if (!QDir().mkpath(QFileInfo(entry).path()) ||
        !platform::writeFileAtomically(entry, desktopEntry(copied, hostProgram), kDesktopEntryMode))
        return fail(QStringLiteral("cannot write the desktop entry %1").arg(entry));
    return Result{destination, true};
}

QString PaneInstaller::userFolder()
{
    return platform::ownFolder(platform::OwnFolder::Data) + QLatin1String("/PreferencePanes");
}

// Named after the identifier rather than the folder, so a newer version of a pane uses the same
// entry even if its bundle was renamed.
QString PaneInstaller::desktopEntryPath(const PaneBundle& pane)
{
    return platform::xdgFolders().dataHome + QLatin1String("/applications/") + pane.identifier +
           QLatin1String(".desktop");
}

// The Exec line starts the host program with the pane's path as its only argument. The Icon line
// is left out when iconPath gives nothing.
QByteArray PaneInstaller::desktopEntry(const PaneBundle& installed, const QString& hostProgram)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QLatin1String("Name=") + escapedValue(installed.name) + u'\n';
    text += QLatin1String("Exec=") + execArgument(hostProgram) + u' ' + execArgument(installed.path) + u'\n';
    if (const QString icon = installed.iconPath(); !icon.isEmpty())
        text += QLatin1String("Icon=") + escapedValue(icon) + u'\n';
    text += QLatin1String("Categories=Settings;\n");
    return text.toUtf8();
}

// Escapes in two layers, and their order matters: first the quoting of the Exec key, then the
// escaping for any string value, which doubles the backslashes of the first. So a$b becomes
// "a\\$b" within its quotes, and a single backslash ends as four.
QString PaneInstaller::execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        // A lone percent sign begins a field code in an Exec line, so it is doubled: 50% becomes
        // 50%%.
        if (c == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    return escapedValue(quoted);
}
