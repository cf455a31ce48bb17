// The installer's window over a fixture installation of the logging service (the fake
// daemon, a stand-in for pkexec): whether it asks before installing, what it shows after,
// which pane it opens, and how it follows an installation made by someone else.
#include "companions/installer/VTRLInstallerWindowController.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/widgets/Workspace.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString kBuiltInstaller = QStringLiteral(VANTREL_INSTALLER_BUNDLE);
constexpr int kInstallTimeoutMs = 120000; // a ceiling for loaded machines, not a pace
constexpr int kShippedVersion = 13;

// The built installer's text of a key.
QString text(const char* key)
{
    return platform::Bundle::atPath(kBuiltInstaller).localizedString(QLatin1String(key));
}

QString pictureFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/installer");
    QDir().mkpath(folder);
    return folder;
}

class InstallerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // The shipped daemon application, carrying the installer (the built one's texts) and
        // the logging service's pane; the installer is the running program.
        shippedDaemon = daemon.makeDaemonApplication(tree.base() + QStringLiteral("/shipped"),
                                                     QString::number(kShippedVersion));
        const QString installer = shippedDaemon + QStringLiteral("/Contents/MacOS/") +
                                  QLatin1String(VTRLDaemonManager::kInstallerBundleName);
        ASSERT_TRUE(copyFolder(kBuiltInstaller + QStringLiteral("/Contents/Resources"),
                               installer + QStringLiteral("/Contents/Resources")));
        ASSERT_TRUE(QFile::copy(kBuiltInstaller + QStringLiteral("/Contents/Info.plist"),
                                installer + QStringLiteral("/Contents/Info.plist")));
        pane = shippedDaemon + QStringLiteral("/Contents/Resources/Vantrel Logging Service.prefPane");
        tree.mkdir(pane + QStringLiteral("/Contents"));
        platform::Bundle::setMainBundlePath(installer);
        // The desktop opens what exists.
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            requests.append(request);
            return QFileInfo::exists(request.argument);
        });
        // The fake daemon announces itself at once: nothing waits for a deadline.
        VTRLDaemonManager::setStartTimeout(600s);
    }

    void TearDown() override
    {
        if (controller) {
            // The installation's thread holds the manager until it ends.
            EXPECT_TRUE(
                waitUntil([this] { return !controller->installationInProgress(); }, kInstallTimeoutMs));
            controller.reset();
        }
        platform::Workspace::setRecordingHook({});
        VTRLDaemonManager::destroy();
        VTRLDaemonManager::setStartTimeout({});
        platform::Bundle::setMainBundlePath({});
    }

    // The window as the program shows it, over the fixture's system root, with or without
    // the folder of the installed application.
    void openWindow(bool applicationFolderExists = true)
    {
        if (applicationFolderExists)
            tree.mkdir(tree.path(QStringLiteral("/usr/local/lib/vantrel")));
        controller = std::make_unique<VTRLInstallerWindowController>();
        QObject::connect(controller.get(), &VTRLInstallerWindowController::directoryChangeHandled,
                         [this] { ++folderChanges; });
        controller->awakeFromNib();
        window()->show();
    }

    QMainWindow* window() const { return controller->mainWindow(); }
    QLabel* information() const
    {
        return window()->findChild<QLabel*>(QStringLiteral("informationTextField"));
    }
    QPushButton* button() const { return window()->findChild<QPushButton*>(QStringLiteral("button")); }
    QProgressBar* indicator() const
    {
        return window()->findChild<QProgressBar*>(QStringLiteral("progressIndicator"));
    }
    QMessageBox* alert() const
    {
        QMessageBox* box = window()->findChild<QMessageBox*>(QStringLiteral("newerVersionAlert"));
        return box && box->isVisible() ? box : nullptr;
    }
    QAbstractButton* alertButton(const char* key) const
    {
        for (QAbstractButton* candidate : alert()->buttons()) {
            if (candidate->text() == text(key))
                return candidate;
        }
        return nullptr;
    }

    bool installationEnded() const
    {
        return waitUntil(
            [this] { return !controller->installationInProgress() && button()->text() == text("QUIT"); },
            kInstallTimeoutMs);
    }

    void expectWelcome() const
    {
        EXPECT_EQ(information()->text(), text("MESSAGE_WELCOME"));
        EXPECT_EQ(button()->text(), text("INSTALL"));
        EXPECT_TRUE(button()->isEnabled());
        EXPECT_TRUE(indicator()->isHidden());
        EXPECT_FALSE(controller->installationInProgress());
    }

    void expectDone(const char* messageKey) const
    {
        EXPECT_EQ(information()->text(), text(messageKey));
        EXPECT_EQ(button()->text(), text("QUIT"));
        EXPECT_EQ(button()->toolTip(), text("TOOLTIP_QUIT"));
        EXPECT_TRUE(button()->isEnabled());
        EXPECT_TRUE(indicator()->isHidden());
    }

    // Makes a file in a watched folder and waits until the window has looked at the change.
    bool changeFolder(const QString& systemFolder)
    {
        const int before = folderChanges;
        QFile file(tree.mkdir(tree.path(systemFolder)) + QStringLiteral("/changed-") +
                   QString::number(before));
        return file.open(QIODevice::WriteOnly) &&
               waitUntil([this, before] { return folderChanges > before; });
    }

    void writePicture(const QString& name) const
    {
        EXPECT_TRUE(window()->grab().save(pictureFolder() + u'/' + name + QStringLiteral(".png")));
    }

    qint64 installedVersion() const
    {
        return VTRLDaemonManager::bundleVersion(QUrl::fromLocalFile(daemon.applicationPath()));
    }

    DaemonInstallation daemon;
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    QString shippedDaemon;
    QString pane;
    QList<platform::Workspace::Request> requests;
    std::unique_ptr<VTRLInstallerWindowController> controller;
    int folderChanges = 0;
};

