// The daemon's query service, made in this process on a private bus: clients are
// connections of their own (in this process, as root) or vantrel-bus-client runs (as
// other users); the record is fed through the event stream and the service.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonContractObject.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "tests/daemon/DaemonRecords.h"
#include "tests/support/FakeFileSystemEventStream.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

namespace {

// Turns the contract's plain char constants into the QString that the Qt calls take. fromLatin1
// maps each byte to one character, so it suits ASCII names; paths of files go through
// QFile::encodeName instead.
QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// What a caller gets for a member that its granted protocol does not include, and for a call made
// without a registration.
constexpr char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";

// The outcome of one call: either error is set and arguments is empty, or error is empty and
// arguments holds the answer. Tests check for success by comparing error with QString().
struct Reply
{
    QString error; // the error's name; empty for an answer
    QVariantList arguments;
};

// A value of an answer as plain values: maps, lists, strings, numbers.
QVariant plain(const QVariant& value)
{
    // A D-Bus variant may hold another container, so what it wraps goes through plain() again
    // until no wrapper is left.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    // QtDBus hands over containers that it does not convert by itself as a QDBusArgument, a reader
    // that has to be walked by hand. Values of any other type fall through to the end and are
    // returned unchanged.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType) {
            QVariantList list;
            argument.beginArray();
            // asVariant() moves the reader on by one element, which is what ends this loop; each
            // element can be read once only.
            while (!argument.atEnd())
                list.append(plain(argument.asVariant()));
            argument.endArray();
            return list;
        }
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map;
            argument.beginMap();
            while (!argument.atEnd()) {
                argument.beginMapEntry();
                // The key comes before the value in a map entry, so it has to be taken in a
                // statement of its own. Both reads in the arguments of insert() would leave their
                // order to the compiler.
                const QString key = argument.asVariant().toString();
                map.insert(key, plain(argument.asVariant()));
                argument.endMapEntry();
            }
            argument.endMap();
            return map;
        }
        // Anything that is neither an array nor a map, such as a structure, becomes an invalid
        // QVariant, which later reads as an empty list or string.
        return {};
    }
    return value;
}

