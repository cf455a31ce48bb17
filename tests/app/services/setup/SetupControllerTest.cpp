/*
 * Checks the setup controller: which pages a start shows, what Finish applies and in what order,
 * and how an older database is carried over. No window opens; a recording assistant answers
 * beginModal() with a callback that may call setup() or cancel(). A recording controller answers
 * for the logging service, except in one test that asks the real manager. Assistant and controller
 * write to one Recorder, so steps taken by either can be compared in order. SetupFixture makes the
 * application and home, SetupFinishTest adds bus, elevation and an old service, and
 * SetupMigrationTest runs the migration alone.
 */
#include "app/services/setup/VTRLSetupAssistant.h"
#include "app/services/setup/VTRLSetupController.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/files/VTRLFileManager.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using SetupRules::Page;

namespace {

// The folder name shared by the shipped pane and its installed copies; makePane() creates it and
// the snapshots look for it.
constexpr char kPaneName[] = "Vantrel Logging Service.prefPane";
constexpr int kProcessTimeoutMs = 30000; // a ceiling for loaded machines, not a pace

// What the assistant's window was asked, and what stood at each step the test looks at.
struct Snapshot
{
    QString step;
    QVariant trashBehaviour;
    QVariant useKwivo;
    // How many of the four pane folders hold a copy, from 0 to 4.
    int installedCopies = 0;
    int elevationRuns = 0;
    bool currentDatabaseExists = false;
    // Held as a shared pointer so that a transaction outlives its end. Two snapshots with equal
    // pointers then really saw the same one, not a later one at a reused address.
    std::shared_ptr<VTRLFileManagerTransaction> transaction;
};

// Owned by the test and only referred to by the assistant and the controller, so it has to outlive
// both. Their calls share one list, which is what makes the order between them visible.
struct Recorder
{
    QStringList calls;
    QStringList installedPanes;
    QList<QList<SetupRules::Failure>> reports;
    QList<Snapshot> snapshots;
    // Plays the user's part while the window would be open. When it is empty, the window closes at
    // once with neither setup() nor cancel() called.
    std::function<void(VTRLSetupController&)> onModal;
    // Describes the state at a named step. While it is empty no snapshots are taken, as in the
    // decision tests.
    std::function<Snapshot(const QString&)> snapshot;
    // What installing the pane does besides being recorded (nothing when empty), and why it
    // failed when it did.
    std::function<bool(const QString&, QString*)> install;
};

// Takes the place of the assistant's window. Nothing blocks here: beginModal() returns when the
// callback does, so run() completes without an event loop.
class RecordingAssistant : public VTRLSetupAssistant
{
public:
    RecordingAssistant(VTRLSetupController& controller, Recorder& recorder)
        : m_controller(controller), m_recorder(recorder)
    {}
    void setupMainWindowFrame() override { m_recorder.calls.append(QStringLiteral("frame")); }
    void prepareViews() override
    {
        m_controller.pages();
        m_recorder.calls.append(QStringLiteral("prepare"));
    }
    void showPage(int) override {}
    void beginModal() override
    {
        // Recorded before the callback runs, so the steps that setup() causes follow "modal" in
        // the list. That is why tests skip the first three entries with mid(3).
        m_recorder.calls.append(QStringLiteral("modal"));
        if (m_recorder.onModal)
            m_recorder.onModal(m_controller);
    }
    bool installPreferencePane(const QString& path, QString* why) override
    {
        // The path and the snapshot are recorded before anything is installed, so the snapshot
        // shows what the earlier steps left behind. Without a callback the installation counts as
        // successful.
        m_recorder.installedPanes.append(path);
        if (m_recorder.snapshot)
            m_recorder.snapshots.append(m_recorder.snapshot(QStringLiteral("install pane")));
        return !m_recorder.install || m_recorder.install(path, why);
    }
    void reportFailures(const QList<SetupRules::Failure>& failures) override
    {
        // Keeps each call as a list of its own, so a test can tell one report from several, and no
        // report from an empty one.
        m_recorder.reports.append(failures);
    }
    QWidget* dialogWidget() override { return nullptr; }

private:
    VTRLSetupController& m_controller;
    Recorder& m_recorder;
};

// The logging service's manager answers as told and records what it is asked to do.
class RecordingController : public VTRLSetupController
{
public:
    // The two flags are the manager's first answers: whether the service runs and whether a newer
    // one is shipped. Installing or updating later changes only the first.
    RecordingController(Recorder& recorder, bool running, bool outdated)
        : m_recorder(recorder), m_running(running), m_outdated(outdated)
    {}

    // What installing or updating does besides being recorded, and what the manager answers
    // afterwards.
    std::function<void()> onInstall;
    // Whether the application brings a service along to install.
    bool shipped = true;
    // What daemonRunning() answers after an installation or update; false plays a service that was
    // installed but did not start.
    bool runsOnceInstalled = true;

protected:
    bool daemonUpdateRequired() const override { return m_outdated; }
    bool daemonRunning() const override { return m_running; }
    bool daemonShipped() const override { return shipped; }
    void installDaemonService() override
    {
        // Recorded first, so the snapshot shows the state before onInstall has run and before the
        // service counts as running.
        record(QStringLiteral("install"));
        installed();
    }
    void updateDaemonService() override
    {
        record(QStringLiteral("update"));
        installed();
    }
    // Only recorded: whether the service counts as running stays as it was.
    void uninstallDaemonService() override { record(QStringLiteral("uninstall")); }

private:
    // Shared by installing and updating. The callback may add errors to the open transaction, and
    // the running state changes after that.
    void installed()
    {
        if (onInstall)
            onInstall();
        m_running = runsOnceInstalled;
    }
    // Adds the step to the common list and takes a snapshot at the same moment, when the test has
    // asked for one.
    void record(const QString& step)
    {
        m_recorder.calls.append(step);
        if (m_recorder.snapshot)
            m_recorder.snapshots.append(m_recorder.snapshot(step));
    }

