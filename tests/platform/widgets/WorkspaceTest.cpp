#include "platform/widgets/Workspace.h"

#include "tests/support/PrivateBus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Takes the file URLs the desktop would open, in place of a real file manager.
class OpenedURLs : public QObject
{
    Q_OBJECT
public:
    OpenedURLs() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedURLs() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// The session bus's file-manager service, served on a thread of its own so that the
// caller's blocking call can be answered.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }
public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        m_shown += uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

TEST(Workspace, SelectFileShowsTheItemInTheFileManagerElseOpensItsFolder)
{
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a report.txt"));
    OpenedURLs opened;

    // No file manager on the bus: the folder holding the item opens.
    EXPECT_TRUE(platform::Workspace::selectFile(file));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

    // With one, the item itself is shown there and no folder opens.
    QThread thread;
    FakeFileManager fileManager;
    fileManager.moveToThread(&thread);
    thread.start();
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager"));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                          QDBusConnection::ExportScriptableSlots));
    opened.urls.clear();
    EXPECT_TRUE(platform::Workspace::selectFile(file));
    EXPECT_EQ(fileManager.shown(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(opened.urls.isEmpty());

    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    thread.quit();
    thread.wait();
}

TEST(Workspace, TheRecordingHookTakesEveryRequestAndNothingReachesTheDesktop)
{
    OpenedURLs opened;
    QList<platform::Workspace::Request> requests;
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        requests.append(request);
        return true;
    });
    QWidget window;
    EXPECT_TRUE(platform::Workspace::openFile(QStringLiteral("/tmp/a")));
    EXPECT_TRUE(platform::Workspace::selectFile(QStringLiteral("/tmp/b")));
    EXPECT_TRUE(platform::Workspace::openURL(QUrl(QStringLiteral("https://example.org/c"))));
    platform::Workspace::beep();
    platform::Workspace::requestUserAttention(&window);
    platform::Workspace::setRecordingHook({});

    using Kind = platform::Workspace::RequestKind;
    ASSERT_EQ(requests.size(), 5);
    const std::pair<Kind, QString> expected[] = {
        {Kind::OpenFile, QStringLiteral("/tmp/a")},
        {Kind::SelectFile, QStringLiteral("/tmp/b")},
        {Kind::OpenURL, QStringLiteral("https://example.org/c")},
        {Kind::Beep, QString()},
        {Kind::RequestUserAttention, QString()},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].kind, expected[i].first) << i;
        EXPECT_EQ(requests[i].argument, expected[i].second) << i;
    }
    EXPECT_EQ(requests[4].window, &window);
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST(Workspace, AnAddressFromTheNetworkOpensOnlyWhenItIsAWebAddress)
{
    QStringList opened;
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        opened.append(request.argument);
        return true;
    });
    const std::pair<const char*, bool> cases[] = {
        {"https://shop.example/spring", true}, {"HTTP://shop.example/", true},
        {"file:///etc/passwd", false},         {"vantrel://run", false},
        {"javascript:alert(1)", false},        {"https:///no-host", false},
        {"mailto:someone@example.org", false}, {"", false},
    };
    for (const auto& [address, opens] : cases) {
        opened.clear();
        EXPECT_EQ(platform::Workspace::openNetworkURL(QUrl(QString::fromLatin1(address))), opens) << address;
        EXPECT_EQ(opened.size(), opens ? 1 : 0) << address;
    }
    platform::Workspace::setRecordingHook({});
}