// A client of its own on the bus, with a callback object that records what it hears.
class Client
{
public:
    // The name has to be new in this process: QtDBus keeps connections by name, and two clients
    // sharing one would share a connection and so a unique name on the bus. ServiceTest::client()
    // numbers its clients for this reason.
    Client(const QString& address, const QString& name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(address, name))
    {
        // The object is made before it is registered on the bus, so no callback can arrive without
        // a receiver. The handler holds this, which is why a Client can't be copied and why
        // leave() takes the object off the bus before the members go.
        m_object = std::make_unique<VTRLDaemonContractObject>(
            text(Contract::kClientObjectPath), VTRLDaemonContractObject::Replies::Empty,
            [this](const QDBusMessage& message, const QDBusConnection&) {
                const std::lock_guard lock(m_mutex);
                // An entry reads member, '<', sender, for example Member<:1.2. The sender is the
                // unique name of the daemon's connection and not its service name, so tests that
                // compare entries look that name up first.
                m_heard.append(message.member() + u'<' + message.service());
            });
        m_bus.registerVirtualObject(text(Contract::kClientObjectPath), m_object.get(),
                                    QDBusConnection::SingleNode);
    }
    // leave() does nothing the second time, so a test may call it early and still let the client
    // be destroyed in the ordinary way.
    ~Client() { leave(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Stays valid after leave(): the live connection is asked until then, and afterwards the name
    // saved by leave() is used, because the replaced handle has no name to give.
    QString uniqueName() const { return m_uniqueName.isEmpty() ? m_bus.baseService() : m_uniqueName; }

    // Sends the member and waits for the answer while this thread serves the daemon.
    Reply call(const char* member, const QVariantList& arguments = {}) const
    {
        // The contract supplies the interface that the member belongs to, so tests name the member
        // alone. For a member that the contract does not describe the interface stays empty. To
        // send a member under a chosen interface, build the message and use send().
        const std::optional<Contract::Method> method =
            Contract::method(text(Contract::kObjectPath), QString(), text(member));
        QDBusMessage message =
            QDBusMessage::createMethodCall(text(Contract::kServiceName), text(Contract::kObjectPath),
                                           method ? method->interface : QString(), text(member));
        message.setArguments(arguments);
        return send(message);
    }
    Reply send(const QDBusMessage& message) const
    {
        // The call must not block: the daemon runs in this same process and needs this thread's
        // events to answer. waitUntil() serves them while the reply is pending, where a blocking
        // call would sit out its 20 seconds.
        QDBusPendingCall pending = m_bus.asyncCall(message, 20000);
        waitUntil([&] { return pending.isFinished(); });
        const QDBusMessage reply = pending.reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {QString(), reply.arguments()};
        // If the wait ended before the call did, reply() is an invalid message with no error name.
        // It is then reported as "no answer", since an empty error would pass for success.
        return {reply.errorName().isEmpty() ? QStringLiteral("no answer") : reply.errorName(), {}};
    }
    // Returns the protocol granted, which is empty when the registration is refused. A call that
    // fails altogether gives "error " and the error's name instead, so that a failure can't be
    // taken for an empty grant.
    QString registerAs(const QString& protocol) const
    {
        const Reply reply =
            call(Member::kCreateProxyForClient, {protocol, QStringLiteral("/Applications/Client.app")});
        return reply.error.isEmpty() ? reply.arguments.value(0).toString()
                                     : QStringLiteral("error ") + reply.error;
    }

    QStringList heard() const
    {
        // Copies the list under the lock, because the handler may append to it from another thread
        // while a test is polling.
        const std::lock_guard lock(m_mutex);
        return m_heard;
    }

    // The order matters. The unique name is read while the connection still exists; the object is
    // detached and unregistered before it is destroyed, so the bus keeps no pointer to it; the
    // handle held here is then replaced, and last the connection is dropped by name.
    void leave()
    {
        if (!m_object)
            return;
        m_uniqueName = m_bus.baseService();
        m_object->detach();
        m_bus.unregisterObject(text(Contract::kClientObjectPath));
        m_object.reset();
        // The connection closes with its last handle.
        m_bus = QDBusConnection(QStringLiteral("left"));
        QDBusConnection::disconnectFromBus(m_name);
    }

private:
    QString m_name;
    // Empty until leave() fills it; uniqueName() uses that to tell which source to ask.
    QString m_uniqueName;
    QDBusConnection m_bus; // a connection by no name once it left
    // Also the mark that the client is still connected: leave() returns at once when it is null.
    std::unique_ptr<VTRLDaemonContractObject> m_object;
    mutable std::mutex m_mutex;
    QStringList m_heard;
};

// vantrel-bus-client call, as another uid.
ProgramResult callAs(uid_t uid, const QStringList& arguments)
{
    // Knows two users: kUnprivilegedUid gets its own group, and any other uid is paired with the
    // second user's group. A third uid would need its group added here and in
    // callAsWithoutServing().
    return runProgramUnprivileged(testProgram(QStringLiteral("vantrel-bus-client")),
                                  QStringList{QStringLiteral("call")} + arguments, 60000, uid,
                                  uid == kUnprivilegedUid ? kUnprivilegedGid : kSecondUnprivilegedGid);
}

// The same, waiting for its end without serving this process's events: only what the daemon
// answers on its bus thread reaches it. Its status; -1 when it did not end normally.
int callAsWithoutServing(uid_t uid, const QStringList& arguments)
{
    // These byte arrays own the text that argv points into, so the list has to be complete before
    // pointers are taken and has to live until the fork. The child then finds its arguments ready
    // and need not allocate memory, which is not allowed for after a fork in a process with
    // several threads.
    std::vector<QByteArray> texts{QFile::encodeName(testProgram(QStringLiteral("vantrel-bus-client"))),
                                  QByteArray("call")};
    for (const QString& argument : arguments)
        texts.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    // execv() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const gid_t gid = uid == kUnprivilegedUid ? kUnprivilegedGid : kSecondUnprivilegedGid;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        // Groups are given up first, then the group id, and the user id last: once the uid is no
        // longer root, the process may not change the others. If a step fails the child exits with
        // 255, so the program is not run with root's rights. Neither 255 nor the 127 of a failed
        // execv() equals a status that the tests expect.
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(255);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Blocks this thread, its event loop included, until the child ends. A failed fork, a failed
    // wait or a death by signal gives -1, which can't be mistaken for an exit status.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs the whole controller in the test's process, with a private bus, a fake process table and a
// fake event stream in place of the system's. A test acts in two ways: write() feeds file events
// that are recorded some time later, and a Client or a run of vantrel-bus-client calls the
// service. The environment variables decide who counts as the console user and may be changed in
// the middle of a test.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QtDBus can marshal a list of maps only after its type has been registered, so this comes
        // before any call is made.
        qDBusRegisterMetaType<QList<QVariantMap>>();
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        // The console user is at first whoever runs the tests, so this process's own clients are
        // served whether that is root or not. Tests that play other users set the variable anew.
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
        processes->table.insert(1, {0, "/sbin/init", "/usr/lib/systemd/systemd"});
        const QByteArray a = QFile::encodeName(applicationA) + "/Contents/MacOS/A";
        const QByteArray foo =
            QFile::encodeName(tree.path(QStringLiteral("/X/Foo.app"))) + "/Contents/MacOS/Foo";
        // Pids 21 and 22 run programs inside the bundles A.app and Foo.app. An event of pid 21 is
        // recorded for the bundle's path, applicationA, and not for the program under
        // Contents/MacOS.
        processes->table.insert(21, {1, a, a});
        processes->table.insert(22, {1, foo, foo});
        // A short interval between the writer's batches keeps the waits on recorded events short.
        // The setting belongs to the class and outlives the controller, so TearDown() has to take
        // it back.
        VTRLController::setUpdateDatabaseInterval(100ms);
        controller = std::make_unique<VTRLController>();
        // The fakes go in before awakeFromNib(), which starts the service; set later, they would
        // come too late for a stream or process lookup made at the start. The factory captures the
        // fixture and hands each stream the shared feed that write() pushes to.
        controller->setEventStreamFactory(
            [this] { return std::make_unique<FakeFileSystemEventStream>(feed); });
        controller->setProcessSource(processes);
        controller->awakeFromNib();
        // A controller that could not start would otherwise show up only as calls without an
        // answer in each test.
        ASSERT_FALSE(controller->hasShutDown());
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown() even when an assertion in SetUp() failed, and the controller
        // has not been made yet if the bus did not start.
        if (controller)
            controller->shutdown();
        // Both settings are held by the class and not by the controller, so a value left here
        // would carry over into the next test.
        VTRLController::setUpdateDatabaseInterval({});
        VTRLController::setMaxDatabaseBytes(0);
    }

    // Makes a client and, unless protocol is null, registers it and checks that the grant is the
    // one the contract names for it. The check is an EXPECT because GoogleTest's ASSERT macros
    // can't be used in a function that returns a value.
    std::unique_ptr<Client> client(const char* protocol = Contract::kQueryCallbackV3)
    {
        auto made = std::make_unique<Client>(bus.address(), QStringLiteral("client-%1").arg(++clients));
        if (protocol) {
            EXPECT_EQ(made->registerAs(text(protocol)),
                      Contract::grantedProtocolForCallbackProtocol(text(protocol)));
        }
        return made;
    }

    // A file event of a process of the table, recorded after the writer's next batch.
    void write(pid_t pid, const QString& file)
    {
        // The push returns before anything is recorded, so a test has to poll the service's answer
        // with waitUntil() before it checks the record.
        feed->push(makeRecord(VTRLQueueEntry::Record::kFileCreated, pid, {path(QFile::encodeName(file))}));
    }

    // A refused call carries no arguments and so gives an empty list as well. Where refusal and
    // emptiness must be told apart, tests look at the error of call() itself.
    QStringList applications(const Client& c) const
    {
        return plain(c.call(Member::kFetchAllApplications).arguments.value(0)).toStringList();
    }

    // A call through vantrel-bus-client, registered first, as the uid (nullopt: this process's
    // user): its status and, as compact JSON text, its answer.
    std::pair<int, QString> callJson(std::optional<uid_t> uid, const QStringList& call) const
    {
        // Each run of the program is a new connection without a registration, so it has to
        // register before the call proper.
        const QStringList arguments =
            QStringList{QStringLiteral("--register"), text(Contract::kQueryCallbackV3)} + call;
        const ProgramResult r = uid ? callAs(*uid, arguments)
                                    : runProgram(testProgram(QStringLiteral("vantrel-bus-client")),
                                                 QStringList{QStringLiteral("call")} + arguments);
        // The program prints the grant on one line and the answer on the next, so the last line is
        // the one wanted. split() returns at least one element, even for no output, so constLast()
        // has something to return.
        const QList<QByteArray> lines = r.output.trimmed().split('\n');
        // The answer is put into an array because a QJsonDocument holds an array or an object, not
        // a bare value. An answer of one path thus reads [["/x/f"]], and an empty list reads [[]];
        // expected texts need the same outer brackets.
        const QJsonValue answer =
            QJsonDocument::fromJson(lines.constLast()).object().value(QStringLiteral("answer"));
        return {r.status,
                QString::fromUtf8(QJsonDocument(QJsonArray{answer}).toJson(QJsonDocument::Compact))};
    }

    // Members are destroyed from the last to the first: the controller goes before the feed and
    // the process table, and the bus and the tree outlast it. Keep the controller below what it
    // uses.
    FixtureTree tree;
    // The project's own bus rules apply where the tests can run programs as other users; without
    // that right the bus is open.
    PrivateBus bus{canDropPrivileges() ? PrivateBus::Rules::Project : PrivateBus::Rules::Open};
    ScopedEnvironment environment;
    // Shared with the controller, so that a test can still add processes after the daemon has
    // started, as the test with two users does for pids 31 and 32.
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeFileSystemEventStream::Feed> feed =
        std::make_shared<FakeFileSystemEventStream::Feed>();
    // Initialised from tree, so it has to stay declared after it.
    const QString applicationA = tree.path(QStringLiteral("/Applications/A.app"));
    std::unique_ptr<VTRLController> controller;
    int clients = 0;
};

} // namespace

