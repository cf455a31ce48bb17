// The trash window in this process, on a private bus, driven as the logging daemon drives
// it: a connection of the test registers, adds applications and records what the window
// answers at its /VantrelDaemonConnection.
#include "companions/launcher/VTRLTrashWIndowTitleTextFieldCell.h"
#include "companions/launcher/VTRLTrashWindowController.h"
#include "core/daemon/VTRLDaemonContract.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/plist/Bundle.h"
#include "platform/system/DomainFolders.h"

#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QDir>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

const QString kBuiltLauncher = QStringLiteral(VANTREL_LAUNCHER_BUNDLE);
const QString kWindowName = QString::fromLatin1(Contract::kTrashWindowServiceName);
const QString kWindowPath = QString::fromLatin1(Contract::kTrashWindowObjectPath);
const QString kWindowInterface = Contract::interfaceName(QString::fromLatin1(Contract::kTrashWindow));
// A member name of the tests' own, which the recorder can tell apart from a selection.
constexpr char kMarker[] = "Marker";

// Reads the text straight from the built bundle, so the expected value does not depend on the main
// bundle path that the fixture sets and clears.
QString text(const char* key)
{
    return platform::Bundle::atPath(kBuiltLauncher).localizedString(QLatin1String(key));
}

// Takes every call to the daemon's object on one connection, answering none.
class ClientRecorder : public QDBusVirtualObject
{
public:
    // An empty description is enough, as the tests send and receive by member name and never
    // introspect this object.
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells QtDBus that the call is dealt with; false would make it answer with an
    // error. The lock is needed because the bus connection may deliver on another thread than the
    // one the test reads from.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(message);
        return true;
    }
    // Hands out a copy made under the lock, so callers can walk through it while further calls
    // arrive. The other readers go through here and take no lock themselves, since this mutex
    // can't be locked twice by one thread.
    QList<QDBusMessage> calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool received(const QString& member) const
    {
        const QList<QDBusMessage> all = calls();
        return std::any_of(all.cbegin(), all.cend(),
                           [&member](const QDBusMessage& call) { return call.member() == member; });
    }
    // The paths of every selection the window sent.
    QList<QStringList> selections() const
    {
        QList<QStringList> selections;
        for (const QDBusMessage& call : calls()) {
            // Other calls, the marker among them, are passed over. A selection without an argument
            // would count as an empty list, so it still shows up as a call that was made.
            if (call.member() == QLatin1String(Member::kTrashWindowDidSelectApplicationsForDeletion))
                selections.append(call.arguments().value(0).toStringList());
        }
        return selections;
    }

private:
    mutable std::mutex m_mutex;
    QList<QDBusMessage> m_calls;
};

// A connection of its own that plays the daemon: it calls the window and records the
// window's answers.
class DaemonEnd
{
public:
    // The name serves as the key of Qt's process-wide list of connections, so two ends alive
    // together need different names. The recorder is declared before the connection and therefore
    // exists by the time it is registered here.
    DaemonEnd(const QString& address, const QString& name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(address, name))
    {
        m_bus.registerVirtualObject(QString::fromLatin1(Contract::kObjectPath), &recorder,
                                    QDBusConnection::SingleNode);
        // The bus's rules let the window send only to the daemon's name: the first end holds it.
        m_bus.interface()->registerService(QString::fromLatin1(Contract::kServiceName),
                                           QDBusConnectionInterface::DontQueueService);
    }
    ~DaemonEnd()
    {
        // The recorder is taken off the bus while it still exists; the connection must not be left
        // with a pointer to a destroyed object.
        m_bus.unregisterObject(QString::fromLatin1(Contract::kObjectPath));
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool isConnected() const { return m_bus.isConnected(); }
    // The name the bus gave this connection. It differs for each end, even when both play the
    // daemon, and so tells which one the window answers.
    QString uniqueName() const { return m_bus.baseService(); }

    // Calls a member of the window (by its name unless told) and waits for the answer.
    QDBusMessage call(const QString& member, const QVariantList& arguments = {},
                      const QString& destination = kWindowName)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(destination, kWindowPath, kWindowInterface, member);
        message.setArguments(arguments);
        // The window lives in this same process and needs its events handled to answer. A blocking
        // call would stop the thread it waits for, so the call is asynchronous and waitUntil
        // watches for the result.
        const QDBusPendingCall pending = m_bus.asyncCall(message);
        waitUntil([&pending] { return pending.isFinished(); });
        // Error replies come back like any other message, for the caller to inspect. If the wait
        // ran out, the message is an invalid one, so a check for ReplyMessage fails then too.
        return pending.reply();
    }

