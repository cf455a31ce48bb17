// The logging service's pane against a fake daemon on a private bus, with a stand-in for
// the password prompt: its pop-up and the shared setting, the service's state and its
// switch, the lock over the service's controls, and the trash watcher's login item.
#include "companions/prefpane/VTRLAuthorizationLock.h"
#include "companions/prefpane/VTRLDaemonPreferencePane.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/DesktopEntry.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

const QString kBuiltPane = QStringLiteral(VANTREL_PANE_BUNDLE);
const QString kBehaviourKey = QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey);
const QString kBehaviourDidChange =
    QString::fromLatin1(VTRLDaemonPreferencePane::kTrashWindowBehaviourDidChangeNotification);
constexpr int kConnectTimeoutMs = 60000; // a ceiling for loaded machines, not a pace
constexpr int kDismissed = 126;
constexpr int kRefused = 127;

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/prefpane");
    QDir().mkpath(folder);
    return folder;
}

// Counts the notifications of one name that reach this process.
class NotificationCounter
{
public:
    explicit NotificationCounter(const QString& name)
        : m_observer(name, [this](const platform::DistributedNotification&) { ++m_count; })
    {}
    bool isObserving() const { return m_observer.isObserving(); }
    // The count once every notification this process posted so far has arrived.
    int settledCount()
    {
        platform::DistributedNotificationCenter::flush();
        m_observer.drain();
        return m_count;
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
    platform::DistributedNotificationObserver m_observer;
};

class DaemonPreferencePaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // A client made by an earlier test listens on another bus.
        VTRLDaemonManager::destroy();
        // The shared setting lies in this user's home; no daemon is shipped beside the
        // test's core, as with a pane opened from the user's own folder.
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
    }

    void TearDown() override
    {
        pane.reset();
        VTRLDaemonManager::destroy();
        platform::Bundle::setMainBundlePath({});
    }

    // The pane as the host shows it: its view made, then selected.
    VTRLDaemonPreferencePane& open()
    {
        pane = std::make_unique<VTRLDaemonPreferencePane>(kBuiltPane);
        view = pane->mainView();
        view->show();
        pane->willSelect();
        pane->didSelect();
        return *pane;
    }

    template <typename Control> Control* control(const char* name) const
    {
        auto* found = view->findChild<Control*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QPushButton* toggleButton() const { return control<QPushButton>("toggleDaemonStateButton"); }
    QComboBox* popUp() const { return control<QComboBox>("trashWindowBehaviourPopUpButton"); }
    QToolButton* lockButton() const { return control<QToolButton>("lockButton"); }

    QString text(const char* key) const { return pane->bundle().localizedString(QLatin1String(key)); }

    // The image view shows the pane's image of that name.
    bool showsImage(const char* name) const
    {
        const QImage expected(pane->bundle().pathForResource(QLatin1String(name), QStringLiteral("png")));
        const QImage shown = control<QLabel>("daemonImageView")->pixmap().toImage();
        // A pixmap holds its pixels premultiplied.
        return !expected.isNull() && shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                                         expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // Title and image of the running service, or of the stopped one.
    bool showsRunning(bool running) const
    {
        return toggleButton()->text() == text(running ? "STOP_DAEMON" : "START_DAEMON") &&
               showsImage(running ? "DaemonIcon" : "DeactivatedDaemonIcon");
    }

    void unlock()
    {
        QTest::mouseClick(lockButton(), Qt::LeftButton);
        ASSERT_TRUE(pane->unlocked());
    }

    // The service installed by hand and running, the pane's client connected to it.
    bool installedAndRunning()
    {
        daemon.installApplication();
        daemon.installJob();
        // The client listens before the daemon comes up, so that it hears the start.
        VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
        return daemon.startDaemon() &&
               waitUntil([manager] { return manager->isConnected(); }, kConnectTimeoutMs);
    }

    // Whether one of the privileged runs was the helper with exactly these arguments.
    bool helperRan(const QStringList& arguments) const
    {
        for (const QStringList& run : elevation.runs()) {
            if (!run.isEmpty() && run.front().endsWith(QLatin1String("/VantrelCoreHelper")) &&
                run.mid(1) == arguments)
                return true;
        }
        return false;
    }
    QStringList jobRun(const char* verb) const
    {
        return {QStringLiteral("--daemon"), QLatin1String(verb), QStringLiteral("--plist"), daemon.jobPath()};
    }

    DaemonInstallation daemon;
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    ScopedEnvironment environment;
    std::unique_ptr<VTRLDaemonPreferencePane> pane;
    QPointer<QWidget> view;
};

// The service as the pane finds it.
enum class Service
{
    Running,
    Stopped,      // installed, not running; no daemon shipped, so the installed one stays
    NotInstalled, // a daemon shipped beside the main application
};

class DaemonPreferencePaneServiceTest : public DaemonPreferencePaneTest,
                                        public ::testing::WithParamInterface<Service>
{
protected:
    void SetUp() override
    {
        DaemonPreferencePaneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        switch (GetParam()) {
        case Service::Running:
            ASSERT_TRUE(installedAndRunning());
            break;
        case Service::Stopped:
            daemon.installApplication();
            daemon.installJob();
            marker = tree.writeFile(daemon.applicationPath() + QStringLiteral("/marker"));
            break;
        case Service::NotInstalled: {
            const QString shipped =
                tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                                     QStringLiteral("com.orbecksoftware.Vantrel"));
            daemon.makeDaemonApplication(shipped + QStringLiteral("/Contents/MacOS"), QStringLiteral("13"));
            platform::Bundle::setMainBundlePath(shipped);
            break;
        }
        }
    }

    QString marker; // a file inside the installed application
};