// Each case gets a new client, which registers as the case says and then tries the same five
// calls. The protocols widen from management to query, v2 and v3, each allowing what the narrower
// one allows and more.
TEST_F(ServiceTest, EachClientMayCallOnlyTheProtocolItsCallbackProtocolIsGranted)
{
    struct Call
    {
        const char* member;
        QVariantList arguments;
    };
    // Ordered by the narrowest protocol that allows the call: management, query, v2, and v3 for
    // the last two. The allowed lists go by this order, so v2 reads true, true, true, false,
    // false; a call added here needs an entry in each case.
    const Call calls[] = {
        {Member::kExcludedApplications, {}},
        {Member::kFetchAllApplications, {}},
        {Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations, {applicationA, true}},
        {Member::kLocation, {}},
        {Member::kInfo, {}},
    };
    struct Case
    {
        const char* what;
        // An empty string differs from nullopt: it does send a registration, with an empty
        // protocol name, and is granted nothing.
        std::optional<QString> protocol; // registers with it; nullopt: never registers
        QString granted;
        QList<bool> allowed; // per call above
    };
    const Case cases[] = {
        {"management",
         text(Contract::kManagementQueryCallback),
         text(Contract::kManagementQuery),
         {true, false, false, false, false}},
        {"query", text(Contract::kQueryCallback), text(Contract::kQuery), {true, true, false, false, false}},
        {"v2", text(Contract::kQueryCallbackV2), text(Contract::kQueryV2), {true, true, true, false, false}},
        {"v3", text(Contract::kQueryCallbackV3), text(Contract::kQueryV3), {true, true, true, true, true}},
        {"an unknown protocol", QStringLiteral("Foo"), QString(), {false, false, false, false, false}},
        {"no protocol", QString(), QString(), {false, false, false, false, false}},
        {"a query protocol named as a callback",
         text(Contract::kQueryV3),
         QString(),
         {false, false, false, false, false}},
        {"never registered", std::nullopt, QString(), {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client for each case, so that no grant from the case before can let a call
        // through.
        const auto made = client(nullptr);
        if (c.protocol) {
            EXPECT_EQ(made->registerAs(*c.protocol), c.granted);
        }
        for (qsizetype i = 0; i < qsizetype(std::size(calls)); ++i) {
            const Reply reply = made->call(calls[i].member, calls[i].arguments);
            EXPECT_EQ(reply.error, c.allowed[i] ? QString() : text(kAccessDenied)) << calls[i].member;
        }
    }
    // What the contract does not describe is refused before any of that.
    const auto made = client();
    // This client holds v3, the widest grant in the table above, so the errors below can't be due
    // to a lack of rights; they show that the message itself was turned down.
    QDBusMessage unknown = QDBusMessage::createMethodCall(
        text(Contract::kServiceName), text(Contract::kObjectPath),
        Contract::interfaceName(text(Contract::kQuery)), QStringLiteral("DropTables"));
    EXPECT_EQ(made->send(unknown).error, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    // The member takes a path, and 42 arrives as an integer.
    EXPECT_EQ(made->call(Member::kFetchRelatedApplicationsOfFileAtPath, {42}).error,
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    // A member sent under an interface it does not belong to is unknown there.
    QDBusMessage misplaced = QDBusMessage::createMethodCall(
        text(Contract::kServiceName), text(Contract::kObjectPath),
        Contract::interfaceName(text(Contract::kManagementQuery)), text(Member::kLocation));
    EXPECT_EQ(made->send(misplaced).error, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
}

// Follows the controller's list of clients, which holds unique bus names in the order of their
// first registration, through a changed grant, a refused one and a closed connection.
TEST_F(ServiceTest, TheTableKeepsClientsInOrderUntilTheyLeave)
{
    const auto first = client();
    const auto second = client(Contract::kQueryCallbackV3);
    EXPECT_EQ(controller->clientNames(), (QStringList{first->uniqueName(), second->uniqueName()}));
    // Registering again changes the record, not the order.
    EXPECT_EQ(first->registerAs(text(Contract::kQueryCallback)), text(Contract::kQuery));
    EXPECT_EQ(controller->clientNames(), (QStringList{first->uniqueName(), second->uniqueName()}));
    // The new grant replaces the old one and does not add to it: location was allowed under v3 and
    // is refused under the plain query protocol.
    EXPECT_EQ(first->call(Member::kLocation).error, text(kAccessDenied));
    // A refused registration ends the record.
    EXPECT_EQ(second->registerAs(QStringLiteral("Foo")), QString());
    EXPECT_EQ(controller->clientNames(), QStringList{first->uniqueName()});
    EXPECT_EQ(second->call(Member::kFetchAllApplications).error, text(kAccessDenied));
    // Registers the second client again, so that the list still has a name in it when the first
    // one goes.
    EXPECT_EQ(second->registerAs(text(Contract::kQueryCallbackV3)), text(Contract::kQueryV3));

    // Nothing is called to sign off; the connection just closes. The daemon learns of it from the
    // bus some time later, which is why the list is polled.
    first->leave();
    EXPECT_TRUE(waitUntil([&] { return controller->clientNames() == QStringList{second->uniqueName()}; }))
        << controller->clientNames().join(u' ').toStdString();
}

TEST_F(ServiceTest, CleaningAndRenewalAreAnnouncedToEveryClientInOrderAndNoClientHoldsThemUp)
{
    // A client that never reads what it is sent: registered first, then stopped.
    QProcess hung;
    // --wait makes the program print its grant and then hold on until it gets input, so it stays
    // connected as a registered client.
    hung.start(testProgram(QStringLiteral("vantrel-bus-client")),
               {QStringLiteral("call"), QStringLiteral("--wait"), QStringLiteral("--register"),
                text(Contract::kQueryCallbackV3), text(Member::kExcludedApplications)});
    ASSERT_TRUE(hung.waitForStarted());
    // The first line of output is the proof that the registration is done. Stopping the program
    // earlier could leave it out of the clients to be told.
    ASSERT_TRUE(waitUntil([&] { return hung.canReadLine(); }));
    // A stopped process keeps its connection open but reads nothing, so messages to it are neither
    // answered nor refused.
    ASSERT_EQ(::kill(pid_t(hung.processId()), SIGSTOP), 0);

    const auto first = client();
    const auto second = client(Contract::kManagementQueryCallback);
    // Three includes the stopped program. Without this check the test could pass with no hung
    // client at all.
    ASSERT_EQ(controller->clientNames().size(), 3);
    // What a client hears carries the sender's unique name, so the bus is asked which unique name
    // owns the service name.
    const QString daemonName =
        first
            ->send(QDBusMessage::createMethodCall(
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
                   << text(Contract::kServiceName))
            .arguments.value(0)
            .toString();
    // Cleaning was asked for first and has to be announced as finished before the renewal is
    // announced as begun. Both clients expect the same four entries, though each asked for only
    // one of the two jobs and one of them holds just the management protocol.
    const QStringList expected{
        text(Member::kDaemonWillCleanDatabase) + u'<' + daemonName,
        text(Member::kDaemonDidCleanDatabase) + u'<' + daemonName,
        text(Member::kDaemonWillCreateNewDatabase) + u'<' + daemonName,
        text(Member::kDaemonDidCreateNewDatabase) + u'<' + daemonName,
    };
    {
        // Both answered at once, the hung client notwithstanding; the work and the
        // callbacks follow.
        HangWatchdog watchdog("calls while a client hangs");
        EXPECT_EQ(first->call(Member::kCleanDatabase).error, QString());
        EXPECT_EQ(second->call(Member::kCreateNewDatabase).error, QString());
        EXPECT_EQ(first->call(Member::kFetchAllApplications).error, QString());
    }
    // Waits for the number of entries alone, so that a wrong order shows both lists in the
    // comparisons below and not merely a wait that ran out.
    EXPECT_TRUE(waitUntil([&] { return first->heard().size() == 4 && second->heard().size() == 4; }));
    EXPECT_EQ(first->heard(), expected);
    EXPECT_EQ(second->heard(), expected);

    ::kill(pid_t(hung.processId()), SIGCONT);
    // The program can read this only because it was continued just before; the newline and the
    // closed input end its --wait.
    hung.write("\n");
    hung.closeWriteChannel();
    EXPECT_TRUE(hung.waitForFinished(30000));
}

TEST_F(ServiceTest, OnlyRootAndTheConsoleUserAreServed)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run other users";
    tree.makeWorldWritable();
    // The console user is now a different one from the user running the tests. This process's own
    // client is served from here on because it is root.
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(kUnprivilegedUid));
    const auto root = client();
    // Puts one reference into the record, so that a wrongly accepted renewal would have something
    // to wipe out.
    ASSERT_EQ(
        root->call(Member::kAssignFilesToApplication, {QStringList{QStringLiteral("/x/f")}, applicationA})
            .error,
        QString());
    const QStringList before = applications(*root);
    // The stored exclusions are kept as they were, so that the refused calls on them below can be
    // shown to have left no trace.
    const QVariant storedBefore = VTRLDaemonPreferences::objectForKey(
        QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey));
    ASSERT_EQ(before, QStringList{applicationA});
    const QString v3 = text(Contract::kQueryCallbackV3);

    // The console user registers and is served.
    ProgramResult r =
        callAs(kUnprivilegedUid, {QStringLiteral("--register"), v3, text(Member::kFetchAllApplications)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, QByteArray("{\"granted\":\"VTRLDaemonQuery_v3\"}\n{\"answer\":[\"") +
                            QFile::encodeName(applicationA) + "\"]}\n");

    // Anyone else is refused, registered or not, and changes nothing: a registration is granted
    // nothing, any other first call of a connection is refused (its later calls are dropped
    // unanswered).
    r = callAs(kSecondUnprivilegedUid, {text(Member::kCreateProxyForClient), v3, QString()});
    // A refused registration is an answer and not an error: the program ends with 0 and prints an
    // empty grant. The other refused calls are errors and end it with 1.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, QByteArray("{\"answer\":\"\"}\n"));
    // Covers calls that change the record, calls that change the exclusions and one that merely
    // reads. Each is made by its own run of the program, and so is the first call of its
    // connection, the one that does get an answer.
    const QStringList refused[] = {
        {text(Member::kCreateNewDatabase)},
        {text(Member::kCleanDatabase)},
        {text(Member::kAssignFilesToApplication), QStringLiteral("[\"/etc/passwd\"]"), applicationA},
        {text(Member::kFetchAllApplications)},
        {text(Member::kAddExcludedApplication), QStringLiteral("bash")},
        {text(Member::kResetExcludedApplications)},
    };
    for (const QStringList& call : refused)
        EXPECT_EQ(callAs(kSecondUnprivilegedUid, call).status, 1) << call.join(u' ').toStdString();
    serveEventsForNegativeCheck(200); // a renewal or cleaning wrongly let through would run by now
    EXPECT_EQ(applications(*root), before);
    // The assigned file is still there, so no renewal got through; with false as its second
    // argument the member answers plain paths.
    EXPECT_EQ(plain(root->call(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations,
                               {applicationA, false})
                        .arguments.value(0))
                  .toStringList(),
              QStringList{QStringLiteral("/x/f")});
    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(
                  QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey)),
              storedBefore);

    // A client registered while its user was at the console is refused once another is.
    QProcess waiting;
    // Runs in the child between fork and exec. The groups have to go before the user id, as a
    // process that has given up root can't change them, and _exit() leaves without running the
    // parent's exit handlers in the child.
    waiting.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
            ::setuid(kUnprivilegedUid) != 0)
            ::_exit(255);
    });
    waiting.start(testProgram(QStringLiteral("vantrel-bus-client")),
                  {QStringLiteral("call"), QStringLiteral("--wait"), QStringLiteral("--register"), v3,
                   text(Member::kFetchAllApplications)});
    ASSERT_TRUE(waiting.waitForStarted());
    // The grant has to be printed before the console user changes; otherwise the test would show a
    // refused registration and not the refusal of a client registered earlier.
    ASSERT_TRUE(waitUntil([&] { return waiting.canReadLine(); }));
    EXPECT_EQ(waiting.readLine(), QByteArray("{\"granted\":\"VTRLDaemonQuery_v3\"}\n"));
    // Uid 1 is neither root nor the waiting client's user. The daemon looks at the console user
    // again for the call, so a grant given earlier is no longer enough.
    environment.set("VANTREL_CONSOLE_USER", "1");
    waiting.write("\n");
    waiting.closeWriteChannel();
    // Polled with waitUntil(), which goes on serving the daemon's events, because the client makes
    // its call only now and the daemon lives in this process.
    ASSERT_TRUE(waitUntil([&] { return waiting.state() == QProcess::NotRunning; }));
    EXPECT_EQ(waiting.exitCode(), 1);
    // Root still is.
    EXPECT_EQ(applications(*root), before);
}