TEST_F(InstallerWindowTest, TheWelcomeShowsItsOwnTextsAndTheApplicationMenu)
{
    openWindow();
    expectWelcome();
    EXPECT_EQ(window()->windowTitle(), text("MAIN_WINDOW_TITLE"));
    EXPECT_EQ(window()->findChild<QLabel*>(QStringLiteral("messageTitleTextField"))->text(),
              text("MESSAGE_TITLE"));

    struct Item
    {
        const char* name;
        const char* key;
        bool enabled;
    };
    const Item items[] = {
        {"servicesMenuItem", "MAIN_MENU_SERVICES", false},
        {"hideVantrelLoggingServiceInstallerMenuItem", "MAIN_MENU_HIDE_VANTREL_LOGGING_SERVICE_INSTALLER",
         true},
        {"hideOthersMenuItem", "MAIN_MENU_HIDE_OTHERS", false},
        {"showAllMenuItem", "MAIN_MENU_SHOW_ALL", false},
        {"quitVantrelLoggingServiceInstallerMenuItem", "MAIN_MENU_QUIT_VANTREL_LOGGING_SERVICE_INSTALLER",
         true},
    };
    const QMenu* menu = window()->findChild<QMenu*>(QStringLiteral("applicationMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("Vantrel Logging Service Installer"));
    QStringList shown;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            shown.append(action->objectName());
    }
    QStringList expected;
    for (const Item& item : items) {
        expected.append(QLatin1String(item.name));
        const QAction* action = window()->findChild<QAction*>(QLatin1String(item.name));
        ASSERT_TRUE(action) << item.name;
        EXPECT_EQ(action->text(), text(item.key)) << item.name;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
    }
    EXPECT_EQ(shown, expected);
    writePicture(QStringLiteral("welcome"));

    // Hiding the installer minimizes its window.
    window()->findChild<QAction*>(QStringLiteral("hideVantrelLoggingServiceInstallerMenuItem"))->trigger();
    EXPECT_TRUE(window()->isMinimized());
    EXPECT_TRUE(elevation.runs().isEmpty());
}

// Whether the installer asks before installing depends on the installed service's version
// against the shipped one.
struct VersionCase
{
    const char* what;
    std::optional<int> installed; // the installed service's version; none when not installed
    bool asks;
};

void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.what;
}

class InstallerVersionTest : public InstallerWindowTest, public ::testing::WithParamInterface<VersionCase>
{};

TEST_P(InstallerVersionTest, OnlyAnOlderInstalledServiceIsReplacedAfterAsking)
{
    const VersionCase& c = GetParam();
    if (c.installed) {
        daemon.installApplication(QString::number(*c.installed));
        daemon.installJob();
    }
    openWindow();

    if (c.asks) {
        button()->click();
        ASSERT_TRUE(waitUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->text(), text("ALERT_NEWER_VERSION_INSTALLED_TITLE"));
        EXPECT_EQ(alert()->informativeText(), text("ALERT_NEWER_VERSION_INSTALLED_MESSAGE"));
        EXPECT_EQ(alert()->defaultButton(), alertButton("INSTALL"));
        EXPECT_EQ(alert()->windowModality(), Qt::WindowModal);
        ASSERT_TRUE(alertButton("CANCEL"));
        alertButton("CANCEL")->click();
        ASSERT_TRUE(waitUntil([this] { return alert() == nullptr; }));
        // Nothing ran; the welcome stays.
        expectWelcome();
        EXPECT_TRUE(elevation.runs().isEmpty());
        EXPECT_EQ(installedVersion(), *c.installed);

        button()->click();
        ASSERT_TRUE(waitUntil([this] { return alert() != nullptr; }));
        alertButton("INSTALL")->click();
    } else {
        button()->click();
        EXPECT_EQ(alert(), nullptr);
    }
    // Installing: the indicator runs, the button waits.
    EXPECT_TRUE(controller->installationInProgress());
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_FALSE(indicator()->isHidden());
    EXPECT_EQ(indicator()->maximum(), 0);
    if (!c.installed)
        writePicture(QStringLiteral("installing"));

    ASSERT_TRUE(installationEnded());
    expectDone("MESSAGE_DAEMON_SUCCESSFULLY_INSTALLED");
    // A newer installed service stays and runs; any other is replaced by the shipped one.
    EXPECT_EQ(installedVersion(), std::max(c.installed.value_or(0), kShippedVersion));
    EXPECT_FALSE(elevation.runs().isEmpty());
}