    ClientRecorder recorder;

private:
    QString m_name;
    QDBusConnection m_bus;
};

// Counts one notification's deliveries.
struct NotificationCount
{
    // The callback keeps a pointer to this object, so it must stay where it was built; the fixture
    // holds it through a unique_ptr.
    explicit NotificationCount(const char* name)
        : observer(QString::fromLatin1(name), [this](const platform::DistributedNotification&) { ++count; })
    {}
    // Declared before the observer, so it is already zero when the first notice can arrive and
    // still exists while the observer is being destroyed.
    int count = 0;
    platform::DistributedNotificationObserver observer;
};

class TrashWindowTest : public ::testing::Test
{
protected:
    // Takes things down against the order in which open() built them: the window and the daemon's
    // ends need the bus, which therefore goes last. It also runs after a skip, when all of these
    // are still empty and a reset does nothing. The main bundle path belongs to the whole process
    // and would otherwise reach the next test.
    void TearDown() override
    {
        controller.reset();
        secondDaemon.reset();
        daemon.reset();
        terminated.reset();
        started.reset();
        bus.reset();
        platform::Bundle::setMainBundlePath({});
    }

    // A bus, the observers, the daemon's end and one window, with the built launcher's texts.
    void open(PrivateBus::Rules rules = PrivateBus::Rules::Project)
    {
        // Skipping or failing here leaves only this function, not the test that called it. Each
        // test therefore wraps the call in ASSERT_NO_FATAL_FAILURE and then returns if IsSkipped()
        // says so.
        if (::geteuid() != 0) {
            ASSERT_FALSE(rootTestsRequired()) << "CI runs as root";
            GTEST_SKIP() << "the bus's rules let only root call the window";
        }
        bus.emplace(rules);
        ASSERT_TRUE(bus->isRunning()) << bus->error().toStdString();
        // Set before the window is built, so that its texts can come from the launcher's bundle
        // and not from the test program.
        platform::Bundle::setMainBundlePath(kBuiltLauncher);
        started = std::make_unique<NotificationCount>(VTRLTrashWindowController::kDidStartNotification);
        terminated =
            std::make_unique<NotificationCount>(VTRLTrashWindowController::kDidTerminateNotification);
        ASSERT_TRUE(started->observer.isObserving() && terminated->observer.isObserving());
        // The daemon's end joins before the window opens and so holds the daemon's name from the
        // start.
        daemon = std::make_unique<DaemonEnd>(bus->address(), QStringLiteral("daemon"));
        ASSERT_TRUE(daemon->isConnected());
        openWindow();
    }

    // Also used to open a further window within one test, so the count of endings starts again at
    // zero for each window.
    void openWindow()
    {
        terminations = 0;
        // The new controller is built before the assignment destroys the old one. It does nothing
        // on screen until awakeFromNib below, and by then the old one is gone.
        controller = std::make_unique<VTRLTrashWindowController>(platform::systemBus());
        // The application would end; it tells the controller first.
        controller->setTerminator([this] {
            ++terminations;
            controller->applicationWillTerminate();
        });
        controller->awakeFromNib();
        // Visibility checks, such as the one on the progress bar, are true only if the window
        // around the widget is shown as well.
        window()->show();
    }