    Recorder& m_recorder;
    bool m_running;
    bool m_outdated;
};

// A fixture root and home whose main application ships the logging service's pane.
class SetupFixture : public ::testing::Test
{
protected:
    // The four places an installed copy of the pane may be in. DecisionCase is declared outside
    // the fixture and therefore carries these as plain numbers.
    enum Domain
    {
        User,
        UserData,
        Local,
        System,
    };

    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        application =
            tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                                 QStringLiteral("com.orbecksoftware.Vantrel"));
        // Makes the fixture's application the main one, so that the controller looks for the
        // shipped pane and service in there.
        platform::Bundle::setMainBundlePath(application);
        // Version 5 is the mark the tables count from: a copy with 4 is older than the shipped
        // pane, one with 5 is as new.
        shippedPane =
            makePane(application + QStringLiteral("/Contents/MacOS/VantrelDaemon.app/Contents/Resources"), 5);
        // The factory refers to this test's recorder, so TearDown() has to take it out before the
        // object goes.
        VTRLSetupController::setAssistantFactory([this](VTRLSetupController& controller) {
            return std::make_unique<RecordingAssistant>(controller, recorder);
        });
    }

    void TearDown() override
    {
        // These settings belong to the process, not to the test. Left alone, the next test would
        // meet a factory for a destroyed recorder, another test's application and a file manager
        // from another tree.
        VTRLSetupController::setAssistantFactory({});
        platform::Bundle::setMainBundlePath({});
        VTRLFileManager::destroy();
    }

    // Two of the folders lie under the fixture's home and two under its system root, so no pane of
    // the real machine is touched.
    QString paneFolder(Domain domain) const
    {
        switch (domain) {
        case User:
            return tree.homePath(QStringLiteral("Library/PreferencePanes"));
        case UserData:
            return tree.homePath(QStringLiteral(".local/share/vantrel/PreferencePanes"));
        case Local:
            return tree.path(QStringLiteral("/Library/PreferencePanes"));
        case System:
            return tree.path(QStringLiteral("/System/Library/PreferencePanes"));
        }
        // Reached only by a value outside the enumeration, since each named domain returns above.
        return QString();
    }

    // Makes a pane that consists of its property list alone and returns its path. The version is
    // stored as text, so makePane(paneFolder(User), 4) leaves a copy whose CFBundleVersion is "4".
    QString makePane(const QString& folder, int version) const
    {
        const QString pane = folder + QLatin1Char('/') + QLatin1String(kPaneName);
        tree.mkdir(pane + QStringLiteral("/Contents"));
        platform::PropertyList::writeFile(
            pane + QStringLiteral("/Contents/Info.plist"),
            QVariantMap{{QStringLiteral("CFBundleIdentifier"),
                         QStringLiteral("com.orbecksoftware.VantrelDaemon.pane")},
                        {QStringLiteral("CFBundleExecutable"), QStringLiteral("Vantrel Logging Service")},
                        {QStringLiteral("CFBundleVersion"), QString::number(version)}});
        return pane;
    }

    // Answers the raw value, so that a setting never written, an invalid variant, can be told from
    // a stored false.
    static QVariant firstStartPerformed()
    {
        return platform::UserDefaults::standard().value(QStringLiteral("FirstStartPerformed"));
    }

    FixtureTree tree;
    QString application;
    QString shippedPane;
    Recorder recorder;
};

// ---- The decision -------------------------------------------------------------------------------

struct DecisionCase
{
    const char* name;
    // No value means that the setting is removed for the row, which is not the same as a stored
    // false.
    std::optional<bool> firstStartPerformed;
    bool running;
    bool daemonOutdated;
    QList<std::pair<int, int>> copies; // (domain, version)
    // The pages expected in their order; an empty list expects run() to answer false and no
    // window.
    QList<Page> pages;
};

class SetupDecisionTest : public SetupFixture
{};

// On a first run a copy of the pane in any domain, even an older one, drops the pane's page. Later
// runs show a page only for what is outdated.
TEST_F(SetupDecisionTest, RunShowsThePagesOfTheDecisionTable)
{
    const QList<Page> firstRun{Page::LoggingService, Page::Trash, Page::PreferencePane, Page::Community};
    const QList<Page> firstRunWithPane{Page::LoggingService, Page::Trash, Page::Community};
    // Versions are measured against the shipped 5. With copies 4 and 5 nothing is offered, because
    // one copy is new enough; with 4 alone the pane's page appears. The last row has no stored
    // setting, yet the running service rules out a first run.
    const DecisionCase cases[] = {
        {"first run, no pane copy", std::nullopt, false, false, {}, firstRun},
        {"first run after a NO", false, false, true, {}, firstRun},
        {"first run, an older copy in the user domain",
         std::nullopt,
         false,
         false,
         {{User, 1}},
         firstRunWithPane},
        {"first run, a copy in the user's data folder",
         std::nullopt,
         false,
         false,
         {{UserData, 9}},
         firstRunWithPane},
        {"first run, a copy in the local domain", std::nullopt, false, false, {{Local, 5}}, firstRunWithPane},
        {"first run, a copy in the system domain",
         std::nullopt,
         false,
         false,
         {{System, 3}},
         firstRunWithPane},
        {"daemon only outdated", true, true, true, {}, {Page::LoggingService}},
        {"daemon and pane outdated",
         true,
         true,
         true,
         {{Local, 4}},
         {Page::LoggingService, Page::PreferencePane}},
        {"pane only outdated", true, false, false, {{User, 4}}, {Page::PreferencePane}},
        {"two copies, one as new as the shipped one", true, false, false, {{User, 4}, {Local, 5}}, {}},
        {"nothing to do", true, false, false, {}, {}},
        {"not recorded as performed, but the daemon runs", std::nullopt, true, false, {}, {}},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All the rows share one home, so the copies made for the row before are removed or they
        // would count again.
        for (const Domain domain : {User, UserData, Local, System})
            QDir(paneFolder(domain)).removeRecursively();
        // Removed first, since the row before may have stored true and a row without a value needs
        // the setting to be absent.
        platform::UserDefaults::standard().remove(QStringLiteral("FirstStartPerformed"));
        if (c.firstStartPerformed)
            platform::UserDefaults::standard().setValue(QStringLiteral("FirstStartPerformed"),
                                                        *c.firstStartPerformed);
        for (const auto& [domain, version] : c.copies)
            makePane(paneFolder(Domain(domain)), version);
        recorder.calls.clear();

        RecordingController controller(recorder, c.running, c.daemonOutdated);
        // No callback is set, so the window closes without an answer. The setting is still
        // expected to be true afterwards: showing the assistant is enough to mark the first start.
        const bool shown = controller.run({});

        EXPECT_EQ(shown, !c.pages.isEmpty());
        if (shown) {
            EXPECT_EQ(controller.shownPages(), c.pages);
            EXPECT_EQ(firstStartPerformed(), QVariant(true));
            EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("frame"), QStringLiteral("prepare"),
                                                   QStringLiteral("modal")}));
        } else {
            // With nothing to show, the setting keeps its state, including not being there at all.
            EXPECT_EQ(firstStartPerformed(),
                      c.firstStartPerformed ? QVariant(*c.firstStartPerformed) : QVariant())
                << "left as it was";
            EXPECT_TRUE(recorder.calls.isEmpty());
        }
    }
}

