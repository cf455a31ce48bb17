// The built installer: its bundle inside the daemon application, its texts, its picture
// and its refusal to start without a display.
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/plist/Bundle.h"

#include "tests/support/FixtureTree.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kBuiltInstaller = QStringLiteral(VANTREL_INSTALLER_BUNDLE);
const QString kProgram =
    kBuiltInstaller + QStringLiteral("/Contents/MacOS/Vantrel Logging Service Installer");

struct InstallerRun
{
    // Stays -1 unless the program ended by itself, so a crash or a hang matches none of the exit
    // codes the tests expect.
    int status = -1;
    QByteArray output;
    QByteArray error;
};

InstallerRun runInstaller(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    InstallerRun run;
    // A program that cannot start, is still running after two minutes or crashes takes this
    // branch. Its output is not collected, so the caller sees -1 with both texts empty.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waits for the killed program to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.error = process.readAllStandardError();
    return run;
}

TEST(InstallerProgram, TheBundleLiesWhereTheDaemonStartsItAndCarriesEveryText)
{
    // Ties the build's layout to the code: the folder comes from the build, the bundle's name from
    // the constant in VTRLDaemonManager. Changing just one of them fails here.
    EXPECT_EQ(kBuiltInstaller, QStringLiteral(VANTREL_DAEMON_BUNDLE "/Contents/MacOS/") +
                                   QLatin1String(VTRLDaemonManager::kInstallerBundleName));
    const platform::Bundle installer = platform::Bundle::atPath(kBuiltInstaller);
    EXPECT_EQ(installer.bundleIdentifier(), QStringLiteral("com.orbecksoftware.VantrelDaemon.Installer"));
    EXPECT_EQ(installer.executablePath(), kProgram);
    EXPECT_TRUE(QFileInfo(kProgram).isExecutable());
    bool integer = false;
    // toInt() returns 0 and clears the flag for text that is not a whole number, so a version such
    // as "1.2" fails both this check and the next.
    EXPECT_GT(installer.infoDictionary().value(QStringLiteral("CFBundleVersion")).toString().toInt(&integer),
              0);
    EXPECT_TRUE(integer);

    // Each key the window looks up has an English text of its own (a missing key would show
    // the key).
    const char* const keys[] = {
        "MESSAGE_WELCOME",
        "INSTALL",
        "MESSAGE_TITLE",
        "MAIN_WINDOW_TITLE",
        "MAIN_MENU_SERVICES",
        "MAIN_MENU_HIDE_VANTREL_LOGGING_SERVICE_INSTALLER",
        "MAIN_MENU_HIDE_OTHERS",
        "MAIN_MENU_SHOW_ALL",
        "MAIN_MENU_QUIT_VANTREL_LOGGING_SERVICE_INSTALLER",
        "MESSAGE_DAEMON_SUCCESSFULLY_INSTALLED",
        "MESSAGE_DAEMON_FAILED_TO_INSTALL",
        "MESSAGE_DAEMON_INSTALLED_BY_VANTREL",
        "QUIT",
        "TOOLTIP_QUIT",
        "ALERT_NEWER_VERSION_INSTALLED_TITLE",
        "ALERT_NEWER_VERSION_INSTALLED_MESSAGE",
        "CANCEL",
    };
    // Asks for the English table by name, so the texts below cannot hide that its file is missing.
    EXPECT_TRUE(QFileInfo::exists(installer.pathForResource(
        QStringLiteral("Localizable"), QStringLiteral("strings"), {}, QStringLiteral("en"))));
    for (const char* key : keys) {
        const QString value = installer.localizedString(QLatin1String(key));
        EXPECT_FALSE(value.isEmpty()) << key;
        EXPECT_NE(value, QLatin1String(key)) << key;
    }
}

// Prepares an environment in which the real program can run without a desktop and with a fixture
// tree as its root. Each test gets its own copy, so one may remove variables without affecting
// another.
class InstallerProgramRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running; the paths below are built on this
        // folder.
        ASSERT_TRUE(scratch.isValid());
        environment.insert(QStringLiteral("VANTREL_ROOT"), tree.root());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A bus nobody serves: the picture needs none.
        for (const char* bus : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
            environment.insert(QLatin1String(bus),
                               QStringLiteral("unix:path=") + scratch.path() + QStringLiteral("/no-bus"));
    }

    FixtureTree tree;
    QTemporaryDir scratch;
    // Starts from the test's own environment, so what the program inherits stays in place; SetUp
    // then overrides single variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(InstallerProgramRunTest, APictureOfTheWindowIsItsSizeAndTouchesNoInstallation)
{
    const QString pictures = scratch.path() + QStringLiteral("/pictures");
    // Taken before the run and compared at the end: a picture must add or remove no entry at the
    // top of the fixture root.
    const QStringList rootBefore = QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const InstallerRun run = runInstaller({QStringLiteral("--screenshots"), pictures}, environment);
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    // The program reports its picture as one JSON object on standard output. Anything else parses
    // to an empty object, and the path comparison below then fails.
    const QJsonObject line = QJsonDocument::fromJson(run.output.trimmed()).object();
    const QString png = pictures + QStringLiteral("/Vantrel Logging Service Installer.png");
    EXPECT_EQ(line.value(QStringLiteral("png")).toString(), png);
    const QImage picture(png);
    // A missing or unreadable file gives a null image, which has no size worth comparing.
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 0);
    // The reported size has to be that of the file; a missing number would read as 0.
    EXPECT_EQ(picture.width(), line.value(QStringLiteral("width")).toInt());
    EXPECT_EQ(picture.height(), line.value(QStringLiteral("height")).toInt());
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
}

TEST_F(InstallerProgramRunTest, WithoutADisplayItSaysHowToRunAnywayOrOtherwiseShowsItsUsage)
{
    // Copied before the variables are removed, because the argument checks further down still need
    // the offscreen platform.
    const QProcessEnvironment withDisplay = environment;
    // All three have to go: on a developer's desktop, one left over could still lead Qt to a
    // display.
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(variable));
    const InstallerRun run = runInstaller({}, environment);
    // The exit codes tell the refusals apart: 1 for no display, 2 for arguments it cannot use.
    EXPECT_EQ(run.status, 1);
    const QString error = QString::fromLocal8Bit(run.error);
    EXPECT_TRUE(error.contains(QLatin1String("QT_QPA_PLATFORM=offscreen")) &&
                error.contains(QLatin1String("xvfb-run -a")))
        << error.toStdString();

    // Arguments it does not know: the usage, before any window.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--other")}, QStringList{QStringLiteral("--screenshots")}}) {
        // The first list holds an unknown option, the second a known one without the folder it
        // needs; both end the same way.
        const InstallerRun refused = runInstaller(arguments, withDisplay);
        EXPECT_EQ(refused.status, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(refused.error.contains("usage:"));
    }
}

} // namespace