    QMainWindow* window() const { return controller->mainWindow(); }
    // Widgets are found by object name; a renamed one gives a null pointer here, which the tests
    // would then use.
    QTableView* table() const
    {
        return window()->findChild<QTableView*>(QStringLiteral("applicationsTableView"));
    }
    QPushButton* button(const char* name) const
    {
        return window()->findChild<QPushButton*>(QLatin1String(name));
    }
    QPushButton* openButton() const { return button("openInVantrelButton"); }
    QProgressBar* indicator() const
    {
        return window()->findChild<QProgressBar*>(QStringLiteral("progressIndicator"));
    }
    bool indicatorRunning() const
    {
        // A range from 0 to 0 is how Qt's progress bar shows that it is busy without a known end.
        return indicator()->isVisible() && indicator()->minimum() == 0 && indicator()->maximum() == 0;
    }
    void deselect(int row) const
    {
        // Rows widens the change from one cell to its whole row, and Deselect leaves the other
        // rows as they were: of rows 0 to 2, deselect(1) keeps 0 and 2.
        table()->selectionModel()->select(table()->model()->index(row, 0),
                                          QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }

    QString nameOwner() const
    {
        // The bus answers with an error when nobody holds the name, and this turns it into an
        // empty string. An empty result thus means that the name is free.
        const QDBusReply<QString> owner = platform::systemBus().interface()->serviceOwner(kWindowName);
        return owner.isValid() ? owner.value() : QString();
    }

    // Once the recorder has this marker, sent after everything the window sent on the same
    // connection, whatever the window sent has arrived.
    void sendMarker(DaemonEnd& to) const
    {
        // Addressed to the connection's unique name, because a second end does not hold the
        // daemon's name and would not get a marker sent there.
        QDBusMessage marker = QDBusMessage::createMethodCall(
            to.uniqueName(), QString::fromLatin1(Contract::kObjectPath),
            Contract::interfaceName(QString::fromLatin1(Contract::kTrashWindowClient)),
            QLatin1String(kMarker));
        // This is the connection the controller was given. From another one the marker could
        // overtake the window's messages and prove nothing.
        platform::systemBus().send(marker);
        ASSERT_TRUE(waitUntil([&to] { return to.recorder.received(QLatin1String(kMarker)); }));
    }

    // Waits for the reply, so when it returns the window has handled the call and its rows can be
    // checked at once.
    void add(DaemonEnd& from, const QString& source, const QString& destination)
    {
        const QDBusMessage reply = from.call(
            QLatin1String(Member::kAddApplicationWithSourcePathDestinationPath), {source, destination});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    std::optional<PrivateBus> bus;
    std::unique_ptr<NotificationCount> started;
    std::unique_ptr<NotificationCount> terminated;
    std::unique_ptr<DaemonEnd> daemon;
    std::unique_ptr<DaemonEnd> secondDaemon;
    std::unique_ptr<VTRLTrashWindowController> controller;
    // Counts the terminator's calls for the current window only, while the notification counters
    // run on through the whole test.
    int terminations = 0;
};

// Pictures for people to look at; no check depends on them. An existing folder is fine for mkpath,
// so repeated runs write to the same place.
QString pictureFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/launcher");
    QDir().mkpath(folder);
    return folder;
}

TEST_F(TrashWindowTest, ListsTheAddedApplicationsAndSendsTheSelectedOnesToTheClient)
{
    ASSERT_NO_FATAL_FAILURE(open());
    if (IsSkipped())
        return;
    // Owner and connection are compared by unique name, which shows that this window, and no other
    // process, took the name.
    EXPECT_EQ(nameOwner(), platform::systemBus().baseService());
    ASSERT_TRUE(waitUntil([this] { return started->count > 0; }));
    EXPECT_FALSE(openButton()->isEnabled());

    ASSERT_EQ(daemon->call(QLatin1String(Member::kRegisterClient)).type(), QDBusMessage::ReplyMessage);
    const QString trash = platform::homeFolder() + QStringLiteral("/.local/share/Trash/files/");
    for (const char* name : {"A.app", "B.app"})
        add(*daemon, QStringLiteral("/Applications/") + QLatin1String(name), trash + QLatin1String(name));
    // An item trashed on another volume lies outside the home folder.
    add(*daemon, QStringLiteral("/Applications/C.app"),
        QStringLiteral("/media/u/Stick/.Trash-0/files/C.app"));
    // The window keeps the caller's unique name and not the daemon's well-known one, so its answer
    // goes to exactly the connection that registered.
    EXPECT_EQ(controller->client(), daemon->uniqueName());

    const QList<QVariantMap> rows = controller->rows();
    ASSERT_EQ(rows.size(), 3);
    const QVariantMap& first = rows.front();
    EXPECT_EQ(first.value(QStringLiteral("sourcePath")).toUrl(),
              QUrl::fromLocalFile(QStringLiteral("/Applications/A.app")));
    EXPECT_EQ(first.value(QStringLiteral("path")).toUrl(),
              QUrl::fromLocalFile(trash + QStringLiteral("A.app")));
    EXPECT_EQ(first.value(QStringLiteral("destinationPath")), first.value(QStringLiteral("path")));
    // Paths read as in a terminal, from "~" where they can, never with the desktop's display
    // names ("/File System/...").
    EXPECT_EQ(first.value(QStringLiteral("localizedPath")).toString(),
              QStringLiteral("~/.local/share/Trash/files/A.app"));
    EXPECT_EQ(controller->toolTipForRow(0), QStringLiteral("~/.local/share/Trash/files/A.app"));
    EXPECT_EQ(controller->toolTipForRow(2), QStringLiteral("/media/u/Stick/.Trash-0/files/C.app"));
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("A.app"));
    EXPECT_FALSE(first.value(QStringLiteral("icon")).value<QImage>().isNull());
    EXPECT_EQ(controller->toolTipForRow(2), rows.back().value(QStringLiteral("localizedPath")).toString());
    // Added rows arrive selected: nothing has been clicked yet, and all three count.
    EXPECT_EQ(controller->selectedPaths().size(), 3);
    EXPECT_TRUE(openButton()->isEnabled());