TEST_F(SetupDecisionTest, WithoutAWindowNothingIsDecidedOrShown)
{
    // Takes away the factory from SetUp(). The answers given to the controller would otherwise
    // make this a first run.
    VTRLSetupController::setAssistantFactory({});
    RecordingController controller(recorder, false, false);
    EXPECT_FALSE(controller.run({}));
    // Still unwritten, so a later start that has a window can be the first run.
    EXPECT_FALSE(firstStartPerformed().isValid());
}

TEST_F(SetupDecisionTest, CancelMarksTheFirstStartAndAppliesNothing)
{
    recorder.onModal = [](VTRLSetupController& controller) { controller.cancel(); };
    RecordingController controller(recorder, false, false);
    platform::UserDefaults::standard().remove(QStringLiteral("FirstStartPerformed"));
    EXPECT_TRUE(controller.run({}));
    EXPECT_EQ(firstStartPerformed(), QVariant(true));
    // Checks that the settings are absent, not merely false: cancelling must not store a refusal.
    EXPECT_FALSE(platform::UserDefaults::standard().value(QStringLiteral("UseKwivo")).isValid());
    EXPECT_FALSE(VTRLDaemonPreferences::objectForKey(QStringLiteral("TrashWindowBehaviour")).isValid());
    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("frame"), QStringLiteral("prepare"), QStringLiteral("modal")}));
    EXPECT_TRUE(recorder.installedPanes.isEmpty());
}

// The older generation's application is stopped by a run; other programs live.
TEST_F(SetupDecisionTest, RunKillsTheOlderGenerationsApplication)
{
    // Puts a copy of the sleep program into a bundle and starts it there, so that a live process
    // belongs to an application with the given identifier.
    const auto makeSleeper = [this](const QString& name, const QString& identifier) {
        const QString app = tree.makeApplication(tree.base() + QLatin1Char('/') + name,
                                                 QStringLiteral("Vantrel"), identifier);
        const QString executable = app + QStringLiteral("/Contents/MacOS/Vantrel");
        // QFile::copy() does not overwrite, so the executable that came with the bundle has to go
        // first.
        QFile::remove(executable);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), executable));
        QFile::setPermissions(executable, QFile::permissions(executable) | QFile::ExeOwner);
        auto process = std::make_unique<QProcess>();
        process->start(executable, {QStringLiteral("600")});
        EXPECT_TRUE(process->waitForStarted(kProcessTimeoutMs));
        return process;
    };
    // Both executables are called Vantrel and differ in their bundle's identifier, so a controller
    // that went by the program's name would stop the second one too.
    const auto old = makeSleeper(QStringLiteral("old"), QStringLiteral("com.orbeck.vantrel3"));
    const auto other = makeSleeper(QStringLiteral("other"), QStringLiteral("com.example.other"));

    RecordingController controller(recorder, false, false);
    ASSERT_TRUE(controller.run({}));

    ASSERT_TRUE(old->waitForFinished(kProcessTimeoutMs));
    // A crash exit means that a signal ended it; had sleep simply run out, the exit would be
    // normal.
    EXPECT_EQ(old->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(other->state(), QProcess::Running);
    // Not stopped by the run, so the test has to end it; otherwise it would go on for the rest of
    // its 600 seconds.
    other->kill();
    other->waitForFinished(kProcessTimeoutMs);
}

