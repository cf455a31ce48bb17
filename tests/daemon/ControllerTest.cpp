/*
 * Drives a VTRLController inside the test process and checks which exclusion list it loads and
 * stores, how it starts and stops, and which intervals and record cap it takes from the
 * environment. The fixture points the console user's home into its own tree and supplies a private
 * bus before a controller is made, so preferences are read and written below that home and notices
 * come back to observers in the same process. The interval test needs neither: it works on static
 * settings that outlive a test, so it resets them before each row and again after each table.
 */
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/bus/DistributedNotificationCenter.h"

#include "tests/support/FakeFileSystemEventStream.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The notices a daemon posts, as this process receives them.
class Notices
{
public:
    // The callback holds this object's address, so a Notices must stay where it was made. It
    // appends one entry per notice, even for an empty userInfo, which makes the list's size the
    // number of notices.
    explicit Notices(const char* name)
        : m_observer(QString::fromLatin1(name), [this](const platform::DistributedNotification& notice) {
              received.append(notice.userInfo);
          })
    {}

    // Everything the bus routed here so far has been handed over.
    void settle() { m_observer.drain(); }

    QList<QVariantMap> received;

private:
    // Declared after the list its callback fills: members are destroyed in reverse, so the list
    // exists for as long as the observer does.
    platform::DistributedNotificationObserver m_observer;
};

// A controller made in this process, its console user being this process's user with a
// home of the fixture's.
class ControllerTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes googletest skip the test's body, so no controller starts without
    // the bus.
    void SetUp() override
    {
        // The project's rules let only root announce the daemon; this is the controller's
        // test, not the rules'.
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
    }

    static QVariant storedExclusions()
    {
        // Reads through the preferences rather than the controller, so it shows what the store
        // holds and not what the controller fell back to.
        return VTRLDaemonPreferences::objectForKey(
            QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey));
    }

    FixtureTree tree;
    PrivateBus bus{PrivateBus::Rules::Open};
    ScopedEnvironment environment;
};

} // namespace

