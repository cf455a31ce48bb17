#include "Workspace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace platform {

namespace {

Workspace::Hook& recordingHook()
{
    static Workspace::Hook hook;
    return hook;
}

// The file manager answers at once or not at all; the fallback follows a silent bus soon.
constexpr int kShowItemsTimeoutMs = 3000;

} // namespace

bool Workspace::openURL(const QUrl& url)
{
    if (recordingHook())
        return recordingHook()({RequestKind::OpenURL, url.toString()});
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool Workspace::openFile(const QString& path)
{
    if (recordingHook())
        return recordingHook()({RequestKind::OpenFile, path});
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Workspace::selectFile(const QString& path)
{
    if (recordingHook())
        return recordingHook()({RequestKind::SelectFile, path});
    if (path.isEmpty())
        return false;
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