std::string serviceName(Service service)
{
    switch (service) {
    case Service::Running:
        return "Running";
    case Service::Stopped:
        return "Stopped";
    case Service::NotInstalled:
        return "NotInstalled";
    }
    return {};
}

void PrintTo(Service service, std::ostream* out)
{
    *out << serviceName(service);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Service, DaemonPreferencePaneServiceTest,
                         ::testing::Values(Service::Running, Service::Stopped, Service::NotInstalled),
                         [](const ::testing::TestParamInfo<Service>& info) {
                             return serviceName(info.param);
                         });

TEST_F(DaemonPreferencePaneTest, ThePopUpFollowsTheSharedSettingAndWritesIt)
{
    NotificationCounter changes(kBehaviourDidChange);
    ASSERT_TRUE(changes.isObserving());
    open();
    EXPECT_EQ(popUp()->currentData(), QVariant(int(VTRLDaemonPreferencePane::DoNothing)))
        << "nothing stored: do nothing";

    // The user's choice is stored as an integer and announced to the other processes.
    popUp()->setCurrentIndex(popUp()->findData(int(VTRLDaemonPreferencePane::AskMeWhatToDo)));
    emit popUp()->activated(popUp()->currentIndex());
    const QVariant stored = VTRLDaemonPreferences::objectForKey(kBehaviourKey);
    EXPECT_TRUE(stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int)
        << "an integer, not " << stored.typeName();
    EXPECT_EQ(stored.toInt(), 1);
    EXPECT_TRUE(waitUntil([&] { return changes.count() == 1; }));

    // Another process writes the setting and says so: the pop-up reads it afresh.
    struct Case
    {
        int written;
        int selectedIndex;
    };
    const Case cases[] = {
        {2, popUp()->findData(int(VTRLDaemonPreferencePane::OpenVantrel))}, {7, -1}, {0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(VTRLDaemonPreferences::setObject(c.written, kBehaviourKey));
        ASSERT_TRUE(platform::DistributedNotificationCenter::post(kBehaviourDidChange));
        EXPECT_TRUE(waitUntil([&] { return popUp()->currentIndex() == c.selectedIndex; })) << c.written;
    }
}

TEST_F(DaemonPreferencePaneTest, ChoosingABehaviourHidesTheTrashWatchersLoginItemWhereThereIsOne)
{
    const QString autostart = tree.homePath(QStringLiteral(".config/autostart"));
    const QString entry = autostart + QStringLiteral("/com.orbecksoftware.VantrelTrashWatcher.desktop");
    open();

    // None there: none is made.
    emit popUp()->activated(1);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(QFile::exists(autostart));

    // One placed by an earlier version, also with its own Hidden=false: hidden, the rest kept.
    const QByteArray entries[] = {
        "[Desktop Entry]\nType=Application\nName=Trash Watcher\nExec=/opt/watcher\n",
        "# placed earlier\n[Desktop Entry]\nName=Trash Watcher\nHidden=false\nExec=/opt/watcher\n"
        "[Desktop Action Stop]\nHidden=false\n",
    };
    for (const QByteArray& text : entries) {
        tree.writeFile(entry, text);
        emit popUp()->activated(2);
        const std::optional<platform::DesktopEntry> written = platform::DesktopEntry::read(entry);
        ASSERT_TRUE(written) << text.constData();
        EXPECT_TRUE(written->boolean(QStringLiteral("Hidden"))) << text.constData();
        EXPECT_EQ(written->value(QStringLiteral("Exec")), QStringLiteral("/opt/watcher"));
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        EXPECT_EQ(after.count("Hidden=true"), 1) << after.constData();
        EXPECT_EQ(after.count("Hidden=false"), text.count("Hidden=false") ? 1 : 0)
            << "another group's key stays: " << after.constData();
    }
    EXPECT_EQ(QDir(autostart).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("com.orbecksoftware.VantrelTrashWatcher.desktop")})
        << "replaced in place, nothing left beside it";
}