// The logging service's manager itself decides: a running service is no first run, and
// a newer shipped service asks to be updated.
TEST(SetupServiceTest, TheInstalledServiceTakesPartInTheDecision)
{
    DaemonInstallation daemon;
    VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
    const QString app = daemon.tree().makeApplication(daemon.tree().base() + QStringLiteral("/shipped"),
                                                      QStringLiteral("Vantrel"),
                                                      QStringLiteral("com.orbecksoftware.Vantrel"));
    platform::Bundle::setMainBundlePath(app);
    Recorder recorder;
    VTRLSetupController::setAssistantFactory([&recorder](VTRLSetupController& controller) {
        return std::make_unique<RecordingAssistant>(controller, recorder);
    });
    // Declared after the recorder, so it runs before the recorder is destroyed, and also when an
    // assertion leaves the test early. The factory holds a reference to that recorder.
    const auto cleanUp = qScopeGuard([] {
        VTRLSetupController::setAssistantFactory({});
        VTRLDaemonManager::destroy();
        platform::Bundle::setMainBundlePath({});
    });
    const QString shipped = app + QStringLiteral("/Contents/MacOS");
    // The shipped service has version 13 while the installed one is started, and the first
    // controller has to find nothing to do.
    daemon.makeDaemonApplication(shipped, QStringLiteral("13"));
    ASSERT_TRUE(daemon.installStartAndConnect());

    VTRLSetupController running;
    EXPECT_FALSE(running.run({})) << "the service runs and is current";
    EXPECT_FALSE(platform::UserDefaults::standard().value(QStringLiteral("FirstStartPerformed")).isValid());

    // Replaces the shipped service by version 14 while the installed one keeps running, which is
    // all that changes between the two controllers.
    QDir(shipped + QStringLiteral("/VantrelDaemon.app")).removeRecursively();
    daemon.makeDaemonApplication(shipped, QStringLiteral("14"));
    VTRLSetupController outdated;
    EXPECT_TRUE(outdated.run({}));
    // The first start was never recorded, but a running service means an update and not a first
    // setup, so the service's page stands alone.
    EXPECT_FALSE(outdated.initialSetup());
    EXPECT_TRUE(outdated.daemonNeedsUpdate());
    EXPECT_EQ(outdated.shownPages(), QList<Page>{Page::LoggingService});
}

// ---- Finish ------------------------------------------------------------------------------------------

bool requireRoot()
{
    // The effective user counts, as that is what decides about access to files.
    return ::geteuid() == 0;
}

// Finish for real: the trash behaviour through the logging service's store, the defaults,
// the Trash, and the privileged steps through the helper behind a recording elevation.
class SetupFinishTest : public SetupFixture
{
protected:
    void SetUp() override
    {
        // Without root the test is skipped, except where root tests are required: there the
        // assertion fails, so that a run cannot pass by skipping them. Either way the return comes
        // before the tree is prepared.
        if (!requireRoot()) {
            ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
            GTEST_SKIP() << "the migration runs as root";
        }
        SetupFixture::SetUp();
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        // The local application support folder, as every system has it.
        tree.mkdir(tree.path(QStringLiteral("/Library/Application Support")));
        // Given a folder of its own inside the tree; runs() later tells which privileged commands
        // were started, and with what arguments.
        elevation = std::make_unique<FakeElevation>(tree.mkdir(tree.base() + QStringLiteral("/elevation")));
        // Set once for the whole test; the assistant and the controller call it at each step they
        // record.
        recorder.snapshot = [this](const QString& step) {
            Snapshot snapshot;
            snapshot.step = step;
            snapshot.trashBehaviour =
                VTRLDaemonPreferences::objectForKey(QStringLiteral("TrashWindowBehaviour"));
            snapshot.useKwivo = platform::UserDefaults::standard().value(QStringLiteral("UseKwivo"));
            // Each existing copy adds one, because true counts as 1 in the sum.
            for (const Domain domain : {User, UserData, Local, System})
                snapshot.installedCopies +=
                    QFileInfo::exists(paneFolder(domain) + QLatin1Char('/') + QLatin1String(kPaneName));
            snapshot.elevationRuns = int(elevation->runs().size());
            snapshot.currentDatabaseExists = QFileInfo::exists(currentDatabase());
            snapshot.transaction = VTRLFileManager::sharedInstance()->currentTransaction();
            return snapshot;
        };
    }

    void TearDown() override
    {
        // The process may already have been stopped by the migration, or never have been started.
        // It is ended and waited for before the base class takes its parts down.
        if (oldDaemon) {
            oldDaemon->kill();
            oldDaemon->waitForFinished(kProcessTimeoutMs);
        }
        SetupFixture::TearDown();
    }

    QString currentDatabase() const { return tree.path(QStringLiteral("/var/lib/vantrel/Database.sql")); }

    // The oldest generation's service: its bundle, job file and database as asked, and its
    // process running under its name.
    void makeOldDaemon(bool withDatabase)
    {
        // An assertion that fails in this helper ends only the helper; the test that called it
        // goes on and fails where it misses the old service.
        tree.mkdir(
            tree.path(QStringLiteral("/Library/Application Support/Vantrel/Vantrel Daemon.app/Contents")));
        tree.mkdir(tree.path(QStringLiteral("/Library/LaunchDaemons")));
        platform::PropertyList::writeFile(
            tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbeck.vantreldaemon.plist")),
            QVariantMap{{QStringLiteral("Label"), QStringLiteral("com.orbeck.vantreldaemon")},
                        {QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("/bin/true")}}},
            platform::PropertyList::Format::Xml);
        if (withDatabase)
            makeDatabase(tree.path(QStringLiteral("/Library/Application Support/Vantrel Log/DatabaseV3.sql")),
                         QStringLiteral("oldest"));
        // A process takes its name from its executable file, so a copy of sleep under the
        // service's name is enough to look like the service.
        const QString program = tree.base() + QStringLiteral("/Vantrel Daemon");
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
        oldDaemon = std::make_unique<QProcess>();
        oldDaemon->start(program, {QStringLiteral("600")});
        ASSERT_TRUE(oldDaemon->waitForStarted(kProcessTimeoutMs));
    }

    // Makes a table t with the single column v, the one that rows() reads back. The row is placed
    // into the SQL unescaped and must not contain a quote. The path is an argument of its own and
    // passes no shell, so it may hold any characters.
    void makeDatabase(const QString& path, const QString& row) const
    {
        tree.mkdir(QFileInfo(path).absolutePath());
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {path, QStringLiteral("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('%1');").arg(row)});
        ASSERT_TRUE(sqlite.waitForFinished(kProcessTimeoutMs));
        ASSERT_EQ(sqlite.exitCode(), 0);
    }

    // Compares whole arguments, not parts of them, so a path has to be given exactly as the
    // command received it.
    bool ranWithArgument(const QString& argument) const
    {
        for (const QStringList& run : elevation->runs()) {
            if (run.contains(argument))
                return true;
        }
        return false;
    }

    // Runs a first run (or an upgrade) to its Finish with the choices.
    void finish(RecordingController& controller, const VTRLSetupController::Choices& choices)
    {
        // The choices are copied into the callback, which stays in the recorder after this
        // function has returned. run() calls it through beginModal(), so the steps of setup() are
        // done when run() comes back.
        recorder.onModal = [choices](VTRLSetupController& c) { c.setup(choices); };
        ASSERT_TRUE(controller.run({}));
    }

    PrivateBus bus;
    std::unique_ptr<FakeElevation> elevation;
    // Null unless makeOldDaemon() has been called, which TearDown() checks.
    std::unique_ptr<QProcess> oldDaemon;
};