TEST_F(ControllerTest, TheDefaultExclusionsAreStoredInOrderAndKeptByTheirLastComponents)
{
    const QStringList& defaults = VTRLController::kDefaultExcludedApplications;
    ASSERT_EQ(defaults.size(), 64);
    EXPECT_EQ(defaults.front(), QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app"));
    EXPECT_EQ(defaults.count(QStringLiteral("/usr/sbin/cupsd")), 2);
    EXPECT_EQ(defaults.indexOf(QStringLiteral("/usr/sbin/cupsd")), 8);
    EXPECT_EQ(defaults.lastIndexOf(QStringLiteral("/usr/sbin/cupsd")), 25);
    EXPECT_EQ(defaults.back(), QStringLiteral("trustevaluationagent"));
    EXPECT_EQ(VTRLController::kHiddenApplications.size(), 70);

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        // An invalid QVariant converts to an empty string list, as does the result of a failed
        // read, so the two compare equal.
        QVariant stored;        // afterwards; invalid: nothing readable
        QSet<QString> mustHave; // among the names
        int nameCount;          // how many names
    };
    // Covers the forms an entry can take: a path to a bundle or to a plain executable is cut to
    // its last component, while a bare name such as trustevaluationagent stays as it is.
    const QSet<QString> someDefaults{
        QStringLiteral("VantrelDaemon.app"), QStringLiteral("cupsd"), QStringLiteral("Disk Utility.app"),
        QStringLiteral("trustevaluationagent"), QStringLiteral("backupd-helper")};
    const QString preferences = tree.homePath(QStringLiteral(".config/vantrel"));
    // The rows share one home and run in order, each starting from what the one before left on
    // disk. The garbage row has to stay last, because its file is read again after the loop.
    const QList<Case> cases{
        // 64 strings, one of them twice.
        {"nothing stored: the defaults are stored", [] {}, QVariant(defaults), someDefaults, 63},
        {"a stored list is used as it is",
         [&] {
             // Replaces the defaults stored by the first row. Exactly two names afterwards show
             // that the defaults are not merged into a stored list.
             VTRLDaemonPreferences::setObject(
                 QStringList{QStringLiteral("/Applications/A.app"), QStringLiteral("vim")},
                 QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey));
         },
         QVariant(QStringList{QStringLiteral("/Applications/A.app"), QStringLiteral("vim")}),
         {QStringLiteral("A.app"), QStringLiteral("vim")},
         2},
        // The daemon's own writes stay unrecorded all the same.
        {"the store cannot be written: the defaults serve",
         [&] {
             // A plain file in the folder's place makes every path below it fail, for root too,
             // whom permission bits would not stop. Removing the folder also drops the list stored
             // by the row before.
             QDir(tree.homePath(QStringLiteral(".config"))).removeRecursively();
             tree.writeFile(tree.homePath(QStringLiteral(".config")), "a file where a folder belongs");
         },
         QVariant(), someDefaults, 63},
        {"the store is no property list: the defaults serve",
         [&] {
             // The plain file from the row before must go first, or no folder could exist at this
             // path to hold the store.
             QFile::remove(tree.homePath(QStringLiteral(".config")));
             tree.writeFile(preferences + u'/' + QLatin1String(VTRLDaemonPreferences::kFileName), "garbage");
         },
         QVariant(), someDefaults, 63},
    };
    for (const Case& c : cases) {
        c.prepare();
        // A fresh controller for each row, made after the preparation, so no names carry over from
        // an earlier load.
        VTRLController controller;
        controller.loadExcludedApplications();
        const QSet<QString> names = controller.excludedApplicationNames();
        EXPECT_EQ(names.size(), c.nameCount) << c.what;
        // Given a set, QSet::contains() asks whether all of its members are present.
        EXPECT_TRUE(names.contains(c.mustHave)) << c.what;
        EXPECT_EQ(storedExclusions().toStringList(), c.stored.toStringList()) << c.what;
    }
    QFile garbage(preferences + u'/' + QLatin1String(VTRLDaemonPreferences::kFileName));
    ASSERT_TRUE(garbage.open(QIODevice::ReadOnly));
    EXPECT_EQ(garbage.readAll(), "garbage") << "a file that is no property list is never overwritten";
}

TEST_F(ControllerTest, StartsAnnouncedAndStopsOnceWithItsReaderWoken)
{
    // Both observers exist before the controller starts, since a notice posted earlier would not
    // reach them.
    Notices started(VTRLDaemonManager::kDaemonDidStartNotification);
    Notices stopped(VTRLDaemonManager::kDaemonDidStopNotification);
    VTRLController controller;
    auto events = std::make_shared<FakeFileSystemEventStream::Feed>();
    // The factory's copy of the shared pointer keeps the feed alive alongside the test's own. The
    // test puts nothing into it.
    controller.setEventStreamFactory(
        [events] { return std::make_unique<FakeFileSystemEventStream>(events); });
    int terminations = 0;
    // Without a context object Qt calls the lambda directly, at the moment the signal is emitted,
    // so the count needs no event loop.
    QObject::connect(&controller, &VTRLController::applicationShouldTerminate, [&] { ++terminations; });

    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return started.received.size() == 1; }));
    EXPECT_EQ(started.received.front(), QVariantMap());
    // The reader waits for the event stream, which stays quiet: only the stop wakes it.
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting(); }));

    // Requests from a signal and from the reader may meet: one stop.
    controller.terminate();
    // Asked again before the first request has been carried out; the calls further down ask once
    // more after the stop is complete.
    controller.terminate();
    EXPECT_FALSE(controller.hasShutDown()) << "terminate() only asks";
    ASSERT_TRUE(waitUntil([&] { return controller.hasShutDown(); }));
    EXPECT_FALSE(controller.isReaderWaiting());
    controller.terminate();
    controller.shutdown();
    // A second stop would show only if its notice had time to arrive. Queued work runs first, then
    // posted notices are flushed to the bus, and only then are the observers drained; drained
    // sooner, a duplicate could come in after the count.
    ASSERT_TRUE(serveWhatIsQueued());
    ASSERT_TRUE(platform::DistributedNotificationCenter::flush());
    stopped.settle();
    started.settle();
    EXPECT_EQ(stopped.received, QList<QVariantMap>{QVariantMap()});
    EXPECT_EQ(started.received.size(), 1);
    EXPECT_EQ(terminations, 1);
}

