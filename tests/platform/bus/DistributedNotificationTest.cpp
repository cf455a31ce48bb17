/*
 * Exercises notifications sent over the system bus: delivery by name with typed values and the
 * sender's uid, and the bus rules on who may send and who may own names. Most tests start a
 * PrivateBus first, then create a Recorder, then post from this process or through the
 * vantrel-bus-client program, run as root or as another user. Handlers run while this thread
 * serves events, so a test calls waitUntil or drain before it reads what was heard. Tests that
 * need a second user skip themselves when privileges cannot be dropped.
 */
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"

#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

using namespace platform;

namespace {

// Under the project's bus rules this passes when root sends it to one receiver, and is dropped
// when another user sends it or when root sends it to everyone.
constexpr char kProgress[] = "VantrelCoreHelperProgressDidUpdate";
// Any user may send this one to everyone, which lets the policy tests use its arrival as a marker.
constexpr char kUserNotice[] = "TrashWindowDidStart";

// Collects what an observer hears.
struct Recorder
{
    // The handler captures this, so a Recorder has to stay where it was built for as long as its
    // observer lives.
    explicit Recorder(const char* name)
        : observer(QString::fromLatin1(name),
                   [this](const DistributedNotification& n) { heard.push_back(n); })
    {}
    // Declared before the observer on purpose: members are built in this order and destroyed in
    // reverse, so the list exists before the first delivery and outlives the last.
    std::vector<DistributedNotification> heard;
    DistributedNotificationObserver observer;
};

// Gives back the client's exit status alone. Passing true for unprivileged needs the right to
// switch users, so callers ask canDropPrivileges first.
int busClient(const QStringList& arguments, bool unprivileged)
{
    const QString program = testProgram(QStringLiteral("vantrel-bus-client"));
    return (unprivileged ? runProgramUnprivileged(program, arguments) : runProgram(program, arguments))
        .status;
}

} // namespace

TEST(DistributedNotifications, ArriveWithTheirTypesAndTheSendersUid)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    Recorder progress(kProgress);
    // Observes a different name, to show that a notification reaches observers of its own name
    // alone.
    Recorder other(kUserNotice);
    ASSERT_TRUE(progress.observer.isObserving());

    // Sent to this process alone, as the helper sends its progress.
    ASSERT_TRUE(DistributedNotificationCenter::postTo(
        systemBus().baseService(), QString::fromLatin1(kProgress),
        {{QStringLiteral("paths"), QStringList{QStringLiteral("/a b/ü")}},
         {QStringLiteral("progress"), QVariant::fromValue<quint64>(3)}}));
    ASSERT_TRUE(DistributedNotificationCenter::flush());
    ASSERT_TRUE(waitUntil([&] { return !progress.heard.empty(); }));

    const DistributedNotification& n = progress.heard.front();
    EXPECT_EQ(n.name, QString::fromLatin1(kProgress));
    EXPECT_EQ(n.userInfo.value(QStringLiteral("paths")).toStringList(),
              QStringList{QStringLiteral("/a b/ü")});
    // The type is checked apart from the value, because toULongLong would also turn an int or the
    // text "3" into 3.
    EXPECT_EQ(n.userInfo.value(QStringLiteral("progress")).typeId(), QMetaType::ULongLong);
    EXPECT_EQ(n.userInfo.value(QStringLiteral("progress")).toULongLong(), 3u);
    // This process is the sender here, so its own uid is expected. An unknown uid would be an
    // empty optional and compare unequal.
    EXPECT_EQ(n.senderUid, std::optional<uint>(getuid()));
    EXPECT_FALSE(n.sender.isEmpty());
    EXPECT_TRUE(other.heard.empty());
}

TEST(DistributedNotifications, DrainHandsOverEverythingAlreadySent)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    Recorder progress(kProgress);
    for (quint64 i = 0; i < 5; ++i)
        DistributedNotificationCenter::postTo(systemBus().baseService(), QString::fromLatin1(kProgress),
                                              {{QStringLiteral("progress"), QVariant::fromValue(i)}});
    DistributedNotificationCenter::flush();
    // Nothing waits for delivery here: drain alone has to hand over the five notifications before
    // it returns.
    progress.observer.drain();
    // Must be an ASSERT, since the loop below indexes five elements and would read past the end of
    // a shorter list.
    ASSERT_EQ(progress.heard.size(), 5u);
    for (quint64 i = 0; i < 5; ++i)
        EXPECT_EQ(progress.heard[i].userInfo.value(QStringLiteral("progress")).toULongLong(), i);
}

TEST(DistributedNotifications, WithoutABusNothingIsPosted)
{
    // Points the system bus at a socket that does not exist, so each call below has to report
    // failure by its answer.
    const ScopedEnvironment noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(DistributedNotificationCenter::post(QString::fromLatin1(kProgress)));
    EXPECT_FALSE(
        DistributedNotificationCenter::postTo(QStringLiteral(":1.1"), QString::fromLatin1(kProgress)));
    EXPECT_FALSE(DistributedNotificationCenter::flush());
    // An observer can still be constructed without a bus; it then says that it is not observing.
    Recorder progress(kProgress);
    EXPECT_FALSE(progress.observer.isObserving());
}