TEST(Workspace, AnAddressFromTheSettingsOpensOnlyForTheWebAndMail)
{
    // What the desktop would be handed: the hook records, and a handler for file addresses
    // stands by in case one slipped past it.
    OpenedURLs files;
    QStringList opened;
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        opened.append(request.argument);
        return true;
    });
    const std::pair<const char*, bool> cases[] = {
        {"https://support.example/contact", true},
        {"http://support.example/", true},
        {"mailto:support@example.org", true},
        {"MAILTO:support@example.org?subject=Vantrel", true},
        {"file:///etc/passwd", false},
        {"file:///home/user/Vantrel%20Help.pdf", false},
        {"javascript:alert(1)", false},
        {"vantrel-helper://run?cmd=rm", false},
        {"smb://server/share", false},
        {"ftp://files.example/update.zip", false},
        {"https:///no-host", false},
        {"mailto:", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const auto& [address, opens] : cases) {
        opened.clear();
        const QUrl url(QString::fromLatin1(address));
        EXPECT_EQ(platform::Workspace::isOpenableURL(url), opens) << address;
        EXPECT_EQ(platform::Workspace::openURL(url), opens) << address;
        EXPECT_EQ(opened, opens ? QStringList{url.toString()} : QStringList()) << address;
    }
    platform::Workspace::setRecordingHook({});
    EXPECT_TRUE(files.urls.isEmpty());

    // Without the hook a refused address reaches no handler of the desktop either.
    EXPECT_FALSE(platform::Workspace::openURL(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(files.urls.isEmpty());
}

TEST(Workspace, APreferencePaneOpensInThePreferencesHost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Stands in for the host: each start appends its arguments, one a line, to the log in
    // one write.
    const QString recorder = dir.filePath(QStringLiteral("recorder"));
    const QString log = dir.filePath(QStringLiteral("log"));
    QFile script(recorder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + QFile::encodeName(log) + "\"\n");
    script.close();
    ASSERT_TRUE(
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ScopedEnvironment environment("VANTREL_PREFERENCES", QFile::encodeName(recorder));
    const QString pane = dir.filePath(QStringLiteral("Some Pane.prefPane"));
    const QString text = dir.filePath(QStringLiteral("notes.prefPane"));
    ASSERT_TRUE(QDir().mkpath(pane + QStringLiteral("/Contents")));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // While the hook is set it takes the pane's path and nothing starts.
    QList<platform::Workspace::Request> requests;
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        requests.append(request);
        return true;
    });
    EXPECT_TRUE(platform::Workspace::openFile(pane));
    platform::Workspace::setRecordingHook({});
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, platform::Workspace::RequestKind::OpenFile);
    EXPECT_EQ(requests[0].argument, pane);

    // Without it the host starts with the pane's path, once (the hook's request started
    // nothing before it); the desktop opens nothing.
    OpenedURLs opened;
    EXPECT_TRUE(platform::Workspace::openFile(pane));
    QByteArray recorded;
    ASSERT_TRUE(waitUntil([&] {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            recorded = file.readAll();
        return !recorded.isEmpty();
    }));
    EXPECT_EQ(recorded, QFile::encodeName(pane) + '\n');
    EXPECT_TRUE(opened.urls.isEmpty());

    // A file that only carries the extension goes to the desktop, as every other file.
    EXPECT_TRUE(platform::Workspace::openFile(text));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(text)});
}

TEST(Workspace, ThePreferencesHostIsFoundWhereTheProgramLies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    const auto program = [&](const QString& relative, bool executable = true) {
        const QString path = base + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                       : QFileDevice::ReadOwner);
        return path;
    };
    // The installed application, its host beside its executable; the daemon application and
    // its installer inside it, as the build lays them out.
    const QString app = QStringLiteral("opt/vantrel/Vantrel.app/Contents/MacOS");
    const QString host = program(app + QStringLiteral("/vantrel-preferences"));
    const QString main = program(app + QStringLiteral("/Vantrel"));
    const QString daemon = app + QStringLiteral("/VantrelDaemon.app");
    const QString installer = program(
        daemon + QStringLiteral("/Contents/MacOS/Vantrel Logging Service Installer.app/Contents/MacOS/"
                                "Vantrel Logging Service Installer"));
    const QString daemonCore =
        base + u'/' + daemon + QStringLiteral("/Contents/Frameworks/VantrelCore.framework");
    // The daemon application once installed on its own: no host anywhere around it.
    const QString installedDaemon =
        program(QStringLiteral("usr/local/lib/vantrel/VantrelDaemon.app/Contents/MacOS/VantrelDaemon"));
    // The build tree: programs in bin/ beside bundles/ with the core; a host that cannot be
    // run beside a test program is passed over.
    const QString builtHost = program(QStringLiteral("build/bin/vantrel-preferences"));
    const QString testProgram = program(QStringLiteral("build/tests/test_program"));
    program(QStringLiteral("build/tests/vantrel-preferences"), false);
    const QString builtCore = base + QStringLiteral("/build/bundles/VantrelCore.framework");

    struct Case
    {
        const char* name;
        QString executable;
        QStringList cores;
        QString host;
    };
    const Case cases[] = {
        {"the main application: beside its executable", main, {}, host},
        {"the installer deep in the daemon application inside the main application",
         installer,
         {daemonCore},
         host},
        {"a program of the build tree: bin/ beside the core's bundles/", testProgram, {builtCore}, builtHost},
        {"the installed daemon application alone: the search path",
         installedDaemon,
         {},
         "vantrel-preferences"},
        {"an unknown program: the search path", QString(), {}, "vantrel-preferences"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Workspace::preferencesHostFor(c.executable, c.cores), c.host);
    }
}

} // namespace

#include "WorkspaceTest.moc"
