// The built trash window: its bundle where the daemon starts it, its texts, its refusal to
// start without a display, its pictures, and a whole run as a process on a private bus.
#include "core/daemon/VTRLDaemonContract.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"

#include "tests/support/PrivateBus.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

// The path comes from the build as a string macro, so the tests run the program just built and not
// one installed on the machine.
const QString kBuiltLauncher = QStringLiteral(VANTREL_LAUNCHER_BUNDLE);
const QString kProgram = kBuiltLauncher + QStringLiteral("/Contents/MacOS/Vantrel Launcher");

TEST(LauncherProgram, TheBundleLiesWhereTheDaemonStartsItAndCarriesEveryText)
{
    // The preprocessor joins the macro and the literal into one path, so this holds only while the
    // launcher's bundle is nested inside the daemon's own.
    EXPECT_EQ(kBuiltLauncher, QStringLiteral(VANTREL_DAEMON_BUNDLE "/Contents/MacOS/Vantrel Launcher.app"));
    const platform::Bundle launcher = platform::Bundle::atPath(kBuiltLauncher);
    EXPECT_EQ(launcher.bundleIdentifier(), QStringLiteral("com.orbecksoftware.VantrelLauncher"));
    EXPECT_EQ(launcher.executablePath(), kProgram);
    EXPECT_TRUE(QFileInfo(kProgram).isExecutable());

    // The language is named in the call, so the lookup must end in en.lproj.
    const QString strings = launcher.pathForResource(QStringLiteral("Localizable"), QStringLiteral("strings"),
                                                     {}, QStringLiteral("en"));
    EXPECT_EQ(strings, kBuiltLauncher + QStringLiteral("/Contents/Resources/en.lproj/Localizable.strings"));
    // Each key the window looks up has an English text of its own (a missing key would show
    // the key).
    const char* const keys[] = {
        "MAIN_WINDOW_TITLE",
        "OPEN_BUTTON_TITLE",
        "OPEN_BUTTON_TOOLTIP",
        "MENU_ITEM_SERVICES",
        "MENU_ITEM_HIDE_VANTREL_LAUNCHER",
        "MENU_ITEM_HIDE_OTHERS",
        "MENU_ITEM_SHOW_ALL",
        "MENU_ITEM_QUIT_VANTREL_LAUNCHER",
        "MENU_ITEM_EDIT",
        "MENU_ITEM_SELECT_ALL",
        "MENU_ITEM_WINDOW",
        "MENU_ITEM_MINIMIZE",
        "MENU_ITEM_ZOOM",
        "MENU_ITEM_BRING_ALL_TO_FRONT",
        "_DISMISS_BUTTON_TITLE_",
        "ALERT_VANTREL_NOT_FOUND_TITLE",
        "_OK_",
        "ALERT_VANTREL_NOT_FOUND_MESSAGE",
    };
    // Two checks, as either alone would let a bad text pass: an empty text differs from its key,
    // and a key shown in place of its text is not empty. Neither stops the loop, so one run names
    // every bad key.
    for (const char* key : keys) {
        const QString value = launcher.localizedString(QLatin1String(key));
        EXPECT_FALSE(value.isEmpty()) << key;
        EXPECT_NE(value, QLatin1String(key)) << key;
    }
}

TEST(LauncherProgram, WithoutADisplayOrWithArgumentsItDoesNotKnowItStartsNoWindow)
{
    // The variables that could supply a display are taken out first, so that each case alone
    // decides whether there is one, even when the tests run on a desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(variable));
    struct Case
    {
        QStringList arguments;
        bool display;
        int status;
    };
    // A known argument without a display ends with 1, wrong arguments with 2. The last case gives
    // --screenshots without the folder that has to follow it. Both argument cases get a display,
    // so its absence can't be what stops them.
    const Case cases[] = {
        {{QStringLiteral("--daemon")}, false, 1},
        {{QStringLiteral("--other")}, true, 2},
        {{QStringLiteral("--screenshots")}, true, 2},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case: a platform set for one case must not carry over to the next.
        QProcessEnvironment run = environment;
        if (c.display)
            run.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(run);
        process.start(kProgram, c.arguments);
        // A program that opened its window after all would keep running and fail here at the time
        // limit, before an exit code is read that does not exist yet.
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), c.status) << c.arguments.join(u' ').toStdString();
    }
}