// Follows one exclusion through the service, the stored preferences and the recording, then
// removes it and resets the list. The exclusion names /Applications/Foo.app while the process runs
// from another folder, so a match on the whole path would not be enough.
TEST_F(ServiceTest, ExclusionsStopTheRecordingAndLiveInTheConsoleUsersStore)
{
    const auto c = client();
    const QString key = QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey);
    const QString foo = QStringLiteral("/Applications/Foo.app");
    ASSERT_EQ(c->call(Member::kAddExcludedApplication, {foo}).error, QString());
    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(key).toStringList().count(foo), 1);
    // Added once only.
    ASSERT_EQ(c->call(Member::kAddExcludedApplication, {foo}).error, QString());
    EXPECT_EQ(plain(c->call(Member::kExcludedApplications).arguments.value(0)).toStringList().count(foo), 1);

    // Foo.app, wherever it lies, is not recorded; A, written after it, is.
    const QString fooFile = tree.path(QStringLiteral("/work/foo-file"));
    const QString aFile = tree.path(QStringLiteral("/work/a-file"));
    // The order makes the absence check meaningful: Foo's event goes first, so once A's later
    // event shows up in the record, Foo's has had its turn and was left out.
    write(22, fooFile);
    write(21, aFile);
    ASSERT_TRUE(waitUntil([&] { return applications(*c).contains(applicationA); }));
    EXPECT_FALSE(applications(*c).contains(tree.path(QStringLiteral("/X/Foo.app"))));
    EXPECT_EQ(plain(c->call(Member::kFetchRelatedApplicationsOfFileAtPath, {fooFile}).arguments.value(0))
                  .toStringList(),
              QStringList());

    // Removing removes every equal string.
    QStringList twice = VTRLDaemonPreferences::objectForKey(key).toStringList();
    // Written straight to the store, since the service adds a string once only. The list now holds
    // Foo.app twice; vim is there to show that other entries survive the removal.
    twice << foo << QStringLiteral("vim");
    VTRLDaemonPreferences::setObject(twice, key);
    ASSERT_EQ(c->call(Member::kRemoveExcludedApplication, {foo}).error, QString());
    const QStringList removed = VTRLDaemonPreferences::objectForKey(key).toStringList();
    EXPECT_FALSE(removed.contains(foo));
    EXPECT_TRUE(removed.contains(QStringLiteral("vim")));
    EXPECT_FALSE(controller->excludedApplicationNames().contains(QStringLiteral("Foo.app")));

    // Reset: the 64 defaults, in order.
    ASSERT_EQ(c->call(Member::kResetExcludedApplications).error, QString());
    const QStringList reset = plain(c->call(Member::kExcludedApplications).arguments.value(0)).toStringList();
    EXPECT_EQ(reset, VTRLController::kDefaultExcludedApplications);
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(reset.size(), 64);
    EXPECT_EQ(reset.front(), QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app"));
    // The defaults are written to the store as well and not just answered.
    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(key).toStringList(), reset);
}

