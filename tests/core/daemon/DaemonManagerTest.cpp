/*
 * These tests run the real manager against a fake daemon process on a private bus and check both
 * sides: what the manager answers, and which requests the daemon logged. A table written before
 * the daemon starts decides what it grants, answers or leaves unanswered. The usual path is to
 * install the service, create the manager, start the daemon, wait for the start notice to connect
 * the two, clear the log, query, then compare. The manager is one shared instance, so loops over
 * several cases stop the daemon between rounds, and the fixture destroys the instance after each
 * test.
 */
#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/NotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/plist/PropertyList.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace Contract = VTRLDaemonContract;

namespace {

constexpr int kConnectTimeoutMs = 60000; // a ceiling for loaded machines, not a pace

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// One related file as the tests compare it.
QString describe(const QVariant& file)
{
    // Without relations a file is a bare path string and stands for itself.
    if (file.typeId() == QMetaType::QString)
        return file.toString();
    const QVariantMap map = file.toMap();
    QString line = map.value(QStringLiteral("path")).toString();
    // The type appears only if the map has one, so a missing type and a type of 0 read
    // differently. kFileA becomes "/a type=1 apps=/Applications/A.app,/Applications/B.app" and
    // kFileB becomes "/b apps=/Applications/A.app".
    if (map.contains(QStringLiteral("type")))
        line += QStringLiteral(" type=") + QString::number(map.value(QStringLiteral("type")).toInt());
    line +=
        QStringLiteral(" apps=") + map.value(QStringLiteral("relatedApplications")).toStringList().join(u',');
    return line;
}

// Keeps the order of the files, so comparing two such lists also checks their order.
QStringList describeAll(const QVariantList& files)
{
    QStringList lines;
    for (const QVariant& file : files)
        lines.append(describe(file));
    return lines;
}

const QVariantMap kFileA{
    {QStringLiteral("path"), QStringLiteral("/a")},
    {QStringLiteral("type"), 1},
    {QStringLiteral("relatedApplications"),
     QStringList{QStringLiteral("/Applications/A.app"), QStringLiteral("/Applications/B.app")}}};
// Has no type on purpose of contrast with kFileA, so both shapes of a file pass through each
// comparison.
const QVariantMap kFileB{
    {QStringLiteral("path"), QStringLiteral("/b")},
    {QStringLiteral("relatedApplications"), QStringList{QStringLiteral("/Applications/A.app")}}};
const QString kApplication = QStringLiteral("/Applications/A.app");

// Records the local notifications of one name.
struct LocalNotices
{
    // The handler captures this object's address, so an instance must stay where it was built
    // while it observes.
    explicit LocalNotices(const char* name)
        : observation(QString::fromLatin1(name), nullptr,
                      [this](const platform::Notification& n) { heard.append(n.userInfo); })
    {}
    // Declared before the observation: it exists before the first notice can arrive, and it is
    // destroyed after the observation has ended.
    QList<QVariantMap> heard;
    platform::NotificationObservation observation;
};

// Holds one installation, one private bus and one manager per test. The manager is created by the
// first call of manager(), not by SetUp(), so a test can prepare the installation first.
class DaemonManagerTest : public ::testing::Test
{
protected:
    explicit DaemonManagerTest(PrivateBus::Rules rules = PrivateBus::Rules::Project)
        : daemon(DaemonInstallation::Daemon::Fake, rules)
    {}

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, where without a bus every wait
        // would run to its ceiling.
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        VTRLDaemonManager::setRequestTimeout(10s);
    }

    void TearDown() override
    {
        // Done while the installation and its bus still exist, since members are destroyed after
        // TearDown(). The next test then gets a new instance that knows nothing of this bus.
        VTRLDaemonManager::destroy();
        // The time-out is set on the class, not on an instance, so destroying the manager does not
        // take back what a test chose.
        VTRLDaemonManager::setRequestTimeout({});
    }

    // Returns the shared instance and, on the first call in a test, hooks up the change counter.
    // Without the flag each call would add another connection, and one change would be counted
    // several times.
    VTRLDaemonManager* manager()
    {
        VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
        if (!counting) {
            // With no context object the lambda runs in whichever thread emits the signal, which
            // is why the counter it raises is atomic.
            QObject::connect(m, &VTRLDaemonManager::runningChanged, [this] { ++runningChanges; });
            counting = true;
        }
        return m;
    }