TEST_F(DaemonPreferencePaneTest, ShowsTheServicesStateAndFollowsIt)
{
    // Not installed, then installed and stopped: the stopped state.
    open();
    EXPECT_TRUE(showsRunning(false));
    EXPECT_TRUE(view->grab().save(reviewFolder() + QStringLiteral("/pane-stopped-locked.png")));
    pane.reset();

    daemon.installApplication();
    daemon.installJob();
    open();
    EXPECT_TRUE(showsRunning(false));

    // The service comes up: the pane hears of it.
    ASSERT_TRUE(daemon.startDaemon());
    EXPECT_TRUE(waitUntil([&] { return showsRunning(true); }, kConnectTimeoutMs));

    // A pane opened while it runs shows it running at once.
    pane.reset();
    open();
    EXPECT_TRUE(showsRunning(true));
    EXPECT_TRUE(view->grab().save(reviewFolder() + QStringLiteral("/pane-running-locked.png")));
    unlock();
    EXPECT_TRUE(view->grab().save(reviewFolder() + QStringLiteral("/pane-running-unlocked.png")));
}

TEST_P(DaemonPreferencePaneServiceTest, TheSwitchStopsARunningServiceAndStartsAnyOther)
{
    const bool running = GetParam() == Service::Running;
    if (!running && !canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "installs as root";
        GTEST_SKIP() << "installs as root";
    }
    open();
    unlock();
    QTest::mouseClick(toggleButton(), Qt::LeftButton);

    // A running service is uninstalled (its job unloaded); any other is installed and
    // started (its job loaded).
    EXPECT_TRUE(helperRan(jobRun(running ? "unload" : "load")));
    EXPECT_FALSE(helperRan(jobRun(running ? "load" : "unload")));
    EXPECT_EQ(VTRLDaemonManager::sharedInstance()->running(), !running);
    EXPECT_TRUE(waitUntil([&] { return showsRunning(!running); }, kConnectTimeoutMs));
    if (!marker.isEmpty()) {
        EXPECT_TRUE(QFile::exists(marker)) << "the installed application stays";
    }
    EXPECT_TRUE(QFile::exists(daemon.executablePath()));
}

TEST_P(DaemonPreferencePaneServiceTest, ARefusedPasswordLeavesTheStateShown)
{
    const bool running = GetParam() == Service::Running;
    open();
    unlock();
    ASSERT_TRUE(showsRunning(running));
    elevation.setAnswers({kDismissed});
    QTest::mouseClick(toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(showsRunning(running));
    EXPECT_EQ(VTRLDaemonManager::sharedInstance()->running(), running);
}

TEST_F(DaemonPreferencePaneTest, WithoutAServiceTheDatabaseButtonsDoNothing)
{
    open();
    unlock();
    const qsizetype runsBefore = elevation.runs().size();
    EXPECT_TRUE(showsRunning(false));
    for (const char* name : {"repairDatabaseButton", "createNewDatabaseButton"}) {
        const HangWatchdog watchdog(name);
        QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    }
    EXPECT_EQ(elevation.runs().size(), runsBefore);
    EXPECT_TRUE(daemon.requests().isEmpty());
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && qobject_cast<QMessageBox*>(window)) << "no message";
}