TEST(LauncherProgram, PicturesShowTheListAndTheWaitWithoutABus)
{
    // The folder is new and empty, so the socket path below it names nothing, and it goes away
    // with the pictures at the end of the test.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A bus nobody serves: the pictures need none.
    for (const char* bus : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
        environment.insert(QLatin1String(bus),
                           QStringLiteral("unix:path=") + scratch.path() + QStringLiteral("/no-bus"));
    QProcess process;
    process.setProcessEnvironment(environment);
    const QString pictures = scratch.path() + QStringLiteral("/pictures");
    process.start(kProgram, {QStringLiteral("--screenshots"), pictures});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // Without the trim, the newline after the last line would make split return an extra empty
    // entry: two lines would count as three.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    const QStringList names{QStringLiteral("Vantrel Launcher.png"),
                            QStringLiteral("Vantrel Launcher waiting.png")};
    // This has to stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A line that is not a JSON object parses to an empty one, whose "png" is an empty string,
        // so the path comparison fails.
        const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
        const QString png = pictures + u'/' + names[i];
        EXPECT_EQ(line.value(QStringLiteral("png")).toString(), png);
        const QImage picture(png);
        // A missing or unreadable file loads as a null image. The sizes are then taken from the
        // file itself and compared with the ones the program printed.
        ASSERT_FALSE(picture.isNull()) << png.toStdString();
        EXPECT_EQ(picture.width(), line.value(QStringLiteral("width")).toInt());
        EXPECT_EQ(picture.height(), line.value(QStringLiteral("height")).toInt());
    }
}

TEST(LauncherProgram, TheDaemonFillsItAndItEndsWhenTheMainApplicationLaunched)
{
    // Without root the test is skipped, unless the environment demands the root tests; then the
    // missing right is a failure and can't hide as a skip.
    if (::geteuid() != 0) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs as root";
        GTEST_SKIP() << "the bus's rules let only root call the window";
    }
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    int started = 0;
    int terminated = 0;
    // Both observers listen before the program starts, or its first notice could pass unheard.
    platform::DistributedNotificationObserver didStart(
        QStringLiteral("TrashWindowDidStart"), [&](const platform::DistributedNotification&) { ++started; });
    platform::DistributedNotificationObserver didTerminate(
        QStringLiteral("TrashWindowDidTerminate"),
        [&](const platform::DistributedNotification&) { ++terminated; });
    ASSERT_TRUE(didStart.isObserving() && didTerminate.isObserving());

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    launcher.setProcessEnvironment(environment);
    launcher.start(kProgram, {QStringLiteral("--daemon")});
    ASSERT_TRUE(launcher.waitForStarted());

    const QString name = QString::fromLatin1(Contract::kTrashWindowServiceName);
    QDBusConnection daemon = QDBusConnection::connectToBus(bus.address(), QStringLiteral("daemon"));
    ASSERT_TRUE(daemon.isConnected());
    // Waits for the notice and for the name, without assuming which comes first. The calls below
    // are addressed to that name and ask for no answer, so one sent too early would be lost
    // unseen.
    ASSERT_TRUE(
        waitUntil([&] { return started == 1 && daemon.interface()->isServiceRegistered(name).value(); }));

    // As the daemon sends them: one-way, in order.
    const auto send = [&](const char* member, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            name, QString::fromLatin1(Contract::kTrashWindowObjectPath),
            Contract::interfaceName(QString::fromLatin1(Contract::kTrashWindow)), QLatin1String(member));
        call.setArguments(arguments);
        // True means only that the message was queued for sending. That the window acted on it
        // shows in the way the process ends.
        return daemon.send(call);
    };
    EXPECT_TRUE(send(Member::kRegisterClient));
    EXPECT_TRUE(send(Member::kAddApplicationWithSourcePathDestinationPath,
                     {QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app")}));
    EXPECT_TRUE(send(Member::kAddApplicationWithSourcePathDestinationPath,
                     {QStringLiteral("/Applications/B.app"), QStringLiteral("/t/B.app")}));
    // Sent last on the same connection, so it reaches the window after both applications were
    // added.
    EXPECT_TRUE(send(Member::kVantrelDidLaunch));

    ASSERT_TRUE(waitUntil([&] { return launcher.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // The notice travels over the bus and may arrive after the process is seen to have ended,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return terminated == 1; }));
    EXPECT_FALSE(daemon.interface()->isServiceRegistered(name).value());
    // Qt keeps connections by name for the whole process, so this one is closed by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
}

} // namespace