    // Leaving out the middle row shows that the answer follows the selection. The first and the
    // third path remain, in the order of the rows, in one single call.
    deselect(1);
    window()->grab().save(pictureFolder() + QStringLiteral("/three rows, one deselected.png"));
    openButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !daemon->recorder.selections().isEmpty(); }));
    EXPECT_EQ(daemon->recorder.selections(),
              (QList<QStringList>{
                  {trash + QStringLiteral("A.app"), QStringLiteral("/media/u/Stick/.Trash-0/files/C.app")}}));
    // After the click the window is locked until the daemon answers: the disabled table and button
    // keep the user from sending a second selection.
    EXPECT_TRUE(controller->isWaiting());
    EXPECT_FALSE(table()->isEnabled());
    EXPECT_FALSE(openButton()->isEnabled());
    EXPECT_TRUE(indicatorRunning());
    window()->grab().save(pictureFolder() + QStringLiteral("/waiting.png"));
    // The earlier wait was content with at least one start notice; by now a second would have had
    // time to arrive, so the exact number is checked.
    EXPECT_EQ(started->count, 1);
    EXPECT_EQ(terminations, 0);
}

TEST_F(TrashWindowTest, TheOpenButtonNeedsASelectedRow)
{
    ASSERT_NO_FATAL_FAILURE(open());
    if (IsSkipped())
        return;
    EXPECT_FALSE(openButton()->isEnabled());
    // Works without a registered client: adding needs only a caller the window serves.
    add(*daemon, QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app"));
    EXPECT_TRUE(openButton()->isEnabled());
    deselect(0);
    EXPECT_FALSE(openButton()->isEnabled());
    // Goes through the menu's action, so that the button is shown to follow a selection made there
    // as well as one made in the table.
    window()->findChild<QAction*>(QStringLiteral("selectAllMenuItem"))->trigger();
    EXPECT_TRUE(openButton()->isEnabled());
}

TEST_F(TrashWindowTest, WithoutAClientNothingIsSentAndTheWindowWaits)
{
    // Open rules: a window that sent anything to the wrong client would get it through.
    ASSERT_NO_FATAL_FAILURE(open(PrivateBus::Rules::Open));
    if (IsSkipped())
        return;
    add(*daemon, QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app"));
    openButton()->click();
    // That nothing was sent can't be waited for. Once the marker is in, a selection sent before it
    // would have been recorded too, so the empty list below is proof.
    sendMarker(*daemon);
    EXPECT_TRUE(daemon->recorder.selections().isEmpty());
    EXPECT_TRUE(controller->isWaiting());
    EXPECT_TRUE(indicatorRunning());
    EXPECT_EQ(terminations, 0);
}

TEST_F(TrashWindowTest, TheLatestRegisteredClientGetsTheAnswer)
{
    // Open rules: a window that sent anything to the wrong client would get it through.
    ASSERT_NO_FATAL_FAILURE(open(PrivateBus::Rules::Open));
    if (IsSkipped())
        return;
    // The first end still holds the daemon's name, so this one is known by its unique name alone.
    secondDaemon = std::make_unique<DaemonEnd>(bus->address(), QStringLiteral("second daemon"));
    ASSERT_EQ(daemon->call(QLatin1String(Member::kRegisterClient)).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(secondDaemon->call(QLatin1String(Member::kRegisterClient)).type(), QDBusMessage::ReplyMessage);
    // Comes from the first end on purpose: adding an application must not make its sender the
    // client again.
    add(*daemon, QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app"));
    openButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !secondDaemon->recorder.selections().isEmpty(); }));
    EXPECT_EQ(secondDaemon->recorder.selections(), (QList<QStringList>{{QStringLiteral("/t/A.app")}}));
    sendMarker(*daemon);
    EXPECT_TRUE(daemon->recorder.selections().isEmpty());
}

TEST_F(TrashWindowTest, RefusesCallersItDoesNotServeAndMembersTheContractLacks)
{
    // Open rules: the bus lets anyone call, so the refusals are the window's own.
    ASSERT_NO_FATAL_FAILURE(open(PrivateBus::Rules::Open));
    if (IsSkipped())
        return;
    // Runs a small client as another user, since this process is root and can't make a call the
    // window would refuse for its sender.
    const ProgramResult other = runProgramUnprivileged(
        testProgram(QStringLiteral("vantrel-bus-client")),
        {QStringLiteral("call"), QLatin1String(Member::kAddApplicationWithSourcePathDestinationPath),
         QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app")});
    EXPECT_EQ(other.status, 1) << "AccessDenied";
    const ProgramResult registration =
        runProgramUnprivileged(testProgram(QStringLiteral("vantrel-bus-client")),
                               {QStringLiteral("call"), QLatin1String(Member::kRegisterClient)});
    EXPECT_EQ(registration.status, 1) << "AccessDenied";
    // A refusal has to leave nothing behind: no row from the first call and no client from the
    // second.
    EXPECT_TRUE(controller->rows().isEmpty());
    EXPECT_TRUE(controller->client().isEmpty());

    struct Case
    {
        const char* member;
        QVariantList arguments;
        const char* error;
    };
    // An unknown member, and a known one with a single path where it takes two. Both are sent by
    // the daemon's end, which the window serves, so the errors concern the call and not the
    // caller.
    const Case cases[] = {
        {"OpenEverything", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {Member::kAddApplicationWithSourcePathDestinationPath,
         {QStringLiteral("/only/one")},
         "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const Case& c : cases) {
        const QDBusMessage reply = daemon->call(QLatin1String(c.member), c.arguments);
        EXPECT_EQ(reply.errorName(), QLatin1String(c.error)) << c.member;
    }
    EXPECT_TRUE(controller->rows().isEmpty());
}

TEST_F(TrashWindowTest, ASecondWindowWaitsForTheNameAndShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    if (IsSkipped())
        return;
    const QString address = bus->address();
    // A connection of its own makes the second window a rival for the name; on a shared one the
    // bus would see the same owner twice.
    QDBusConnection secondBus = QDBusConnection::connectToBus(address, QStringLiteral("second window"));
    {
        // The inner scope destroys the second window before its connection is closed below.
        VTRLTrashWindowController second(secondBus);
        second.setTerminator([] {});
        second.awakeFromNib();
        // The second window posts its start notice although it did not get the name, so the count
        // reaches two while the first remains the owner.
        ASSERT_TRUE(waitUntil([this] { return started->count == 2; }));
        EXPECT_EQ(nameOwner(), platform::systemBus().baseService());

        // The call is addressed to the well-known name, so it reaches the owner alone and the
        // second window's list stays empty.
        add(*daemon, QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app"));
        EXPECT_EQ(controller->rows().size(), 1);
        EXPECT_TRUE(second.rows().isEmpty());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second window"));
}

TEST_F(TrashWindowTest, NotFoundShowsTheAlertOnTheWindowAndQuitsAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(open());
    if (IsSkipped())
        return;
    ASSERT_EQ(daemon->call(QLatin1String(Member::kRegisterClient)).type(), QDBusMessage::ReplyMessage);
    add(*daemon, QStringLiteral("/Applications/A.app"), QStringLiteral("/t/A.app"));
    openButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !daemon->recorder.selections().isEmpty(); }));

    daemon->call(QLatin1String(Member::kVantrelNotFound));
    QMessageBox* alert = nullptr;
    // The alert need not be up when the call returns, so the test looks for it again and again
    // until it exists and is visible.
    ASSERT_TRUE(waitUntil([&] {
        alert = window()->findChild<QMessageBox*>(QStringLiteral("vantrelNotFoundAlert"));
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->text(), text("ALERT_VANTREL_NOT_FOUND_TITLE"));
    EXPECT_EQ(alert->informativeText(), text("ALERT_VANTREL_NOT_FOUND_MESSAGE"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // The wait is already undone while the alert is still open, and the window ends only after the
    // alert is answered.
    EXPECT_FALSE(controller->isWaiting());
    EXPECT_FALSE(indicator()->isVisible());
    EXPECT_TRUE(table()->isEnabled());
    EXPECT_TRUE(openButton()->isEnabled());
    EXPECT_EQ(terminations, 0);

    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), text("_OK_"));
    alert->buttons().front()->click();
    // The terminator is counted in this process, while the notice comes back over the bus, so the
    // two need not be seen at the same moment.
    ASSERT_TRUE(waitUntil([this] { return terminations == 1 && terminated->count == 1; }));
    EXPECT_TRUE(nameOwner().isEmpty());
}

TEST_F(TrashWindowTest, EachWayOfEndingPostsTheEndOnceAndGivesTheNameUp)
{
    ASSERT_NO_FATAL_FAILURE(open());
    if (IsSkipped())
        return;
    // Each entry reaches the window through the fixture when it runs, so it acts on the window
    // that is open then and not on the one open when the list was made.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"dismiss button", [this] { button("dismissButton")->click(); }},
        {"window closed", [this] { window()->close(); }},
        {"main application launched", [this] { daemon->call(QLatin1String(Member::kVantrelDidLaunch)); }},
    };
    int ends = 0;
    for (const auto& [way, end] : ways) {
        // The first way uses the window from open(); the later ones need a new one, as the one
        // before has ended.
        if (ends > 0)
            openWindow();
        // Ending a window that does not hold the name yet would make the check that it gave the
        // name up pass for nothing.
        ASSERT_TRUE(waitUntil([this] { return nameOwner() == platform::systemBus().baseService(); })) << way;
        end();
        ++ends;
        // The notices add up over the windows, to 1, 2 and 3, while the terminator's count is back
        // at 0 for each new window and so must be 1 every time.
        EXPECT_TRUE(waitUntil([&] { return terminated->count == ends; })) << way;
        EXPECT_EQ(terminations, 1) << way;
        EXPECT_TRUE(nameOwner().isEmpty()) << way;
        EXPECT_FALSE(controller->hasConnection()) << way;
    }
    // Every notice seen, each once: none came twice.
    started->observer.drain();
    terminated->observer.drain();
    EXPECT_EQ(terminated->count, ends);
}

TEST(TrashWindowTitleCell, TheTitleIsCentredVerticallyAndCutToTheFrame)
{
    struct Case
    {
        const char* what;
        QRectF frame;
        QSizeF text;
        QRectF expected;
    };
    // The top edge is the frame's plus half the height left over: 20 + (40 - 14) / 2 = 33. Too
    // wide a text is cut from 350 to the frame's 200. Too high a text keeps its height and sticks
    // out evenly on both sides: 0 + (10 - 16) / 2 = -3.
    const Case cases[] = {
        {"shorter than the frame", {10, 20, 200, 40}, {80, 14}, {10, 33, 80, 14}},
        {"longer than the frame", {10, 20, 200, 40}, {350, 14}, {10, 33, 200, 14}},
        {"higher than the frame", {0, 0, 100, 10}, {50, 16}, {0, -3, 50, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLTrashWIndowTitleTextFieldCell::titleRect(c.frame, c.text), c.expected) << c.what;
}

} // namespace