// Builds a small record from one event and two assignments, then asks for it through each of the
// query members, the older and the newer ones, and compares their answers.
TEST_F(ServiceTest, QueriesAnswerTheRecordSortedByPath)
{
    const auto c = client();
    const QString written = tree.path(QStringLiteral("/work/written"));
    write(21, written);
    ASSERT_TRUE(waitUntil([&] { return applications(*c).contains(applicationA); }));
    // Assigned to a program of a hidden name as well: it never shows among the related
    // applications.
    const QString bash = QStringLiteral("/usr/bin/bash");
    ASSERT_EQ(c->call(Member::kAssignFilesToApplication, {QStringList{written}, bash}).error, QString());
    EXPECT_EQ(plain(c->call(Member::kFetchRelatedApplicationsOfFileAtPath, {written}).arguments.value(0))
                  .toStringList(),
              QStringList{applicationA});
    // Sorted here because applicationA lies in the fixture's folder, whose path may come before or
    // after /usr/bin/bash. Among all applications bash does show, although it is left out of the
    // related ones.
    QStringList both{applicationA, bash};
    both.sort();
    EXPECT_EQ(applications(*c), both);

    // The application itself among the files gets no reference; the file one without a type.
    ASSERT_EQ(c->call(Member::kAssignFilesToApplication,
                      {QStringList{QStringLiteral("/x/f"), applicationA}, applicationA})
                  .error,
              QString());
    // The written file has type 0 from its event, while the assigned one has no type key at all.
    // Bash refers to the written file too but is missing from relatedApplications, as its name is
    // hidden.
    QVariantList files{QVariantMap{{QStringLiteral("path"), written},
                                   {QStringLiteral("type"), 0},
                                   {QStringLiteral("relatedApplications"), QStringList{applicationA}}},
                       QVariantMap{{QStringLiteral("path"), QStringLiteral("/x/f")},
                                   {QStringLiteral("relatedApplications"), QStringList{applicationA}}}};
    // The expected list is put in the order the service promises, by path; where the fixture's
    // folder sorts against /x/f is not fixed.
    std::sort(files.begin(), files.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("path")).toString() <
               b.toMap().value(QStringLiteral("path")).toString();
    });
    // Two QVariants are equal only if their contents have matching types, so the nested list is
    // turned into the QStringList that the expected maps hold.
    const auto related = [&](const char* member, const QVariantList& arguments) {
        QVariantList answer;
        for (const QVariant& file : plain(c->call(member, arguments).arguments.value(0)).toList()) {
            QVariantMap map = file.toMap();
            map[QStringLiteral("relatedApplications")] =
                map.value(QStringLiteral("relatedApplications")).toStringList();
            answer.append(map);
        }
        return answer;
    };
    EXPECT_EQ(related(Member::kFetchRelatedFilesOfApplicationAtPath, {applicationA}), files);
    EXPECT_EQ(
        related(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations, {applicationA, true}),
        files);
    const auto strings = [&](const char* member, const QVariantList& arguments) {
        return plain(c->call(member, arguments).arguments.value(0)).toStringList();
    };
    QStringList paths;
    for (const QVariant& file : files)
        paths.append(file.toMap().value(QStringLiteral("path")).toString());
    // With false the newer member answers the bare paths, in the same order as the maps above.
    EXPECT_EQ(strings(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations,
                      {applicationA, false}),
              paths);
    // The application was among the files assigned to itself, and no reference was made for it.
    EXPECT_EQ(strings(Member::kFetchRelatedApplicationsOfFileAtPath, {applicationA}), QStringList());

    // Unknown applications and files: empty answers.
    const QString unknown = QStringLiteral("/Applications/Unknown.app");
    EXPECT_EQ(related(Member::kFetchRelatedFilesOfApplicationAtPath, {unknown}), QVariantList());
    EXPECT_EQ(
        strings(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations, {unknown, false}),
        QStringList());
    EXPECT_EQ(strings(Member::kFetchRelatedApplicationsOfFileAtPath, {unknown}), QStringList());
}