    // Installs the service, starts the daemon with the table and waits until the
    // manager connected on the start notice.
    bool startConnected(const QVariantMap& table = {})
    {
        // The table has to be in place before the process starts, as must the installation it is
        // started from.
        daemon.setTable(table);
        daemon.installApplication();
        daemon.installJob();
        // The manager must exist before the daemon starts: nothing here calls connect(), so a
        // start notice sent earlier would go unheard and the wait below would time out.
        VTRLDaemonManager* m = manager();
        // False if the daemon did not start or the connection did not come in time. A manager
        // still connected from an earlier daemon would satisfy the wait at once, so callers that
        // loop wait for the disconnect first.
        return daemon.startDaemon() && waitUntil([m] { return m->isConnected(); }, kConnectTimeoutMs);
    }

    // Asks the fake daemon to hand the data to its clients as trashed applications;
    // answers how many clients it called.
    uint sendTrashedApplications(const QByteArray& data)
    {
        // This goes to the fake daemon's own control interface, not to the contract's, so it does
        // not count as a query by the manager.
        QDBusMessage call =
            QDBusMessage::createMethodCall(text(Contract::kServiceName), QStringLiteral("/FakeVantrelDaemon"),
                                           QStringLiteral("com.orbecksoftware.FakeVantrelDaemon"),
                                           QStringLiteral("SendTrashedApplications"));
        call << data;
        const QDBusMessage reply = platform::systemBus().call(call, QDBus::Block, 10000);
        // A failed call carries no number and so reads as 0 clients, which the callers' comparison
        // with 1 catches.
        return reply.arguments().value(0).toUInt();
    }

    // Counts since the last clearRequests(), so a test that does not clear also sees the request
    // that made the connection.
    int count(const QString& member) const { return int(daemon.requestedMembers().count(member)); }

    // Must stay ahead of the two references below, which are bound to parts of it during
    // construction.
    DaemonInstallation daemon;
    const FixtureTree& tree = daemon.tree();
    const PrivateBus& bus = daemon.bus();
    std::atomic<int> runningChanges{0};
    bool counting = false;
};

// The same fixture on a bus with open rules. Calls from other users reach the client here, so a
// test can see the client's own check at work instead of the bus turning the caller away first.
class DaemonManagerOnOpenBusTest : public DaemonManagerTest
{
protected:
    DaemonManagerOnOpenBusTest() : DaemonManagerTest(PrivateBus::Rules::Open) {}
};

} // namespace

// Runs two cases on one living manager. The second adds the installation, so installed() has to
// follow files that appeared after the manager was created.
TEST_F(DaemonManagerTest, WithoutADaemonQueriesAnswerNullAtOnce)
{
    // A time-out no test would wait for: a query that waited for a daemon would show.
    VTRLDaemonManager::setRequestTimeout(600s);
    struct Case
    {
        const char* what;
        bool installed;
    };
    for (const Case c : {Case{"nothing installed", false}, Case{"installed, stopped", true}}) {
        if (c.installed) {
            daemon.installApplication();
            daemon.installJob();
        }
        VTRLDaemonManager* m = manager();
        // An explicit connect with nothing to connect to must return without waiting, like the
        // queries after it.
        m->connect();
        EXPECT_FALSE(m->isConnected()) << c.what;
        EXPECT_EQ(m->installed(), c.installed) << c.what;
        EXPECT_FALSE(m->running()) << c.what;
        // These three return nothing, so all that is checked is that they come back without a
        // daemon.
        m->cleanDatabase();
        m->createNewDatabase();
        m->addExcludedApplication(QStringLiteral("/Applications/X.app"));
        EXPECT_EQ(m->excludedApplications(), std::nullopt) << c.what;
        EXPECT_EQ(m->fetchAllApplications(), std::nullopt) << c.what;
        EXPECT_EQ(m->fetchRelatedFilesOfApplicationAtURL(QUrl::fromLocalFile(kApplication), false),
                  std::nullopt);
        EXPECT_EQ(m->fetchRelatedApplicationsOfFileAtURL(QUrl::fromLocalFile(QStringLiteral("/a"))),
                  std::nullopt);
        EXPECT_EQ(m->location(), std::nullopt) << c.what;
        EXPECT_EQ(m->info(), std::nullopt) << c.what;
        EXPECT_TRUE(m->grantedProtocol().isEmpty());
    }
}