TEST(VTRLControllerIntervals, AStartedDaemonTakesOnlyShorterIntervalsFromItsEnvironment)
{
    using std::chrono::milliseconds;
    struct Case
    {
        const char* value; // of both variables; null: unset
        milliseconds writer;
        milliseconds timer;
    };
    // A value counts only if it is a positive number below the default, judged for each setting by
    // itself: 200 replaces both, 30000 is above the writer's default but below the timer's, and
    // 600000 replaces neither.
    const Case cases[] = {
        {nullptr, VTRLController::kUpdateDatabaseInterval, VTRLController::kCleanPIDCacheInterval},
        {"200", milliseconds(200), milliseconds(200)},
        // Between the two defaults: only the timer's is longer.
        {"30000", VTRLController::kUpdateDatabaseInterval, milliseconds(30000)},
        {"600000", VTRLController::kUpdateDatabaseInterval, VTRLController::kCleanPIDCacheInterval},
        {"0", VTRLController::kUpdateDatabaseInterval, VTRLController::kCleanPIDCacheInterval},
        {"-5", VTRLController::kUpdateDatabaseInterval, VTRLController::kCleanPIDCacheInterval},
        {"soon", VTRLController::kUpdateDatabaseInterval, VTRLController::kCleanPIDCacheInterval},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> value = c.value ? std::optional<QByteArray>(c.value) : std::nullopt;
        ScopedEnvironment environment(VTRLController::kWriterIntervalVariable, value);
        environment.set(VTRLController::kCleanPIDCacheIntervalVariable, value);
        // An empty duration brings the default back. Without this the 200 ms of the second row
        // would still stand in the third, where the writer ignores 30000 and its default is
        // expected.
        VTRLController::setUpdateDatabaseInterval({});
        VTRLController::setCleanPIDCacheInterval({});
        VTRLController::takeIntervalsFromEnvironment();
        EXPECT_EQ(VTRLController::updateDatabaseInterval(), c.writer) << (c.value ? c.value : "unset");
        EXPECT_EQ(VTRLController::cleanPIDCacheInterval(), c.timer) << (c.value ? c.value : "unset");
    }
    // The settings belong to the class, so a value left here would reach controllers made by later
    // tests in this process.
    VTRLController::setUpdateDatabaseInterval({});
    VTRLController::setCleanPIDCacheInterval({});

    // And only a smaller cap of its record.
    const std::pair<const char*, qint64> caps[] = {
        {"1048576", qint64(1048576)},
        {"0", VTRLController::kMaxDatabaseBytes},
        {"-1", VTRLController::kMaxDatabaseBytes},
        {"99999999999999", VTRLController::kMaxDatabaseBytes},
        {"big", VTRLController::kMaxDatabaseBytes},
    };
    for (const auto& [value, cap] : caps) {
        const ScopedEnvironment environment(VTRLController::kRecordCapVariable, QByteArray(value));
        // Zero restores the default cap, so the 1 MiB taken in the first row does not pass for the
        // result of the rows whose value is refused.
        VTRLController::setMaxDatabaseBytes(0);
        VTRLController::takeIntervalsFromEnvironment();
        EXPECT_EQ(VTRLController::maxDatabaseBytes(), cap) << value;
    }
    VTRLController::setMaxDatabaseBytes(0);
}