TEST(BusPolicy, OnlyRootSendsRootOnlyNotifications)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    Recorder progress(kProgress);
    Recorder notice(kUserNotice);

    // Another user's forged progress is dropped by the bus; its own notices pass. The
    // notice is sent after the forgery on the same connection, so once the notice is
    // here the forgery would have been too.
    EXPECT_EQ(busClient({"post", kProgress, kUserNotice, "--", "/forged"}, true), 0);
    ASSERT_TRUE(waitUntil([&] { return !notice.heard.empty(); }));
    // Takes in whatever is still queued, so that an empty list means dropped and not merely late.
    progress.observer.drain();
    EXPECT_TRUE(progress.heard.empty());
    EXPECT_EQ(notice.heard.front().senderUid, std::optional<uint>(kUnprivilegedUid));

    // Root's passes when it is sent to one receiver; sent to everyone (where every user
    // would hear the paths) the bus drops it too.
    notice.heard.clear();
    // The client exits with 0 although the bus drops its progress, so the drop shows only in what
    // the observers hear.
    EXPECT_EQ(busClient({"post", kProgress, kUserNotice, "--", "/to everyone"}, false), 0);
    ASSERT_TRUE(waitUntil([&] { return !notice.heard.empty(); }));
    progress.observer.drain();
    EXPECT_TRUE(progress.heard.empty());
    // The address after "--to" is this process's own connection, the one receiver that root's
    // progress may go to. Nothing was heard before, so front() below is this notification.
    EXPECT_EQ(busClient({"post", kProgress, "--to", systemBus().baseService(), "--", "/real"}, false), 0);
    ASSERT_TRUE(waitUntil([&] { return !progress.heard.empty(); }));
    EXPECT_EQ(progress.heard.front().userInfo.value(QStringLiteral("paths")).toStringList(),
              QStringList{QStringLiteral("/real")});
    EXPECT_EQ(progress.heard.front().senderUid, std::optional<uint>(0));
}

TEST(BusPolicy, NamesHaveTheirOwners)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    struct Case
    {
        const char* name;
        bool unprivileged;
        int status; // 0 owner, 1 refused
    };
    // Observing mirrors sending. Ordinary users may queue for VantrelCoreHelperProgressDidUpdate,
    // which they may not send, and may not queue for TrashWindowDidStart, which they may. Names
    // without a rule of their own, such as SomethingElse, are refused to them.
    const Case cases[] = {
        {"com.orbecksoftware.VantrelDaemonConnection", true, 1},
        {"com.orbecksoftware.VantrelDaemonConnection", false, 0},
        {"com.orbecksoftware.TrashWindowConnection", true, 0},
        {"com.orbecksoftware.SomethingElse", true, 1},
        // Observer queues: those of what ordinary users observe are anyone's, the
        // daemon's are root's.
        {"com.orbecksoftware.DistributedNotification.Observer.VantrelCoreHelperProgressDidUpdate", true, 0},
        {"com.orbecksoftware.DistributedNotification.Observer.VantrelDaemonDidStop", true, 0},
        {"com.orbecksoftware.DistributedNotification.Observer.TrashWindowDidStart", true, 1},
        {"com.orbecksoftware.DistributedNotification.Observer.TrashWindowDidStart", false, 0},
        {"com.orbecksoftware.DistributedNotification.Observer.Anything", true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(busClient({"own", c.name}, c.unprivileged), c.status) << c.name << " " << c.unprivileged;
}

TEST(BusPolicy, ReceiversLearnTheForgersUidFromTheBus)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    // Without the project's rules the bus passes anything; the sender's uid still tells.
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    Recorder progress(kProgress);
    // The same broadcast is dropped in OnlyRootSendsRootOnlyNotifications; here it arrives, and
    // the uid is all that tells it from root's.
    EXPECT_EQ(busClient({"post", kProgress, "--", "/forged"}, true), 0);
    ASSERT_TRUE(waitUntil([&] { return !progress.heard.empty(); }));
    EXPECT_EQ(progress.heard.front().senderUid, std::optional<uint>(kUnprivilegedUid));
}

TEST(DistributedNotifications, ASenderThatExitsAtOnceIsStillKnownToABusyObserver)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    Recorder progress(kProgress);
    // The observer's thread (this one) does not serve events until the sender has posted
    // and exited: only the sender's wait for this process to identify it keeps its uid
    // known.
    for (int run = 0; run < 3; ++run) {
        // A new process in each round means a new bus connection, so the uid has to be learned
        // afresh three times.
        QProcess client;
        client.start(testProgram(QStringLiteral("vantrel-bus-client")),
                     {"post", kProgress, "--to", systemBus().baseService(), "--progress",
                      QString::number(run), "--", "/p"});
        // Blocks on the child without running this thread's event loop, so nothing is delivered
        // between the rounds.
        ASSERT_TRUE(client.waitForFinished(60000));
        EXPECT_EQ(client.exitCode(), 0);
    }
    progress.observer.drain();
    ASSERT_EQ(progress.heard.size(), 3u);
    for (const DistributedNotification& n : progress.heard)
        EXPECT_EQ(n.senderUid, std::optional<uint>(getuid()));
}

TEST(DistributedNotifications, ObservingProcessesQueueUnderTheNotificationsName)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    const QString queue =
        QString::fromLatin1(kDistributedNotificationObserverPrefix) + QString::fromLatin1(kProgress);
    // Asks again at every call, so it can be polled below while the place in the queue is being
    // given up.
    const auto queued = [&] { return PrivateBus::queuedOwners(queue); };
    {
        // One place per process, however many observers it has.
        Recorder first(kProgress);
        Recorder second(kProgress);
        EXPECT_EQ(queued(), 1);
    }
    // Both observers are gone at the end of the block. The bus may learn of it a little later,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return queued() == 0; }));
}