// Covers the path from the start notice to a granted protocol, with no connect() by the test.
TEST_F(DaemonManagerTest, StartNoticeConnectsWithoutACallFromTheProgram)
{
    daemon.installApplication();
    daemon.installJob();
    VTRLDaemonManager* m = manager();
    // An installed but stopped service must not count as connected, or the wait below would prove
    // nothing.
    ASSERT_FALSE(m->isConnected());
    ASSERT_TRUE(daemon.startDaemon());
    ASSERT_TRUE(waitUntil([m] { return m->isConnected(); }, kConnectTimeoutMs));
    // The number of announcements is left open; what matters is that at least one was made.
    EXPECT_GT(runningChanges, 0);
    EXPECT_TRUE(m->running());
    // No table was set, so this is what the fake daemon grants by default.
    EXPECT_EQ(m->grantedProtocol(), text(Contract::kQueryV3));

    // The client named its callback protocol and its bundle, once.
    const QList<QJsonObject> requests = daemon.requests();
    // Fatal, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(QStringLiteral("member")).toString(),
              text(Contract::Member::kCreateProxyForClient));
    EXPECT_EQ(requests[0].value(QStringLiteral("arguments")).toArray(),
              (QJsonArray{text(VTRLDaemonManager::kProtocolName), m->applicationBundleURL().toLocalFile()}));
}

// The daemon holds the same two files in each round, and only the grant changes. It decides both
// which member is called and whether relations can be returned at all.
TEST_F(DaemonManagerTest, RelatedFilesFollowTheGrantedProtocol)
{
    const QStringList paths{QStringLiteral("/a"), QStringLiteral("/b")};
    const QStringList files{describe(kFileA), describe(kFileB)};
    const QString older = text(Contract::Member::kFetchRelatedFilesOfApplicationAtPath);
    const QString newer =
        text(Contract::Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations);
    struct Case
    {
        const char* granted;
        QStringList withoutRelations;
        QStringList withRelations;
        QString member; // what the daemon is asked
    };
    // With kQuery, asking for relations still gives just "/a" and "/b" through the older member.
    // With kQueryV2 the same question gives the full descriptions through the newer one.
    const Case cases[] = {
        {Contract::kQuery, paths, paths, older},
        {Contract::kQueryV2, paths, files, newer},
        {Contract::kQueryV3, paths, files, newer},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(startConnected(
            {{QStringLiteral("Grant"), text(c.granted)},
             {QStringLiteral("RelatedFiles"), QVariantMap{{kApplication, QVariantList{kFileA, kFileB}}}}}))
            << c.granted;
        // Drops the request that made the connection, so the log below holds the queries alone.
        daemon.clearRequests();
        VTRLDaemonManager* m = manager();
        const auto without = m->fetchRelatedFilesOfApplicationAtURL(QUrl::fromLocalFile(kApplication), false);
        ASSERT_TRUE(without) << c.granted;
        EXPECT_EQ(describeAll(*without), c.withoutRelations) << c.granted;
        for (const QVariant& path : *without)
            EXPECT_EQ(path.typeId(), QMetaType::QString) << c.granted;
        const auto with = m->fetchRelatedFilesOfApplicationAtURL(QUrl::fromLocalFile(kApplication), true);
        ASSERT_TRUE(with) << c.granted;
        EXPECT_EQ(describeAll(*with), c.withRelations) << c.granted;
        // Both calls use the same member: the grant picks it, not the relations flag. The check
        // comes before the next query, which would add a third entry to the log.
        EXPECT_EQ(daemon.requestedMembers(), (QStringList{c.member, c.member})) << c.granted;
        // An application the daemon does not know has no files.
        EXPECT_EQ(
            m->fetchRelatedFilesOfApplicationAtURL(QUrl::fromLocalFile(QStringLiteral("/Other.app")), true),
            QVariantList());

        // The protocol is granted when connecting, so the next grant needs a new daemon. The
        // disconnect must be seen too, or startConnected() would be satisfied by the old
        // connection and test the old grant.
        ASSERT_TRUE(daemon.stopDaemon());
        ASSERT_TRUE(waitUntil([m] { return !m->isConnected(); }, kConnectTimeoutMs)) << c.granted;
    }
}

