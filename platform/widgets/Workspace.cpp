/*
 * Carries a program's requests to the desktop: addresses and files go to Qt's desktop services, an
 * item to show goes to the file manager over the session bus, and preference panes go to a
 * separate host program. Each request looks for the recording hook first and, when one is set,
 * hands itself over without touching the desktop. Addresses pass a check of their scheme before
 * that, so a refused address reaches neither the hook nor the desktop. The hook is one
 * process-wide static without locking.
 */
#include "platform/widgets/Workspace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <link.h>

namespace platform {

namespace {

Workspace::Hook& recordingHook()
{
    static Workspace::Hook hook;
    return hook;
}

// The file manager answers at once or not at all; the fallback follows a silent bus soon.
constexpr int kShowItemsTimeoutMs = 3000;

constexpr char kPreferencesProgram[] = "vantrel-preferences";
constexpr char kPreferencesEnvironment[] = "VANTREL_PREFERENCES";
constexpr char kPreferencePaneExtension[] = "prefPane";

// The folders of the core libraries this process has loaded.
QStringList loadedCoreFolders()
{
    QStringList folders;
    // The callback has to be a plain function pointer, so the lambda captures nothing and receives
    // the list through its data argument. Returning 0 carries on to the next loaded object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            const QString name = QFileInfo(path).fileName();
            if (name == QLatin1String("libVantrelCore.so") || name == QLatin1String("libVantrelCorePP.so"))
                static_cast<QStringList*>(data)->append(QFileInfo(path).absolutePath());
            return 0;
        },
        &folders);
    return folders;
}

// The preferences host: the one the environment names, else the one the program's place
// gives (Workspace::preferencesHostFor).
QString preferencesProgram()
{
    const QString configured = qEnvironmentVariable(kPreferencesEnvironment);
    if (!configured.isEmpty())
        return configured;
    // Qt reads /proc/self/exe: the executable itself, whatever link started it.
    const QString executable =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // Without an application object the executable is empty, which leaves the core folders'
    // candidates and the bare name.
    return Workspace::preferencesHostFor(executable, loadedCoreFolders());
}

} // namespace

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isMailAddress(const QUrl& url)
{
    // The recipient is the path of the address, so mailto:?subject=x is refused.
    return url.isValid() && url.scheme().toLower() == QLatin1String("mailto") && !url.path().isEmpty();
}

bool openOnDesktop(const QUrl& url)
{
    if (recordingHook())
        return recordingHook()({Workspace::RequestKind::OpenURL, url.toString()});
    return QDesktopServices::openUrl(url);
}

} // namespace

bool Workspace::isOpenableURL(const QUrl& url)
{
    return isWebAddress(url) || isMailAddress(url);
}

bool Workspace::openURL(const QUrl& url)
{
    return isOpenableURL(url) && openOnDesktop(url);
}

bool Workspace::openNetworkURL(const QUrl& url)
{
    return isWebAddress(url) && openOnDesktop(url);
}

QString Workspace::preferencesHostFor(const QString& executable, const QStringList& coreFolders)
{
    const QString name = QString::fromLatin1(kPreferencesProgram);
    QStringList candidates;
    if (!executable.isEmpty()) {
        const QString cleaned = QDir::cleanPath(executable);
        candidates.append(QFileInfo(cleaned).path() + u'/' + name);
        // The main application carries the host beside its executable; a program inside it
        // (the service's installer, deep in the daemon application) looks there too.
        for (QString folder = QFileInfo(cleaned).path(); folder.size() > 1;
             folder = QFileInfo(folder).path()) {
            // For /opt/Main.app/Contents/Resources/D.app/Contents/MacOS/tool the walk adds the
            // folder in D.app first and the one in Main.app next. It ends at "/" or at the "." of
            // a relative path, both one character long.
            if (folder.endsWith(QLatin1String(".app")))
                candidates.append(folder + QLatin1String("/Contents/MacOS/") + name);
        }
    }
    // A core folder /build/lib/core gives /build/bin/vantrel-preferences once the path is cleaned.
    for (const QString& core : coreFolders)
        candidates.append(QDir::cleanPath(core + QLatin1String("/../../bin/") + name));
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return candidate;
    }
    return name;
}

QString Workspace::preferencesHost()
{
    return preferencesProgram();
}

bool Workspace::openFile(const QString& path)
{
    // The hook comes before the checks, so it sees the path as given, even an empty one or a
    // preference pane.
    if (recordingHook())
        return recordingHook()({RequestKind::OpenFile, path});
    if (path.isEmpty())
        return false;
    // A preference pane is shown by the preferences host, which installs it for the user.
    const QFileInfo item(path);
    // Both conditions count: a plain file named x.prefPane is opened like other files, and the
    // suffix must match in case.
    if (item.isDir() && item.suffix() == QLatin1String(kPreferencePaneExtension))
        return QProcess::startDetached(preferencesProgram(), {item.absoluteFilePath()});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Workspace::selectFile(const QString& path)
{
    if (recordingHook())
        return recordingHook()({RequestKind::SelectFile, path});
    if (path.isEmpty())
        return false;
    // The file manager is another process with its own working folder, so a relative path would
    // mean nothing to it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (showItemsOnBus(absolute))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
}

bool Workspace::showItemsOnBus(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Blocks the caller for up to three seconds. A missing service, an error and a time-out all
    // come back as something other than a reply message, and selectFile then opens the folder
    // instead.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void Workspace::beep()
{
    if (recordingHook()) {
        recordingHook()({RequestKind::Beep, QString()});
        return;
    }
    QApplication::beep();
}

void Workspace::requestUserAttention(QWidget* window)
{
    if (recordingHook()) {
        recordingHook()({RequestKind::RequestUserAttention, QString(), window});
        return;
    }
    if (window)
        QApplication::alert(window);
    else if (QWidget* active = QApplication::activeWindow())
        QApplication::alert(active);
}

void Workspace::setRecordingHook(Hook hook)
{
    recordingHook() = std::move(hook);
}

} // namespace platform