TEST_F(ServiceTest, TheConsoleUserIsToldOnlyOfPathsItCouldReach)
{
    if (!canDropPrivileges()) {
        // Where root tests are required, a run without the needed rights has to fail, since a skip
        // would hide that nothing was checked.
        if (rootTestsRequired())
            FAIL() << "needs root to run other users";
        GTEST_SKIP() << "needs root to run other users";
    }
    // An open folder, and folders of two users, each closed to everyone else: another
    // user's, holding a file and an application, and the console user's own.
    tree.mkdir(tree.path(QStringLiteral("/work")));
    tree.makeWorldWritable();
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(kUnprivilegedUid));
    // A failed ASSERT in here leaves the lambda alone and not the test, which then goes on with
    // the failure recorded.
    const auto closedFolder = [&](const QString& folder, uid_t uid, gid_t gid) {
        tree.mkdir(folder);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    };
    const QString others = tree.path(QStringLiteral("/home/other"));
    const QString own = tree.path(QStringLiteral("/home/console"));
    closedFolder(others, kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    closedFolder(own, kUnprivilegedUid, kUnprivilegedGid);
    // These are paths only; no files are made at them. What the console user may be told is
    // therefore decided by the folders on the way, which do exist, apart from the one of the file
    // that is gone.
    const QString secret = others + QStringLiteral("/secret");
    const QString tool = others + QStringLiteral("/Tool.app");
    const QString mine = own + QStringLiteral("/mine");
    const QString open = tree.path(QStringLiteral("/work/open"));
    const QString gone = tree.path(QStringLiteral("/work/gone/file")); // its folder is no more
    // A drop folder everyone may search and write, but only its owner list: its entries'
    // names are their owners' to know.
    const QString drop = tree.mkdir(tree.path(QStringLiteral("/work/drop")));
    // The mode is the sticky bit, full rights for the owner, and write and search without read for
    // everyone else.
    ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), 01733), 0);
    const QString dropped = drop + QStringLiteral("/session");

    // A writes in every folder; the other user's application wrote the open file too.
    const auto root = client();
    for (const QString& file : {secret, mine, open, dropped})
        write(21, file);
    // Four is the number of files written above. The assignments follow once these are recorded,
    // so the record has a known content when the answers are compared.
    ASSERT_TRUE(waitUntil([&] {
        return plain(root->call(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations,
                                {applicationA, false})
                         .arguments.value(0))
                   .toStringList()
                   .size() == 4;
    }));
    ASSERT_EQ(root->call(Member::kAssignFilesToApplication, {QStringList{gone}, applicationA}).error,
              QString());
    // Gives the open file a second application that lies in a closed folder: the file may be told
    // to the console user, that application may not.
    ASSERT_EQ(root->call(Member::kAssignFilesToApplication, {QStringList{open}, tool}).error, QString());

    const QString v3 = text(Contract::kQueryCallbackV3);
    // The answer of the call as the uid (nullopt: root), as vantrel-bus-client prints it.
    const auto answer = [&](std::optional<uid_t> uid, const QStringList& call) {
        const QStringList arguments = QStringList{QStringLiteral("--register"), v3} + call;
        const ProgramResult r = uid ? callAs(*uid, arguments)
                                    : runProgram(testProgram(QStringLiteral("vantrel-bus-client")),
                                                 QStringList{QStringLiteral("call")} + arguments);
        // Status 0 is expected for the console user too: what it may not know is left out of the
        // answer and is not reported as an error, which would give away that something is there.
        EXPECT_EQ(r.status, 0) << call.join(u' ').toStdString();
        const QList<QByteArray> lines = r.output.trimmed().split('\n');
        return QJsonDocument::fromJson(lines.constLast()).object().value(QStringLiteral("answer"));
    };
    // Compared as text, which a failure shows.
    const auto json = [](const QJsonValue& value) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    };
    const auto strings = [](const QStringList& list) { return QJsonValue(QJsonArray::fromStringList(list)); };
    // A reference made by an assignment has no type, and the answer then leaves the key out;
    // nullopt does the same here.
    const auto file = [](const QString& path, const QStringList& related, std::optional<int> type) {
        QJsonObject map{{QStringLiteral("path"), path},
                        {QStringLiteral("relatedApplications"), QJsonArray::fromStringList(related)}};
        if (type)
            map.insert(QStringLiteral("type"), *type);
        return map;
    };
    const QString relatedFiles = text(Member::kFetchRelatedFilesOfApplicationAtPath);
    const QString filesOf = text(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations);
    const QString applicationsOf = text(Member::kFetchRelatedApplicationsOfFileAtPath);
    // In the order of the paths: /home/console/mine, /work/gone/file, /work/open. Root's list
    // below has /home/other/secret and /work/drop/session between the first two, and the tool as a
    // second application of the open file.
    const QJsonArray consoleFiles{file(mine, {applicationA}, 0), file(gone, {applicationA}, std::nullopt),
                                  file(open, {applicationA}, 0)};
    const QJsonArray rootFiles{file(mine, {applicationA}, 0), file(secret, {applicationA}, 0),
                               file(dropped, {applicationA}, 0), file(gone, {applicationA}, std::nullopt),
                               file(open, {applicationA, tool}, 0)};
    struct Case
    {
        const char* what;
        QStringList call;
        QJsonValue console; // the console user's answer
        QJsonValue root;    // root's
    };
    // The type belongs to the reference and not to the file: the open file has type 0 when asked
    // for through A, whose event wrote it, and none through the tool, to which it was assigned.
    // For a closed path the console user gets the empty answer that an unknown path would get.
    const Case cases[] = {
        {"all applications",
         {text(Member::kFetchAllApplications)},
         strings({applicationA}),
         strings({applicationA, tool})},
        {"an application's files",
         {filesOf, applicationA, QStringLiteral("false")},
         strings({mine, gone, open}),
         strings({mine, secret, dropped, gone, open})},
        {"an application's files with their applications",
         {relatedFiles, applicationA},
         consoleFiles,
         rootFiles},
        {"the same through the newer member",
         {filesOf, applicationA, QStringLiteral("true")},
         consoleFiles,
         rootFiles},
        {"the files of an application in a closed folder",
         {relatedFiles, tool},
         QJsonArray{},
         QJsonArray{file(open, {applicationA, tool}, std::nullopt)}},
        {"the applications of a file in a closed folder",
         {applicationsOf, secret},
         strings({}),
         strings({applicationA})},
        {"the applications of a file in a folder that cannot be listed",
         {applicationsOf, dropped},
         strings({}),
         strings({applicationA})},
        {"the applications of an open file",
         {applicationsOf, open},
         strings({applicationA}),
         strings({applicationA, tool})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json(answer(kUnprivilegedUid, c.call)), json(c.console)) << c.what;
        // Root's answer to the same question shows that the record does hold what the console user
        // was not told, so the shorter answer comes from the filter.
        EXPECT_EQ(json(answer(std::nullopt, c.call)), json(c.root)) << c.what;
    }
}