// A null answer alone could also come from a daemon that refused. Comparing the log as well shows
// that the manager held the question back itself.
TEST_F(DaemonManagerTest, QueriesBeyondTheGrantAnswerNullWithoutAsking)
{
    struct Case
    {
        const char* granted;
        bool applications; // fetchAllApplications is granted
        bool location;     // location and info are granted
    };
    // The excluded applications are available under each of these grants, so that query shows the
    // connection works even where the others answer null.
    const Case cases[] = {
        {Contract::kManagementQuery, false, false},
        {Contract::kQuery, true, false},
        {Contract::kQueryV3, true, true},
    };
    // The table names no location, and the fake daemon then reports the bundle it was installed
    // in.
    const QString bundle = daemon.applicationPath();
    for (const Case& c : cases) {
        ASSERT_TRUE(
            startConnected({{QStringLiteral("Grant"), text(c.granted)},
                            {QStringLiteral("ExcludedApplications"), QStringList{QStringLiteral("bash")}},
                            {QStringLiteral("Applications"), QStringList{kApplication}}}))
            << c.granted;
        daemon.clearRequests();
        VTRLDaemonManager* m = manager();
        EXPECT_EQ(m->excludedApplications(), QStringList{QStringLiteral("bash")}) << c.granted;
        EXPECT_EQ(m->fetchAllApplications(),
                  c.applications ? std::optional(QStringList{kApplication}) : std::nullopt)
            << c.granted;
        EXPECT_EQ(m->location(), c.location ? std::optional(QUrl::fromLocalFile(bundle)) : std::nullopt)
            << c.granted;
        // Only presence is compared here; the contents of info are checked where the table sets
        // them.
        EXPECT_EQ(m->info().has_value(), c.location) << c.granted;
        // Builds the log expected for this grant, in the order of the calls above. For kQuery that
        // is two entries, the excluded applications and all applications, with nothing for
        // location or info.
        QStringList asked{text(Contract::Member::kExcludedApplications)};
        if (c.applications)
            asked.append(text(Contract::Member::kFetchAllApplications));
        if (c.location)
            asked << text(Contract::Member::kLocation) << text(Contract::Member::kInfo);
        EXPECT_EQ(daemon.requestedMembers(), asked) << c.granted;

        ASSERT_TRUE(daemon.stopDaemon());
        ASSERT_TRUE(waitUntil([m] { return !m->isConnected(); }, kConnectTimeoutMs)) << c.granted;
    }
}

TEST_F(DaemonManagerTest, ARefusingDaemonLeavesTheManagerDisconnectedUntilTheNextStart)
{
    // Refused outright, or "granted" a name that is no query protocol.
    for (const char* granted : {"", Contract::kQueryCallbackV3}) {
        daemon.setTable({{QStringLiteral("Grant"), text(granted)}});
        daemon.installApplication();
        daemon.installJob();
        VTRLDaemonManager* m = manager();
        ASSERT_TRUE(daemon.startDaemon());
        // There is no connection to wait for, so the daemon's log tells that the attempt was made.
        // The count is exactly 1 in both rounds because the log is cleared at the end of each.
        ASSERT_TRUE(waitUntil([this] { return count(text(Contract::Member::kCreateProxyForClient)) == 1; },
                              kConnectTimeoutMs))
            << granted;
        // The log entry can be there before the manager has handled the reply, so a wrong
        // connection gets time to show.
        serveEventsForNegativeCheck(100);
        EXPECT_FALSE(m->isConnected()) << granted;
        EXPECT_EQ(m->excludedApplications(), std::nullopt) << granted;
        // A query after the refusal must not reach the daemon either.
        EXPECT_EQ(count(text(Contract::Member::kExcludedApplications)), 0) << granted;
        ASSERT_TRUE(daemon.stopDaemon());
        daemon.clearRequests();
    }
    // A daemon that grants, started later, is connected on its notice.
    daemon.setTable({});
    ASSERT_TRUE(daemon.startDaemon());
    EXPECT_TRUE(waitUntil([this] { return manager()->isConnected(); }, kConnectTimeoutMs));
}