TEST_F(DaemonPreferencePaneTest, TheDatabaseButtonsReachARunningService)
{
    ASSERT_TRUE(installedAndRunning());
    open();
    unlock();
    daemon.clearRequests();
    QTest::mouseClick(control<QPushButton>("repairDatabaseButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("createNewDatabaseButton"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return daemon.requestedMembers().size() >= 2; }));
    EXPECT_EQ(daemon.requestedMembers(),
              (QStringList{QLatin1String(VTRLDaemonContract::Member::kCleanDatabase),
                           QLatin1String(VTRLDaemonContract::Member::kCreateNewDatabase)}));
}

TEST_F(DaemonPreferencePaneTest, TheLockOpensForAnAdministratorOnlyAndGuardsTheServicesControls)
{
    open();
    QSignalSpy announced(pane.get(), &VTRLDaemonPreferencePane::unlockedChanged);
    const char* const guarded[] = {"toggleDaemonStateButton",         "repairDatabaseButton",
                                   "createNewDatabaseButton",         "addExcludedApplicationButton",
                                   "removeExcludedApplicationButton", "resetExcludedApplicationsButton"};
    // The reveal button follows the list's selection, never the lock.
    const char* const open[] = {"trashWindowBehaviourPopUpButton", "excludedApplicationsTableView",
                                "authorizationView"};
    const auto expectUnlocked = [&](bool unlocked, const char* when) {
        EXPECT_EQ(pane->unlocked(), unlocked) << when;
        for (const char* name : guarded)
            EXPECT_EQ(control<QWidget>(name)->isEnabled(), unlocked) << name << " " << when;
        for (const char* name : open)
            EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name << " " << when;
    };
    expectUnlocked(false, "at first");

    // A dismissed or refused password leaves it locked; a run of the system's true as root unlocks.
    struct Press
    {
        int answer;
        bool unlocked;
    };
    const Press presses[] = {{kDismissed, false}, {kRefused, false}, {FakeElevation::kRunProgram, true}};
    for (const Press& press : presses) {
        elevation.setAnswers({press.answer});
        const qsizetype runsBefore = elevation.runs().size();
        announced.clear();
        QTest::mouseClick(lockButton(), Qt::LeftButton);
        ASSERT_EQ(elevation.runs().size(), runsBefore + 1);
        EXPECT_EQ(elevation.runs().last(), QStringList{QStringLiteral("/usr/bin/true")});
        expectUnlocked(press.unlocked, press.unlocked ? "after a password" : "after a refusal");
        EXPECT_EQ(announced.size(), press.unlocked ? 1 : 0) << press.answer;
    }
    EXPECT_TRUE(view->grab().save(reviewFolder() + QStringLiteral("/pane-stopped-unlocked.png")));

    // A press while unlocked locks again, and asks for nothing.
    const qsizetype runsBefore = elevation.runs().size();
    announced.clear();
    QTest::mouseClick(lockButton(), Qt::LeftButton);
    expectUnlocked(false, "locked again");
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(elevation.runs().size(), runsBefore);
}

TEST_F(DaemonPreferencePaneTest, ShowingThePaneTellsTheOtherProcessesOnce)
{
    NotificationCounter started(QString::fromLatin1(VTRLDaemonPreferencePane::kPaneDidStartNotification));
    ASSERT_TRUE(started.isObserving());
    open();
    EXPECT_EQ(started.settledCount(), 1);
}

TEST_F(DaemonPreferencePaneTest, NoNoticeReachesAPaneThatIsGone)
{
    daemon.installApplication();
    daemon.installJob();
    NotificationCounter changes(kBehaviourDidChange);
    ASSERT_TRUE(changes.isObserving());
    open();
    pane.reset();

    // The setting's notice, and the service's start (a change of "running"), after the pane
    // went; the sanitizers report a pane reached.
    ASSERT_TRUE(platform::DistributedNotificationCenter::post(kBehaviourDidChange));
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    ASSERT_TRUE(daemon.startDaemon());
    EXPECT_TRUE(waitUntil([manager] { return manager->isConnected(); }, kConnectTimeoutMs));
    EXPECT_EQ(changes.settledCount(), 1);
    EXPECT_TRUE(serveWhatIsQueued());
}