// Two users share one record in turn. References are made by root, by the first user and, once it
// is at the console, by the second; each user is then asked about the others' references.
TEST_F(ServiceTest, EachUserIsToldOnlyWhatItOrRootRecordedAndAssignsOnlyWhatItCanRead)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root to run other users";
        GTEST_SKIP() << "needs root to run other users";
    }
    constexpr uid_t console = kUnprivilegedUid, second = kSecondUnprivilegedUid;
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(console));
    tree.mkdir(tree.path(QStringLiteral("/work")));
    tree.makeWorldWritable();
    // The second user's private folder and file, and a file of it that only it may read in
    // a folder anyone may list.
    const QString closed = tree.mkdir(tree.path(QStringLiteral("/home/second")));
    ASSERT_EQ(::chown(QFile::encodeName(closed).constData(), second, kSecondUnprivilegedGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    const QString secret = tree.writeFile(closed + QStringLiteral("/secret"), "s");
    // Its folder can be listed, so the file's name is no secret, but mode 0600 keeps its content
    // from the console user. The check on assignments therefore has to look at the file's own
    // rights as well as at the folders.
    const QString unreadable = tree.writeFile(tree.path(QStringLiteral("/work/unreadable")), "u");
    ASSERT_EQ(::chown(QFile::encodeName(unreadable).constData(), second, kSecondUnprivilegedGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0600), 0);
    const QString shared = tree.writeFile(tree.path(QStringLiteral("/work/shared")), "x");
    // Set outright, because the umask of the test run could have taken away the read right of
    // others.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);

    // B runs for each user; root's A writes too.
    const QString applicationB = tree.path(QStringLiteral("/Applications/B.app"));
    const QByteArray b = QFile::encodeName(applicationB) + "/Contents/MacOS/B";
    // Both processes run the same program in B.app and differ in their last field, the uid. That
    // lets the test tell references of one application apart by the user who made them.
    processes->table.insert(31, {1, b, b, 1, console});
    processes->table.insert(32, {1, b, b, 1, second});
    const QString byRoot = tree.path(QStringLiteral("/work/by-root"));
    const QString byConsole = tree.path(QStringLiteral("/work/by-console"));
    const QString bySecond = tree.path(QStringLiteral("/work/by-second"));
    write(21, byRoot);
    write(31, byConsole);
    write(32, bySecond); // the second user is not served: nothing of it is recorded
    const auto root = client();
    // Two applications are A and B, the latter through the console user's process 31.
    ASSERT_TRUE(waitUntil([&] { return applications(*root).size() == 2; }));

    // The console user assigns only what it could read itself.
    const QString assign = text(Member::kAssignFilesToApplication);
    // C.app appears in no event, so whatever is found under it later can only have come from these
    // assignments.
    const QString applicationC = tree.path(QStringLiteral("/Applications/C.app"));
    const auto list = [](const QStringList& paths) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
    };
    struct Assignment
    {
        const char* what;
        QStringList files;
        int status; // 0 done, 1 refused
    };
    // The third case shows that a call is refused as a whole: the readable file in it is not
    // recorded either. The fourth names the same readable file as the last one but goes through
    // "..", so the form of the path alone gets it refused.
    const Assignment assignments[] = {
        {"a file in another user's private folder", {secret}, 1},
        {"another user's file it may not read", {unreadable}, 1},
        {"a readable file with an unreadable one", {shared, unreadable}, 1},
        {"a path that climbs back", {tree.path(QStringLiteral("/work/../work/shared"))}, 1},
        {"a file it may read", {shared}, 0},
    };
    for (const Assignment& a : assignments)
        EXPECT_EQ(callJson(console, {assign, list(a.files), applicationC}).first, a.status) << a.what;
    const auto rootFiles = [&](const QString& application) {
        return plain(root->call(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations,
                                {application, false})
                         .arguments.value(0))
            .toStringList();
    };
    EXPECT_EQ(rootFiles(applicationC), QStringList{shared}) << "nothing of a refused assignment is recorded";
    // Root assigns anything.
    ASSERT_EQ(root->call(Member::kAssignFilesToApplication, {QStringList{secret}, applicationA}).error,
              QString());

    // callJson() wraps the answer in an array, so the expected text needs the extra brackets: one
    // path gives [["/x/f"]], where list() above gives ["/x/f"] for use as an argument.
    const auto strings = [](const QStringList& paths) {
        return QString::fromUtf8(
            QJsonDocument(QJsonArray{QJsonArray::fromStringList(paths)}).toJson(QJsonDocument::Compact));
    };
    QStringList all{applicationA, applicationB, applicationC};
    all.sort();
    EXPECT_EQ(callJson(std::nullopt, {text(Member::kFetchAllApplications)}).second, strings(all));
    // The console user sees all three: A through root's reference, B and C through its own.
    EXPECT_EQ(callJson(console, {text(Member::kFetchAllApplications)}).second, strings(all));
    const QString filesOf = text(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations);
    EXPECT_EQ(callJson(console, {filesOf, applicationB, QStringLiteral("false")}).second,
              strings({byConsole}));

    // The second user at the console now: told of root's references, not of the first user's.
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(second));
    // B and C drop out because just the first user made references to them; A stays because root
    // did.
    QStringList rootsOnly{applicationA};
    EXPECT_EQ(callJson(second, {text(Member::kFetchAllApplications)}).second, strings(rootsOnly));
    EXPECT_EQ(callJson(second, {filesOf, applicationB, QStringLiteral("false")}).second, strings({}));
    EXPECT_EQ(callJson(second, {filesOf, applicationC, QStringLiteral("false")}).second, strings({}));
    // Includes the secret file that root assigned: it lies in the second user's own folder, so
    // this user may be told of it.
    QStringList rootsFiles{byRoot, secret};
    rootsFiles.sort();
    EXPECT_EQ(callJson(second, {filesOf, applicationA, QStringLiteral("false")}).second, strings(rootsFiles));
    EXPECT_EQ(callJson(second, {text(Member::kFetchRelatedApplicationsOfFileAtPath), byConsole}).second,
              strings({}));
    // Its own events are recorded now, and its own to know.
    write(32, bySecond);
    // Root is asked, since it sees both users' references: by-console from before and by-second
    // from now.
    ASSERT_TRUE(waitUntil([&] { return rootFiles(applicationB).size() == 2; }));
    EXPECT_EQ(callJson(second, {filesOf, applicationB, QStringLiteral("false")}).second, strings({bySecond}));
}

TEST_F(ServiceTest, UnservedCallersAreAnsweredWhereTheirCallsArrive)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root to run other users";
        GTEST_SKIP() << "needs root to run other users";
    }
    tree.makeWorldWritable();
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(kUnprivilegedUid));
    const QString v3 = text(Contract::kQueryCallbackV3);
    // This thread, the daemon's main thread, serves nothing meanwhile: a call that waited for
    // it would end in the client's time-out (status 2), not in its answer: an empty grant
    // (status 0) or a refusal (status 1).
    const std::pair<QStringList, int> calls[] = {
        {{text(Member::kCreateProxyForClient), v3, QString()}, 0},
        {{text(Member::kAssignFilesToApplication), QStringLiteral("[\"/etc/passwd\"]"), applicationA}, 1},
        {{text(Member::kFetchAllApplications)}, 1},
    };
    for (const auto& [call, status] : calls)
        EXPECT_EQ(callAsWithoutServing(kSecondUnprivilegedUid, call), status)
            << call.join(u' ').toStdString();
    // From here on this thread serves events again, so work that the refused calls had left
    // waiting for it would get its chance to run before the checks.
    const auto root = client();
    EXPECT_EQ(applications(*root), QStringList());
    // The refused registration left no entry behind: root's client is the only one in the list.
    EXPECT_EQ(controller->clientNames(), QStringList{root->uniqueName()});
}