// Checks both directions: answers come back unchanged, and each call reaches the daemon under the
// right member with the right arguments, in order.
TEST_F(DaemonManagerTest, QueriesCarryTheirArgumentsAndAnswers)
{
    const QVariantMap info{
        {QStringLiteral("CFBundleVersion"), QStringLiteral("13")},
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.orbecksoftware.VantrelDaemon")}};
    ASSERT_TRUE(startConnected(
        {{QStringLiteral("ExcludedApplications"),
          QStringList{QStringLiteral("/Applications/X.app"), QStringLiteral("bash")}},
         {QStringLiteral("Applications"), QStringList{kApplication, QStringLiteral("/usr/bin/vim")}},
         {QStringLiteral("RelatedApplications"),
          QVariantMap{{QStringLiteral("/a"), QStringList{kApplication}}}},
         {QStringLiteral("Location"),
          QStringLiteral("/Library/Application Support/Vantrel/VantrelDaemon.app")},
         {QStringLiteral("Info"), info}}));
    daemon.clearRequests();
    VTRLDaemonManager* m = manager();
    EXPECT_EQ(m->excludedApplications(),
              (QStringList{QStringLiteral("/Applications/X.app"), QStringLiteral("bash")}));
    EXPECT_EQ(m->fetchAllApplications(), (QStringList{kApplication, QStringLiteral("/usr/bin/vim")}));
    EXPECT_EQ(m->fetchRelatedApplicationsOfFileAtURL(QUrl::fromLocalFile(QStringLiteral("/a"))),
              QStringList{kApplication});
    // A file the daemon does not know gives an empty list, which is distinct from null, the answer
    // for a query that could not be made.
    EXPECT_EQ(m->fetchRelatedApplicationsOfFileAtURL(QUrl::fromLocalFile(QStringLiteral("/unknown"))),
              QStringList());
    EXPECT_EQ(m->location(),
              QUrl::fromLocalFile(QStringLiteral("/Library/Application Support/Vantrel/VantrelDaemon.app")));
    EXPECT_EQ(m->info(), info);
    // These four return nothing, so the daemon's log is the evidence that they arrived.
    m->assignFiles({QStringLiteral("/a"), QStringLiteral("/b")}, kApplication);
    m->addExcludedApplication(QStringLiteral("Some Tool"));
    m->removeExcludedApplication(QStringLiteral("/Applications/X.app"));
    m->resetExcludedApplications();

    struct Expected
    {
        const char* member;
        QJsonArray arguments;
    };
    // One entry for each call above, in the same order. The arguments are a list, so the files
    // assigned to an application are an array nested within it: the first argument is the array of
    // two paths, the second the application.
    const Expected expected[] = {
        {Contract::Member::kExcludedApplications, {}},
        {Contract::Member::kFetchAllApplications, {}},
        {Contract::Member::kFetchRelatedApplicationsOfFileAtPath, {QStringLiteral("/a")}},
        {Contract::Member::kFetchRelatedApplicationsOfFileAtPath, {QStringLiteral("/unknown")}},
        {Contract::Member::kLocation, {}},
        {Contract::Member::kInfo, {}},
        {Contract::Member::kAssignFilesToApplication,
         {QJsonArray{QStringLiteral("/a"), QStringLiteral("/b")}, kApplication}},
        {Contract::Member::kAddExcludedApplication, {QStringLiteral("Some Tool")}},
        {Contract::Member::kRemoveExcludedApplication, {QStringLiteral("/Applications/X.app")}},
        {Contract::Member::kResetExcludedApplications, {}},
    };
    const QList<QJsonObject> requests = daemon.requests();
    // Fatal, because the loop uses the index of a request to look up the expected entry.
    ASSERT_EQ(requests.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].value(QStringLiteral("member")).toString(), text(expected[i].member));
        EXPECT_EQ(requests[i].value(QStringLiteral("arguments")).toArray(), expected[i].arguments)
            << expected[i].member;
        EXPECT_FALSE(requests[i].contains(QStringLiteral("refused"))) << expected[i].member;
    }
}