// Finish has a fixed order: the settings, the pane, then uninstalling the service, migrating its
// database and installing it again. The three snapshots, taken at the pane, the uninstallation and
// the installation, show what was already done at each point.
TEST_F(SetupFinishTest, FirstRunAppliesEveryChoiceInOrderInOneTransaction)
{
    int notices = 0;
    // Starts with an entry, so that finding it empty at the end proves the observer replaced it by
    // the notice's own empty information.
    QVariantMap noticeInfo{{QStringLiteral("unexpected"), 1}};
    platform::DistributedNotificationObserver observer(
        QStringLiteral("TrashWindowBehaviourDidChange"),
        [&](const platform::DistributedNotification& notification) {
            ++notices;
            noticeInfo = notification.userInfo;
        });
    makeOldDaemon(true);
    // A second old database beside the one from makeOldDaemon(), so the run meets both earlier
    // generations at once.
    makeDatabase(tree.path(QStringLiteral("/Library/Application Support/Vantrel4/Database.sql")),
                 QStringLiteral("previous"));
    RecordingController controller(recorder, false, false);
    VTRLSetupController::Choices choices;
    choices.trashBehaviour = 2;
    choices.useKwivo = true;
    finish(controller, choices);

    EXPECT_EQ(recorder.calls,
              (QStringList{QStringLiteral("frame"), QStringLiteral("prepare"), QStringLiteral("modal"),
                           QStringLiteral("uninstall"), QStringLiteral("install")}));
    EXPECT_EQ(recorder.installedPanes, QStringList{shippedPane});
    ASSERT_EQ(recorder.snapshots.size(), 3);
    const Snapshot& opened = recorder.snapshots[0];
    const Snapshot& uninstalled = recorder.snapshots[1];
    const Snapshot& installed = recorder.snapshots[2];
    EXPECT_EQ(opened.trashBehaviour, QVariant(qint64(2))) << "written before the pane";
    // The type is checked on its own, because comparing values might let a boolean pass as the
    // number 1.
    EXPECT_EQ(opened.useKwivo.typeId(), QMetaType::LongLong) << "an integer, not a boolean";
    EXPECT_EQ(opened.useKwivo, QVariant(qint64(1)));
    EXPECT_EQ(opened.elevationRuns, 0) << "the logging service comes last";
    EXPECT_TRUE(
        ranWithArgument(tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbeck.vantreldaemon.plist"))))
        << "the old service unloaded";
    EXPECT_FALSE(QFileInfo::exists(
        tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbeck.vantreldaemon.plist"))));
    EXPECT_FALSE(QFileInfo::exists(
        tree.path(QStringLiteral("/Library/Application Support/Vantrel/Vantrel Daemon.app"))));
    // The snapshot at the uninstallation finds no current database and the one at the installation
    // does, so the migration must lie between them.
    EXPECT_FALSE(uninstalled.currentDatabaseExists) << "uninstalled before the migration";
    EXPECT_TRUE(installed.currentDatabaseExists) << "migrated before the installation";
    ASSERT_TRUE(uninstalled.transaction);
    // Equal pointers show that uninstalling, migrating and installing did not open transactions of
    // their own.
    EXPECT_EQ(uninstalled.transaction, installed.transaction) << "one transaction";
    EXPECT_EQ(uninstalled.transaction->authorizationOptions(), 2);
    EXPECT_FALSE(VTRLFileManager::sharedInstance()->currentTransaction()) << "ended";

    // The notice travels over the bus and may arrive after Finish has returned, so it is waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return notices == 1; })) << "the trash behaviour's notice";
    EXPECT_TRUE(noticeInfo.isEmpty());
}

TEST_F(SetupFinishTest, AFirstRunWithEveryPageAcceptedMakesNothingInTheHomesLibrary)
{
    // The shipped pane goes to the preferences host's install road.
    recorder.install = [](const QString& pane, QString*) {
        // Runs the real preferences program, so this test covers where the pane ends up and not
        // only that it was asked for.
        QProcess host;
        host.start(QStringLiteral(VANTREL_BIN_DIR "/vantrel-preferences"),
                   {QStringLiteral("--install"), pane});
        // Waiting comes first and then the kind of exit, because an exit code means nothing for a
        // program that crashed or is still running.
        const bool done =
            host.waitForFinished(kProcessTimeoutMs) && host.exitStatus() == QProcess::NormalExit;
        EXPECT_TRUE(done && host.exitCode() == 0) << host.readAllStandardError().toStdString();
        return done && host.exitCode() == 0;
    };
    // Hidden and system entries are listed too: a folder such as .local left by the preparation
    // would make the final check of the home worthless.
    const QStringList emptyHome =
        QDir(tree.home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    ASSERT_TRUE(emptyHome.isEmpty()) << emptyHome.join(u' ').toStdString();
    RecordingController controller(recorder, false, false);
    VTRLSetupController::Choices choices;
    choices.useKwivo = true;
    finish(controller, choices);

    EXPECT_EQ(controller.shownPages(),
              (QList<Page>{Page::LoggingService, Page::Trash, Page::PreferencePane, Page::Community}));
    // The first three calls are the window's own: frame, prepare and modal.
    EXPECT_EQ(recorder.calls.mid(3), (QStringList{QStringLiteral("uninstall"), QStringLiteral("install")}));
    EXPECT_EQ(recorder.installedPanes, QStringList{shippedPane});
    // The pane lands in the user's data folder, not in the home's Library.
    EXPECT_TRUE(QFileInfo(paneFolder(UserData) + QLatin1Char('/') + QLatin1String(kPaneName)).isDir());
    // The test leaves trashBehaviour untouched, so 1 is the value that Choices starts with.
    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(QStringLiteral("TrashWindowBehaviour")),
              QVariant(qint64(1)));
    EXPECT_EQ(platform::UserDefaults::standard().value(QStringLiteral("UseKwivo")), QVariant(qint64(1)));
    EXPECT_FALSE(QFileInfo::exists(tree.homePath(QStringLiteral("Library"))))
        << QDir(tree.homePath(QStringLiteral("Library"))).entryList().join(u' ').toStdString();
}

TEST_F(SetupFinishTest, UpgradeTrashesTheOlderCopiesBeforeInstallingTheShippedPaneAndUpdatesTheService)
{
    // A recorded first start and a running service make this an upgrade, which leaves out the
    // Trash and Community pages and their settings.
    platform::UserDefaults::standard().setValue(QStringLiteral("FirstStartPerformed"), true);
    // Both copies are older than the shipped 5. A single one as new as that would remove the
    // pane's page.
    makePane(paneFolder(User), 3);
    makePane(paneFolder(Local), 4);
    RecordingController controller(recorder, true, true);
    finish(controller, {});

    EXPECT_EQ(controller.shownPages(), (QList<Page>{Page::LoggingService, Page::PreferencePane}));
    // Two snapshots and not three: an update does not uninstall the service first.
    ASSERT_EQ(recorder.snapshots.size(), 2);
    EXPECT_EQ(recorder.snapshots[0].step, QStringLiteral("install pane"));
    EXPECT_EQ(recorder.snapshots[0].installedCopies, 0) << "both copies in the Trash first";
    // Both copies bear the same name, so two entries in the Trash also show that the second did
    // not replace the first.
    EXPECT_EQ(QDir(tree.homePath(QStringLiteral(".local/share/Trash/files")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                  .size(),
              2);
    EXPECT_EQ(recorder.installedPanes, QStringList{shippedPane});
    EXPECT_EQ(recorder.snapshots[1].step, QStringLiteral("update"));
    EXPECT_TRUE(recorder.snapshots[1].transaction);
    EXPECT_FALSE(recorder.snapshots[1].currentDatabaseExists) << "an update migrates nothing";
    EXPECT_FALSE(VTRLDaemonPreferences::objectForKey(QStringLiteral("TrashWindowBehaviour")).isValid())
        << "the trash page was not part of the run";
    EXPECT_FALSE(platform::UserDefaults::standard().value(QStringLiteral("UseKwivo")).isValid());
}

TEST_F(SetupFinishTest, BoxesOffLeaveTheirStepsOut)
{
    int notices = 0;
    platform::DistributedNotificationObserver observer(
        QStringLiteral("TrashWindowBehaviourDidChange"),
        [&](const platform::DistributedNotification&) { ++notices; });
    // Stored beforehand with a value other than the chosen 2, so that a step which wrongly ran
    // would show.
    VTRLDaemonPreferences::setObject(qint64(0), QStringLiteral("TrashWindowBehaviour"));
    RecordingController controller(recorder, false, false);
    VTRLSetupController::Choices choices;
    // With monitoring off, the behaviour chosen on the next line must be ignored.
    choices.trashMonitoring = false;
    choices.trashBehaviour = 2;
    choices.installDaemon = false;
    choices.installPreferencePane = false;
    finish(controller, choices);

    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(QStringLiteral("TrashWindowBehaviour")),
              QVariant(qint64(0)));
    // A box left off on the Community page is an answer as well: it is stored as 0, not left
    // unwritten.
    EXPECT_EQ(platform::UserDefaults::standard().value(QStringLiteral("UseKwivo")), QVariant(qint64(0)));
    EXPECT_EQ(platform::UserDefaults::standard().value(QStringLiteral("AskForKwivoUsage")),
              QVariant(qint64(0)))
        << "a refusal on the page answers the question";
    EXPECT_TRUE(recorder.installedPanes.isEmpty());
    // filter() matches parts of words, so this excludes "uninstall" as well as "install".
    EXPECT_EQ(recorder.calls.filter(QStringLiteral("install")), QStringList());
    EXPECT_TRUE(elevation->runs().isEmpty());
    // A notice posted after this one would arrive first: nothing was posted before it.
    ASSERT_TRUE(
        platform::DistributedNotificationCenter::post(QStringLiteral("TrashWindowBehaviourDidChange")));
    ASSERT_TRUE(waitUntil([&] { return notices >= 1; }));
    // Exactly one means that only the test's own notice came through; one from Finish would have
    // arrived before it and raised the count to two.
    EXPECT_EQ(notices, 1);
}

TEST_F(SetupFinishTest, OldServiceWithoutItsDatabaseStaysWhileTheCurrentOneIsInstalledAgain)
{
    // The old service is there with its bundle and job file but without a database. The run must
    // then leave it alone, while the current service goes through its usual uninstallation and
    // installation.
    makeOldDaemon(false);
    RecordingController controller(recorder, false, false);
    finish(controller, {});

    EXPECT_FALSE(
        ranWithArgument(tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbeck.vantreldaemon.plist"))));
    EXPECT_TRUE(QFileInfo::exists(
        tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbeck.vantreldaemon.plist"))));
    EXPECT_TRUE(QFileInfo::exists(
        tree.path(QStringLiteral("/Library/Application Support/Vantrel/Vantrel Daemon.app"))));
    EXPECT_EQ(recorder.calls.mid(3), (QStringList{QStringLiteral("uninstall"), QStringLiteral("install")}));
}

// Every way the logging-service step can end without a running service is told with its
// reason, once the assistant has closed.
TEST_F(SetupFinishTest, AServiceStepThatLeavesNoServiceSaysWhy)
{
    using Reason = SetupRules::FailureReason;
    struct Case
    {
        const char* name;
        bool shipped;
        QList<int> codes;    // the transaction's records
        const char* elevate; // the elevation program; null: the recording one
        bool runs;
        std::optional<Reason> reason;
        QString detail;
    };
    // The reasons have an order. Nothing shipped wins over the recorded error, and an elevation
    // program that does not exist turns -1 from a refusal into no way to ask. A -2 means dismissed
    // even after another error, as in {0, -2}. Other codes report the step's own text, and without
    // errors the reason is that nothing runs.
    const Case cases[] = {
        {"installed and running", true, {}, nullptr, true, std::nullopt, {}},
        {"nothing shipped", false, {-1}, nullptr, false, Reason::ServiceNotShipped, {}},
        {"the password dismissed", true, {0, -2}, nullptr, false, Reason::AuthorizationCancelled, {}},
        {"rights refused", true, {-1}, nullptr, false, Reason::AuthorizationRefused, {}},
        {"no way to ask", true, {-1}, "/nonexistent/pkexec", false, Reason::AuthorizationMissing, {}},
        {"a step failed", true, {0}, nullptr, false, Reason::StepFailed, "step 1 failed"},
        {"nothing failed, nothing runs", true, {}, nullptr, false, Reason::ServiceNotRunning, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the changed elevation program is gone again before
        // the next row.
        std::optional<ScopedEnvironment> elevate;
        if (c.elevate)
            elevate.emplace("VANTREL_ELEVATE", QByteArray(c.elevate));
        // The row before has marked the first start as done, and each row needs a first run to
        // reach the service's step.
        platform::UserDefaults::standard().remove(QStringLiteral("FirstStartPerformed"));
        recorder.reports.clear();
        RecordingController controller(recorder, false, false);
        controller.shipped = c.shipped;
        controller.runsOnceInstalled = c.runs;
        // Adds the row's errors to the transaction that Finish has open during the installation.
        // The row outlives the controller that holds this callback, so a reference is enough.
        controller.onInstall = [&c] {
            int step = 0;
            // The counter is raised before use, so the first code is recorded as "step 1 failed",
            // the text that the failed-step row expects as its detail.
            for (const int code : c.codes)
                VTRLFileManager::sharedInstance()->addTransactionError(VTRLFileManagerError(
                    QStringLiteral("step %1 failed").arg(++step), code, QStringLiteral("x")));
        };
        VTRLSetupController::Choices choices;
        // Switches the other steps off, so that the list of failures can hold only what the
        // service's step adds.
        choices.trashMonitoring = false;
        choices.installPreferencePane = false;
        finish(controller, choices);

        const QList<SetupRules::Failure> expected =
            c.reason ? QList<SetupRules::Failure>{{Page::LoggingService, *c.reason, c.detail}}
                     : QList<SetupRules::Failure>{};
        EXPECT_EQ(controller.failures(), expected);
        // A failure gives one report holding the one entry. A success gives no report at all,
        // which is not the same as a report with an empty list.
        EXPECT_EQ(recorder.reports, c.reason ? QList<QList<SetupRules::Failure>>{expected}
                                             : QList<QList<SetupRules::Failure>>{})
            << "told once the dialog closed, and only when something failed";
    }
}

// The pane is installed, never shown; the pane's and the trash behaviour's failures say why
// and stop none of the later steps.
TEST_F(SetupFinishTest, ThePaneAndTheTrashBehaviourSayWhyTheyFailed)
{
    // The logging service's settings file cannot be written where a folder stands.
    tree.mkdir(tree.homePath(".config/vantrel/com.orbecksoftware.VantrelDaemon.plist"));
    // The host's own words are passed on through why and must appear unchanged as the failure's
    // detail.
    recorder.install = [](const QString&, QString* why) {
        *why = QStringLiteral("the host ended with status 1.");
        return false;
    };
    RecordingController controller(recorder, false, false);
    finish(controller, {});
    EXPECT_EQ(recorder.installedPanes, QStringList{shippedPane});
    // Failures are listed in the order of the steps: first the trash setting, whose detail is the
    // file it could not write, then the pane.
    EXPECT_EQ(controller.failures(),
              (QList<SetupRules::Failure>{{Page::Trash, SetupRules::FailureReason::SettingNotStored,
                                           VTRLDaemonPreferences::location()},
                                          {Page::PreferencePane, SetupRules::FailureReason::PaneNotInstalled,
                                           QStringLiteral("the host ended with status 1.")}}));
    // Both failures come before the service's step, which still runs in full.
    EXPECT_EQ(recorder.calls.mid(3), (QStringList{QStringLiteral("uninstall"), QStringLiteral("install")}));

    // Without a shipped pane nothing is handed to the host.
    QDir(shippedPane).removeRecursively();
    // Removes the folder that blocked the settings file, so the second run stores the trash
    // behaviour and only the pane is left to fail.
    QDir(tree.homePath(".config/vantrel")).removeRecursively();
    platform::UserDefaults::standard().remove(QStringLiteral("FirstStartPerformed"));
    recorder.installedPanes.clear();
    RecordingController again(recorder, false, false);
    finish(again, {});
    EXPECT_TRUE(recorder.installedPanes.isEmpty());
    EXPECT_EQ(again.failures(), (QList<SetupRules::Failure>{
                                    {Page::PreferencePane, SetupRules::FailureReason::PaneNotShipped, {}}}));
}

// ---- The migration ---------------------------------------------------------------------------------

class SetupMigrationTest : public SetupFinishTest
{
protected:
    // Reads the column that makeDatabase() filled. Trimming takes off the line break sqlite3
    // prints after a row, so one row compares equal to its plain text.
    QString rows(const QString& database) const
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT v FROM t;")});
        EXPECT_TRUE(sqlite.waitForFinished(kProcessTimeoutMs));
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    // Lists hidden files too, so a temporary file left behind by the migration shows up whatever
    // its name begins with.
    QStringList currentFolderEntries() const
    {
        return QDir(QFileInfo(currentDatabase()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    // Runs the migration in a transaction of its own; answers its errors.
    int migrate()
    {
        VTRLFileManager* files = VTRLFileManager::sharedInstance();
        // The pointer is kept so that the errors can still be read after the transaction has
        // ended. The option is the same 2 that a whole Finish uses.
        const auto transaction = files->beginTransactionWithAuthorizationOptions(2);
        RecordingController controller(recorder, false, false);
        // Called directly, without run(): no page is shown, no pane installed and no service asked
        // for, so the errors are those of the migration.
        controller.migrateDaemonDatabase();
        files->endTransaction();
        return int(transaction->errors().size());
    }
};

TEST_F(SetupMigrationTest, ThePreviousGenerationWinsOverTheOldest)
{
    // Both older generations left a database, each with its own word in it, so the row found
    // afterwards tells which one was taken.
    makeDatabase(tree.path(QStringLiteral("/Library/Application Support/Vantrel4/Database.sql")),
                 QStringLiteral("previous"));
    makeDatabase(tree.path(QStringLiteral("/Library/Application Support/Vantrel Log/DatabaseV3.sql")),
                 QStringLiteral("oldest"));
    EXPECT_EQ(migrate(), 0);
    EXPECT_EQ(rows(currentDatabase()), QStringLiteral("previous"));
    struct stat status
    {};
    ASSERT_EQ(::stat(QFile::encodeName(currentDatabase()).constData(), &status), 0);
    // The mask keeps the special bits along with the permissions, so the database must be readable
    // and writable for its owner and carry nothing else.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(currentFolderEntries(), QStringList{QStringLiteral("Database.sql")})
        << "no temporary file left";
}

TEST_F(SetupMigrationTest, WithoutASourceOnlyTheFolderIsMade)
{
    EXPECT_EQ(migrate(), 0);
    EXPECT_TRUE(QFileInfo(QFileInfo(currentDatabase()).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(currentDatabase()));
    // With nothing to copy, the migration makes the folder without starting any privileged
    // command.
    EXPECT_TRUE(elevation->runs().isEmpty());
}

TEST_F(SetupMigrationTest, AnExistingCurrentDatabaseIsLeftAsItWas)
{
    makeDatabase(tree.path(QStringLiteral("/Library/Application Support/Vantrel4/Database.sql")),
                 QStringLiteral("previous"));
    // Plain text and no database, so comparing the bytes shows any conversion or replacement by
    // the older one at once.
    const QByteArray before = "the current database";
    tree.writeFile(currentDatabase(), before);
    EXPECT_EQ(migrate(), 0);
    QFile current(currentDatabase());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_EQ(current.readAll(), before);
    EXPECT_EQ(currentFolderEntries(), QStringList{QStringLiteral("Database.sql")});
}

TEST_F(SetupMigrationTest, ADamagedSourceLeavesNothingAndIsRecorded)
{
    QByteArray garbage(4096, '\0');
    // A fixed pattern, the same in each run: it starts 7, 138, 13, since 2 * 131 + 7 = 269 keeps
    // only its low eight bits. This is not how an SQLite file begins, so the source exists but
    // cannot be read as a database.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) & 0xff);
    tree.writeFile(tree.path(QStringLiteral("/Library/Application Support/Vantrel4/Database.sql")), garbage);
    // At least one, because a failed step may lead to further errors; what matters is that the
    // failure is recorded and no half-made file remains.
    EXPECT_GE(migrate(), 1);
    EXPECT_FALSE(QFileInfo::exists(currentDatabase()));
    EXPECT_TRUE(currentFolderEntries().isEmpty()) << "no temporary file left";
}

TEST_F(SetupMigrationTest, ShellCharactersInTheSystemRootAreData)
{
    // The folder's name holds a quote and both forms of command substitution. If a shell ever read
    // the path as code, it would run touch x.
    const QString root = tree.base() + QStringLiteral("/a\"b$(touch x)c`touch x`d/root");
    ASSERT_TRUE(QDir().mkpath(root));
    // Moves the system root for this test alone, which is why the paths below are built from root
    // and not through currentDatabase().
    const ScopedEnvironment systemRoot("VANTREL_ROOT", QFile::encodeName(root));
    const QString previous = root + QStringLiteral("/Library/Application Support/Vantrel4/Database.sql");
    makeDatabase(previous, QStringLiteral("previous"));
    const QString before = QDir::currentPath();
    // A file x made by such a command would land in the current folder, so that is set to a place
    // where the test can look for it.
    ASSERT_TRUE(QDir::setCurrent(tree.base()));
    const int errors = migrate();
    // Put back before the checks, because the current folder belongs to the whole process.
    QDir::setCurrent(before);

    EXPECT_EQ(errors, 0);
    EXPECT_EQ(rows(root + QStringLiteral("/var/lib/vantrel/Database.sql")), QStringLiteral("previous"));
    EXPECT_FALSE(QFileInfo::exists(tree.base() + QStringLiteral("/x")));
    // Looks in the top folder as well, in case the command ran from there and not from the test's
    // current folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x")));
}

} // namespace