const VersionCase kVersionCases[] = {
    {"NotInstalled", std::nullopt, false},
    {"SameVersion", kShippedVersion, false},
    {"OlderVersion", kShippedVersion - 1, true},
    // A newer service is kept without asking (the system log says so).
    {"NewerVersion", kShippedVersion + 1, false},
};

INSTANTIATE_TEST_SUITE_P(Versions, InstallerVersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.what; });

// How an installation ends, and what the window then shows and opens.
struct OutcomeCase
{
    const char* what;
    int elevationAnswer;
    bool paneShipped;
    const char* messageKey;
    bool paneOpened;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.what;
}

class InstallerOutcomeTest : public InstallerWindowTest, public ::testing::WithParamInterface<OutcomeCase>
{};

TEST_P(InstallerOutcomeTest, TheOutcomeStaysWhateverTheFoldersDoAfterwards)
{
    const OutcomeCase& c = GetParam();
    elevation.setAnswers({c.elevationAnswer});
    if (!c.paneShipped) {
        ASSERT_TRUE(QDir(pane).removeRecursively());
    }
    openWindow();
    button()->click();
    ASSERT_TRUE(installationEnded());
    expectDone(c.messageKey);
    if (c.paneOpened) {
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.front().kind, platform::Workspace::RequestKind::OpenFile);
        EXPECT_EQ(requests.front().argument, pane);
    } else if (c.paneShipped) {
        EXPECT_TRUE(requests.isEmpty());
    }
    writePicture(QString::fromLatin1(c.what));

    // The started daemon makes its database in the watched folder, and the job's folder
    // changes too: the window's outcome stays.
    ASSERT_TRUE(changeFolder(QStringLiteral("/usr/local/lib/vantrel")));
    ASSERT_TRUE(changeFolder(QStringLiteral("/etc/vantrel")));
    expectDone(c.messageKey);
}

const OutcomeCase kOutcomeCases[] = {
    {"Installed", FakeElevation::kRunProgram, true, "MESSAGE_DAEMON_SUCCESSFULLY_INSTALLED", true},
    // The pane missing: the installation succeeded all the same.
    {"InstalledWithoutPane", FakeElevation::kRunProgram, false, "MESSAGE_DAEMON_SUCCESSFULLY_INSTALLED",
     false},
    // The administrator's password dialog dismissed.
    {"Failed", 126, true, "MESSAGE_DAEMON_FAILED_TO_INSTALL", false},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, InstallerOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.what; });

// Someone else installs the service while the welcome shows; the watched support folder
// exists from the start or appears with the installation.
class InstalledMeanwhileTest : public InstallerWindowTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(InstalledMeanwhileTest, TheWelcomeTurnsIntoTheQuitButton)
{
    openWindow(GetParam());
    ASSERT_TRUE(changeFolder(QStringLiteral("/etc/vantrel")));
    expectWelcome();

    daemon.installApplication(QString::number(kShippedVersion));
    daemon.installJob();
    ASSERT_TRUE(
        waitUntil([this] { return information()->text() == text("MESSAGE_DAEMON_INSTALLED_BY_VANTREL"); }));
    expectDone("MESSAGE_DAEMON_INSTALLED_BY_VANTREL");
    writePicture(QStringLiteral("InstalledMeanwhile"));
    EXPECT_TRUE(elevation.runs().isEmpty());
    EXPECT_TRUE(requests.isEmpty());

    // The quit button ends the application's loop with status 0; the end stops the
    // folder subscriptions.
    QTimer::singleShot(0, button(), &QPushButton::click);
    // A ceiling against a hang, not a pace: only a quit that never comes reaches it.
    QTimer ceiling;
    ceiling.setSingleShot(true);
    QObject::connect(&ceiling, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    ceiling.start(kInstallTimeoutMs);
    EXPECT_EQ(QApplication::exec(), 0);
    ceiling.stop();
    const int before = folderChanges;
    QFile(tree.path(QStringLiteral("/etc/vantrel/after-quit"))).open(QIODevice::WriteOnly);
    serveEventsForNegativeCheck(200);
    EXPECT_EQ(folderChanges, before);
}

INSTANTIATE_TEST_SUITE_P(SupportFolder, InstalledMeanwhileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Existing" : "MadeMeanwhile";
                         });

} // namespace