// Whatever the daemon sends, one call gives one notification. Data that is no list of absolute
// paths still posts, with an empty list of URLs.
TEST_F(DaemonManagerTest, TrashedApplicationsPostOneNotificationEach)
{
    ASSERT_TRUE(startConnected());
    const QStringList two{QStringLiteral("/Users/tester/.Trash/A.app"),
                          QStringLiteral("/Users/tester/.Trash/B 2.app")};
    const QList<QUrl> twoURLs{QUrl::fromLocalFile(two[0]), QUrl::fromLocalFile(two[1])};
    using platform::PropertyList::Format;
    using platform::PropertyList::toData;
    struct Case
    {
        const char* what;
        QByteArray data;
        QList<QUrl> urls;
    };
    // A list is taken whole or not at all: a valid path followed by the number 7 gives no URL, not
    // one. A repeated path gives a single URL.
    const Case cases[] = {
        {"binary list", toData(two, Format::Binary), twoURLs},
        {"XML list", toData(two, Format::Xml), twoURLs},
        {"repeated path", toData(QStringList{two[0], two[0]}, Format::Binary), {twoURLs[0]}},
        {"garbage", QByteArray("bplist00\x01\x02garbage", 17), {}},
        {"empty data", QByteArray(), {}},
        {"a dictionary", toData(QVariantMap{{QStringLiteral("paths"), two}}, Format::Binary), {}},
        {"a number among the paths", toData(QVariantList{two[0], 7}, Format::Binary), {}},
        {"a relative path", toData(QStringList{QStringLiteral("A.app")}, Format::Binary), {}},
    };
    LocalNotices trashed(VTRLDaemonManager::kApplicationsWereMovedToTrashNotification);
    for (const Case& c : cases) {
        const qsizetype before = trashed.heard.size();
        ASSERT_EQ(sendTrashedApplications(c.data), 1u) << c.what;
        // Waits for the first notification, then serves events a little longer so that a second
        // one would show. Only then does the exact count mean one and no more.
        ASSERT_TRUE(waitUntil([&] { return trashed.heard.size() > before; })) << c.what;
        serveEventsForNegativeCheck(50);
        ASSERT_EQ(trashed.heard.size(), before + 1) << c.what;
        const QVariant urls = trashed.heard.back().value(text(VTRLDaemonManager::kTrashedApplicationURLsKey));
        // A missing key would give an invalid value that reads as an empty list, and the cases
        // that expect no URLs would pass by mistake.
        ASSERT_TRUE(urls.canConvert<QList<QUrl>>()) << c.what;
        // The expected URLs are sorted but the received ones are compared as they come, so the
        // manager has to deliver them in sorted order.
        std::vector<QUrl> sorted(c.urls.begin(), c.urls.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(urls.value<QList<QUrl>>(), QList<QUrl>(sorted.begin(), sorted.end())) << c.what;
    }
}

TEST_F(DaemonManagerTest, DatabaseCallbacksBecomeLocalNotifications)
{
    ASSERT_TRUE(startConnected());
    QStringList order;
    // Listens across names so that the order between different notifications is recorded. The
    // prefix keeps unrelated ones out of the list.
    platform::NotificationObservation all(QString(), nullptr, [&](const platform::Notification& n) {
        if (n.name.startsWith(QLatin1String("VantrelDaemon")))
            order.append(n.name);
    });
    VTRLDaemonManager* m = manager();
    // Renewing posts nothing; the cleaning's callbacks come after it on the same road,
    // so once they are here the renewal's were handled too.
    m->createNewDatabase();
    m->cleanDatabase();
    // Two are enough to go on, and the extra time after it lets a stray third, such as one from
    // the renewal, spoil the comparison.
    ASSERT_TRUE(waitUntil([&] { return order.size() >= 2; }));
    serveEventsForNegativeCheck(50);
    EXPECT_EQ(order, (QStringList{text(VTRLDaemonManager::kWillCleanDatabaseNotification),
                                  text(VTRLDaemonManager::kDidCleanDatabaseNotification)}));

    // The callback object describes itself from the contract.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        platform::systemBus().baseService(), text(Contract::kClientObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // The message is addressed to the program's own name on the bus, so the test is both caller
    // and callee.
    const QDBusMessage description = platform::systemBus().call(introspect, QDBus::Block, 10000);
    EXPECT_TRUE(description.arguments().value(0).toString().contains(
        text(Contract::Member::kApplicationsWereMovedToTrash)))
        << description.errorMessage().toStdString()
        << description.arguments().value(0).toString().toStdString();
}

TEST_F(DaemonManagerTest, ConnectTwiceMakesOneConnection)
{
    ASSERT_TRUE(startConnected());
    VTRLDaemonManager* m = manager();
    m->connect();
    m->connect();
    EXPECT_TRUE(m->isConnected());
    // The log was not cleared, so the 1 is the connection made on the start notice. Had either
    // connect() asked again, it would be higher.
    EXPECT_EQ(count(text(Contract::Member::kCreateProxyForClient)), 1);
}

TEST_F(DaemonManagerTest, StopNoticeOrVanishedOwnerDisconnects)
{
    struct Case
    {
        const char* what;
        bool polite; // SIGTERM: the daemon leaves and says so; else it dies without a word
    };
    for (const Case c : {Case{"stop notice", true}, Case{"vanished owner", false}}) {
        ASSERT_TRUE(startConnected()) << c.what;
        VTRLDaemonManager* m = manager();
        // Connecting has already raised the counter; without the reset the check below would hold
        // before anything was stopped.
        runningChanges = 0;
        if (c.polite)
            ASSERT_TRUE(daemon.stopDaemon());
        else
            daemon.killDaemon();
        // A killed daemon posts no stop notice, so in that case the manager has to notice that the
        // service lost its owner.
        EXPECT_TRUE(waitUntil([m] { return !m->isConnected(); }, kConnectTimeoutMs)) << c.what;
        EXPECT_GT(runningChanges, 0) << c.what;
        EXPECT_FALSE(m->running()) << c.what;
        EXPECT_EQ(m->excludedApplications(), std::nullopt) << c.what;
    }
}

TEST_F(DaemonManagerTest, AStoppingDaemonRunsUntilItsProcessEnds)
{
    // The stop notice arrives while the daemon still owns its service and its process runs on.
    ASSERT_TRUE(startConnected({{QStringLiteral("StaysAfterStop"), true}}));
    VTRLDaemonManager* m = manager();
    // The test is about the process outliving its stop notice, so it first makes sure there is
    // one.
    ASSERT_TRUE(daemon.daemonPid());
    QList<bool> announced; // running() as each announcement finds it
    const QMetaObject::Connection recording = QObject::connect(
        m, &VTRLDaemonManager::runningChanged, m, [&announced, m] { announced.append(m->running()); });

    // Calls the handler directly, so its effect can be checked on the next line without waiting
    // for the bus.
    m->daemonDidStop();
    EXPECT_FALSE(m->isConnected()) << "disconnected at once";
    // The process is still there: not stopped yet, whatever was announced.
    ASSERT_FALSE(announced.isEmpty());
    // running() follows the process and not the connection, so it stays true although the manager
    // has just disconnected.
    EXPECT_TRUE(announced.last());
    EXPECT_TRUE(m->running());

    // Its end, without a word on the bus: announced, and now stopped.
    daemon.killDaemon();
    // Earlier announcements may have found the daemon still running, so the last one decides. The
    // list is known not to be empty from the check above.
    EXPECT_TRUE(waitUntil([&announced] { return !announced.last(); }, kConnectTimeoutMs))
        << announced.size() << " announcements";
    EXPECT_FALSE(m->running());
    // The lambda refers to the local list, while the manager lives on until TearDown().
    QObject::disconnect(recording);
}

TEST_F(DaemonManagerTest, AnUnansweredQueryAnswersNullAfterTheTimeOut)
{
    ASSERT_TRUE(
        startConnected({{QStringLiteral("Unanswered"), QStringList{QStringLiteral("ExcludedApplications")}},
                        {QStringLiteral("Applications"), QStringList{kApplication}}}));
    // Shortened only after connecting, so that a slow start on a loaded machine is not cut off at
    // 300 ms.
    VTRLDaemonManager::setRequestTimeout(300ms);
    VTRLDaemonManager* m = manager();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(m->excludedApplications(), std::nullopt);
    // 50 ms below the time-out leaves room for timer inaccuracy, while an answer that came at once
    // would still fail.
    EXPECT_GE(clock.elapsed(), 250); // never before its time-out
    // The manager goes on.
    EXPECT_EQ(m->fetchAllApplications(), QStringList{kApplication});
}

TEST_F(DaemonManagerTest, AConnectTheDaemonNeverAnswersEndsAtTheTimeOutWhileTheMainThreadServesEvents)
{
    // With no start notice the manager makes no attempt of its own, and the connect() below is the
    // one under test.
    daemon.setTable(
        {{QStringLiteral("Announce"), false},
         {QStringLiteral("Unanswered"), QStringList{text(Contract::Member::kCreateProxyForClient)}}});
    daemon.installApplication();
    daemon.installJob();
    VTRLDaemonManager* m = manager();
    ASSERT_TRUE(daemon.startDaemon());
    // No notice will tell that the daemon is up, so the test waits for the service itself.
    // Otherwise connect() could return early for lack of a daemon.
    ASSERT_TRUE(daemon.waitForService());
    VTRLDaemonManager::setRequestTimeout(300ms);
    bool timerFired = false;
    // A zero timer fires only once events are served. Nothing serves them between here and the
    // check except connect(), so the flag shows that it did while waiting.
    QTimer::singleShot(0, [&] { timerFired = true; });
    m->connect();
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(m->isConnected());
    EXPECT_EQ(count(text(Contract::Member::kCreateProxyForClient)), 1);
    // The manager goes on: a daemon that answers is connected on its next notice.
    ASSERT_TRUE(daemon.stopDaemon());
    // Replaces the table while the daemon is stopped, which brings back both the start notice and
    // the answer to the connection request.
    daemon.setTable({});
    VTRLDaemonManager::setRequestTimeout(10s);
    ASSERT_TRUE(daemon.startDaemon());
    EXPECT_TRUE(waitUntil([m] { return m->isConnected(); }, kConnectTimeoutMs));
}

// Sends forged messages first and a real one last. When the real one has arrived the forged ones
// have had their turn, so a single notification means they were ignored.
TEST_F(DaemonManagerOnOpenBusTest, OnlyTheDaemonIsHeard)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    ASSERT_TRUE(startConnected());
    tree.makeWorldWritable();
    const QString client = platform::systemBus().baseService();
    const QString forged =
        tree.writeFile(tree.base() + QStringLiteral("/forged.plist"),
                       platform::PropertyList::toData(QStringList{QStringLiteral("/Users/tester")},
                                                      platform::PropertyList::Format::Binary));
    // The second user runs the program that reads this file, so others need read access.
    QFile::setPermissions(forged, QFile::ReadOwner | QFile::ReadOther);
    LocalNotices trashed(VTRLDaemonManager::kApplicationsWereMovedToTrashNotification);
    const QString fake = testProgram(QStringLiteral("fake-vantrel-daemon"));
    const QStringList callback{QStringLiteral("call"), client,
                               text(Contract::Member::kApplicationsWereMovedToTrash), forged};

    // This bus lets anyone call the client; the client itself turns them away: another
    // user, and root that does not own the service.
    EXPECT_EQ(runProgramUnprivileged(fake, callback).status, 0);
    // Status 0 means the bus let the call through, so it is the client that must ignore it. Under
    // the project rules the same call by the other user ends with 1.
    EXPECT_EQ(runProgram(fake, callback).status, 0);
    // Another user's stop notice does not disconnect.
    EXPECT_EQ(
        runProgramUnprivileged(testProgram(QStringLiteral("vantrel-bus-client")),
                               {QStringLiteral("post"), text(VTRLDaemonManager::kDaemonDidStopNotification)})
            .status,
        0);

    // The daemon's own callback, sent after them, is heard, and only it.
    const QString real = QStringLiteral("/Users/tester/.Trash/Real.app");
    ASSERT_EQ(sendTrashedApplications(
                  platform::PropertyList::toData(QStringList{real}, platform::PropertyList::Format::Binary)),
              1u);
    // Any notification ends this wait, even a forged one; the exact count and the URL below tell
    // which it was.
    ASSERT_TRUE(waitUntil([&] { return !trashed.heard.isEmpty(); }));
    serveEventsForNegativeCheck(100);
    ASSERT_EQ(trashed.heard.size(), 1);
    EXPECT_EQ(
        trashed.heard[0].value(text(VTRLDaemonManager::kTrashedApplicationURLsKey)).value<QList<QUrl>>(),
        QList<QUrl>{QUrl::fromLocalFile(real)});
    // Shows that the stop notice posted by the other user had no effect.
    EXPECT_TRUE(manager()->isConnected());
}