// Calls the argument check directly, without the bus. It returns the text of the fault, or an
// empty string when the call may go on.
TEST_F(ServiceTest, PathsPastTheBoundsAreFaultsOfTheirCall)
{
    const QString app = QStringLiteral("/Applications/A.app");
    // The slash and kMaxPathBytes - 1 letters make exactly the largest length allowed, so one more
    // letter is the smallest that is too long.
    const QString longest = u'/' + QString(VTRLController::kMaxPathBytes - 1, u'x');
    // Two bytes of UTF-8 per character: short in characters, too long in bytes.
    const QString wide = u'/' + QString(VTRLController::kMaxPathBytes / 2 + 1, QChar(0xe9));
    // Half of a surrogate pair can stand in a QString but has no encoding in UTF-8, so such a path
    // can't be turned into bytes and back.
    const QString loneSurrogate = QStringLiteral("/x/") + QChar(0xd800);
    const auto many = [](qsizetype count) {
        QStringList paths;
        for (qsizetype i = 0; i < count; ++i)
            paths.append(QStringLiteral("/x/%1").arg(i));
        return paths;
    };
    const QString tooLong =
        QStringLiteral("a path is longer than %1 bytes").arg(VTRLController::kMaxPathBytes);
    const QString tooMany = QStringLiteral("more than %1 paths").arg(VTRLController::kMaxPathsPerCall);
    const QString relative = QStringLiteral("a path is not absolute");
    struct Case
    {
        const char* what;
        const char* member;
        QVariantList arguments;
        QString fault;
    };
    // Limits are tried on both sides: the longest path and the largest number of paths pass, and
    // one more of either is a fault. Assigned files and their application have to be absolute, and
    // an empty application counts as not absolute. Queries and exclusions take any text, such as a
    // bare name, but are still held to the length.
    const QList<Case> cases{
        {"files assigned", Member::kAssignFilesToApplication, {QStringList{"/x/f", longest}, app}, {}},
        {"a file with a NUL",
         Member::kAssignFilesToApplication,
         {QStringList{QStringLiteral("/x/a") + QChar(0) + u'b'}, app},
         QStringLiteral("a path holds a NUL")},
        {"a relative file", Member::kAssignFilesToApplication, {QStringList{"x/f"}, app}, relative},
        {"a file of 5,000 bytes",
         Member::kAssignFilesToApplication,
         {QStringList{u'/' + QString(4999, u'x')}, app},
         tooLong},
        {"a file one byte past the bound",
         Member::kAssignFilesToApplication,
         {QStringList{longest + u'x'}, app},
         tooLong},
        {"a file past the bound in bytes only",
         Member::kAssignFilesToApplication,
         {QStringList{wide}, app},
         tooLong},
        {"a file that is no text",
         Member::kAssignFilesToApplication,
         {QStringList{loneSurrogate}, app},
         QStringLiteral("a path is not valid UTF-8")},
        {"a relative application",
         Member::kAssignFilesToApplication,
         {QStringList{"/x/f"}, "A.app"},
         relative},
        {"no application", Member::kAssignFilesToApplication, {QStringList{"/x/f"}, QString()}, relative},
        {"as many files as a call takes",
         Member::kAssignFilesToApplication,
         {many(VTRLController::kMaxPathsPerCall), app},
         {}},
        {"one file more",
         Member::kAssignFilesToApplication,
         {many(VTRLController::kMaxPathsPerCall + 1), app},
         tooMany},
        {"a query about any text: it matches nothing",
         Member::kFetchRelatedApplicationsOfFileAtPath,
         {QStringLiteral("x")},
         {}},
        {"a query about a path too long",
         Member::kFetchRelatedFilesOfApplicationAtPath,
         {longest + u'x'},
         tooLong},
        {"the same in the later protocol",
         Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations,
         {longest + u'x', true},
         tooLong},
        {"an excluded application by its name",
         Member::kAddExcludedApplication,
         {QStringLiteral("bash")},
         {}},
        {"an excluded name too long", Member::kRemoveExcludedApplication, {longest + u'x'}, tooLong},
        {"a client's bundle too long",
         Member::kCreateProxyForClient,
         {text(Contract::kQueryCallbackV3), longest + u'x'},
         tooLong},
        {"the trash window's choice, too many",
         Member::kTrashWindowDidSelectApplicationsForDeletion,
         {many(VTRLController::kMaxPathsPerCall + 1)},
         tooMany},
        {"a member without paths", Member::kLocation, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLController::pathArgumentsFault(text(c.member), c.arguments), c.fault) << c.what;
}

// First sends calls that break a limit on their arguments, then valid ones until the record is
// full, and checks the sizes that result. It ends by renewing the record to show that a full one
// is not a final state.
TEST_F(ServiceTest, AssignmentsPastTheBoundsAreRefusedAndTheRecordStopsAtItsCap)
{
    // 1,048,576 bytes: small enough for a few calls to fill.
    constexpr qint64 kCap = 1 << 20;
    // What one row may add past the cap: the check comes before each row.
    constexpr qint64 kLastRow = 64 * 1024;
    VTRLController::setMaxDatabaseBytes(kCap);
    const auto c = client();
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    // Makes paths of exactly the given length, told apart by prefix and number. For fill0, 7 and
    // 3000 the head /fill0/7/ has 9 characters and 2991 letters follow. The length must not be
    // less than that of the head.
    const auto paths = [](const QString& prefix, int count, int length) {
        QStringList made;
        for (int i = 0; i < count; ++i) {
            const QString head = QStringLiteral("/%1/%2/").arg(prefix).arg(i);
            made.append(head + QString(length - head.size(), u'x'));
        }
        return made;
    };
    struct Case
    {
        const char* what;
        QStringList files;
    };
    const QList<Case> refused{
        {"8 paths of 5,000 bytes", paths(QStringLiteral("long"), 8, 5000)},
        {"a relative path", {QStringLiteral("work/file")}},
        {"more paths than a call takes",
         paths(QStringLiteral("many"), VTRLController::kMaxPathsPerCall + 1, 20)},
    };
    for (const Case& r : refused)
        EXPECT_EQ(c->call(Member::kAssignFilesToApplication, {r.files, applicationA}).error, invalidArgs)
            << r.what;
    EXPECT_EQ(applications(*c), QStringList()) << "nothing of a refused call is recorded";

    // Calls within the bounds fill the caller's share of the record, and no further; the
    // record stays within its cap.
    QString error;
    // Each call brings about 300,000 bytes of new paths, so the cap is reached after a few rounds.
    // The bound of 64 ends the loop if no call is refused; error is then empty and the check below
    // fails.
    for (int call = 0; call < 64 && error.isEmpty(); ++call)
        error = c->call(Member::kAssignFilesToApplication,
                        {paths(QStringLiteral("fill%1").arg(call), 100, 3000), applicationA})
                    .error;
    EXPECT_EQ(error, QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    EXPECT_LE(controller->databaseBytesInUse(), kCap + kLastRow);
    // The size of the file on disk is held to the same limit as the controller's own count of
    // bytes in use.
    EXPECT_LE(QFileInfo(VTRLController::databasePath()).size(), kCap + kLastRow);
    EXPECT_FALSE(controller->hasRoomFor(::getuid()));
    // Refused only once a reference of the longest path would not fit.
    EXPECT_GT(controller->chargeOfUid(::getuid()), VTRLController::shareOfUid(::getuid()) -
                                                       VTRLController::kChargePerReference -
                                                       VTRLController::kChargePerPathByte * PATH_MAX);
    EXPECT_LE(controller->chargeOfUid(::getuid()), VTRLController::shareOfUid(::getuid()));

    // The daemon serves on; a new record takes assignments again.
    EXPECT_EQ(applications(*c), QStringList{applicationA});
    ASSERT_EQ(c->call(Member::kCreateNewDatabase).error, QString());
    // The renewal runs after its call has been answered. The two entries are its announcement and
    // its end, and the assignment waits for them so that it goes into the new record and not the
    // old one.
    ASSERT_TRUE(waitUntil([&] { return c->heard().size() == 2; })) << c->heard().join(u' ').toStdString();
    // The same client that was refused for its full share is accepted, so the charge went with the
    // old record.
    EXPECT_EQ(
        c->call(Member::kAssignFilesToApplication, {QStringList{QStringLiteral("/x/f")}, applicationA}).error,
        QString());
    EXPECT_EQ(applications(*c), QStringList{applicationA});
}