// A service name can be taken by someone other than the expected owner. The manager may then
// report it as running, but must not connect to it.
TEST_F(DaemonManagerOnOpenBusTest, AServiceOwnedByAnotherUserIsNotConnected)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    daemon.installApplication();
    daemon.installJob();
    tree.makeWorldWritable();
    VTRLDaemonManager* m = manager();

    // The installed executable, run by another user: it takes the name (this bus lets
    // it) and looks like the running service.
    const QByteArray program = QFile::encodeName(daemon.executablePath());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. If a step fails the child exits without running the program, so it never runs
        // with root's rights.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
            ::setuid(kUnprivilegedUid) != 0)
            ::_exit(127);
        char* const argv[] = {const_cast<char*>(program.constData()), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    QDBusConnectionInterface* busInterface = platform::systemBus().interface();
    // From here the results are stored and checked only after the child has been killed and
    // reaped. A fatal check in between would return early and leave the process running.
    const bool owned =
        waitUntil([&] { return busInterface->isServiceRegistered(text(Contract::kServiceName)).value(); },
                  kConnectTimeoutMs);
    const uint owner = busInterface->serviceUid(text(Contract::kServiceName)).value();
    const bool running = m->running();
    m->connect();
    const bool connected = m->isConnected();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    // Fatal, because without an owner the missing connection below would prove nothing.
    ASSERT_TRUE(owned);
    EXPECT_EQ(owner, kUnprivilegedUid);
    EXPECT_TRUE(running);
    EXPECT_FALSE(connected);
    // The manager turned away before asking: not even the connection request reached the foreign
    // process.
    EXPECT_EQ(count(text(Contract::Member::kCreateProxyForClient)), 0);
}

// The counterpart to the open bus: here the rules of the bus already stop another user's call,
// before the client has to judge it.
TEST_F(DaemonManagerTest, ProjectRulesLetOnlyRootCallTheClient)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a second user";
    ASSERT_TRUE(startConnected());
    tree.makeWorldWritable();
    const QString data =
        tree.writeFile(tree.base() + QStringLiteral("/trash.plist"),
                       platform::PropertyList::toData(QStringList{QStringLiteral("/x.app")},
                                                      platform::PropertyList::Format::Binary));
    QFile::setPermissions(data, QFile::ReadOwner | QFile::ReadOther);
    const QString fake = testProgram(QStringLiteral("fake-vantrel-daemon"));
    // The same command line is run twice below, so the user who runs it is the only difference
    // between the two results.
    const QStringList callback{QStringLiteral("call"), platform::systemBus().baseService(),
                               text(Contract::Member::kApplicationsWereMovedToTrash), data};
    EXPECT_EQ(runProgramUnprivileged(fake, callback).status, 1); // refused by the bus
    EXPECT_EQ(runProgram(fake, callback).status, 0);             // root may (and is then ignored)
}
