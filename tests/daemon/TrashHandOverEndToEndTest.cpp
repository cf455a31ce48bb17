// The trash hand-over of a daemon in this process: what the writer's batches take for
// applications moved into the console user's Trash, and what the daemon does with them:
// the trash window (tests/programs/fake-trash-window, installed as "Vantrel Launcher" in
// the daemon's bundle) and the main application (tests/programs/main-application-stub),
// both started for the console user. As root (CI) the console user is an unprivileged
// user and the bus has the project's rules; otherwise the console user is this process's.
// The suite runs alone: the daemon asks whether a trash window runs anywhere on the
// machine, and the cases find their windows by name.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/ProcessTable.h"

#include "tests/daemon/DaemonRecords.h"
#include "tests/support/FakeFileSystemEventStream.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/JsonLines.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Record = VTRLQueueEntry::Record;

// The daemon's keys, names and notification strings are char constants, while the Qt calls below
// want QString. Latin-1 is enough for the ASCII names used here.
QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// Builds the record of a rename as the writer would hold it: the first argument is the old path
// and the second the new one. Swapping them would turn a move into the Trash into a move out of
// it.
std::shared_ptr<VTRLQueueEntry> moveEntry(const QString& application, const QString& from, const QString& to)
{
    auto entry = std::make_shared<VTRLQueueEntry>(application, nullptr, 0, 100);
    entry->setEventType(Record::kItemRenamed);
    entry->setFirstArgument(from);
    entry->setSecondArgument(to);
    return entry;
}

// The expected form of one moved application. It uses the controller's own keys, so a whole list
// can be compared with the result of applicationsMovedToTrash by equality.
QVariantMap pair(const QString& source, const QString& destination)
{
    return {{text(VTRLController::kSourcePathKey), source},
            {text(VTRLController::kDestinationPathKey), destination}};
}

// The calls a fake trash window recorded, as "Member(arguments)".
QStringList calls(const QString& log)
{
    QStringList found;
    for (const QJsonObject& line : JsonLines::read(log)) {
        // One log holds two kinds of lines: calls carry "member" and starts carry "uid". This
        // reader and starts() each pick their own kind, so a start never shifts the position of a
        // call.
        if (!line.contains(QStringLiteral("member")))
            continue;
        QStringList arguments;
        for (const QJsonValue& argument : line.value(QStringLiteral("arguments")).toArray())
            arguments.append(argument.toString());
        // The arguments are joined by a comma without a space, the form that added() builds. A
        // call without arguments gives, for example, "RegisterClient()".
        found.append(line.value(QStringLiteral("member")).toString() + u'(' + arguments.join(u',') + u')');
    }
    return found;
}

// The starts a program recorded.
QList<QJsonObject> starts(const QString& log)
{
    // The records keep the order of the log, so the first one is the earliest start since the log
    // was last removed.
    QList<QJsonObject> found;
    for (const QJsonObject& line : JsonLines::read(log)) {
        if (line.contains(QStringLiteral("uid")))
            found.append(line);
    }
    return found;
}

// Runs a real controller on a private bus, with a fixture tree for its files, a false process list
// and a false event stream. Cases put an application into the Trash with trashApplication(), which
// commits the batch in this process, and then read what the started programs wrote to windowLog
// and stubLog. Those programs work on their own time, so their effects are waited for, while the
// daemon's own state can be read directly.
class TrashHandOverEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and skips the case, but TearDown still runs. That is why
        // TearDown checks whether there is a controller.
        ASSERT_TRUE(tree.isValid());
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(consoleUid));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
        environment.set("VANTREL_FAKE_TRASH_WINDOW_LOG", QFile::encodeName(windowLog));
        environment.set("VANTREL_MAIN_APP_STUB_LOG", QFile::encodeName(stubLog));
        // The mode and the answer start out unset, so a value left in the caller's environment
        // can't change how the fake window behaves. Cases that need one set it themselves.
        environment.set("VANTREL_FAKE_TRASH_WINDOW_MODE", std::nullopt);
        environment.set("VANTREL_FAKE_TRASH_WINDOW_ANSWER", std::nullopt);

        trash = tree.homePath(QStringLiteral(".local/share/Trash"));
        tree.mkdir(trash + QStringLiteral("/files"));
        tree.mkdir(trash + QStringLiteral("/info"));
        tree.mkdir(tree.path(QStringLiteral("/Applications")));
        // windowProgram() is built from this path, so it has to be set before installTrashWindow()
        // runs.
        daemonBundle = tree.base() + QStringLiteral("/VantrelDaemon.app");
        tree.mkdir(daemonBundle + QStringLiteral("/Contents/MacOS"));
        platform::PropertyList::writeFile(
            daemonBundle + QStringLiteral("/Contents/Info.plist"),
            QVariantMap{
                {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.orbecksoftware.VantrelDaemon")},
                {QStringLiteral("CFBundleExecutable"), QStringLiteral("VantrelDaemon")}},
            platform::PropertyList::Format::Xml);
        // The test process has no bundle of its own. This makes the fixture's bundle the main one,
        // so the controller finds its trash window below the fixture.
        platform::Bundle::setMainBundlePath(daemonBundle);
        installTrashWindow();
        // The console user reaches the fixture, and owns the home and its Trash.
        tree.makeWorldWritable();
        // Only what exists by now changes hands, so this comes after the Trash folders are made.
        // Without root the console user is this process's user and owns the home already.
        if (::getuid() == 0)
            handToConsoleUser(tree.home());

        VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds(60000));
        // Only the cases about it wait for the time-out of a window's start.
        VTRLController::setTrashWindowStartTimeout(std::chrono::minutes(10));
        // The process list and the event stream are replaced before awakeFromNib() starts the
        // work, so the controller doesn't begin with the machine's real ones.
        controller = std::make_unique<VTRLController>();
        controller->setProcessSource(std::make_shared<FakeProcesses>());
        controller->setEventStreamFactory(
            [this] { return std::make_unique<FakeFileSystemEventStream>(stream); });
        controller->awakeFromNib();
        // A case may commit its batch only once the writer has come to rest. Otherwise the
        // start-up work could still run beside the first hand-over.
        ASSERT_TRUE(waitUntil([&] { return controller->isWriterWaiting(); }));
    }

    void TearDown() override
    {
        // The controller goes down first, while the programs it started still run. Killing them
        // earlier would let it see their ends as events of the case.
        if (controller)
            controller->shutdown();
        // These settings are static and outlive the fixture, so they are put back here for
        // whichever case runs next in the same process.
        VTRLController::setUpdateDatabaseInterval({});
        VTRLController::setTrashWindowStartTimeout({});
        platform::Bundle::setMainBundlePath({});
        // Whatever the test started from the fixture.
        const QString base = QDir(tree.base()).canonicalPath();
        // The base is canonical because it is compared with the start of an executable's path,
        // which a symbolic link in the temporary folder would defeat. The added slash keeps a
        // neighbour out: with the base /tmp/ab, /tmp/ab/x matches but /tmp/abc/x does not.
        for (const pid_t pid : platform::processIDs()) {
            if (pid != ::getpid() && platform::executablePath(pid).startsWith(base + u'/'))
                ::kill(pid, SIGKILL);
        }
    }

    // Gives the folder and everything in it to the console user.
    void handToConsoleUser(const QString& folder) const
    {
        // lchown changes a symbolic link itself and not what it points to, so nothing outside the
        // folder can change its owner.
        ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), consoleUid, consoleGid), 0);
        // Hidden is needed because the Trash lies below .local, which a plain listing leaves out.
        // System adds entries such as broken links, and links to folders are not followed.
        QDirIterator items(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (items.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(items.next()).constData(), consoleUid, consoleGid), 0);
    }

    QString windowProgram() const
    {
        // The place where the daemon looks for its window. Installing, removing and starting the
        // window all go through this path, so they can't drift apart.
        return daemonBundle + QStringLiteral("/Contents/MacOS/") + text(VTRLController::kTrashWindowSubpath);
    }

    void installTrashWindow() const
    {
        installTestProgram(QStringLiteral("fake-trash-window"), windowProgram());
    }

    // A copy of the main-application stub as an application bundle of the identifier and version.
    QString
    makeMainApplication(const QString& folder, const QString& name, const QString& version,
                        const QString& identifier = QStringLiteral("com.orbecksoftware.Vantrel")) const
    {
        const QString app = tree.makeApplication(folder, name, identifier, version);
        // The executable bears the name of the application, so its path is
        // <folder>/<name>.app/Contents/MacOS/<name>. The cases build the paths they expect by that
        // rule.
        installTestProgram(QStringLiteral("main-application-stub"),
                           app + QStringLiteral("/Contents/MacOS/") + name);
        return app;
    }

    // The cases use 0 for no hand-over, 1 for the trash window and 2 for starting the main
    // application directly. The preference is read for a later batch, so it is set before
    // trashApplication().
    void setBehaviour(int behaviour) const
    {
        ASSERT_TRUE(VTRLDaemonPreferences::setObject(behaviour,
                                                     text(VTRLDaemonPreferences::kTrashWindowBehaviourKey)));
    }

    // An application moved into the Trash by the Finder, in a batch of its own.
    QString trashApplication(const QString& name) const
    {
        const QString destination = trash + QStringLiteral("/files/") + name + QStringLiteral(".app");
        // The bundle is made only where the move ends. The source path never exists on disk; it is
        // known from the rename record alone.
        tree.makeApplication(trash + QStringLiteral("/files"), name, QStringLiteral("org.example.") + name);
        // The bundle must be in place before this call, because the daemon looks at the
        // destination while it handles the batch. Cases read the starting flag and the stored
        // history right after it, so they rely on both being settled when it returns.
        controller->commitEntries(
            {moveEntry(finder(), tree.path(QStringLiteral("/Applications/") + name + ".app"), destination)});
        return destination;
    }

    // The running trash windows.
    QList<pid_t> windowProcesses() const
    {
        QList<pid_t> found;
        for (const pid_t pid : platform::processIDs()) {
            const std::optional<platform::ProcessStatus> status = platform::processStatus(pid);
            // A process that has ended may stay in the table until its parent collects it, so it
            // is not counted. The match is by file name alone and so also finds a window of
            // another user or one from outside the fixture.
            if (status && !status->hasEnded() &&
                QFileInfo(platform::executablePath(pid)).fileName() ==
                    text(VTRLController::kTrashWindowProcessName))
                found.append(pid);
        }
        return found;
    }

    QString finder() const { return tree.path(QStringLiteral("/System/Library/CoreServices/Finder.app")); }
    QString source(const QString& name) const
    {
        return tree.path(QStringLiteral("/Applications/") + name + QStringLiteral(".app"));
    }
    QString destination(const QString& name) const
    {
        return trash + QStringLiteral("/files/") + name + QStringLiteral(".app");
    }
    QString added(const QString& name) const
    {
        // Both places are filled by one call to arg, so a path that happens to contain "%2" is not
        // taken for a place to fill.
        return QStringLiteral("AddApplicationWithSourcePathDestinationPath(%1,%2)")
            .arg(source(name), destination(name));
    }

    // Members are initialised in the order of their declaration. This one comes first because the
    // ids and the bus rules depend on it, and tree comes before the logs that lie in it.
    const bool root = ::getuid() == 0;
    const uid_t consoleUid = root ? kUnprivilegedUid : ::getuid();
    const gid_t consoleGid = root ? kUnprivilegedGid : ::getgid();
    FixtureTree tree;
    ScopedEnvironment environment;
    // With root the programs run as different users and the project's rules decide who may do
    // what. Without root there is only one user, for whom those rules would not fit.
    PrivateBus bus{root ? PrivateBus::Rules::Project : PrivateBus::Rules::Open};
    QString windowLog = tree.base() + QStringLiteral("/window.log");
    QString stubLog = tree.base() + QStringLiteral("/stub.log");
    QString trash;
    QString daemonBundle;
    // Each stream the factory makes gets this same feed. The shared pointer keeps it alive for a
    // stream that is still in use.
    std::shared_ptr<FakeFileSystemEventStream::Feed> stream =
        std::make_shared<FakeFileSystemEventStream::Feed>();
    // Declared last and so destroyed first, while the bus, the environment and the tree it uses
    // are still there.
    std::unique_ptr<VTRLController> controller;
};

// Follows the real window through its whole life: the daemon starts it, it announces itself and
// takes its bus name, the test plays the main application and says that it launched, and the
// window ends and gives the name back.
TEST_F(TrashHandOverEndToEnd, TheBuiltTrashWindowRunsAsTheConsoleUserUntilTheMainApplicationLaunched)
{
    // The real window in place of the fake, beside the core its daemon application carries.
    const QString window = daemonBundle + QStringLiteral("/Contents/MacOS/Vantrel Launcher.app");
    QDir(window).removeRecursively();
    ASSERT_TRUE(copyFolder(QStringLiteral(VANTREL_LAUNCHER_BUNDLE), window));
    QDir().mkpath(daemonBundle + QStringLiteral("/Contents/Frameworks"));
    QFile::link(QStringLiteral(VANTREL_CORE_BUNDLE),
                daemonBundle + QStringLiteral("/Contents/Frameworks/VantrelCore.framework"));
    // The daemon's windows show offscreen, and believe this process when it is not root.
    environment.set("QT_QPA_PLATFORM", "offscreen");
    environment.set("VANTREL_TRUSTED_BUS_UID", QByteArray::number(::getuid()));
    // The observers below hold references to these counters, so the counters are declared first
    // and outlive them.
    int started = 0;
    int terminated = 0;
    platform::DistributedNotificationObserver didStart(
        QStringLiteral("TrashWindowDidStart"), [&](const platform::DistributedNotification&) { ++started; });
    platform::DistributedNotificationObserver didTerminate(
        QStringLiteral("TrashWindowDidTerminate"),
        [&](const platform::DistributedNotification&) { ++terminated; });
    // Both must be listening before anything is trashed, since a notice sent earlier would be lost
    // and the waits below would run out.
    ASSERT_TRUE(didStart.isObserving() && didTerminate.isObserving());

    setBehaviour(1);
    trashApplication(QStringLiteral("X"));
    // This local hides the fixture's member of the same name for the rest of the case.
    QDBusConnection bus = platform::systemBus();
    const QString name = text(VTRLDaemonContract::kTrashWindowServiceName);
    // The notice and the bus name may come in either order, so both are waited for. The owner's
    // uid can only be asked for once the name is held. The long limit leaves room for a real
    // graphical program to start.
    ASSERT_TRUE(
        waitUntil([&] { return started == 1 && bus.interface()->isServiceRegistered(name).value(); }, 60000));
    const QDBusReply<uint> ownerUid = bus.interface()->serviceUid(name);
    ASSERT_TRUE(ownerUid.isValid());
    // The uid comes from the bus and not from the window's own word, so it shows which user the
    // process really runs as.
    EXPECT_EQ(ownerUid.value(), consoleUid);
    ASSERT_EQ(windowProcesses().size(), 1);

    QDBusMessage launched = QDBusMessage::createMethodCall(
        name, text(VTRLDaemonContract::kTrashWindowObjectPath),
        VTRLDaemonContract::interfaceName(text(VTRLDaemonContract::kTrashWindow)),
        text(VTRLDaemonContract::Member::kVantrelDidLaunch));
    // send() only queues the message and no reply is read, so the result shows in the notice of
    // termination and in the process being gone.
    ASSERT_TRUE(bus.send(launched));
    EXPECT_TRUE(waitUntil([&] { return terminated == 1 && windowProcesses().isEmpty(); }, 60000));
    // The name must not outlast its window, since a caller would take a registered name for a
    // window that can be talked to.
    EXPECT_FALSE(bus.interface()->isServiceRegistered(name).value());
}

} // namespace

// Calls applicationsMovedToTrash() on single records, so what counts as a trashed application is
// tested without a preference set or a program started. The bundles are laid out at the places
// where the moves end, because that is where they are looked for.
TEST_F(TrashHandOverEndToEnd, TheBatchesTakeApplicationsMovedIntoTheConsoleUsersTrash)
{
    const QString files = trash + QStringLiteral("/files");
    const QString applications = tree.path(QStringLiteral("/Applications"));
    tree.makeApplication(files, QStringLiteral("X"), QStringLiteral("org.example.X"));
    tree.writeFile(files + QStringLiteral("/Doc.pdf"), "%PDF");
    tree.makeApplication(files + QStringLiteral("/Suite"), QStringLiteral("A"),
                         QStringLiteral("org.example.A"));
    // B lies one folder deeper than A, so the case of the moved folder also shows that the search
    // goes below the first level.
    tree.makeApplication(files + QStringLiteral("/Suite/Tools"), QStringLiteral("B"),
                         QStringLiteral("org.example.B"));
    tree.makeApplication(files + QStringLiteral("/Nest.app/Contents/Helpers"), QStringLiteral("H"),
                         QStringLiteral("org.example.H"));
    // This Info.plist has no identifier, so Nest.app is not taken as an application itself. The
    // expected pair is that of the H.app inside it.
    tree.writeFile(files + QStringLiteral("/Nest.app/Contents/Info.plist"), "<plist/>");
    // Another user's Trash on the same volume.
    const uid_t other = root ? kSecondUnprivilegedUid : ::getuid() + 1;
    // The folder is told apart by the uid in its name: when this process runs as 1000, it is
    // ".Trash-1001". That user need not exist, because only the number matters.
    const QString otherTrash = tree.root() + QStringLiteral("/.Trash-%1").arg(other);
    tree.makeApplication(otherTrash + QStringLiteral("/files"), QStringLiteral("X"),
                         QStringLiteral("org.example.X"));
    if (root) {
        // Only root can give a folder away. Without root the foreign number in the folder's name
        // is the only difference.
        ASSERT_EQ(::chown(QFile::encodeName(otherTrash).constData(), other, other), 0);
    }

    const QString shell = QStringLiteral("/usr/bin/mv");
    struct Case
    {
        const char* what;
        QString application;
        QString from;
        QString to;
        QList<QVariantMap> pairs;
    };
    // An application inside a moved folder keeps its path below that folder. Moving
    // Applications/Suite to files/Suite and finding files/Suite/Tools/B.app gives
    // Applications/Suite/Tools/B.app as the source. An empty list means nothing is handed over, as
    // for a document or a move that begins in the Trash.
    const Case cases[] = {
        {"the Finder moves an application",
         finder(),
         applications + "/X.app",
         files + "/X.app",
         {pair(applications + "/X.app", files + "/X.app")}},
        {"a desktop file manager moves it",
         "/usr/bin/nautilus",
         applications + "/X.app",
         files + "/X.app",
         {pair(applications + "/X.app", files + "/X.app")}},
        {"a trash tool moves it",
         "/usr/bin/gio",
         applications + "/X.app",
         files + "/X.app",
         {pair(applications + "/X.app", files + "/X.app")}},
        {"the Finder moves a document", finder(), applications + "/Doc.pdf", files + "/Doc.pdf", {}},
        {"anyone moves a folder of applications",
         shell,
         applications + "/Suite",
         files + "/Suite",
         {pair(applications + "/Suite/A.app", files + "/Suite/A.app"),
          pair(applications + "/Suite/Tools/B.app", files + "/Suite/Tools/B.app")}},
        {"a move inside the Trash", finder(), files + "/sub/X.app", files + "/X.app", {}},
        {"a shell moves an application",
         shell,
         applications + "/Nest.app",
         files + "/Nest.app",
         {pair(applications + "/Nest.app/Contents/Helpers/H.app",
               files + "/Nest.app/Contents/Helpers/H.app")}},
        {"a move into another user's Trash",
         finder(),
         applications + "/X.app",
         otherTrash + "/files/X.app",
         {}},
        {"a move out of the Trash", finder(), files + "/X.app", applications + "/X.app", {}},
    };
    for (const Case& c : cases) {
        const auto entry = moveEntry(c.application, c.from, c.to);
        // Lists compare in order, so for the moved folder A.app has to come before Tools/B.app.
        EXPECT_EQ(controller->applicationsMovedToTrash(*entry), c.pairs) << c.what;
    }

    // A named pipe where a bundle's Info.plist would be, in a trashed folder: the batch
    // completes (nothing waits for a writer at the pipe's other end).
    const QString pipes = files + QStringLiteral("/Pipes/Thing/Contents");
    tree.mkdir(pipes);
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipes + QStringLiteral("/Info.plist")).constData(), 0644), 0);
    const auto pipeEntry =
        moveEntry(shell, applications + QStringLiteral("/Pipes"), files + QStringLiteral("/Pipes"));
    // Both ways in are tried, the batch and the direct call. The result is not compared: a daemon
    // that opened the pipe would hang here and never reach the end of the case.
    controller->commitEntries({pipeEntry});
    controller->applicationsMovedToTrash(*pipeEntry);
}

TEST_F(TrashHandOverEndToEnd, WithoutTheBehaviourNothingIsShownOrStarted)
{
    // A main application stands ready, so a start made by mistake would succeed and leave a
    // record.
    makeMainApplication(tree.path(QStringLiteral("/Applications")), QStringLiteral("Vantrel"),
                        QStringLiteral("3"));
    // Here -1 means that the preference is left unset. It has to come first, because once 0 is
    // stored the loop does not remove it again.
    for (const int behaviour : {-1, 0}) {
        if (behaviour >= 0)
            setBehaviour(behaviour);
        trashApplication(QStringLiteral("X"));
        EXPECT_FALSE(controller->isTrashWindowStarting()) << behaviour;
    }
    // Either program would have recorded its start as it began; a started one would also
    // have made the flag above stay set until it ended.
    EXPECT_TRUE(starts(windowLog).isEmpty());
    EXPECT_TRUE(starts(stubLog).isEmpty());
}

TEST_F(TrashHandOverEndToEnd, TheTrashWindowIsStartedOnceAndGetsWhatQueuedBeforeItAnnouncedItself)
{
    setBehaviour(1);
    // Two batches before the window's notice can be served (this thread serves it).
    trashApplication(QStringLiteral("X"));
    trashApplication(QStringLiteral("Y"));
    // Both batches are expected behind a single RegisterClient(): what queues while the window
    // starts goes out together once the window announces itself, in the order it was trashed.
    const QStringList queued{QStringLiteral("RegisterClient()"), added(QStringLiteral("X")),
                             added(QStringLiteral("Y"))};
    // The wait asks only for enough calls. The comparison after it then shows their content and
    // order, which gives a better message than a wait that runs out.
    ASSERT_TRUE(waitUntil([&] { return calls(windowLog).size() >= 3; }))
        << calls(windowLog).join(u'\n').toStdString();
    EXPECT_EQ(calls(windowLog), queued);
    const QList<QJsonObject> started = starts(windowLog);
    ASSERT_EQ(started.size(), 1);
    // The argument tells that the daemon started the window, in contrast to the windows which
    // other cases start themselves without arguments.
    EXPECT_EQ(started[0].value("arguments").toArray(), QJsonArray{"--daemon"});
    EXPECT_EQ(started[0].value("uid").toInteger(), qint64(consoleUid));
    EXPECT_FALSE(controller->isTrashWindowStarting());

    // A window that runs gets the next ones at once.
    trashApplication(QStringLiteral("Z"));
    ASSERT_TRUE(waitUntil([&] { return calls(windowLog).size() >= 5; }));
    // Each hand-over begins with its own RegisterClient(), so Z adds two calls to the three before
    // it, five in all.
    EXPECT_EQ(calls(windowLog),
              (queued + QStringList{QStringLiteral("RegisterClient()"), added(QStringLiteral("Z"))}));
    // Still one start: Z went to the window that was already running.
    EXPECT_EQ(starts(windowLog).size(), 1);
}

// Each case breaks the start of the window, trashes X, waits until the daemon has given up, mends
// the fault and trashes Y. X must not be lost: the window started for Y gets both.
TEST_F(TrashHandOverEndToEnd, AWindowThatDoesNotStartOrEndsUnannouncedIsStartedAgainByTheNextPair)
{
    setBehaviour(1);
    struct Case
    {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        int startsBefore; // the failed start's own record
    };
    const Case cases[] = {
        {"no window program", [&] { QFile::remove(windowProgram()); }, [&] { installTrashWindow(); }, 0},
        {"a window that ends before it announces itself",
         [&] { environment.set("VANTREL_FAKE_TRASH_WINDOW_MODE", "exit"); },
         [&] { environment.set("VANTREL_FAKE_TRASH_WINDOW_MODE", std::nullopt); }, 1},
        {"a window that never announces itself",
         [&] {
             environment.set("VANTREL_FAKE_TRASH_WINDOW_MODE", "silent");
             // Short enough to be waited out here. The value lasts beyond the case, so mendIt sets
             // the long one again, or a slow but healthy window for Y could be given up as well.
             VTRLController::setTrashWindowStartTimeout(std::chrono::milliseconds(200));
         },
         [&] {
             environment.set("VANTREL_FAKE_TRASH_WINDOW_MODE", std::nullopt);
             VTRLController::setTrashWindowStartTimeout(std::chrono::minutes(10));
         },
         1},
    };
    for (const Case& c : cases) {
        // The counts below begin at zero for each case, so the calls and starts of the case before
        // must be gone.
        QFile::remove(windowLog);
        c.breakIt();
        trashApplication(QStringLiteral("X"));
        // Y may only be trashed after the failed start is given up. Until then it would queue for
        // that start and cause no new one.
        ASSERT_TRUE(waitUntil([&] { return !controller->isTrashWindowStarting(); })) << c.what;
        // A silent window may be given up before it has even written its start (a slow
        // machine); it still runs and writes it.
        EXPECT_TRUE(waitUntil([&] { return starts(windowLog).size() >= c.startsBefore; })) << c.what;
        // The wait above accepts more starts than expected, and this comparison rules them out.
        // With no program installed the count stays at 0.
        EXPECT_EQ(starts(windowLog).size(), c.startsBefore) << c.what;
        c.mendIt();
        trashApplication(QStringLiteral("Y"));
        ASSERT_TRUE(waitUntil([&] { return calls(windowLog).size() >= 3; })) << c.what;
        // X comes first although its own start failed, so the daemon kept it in the queue and Y
        // was added behind it.
        EXPECT_EQ(calls(windowLog), (QStringList{QStringLiteral("RegisterClient()"),
                                                 added(QStringLiteral("X")), added(QStringLiteral("Y"))}))
            << c.what;
        // One start more than the failed one left behind. For the silent window that makes two,
        // and both processes are then running, so the loop below ends both.
        EXPECT_EQ(starts(windowLog).size(), c.startsBefore + 1) << c.what;
        // The next case starts without a window.
        for (const pid_t pid : windowProcesses())
            ::kill(pid, SIGTERM);
        // Signals take effect later. A window still running would be handed the next X directly,
        // and the start that the next case breaks would never be tried.
        ASSERT_TRUE(waitUntil([&] { return windowProcesses().isEmpty(); })) << c.what;
    }
}

TEST_F(TrashHandOverEndToEnd, AWindowNameHeldByAnotherUserGetsNothingAndKeepsNothingFromTheRightfulWindow)
{
    if (!root)
        GTEST_SKIP() << "another user's window needs root to start";
    setBehaviour(1);
    // Another user's window (a copy of the same program under the same name) holds the
    // name first and announces itself.
    const QString squatterLog = tree.base() + QStringLiteral("/squatter.log");
    // A program takes the log path from the environment it is started with. It points to the other
    // log only while the other user's window starts and is switched back before the daemon starts
    // its own, which keeps the calls to the two apart.
    environment.set("VANTREL_FAKE_TRASH_WINDOW_LOG", QFile::encodeName(squatterLog));
    // The file name has to be the one the daemon looks for, so that only the user tells the two
    // windows apart.
    const QString squatter =
        tree.base() + QStringLiteral("/other/") + text(VTRLController::kTrashWindowProcessName);
    ASSERT_TRUE(installTestProgram(QStringLiteral("fake-trash-window"), squatter));
    startProgramAs(squatter, {}, kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    ASSERT_TRUE(waitUntil([&] { return starts(squatterLog).size() == 1 && !windowProcesses().isEmpty(); }));
    environment.set("VANTREL_FAKE_TRASH_WINDOW_LOG", QFile::encodeName(windowLog));
    const QString name = text(VTRLDaemonContract::kTrashWindowServiceName);
    // The name must be taken before anything is trashed, or the daemon's own window might get it
    // first and the case would test nothing.
    ASSERT_TRUE(
        waitUntil([&] { return platform::systemBus().interface()->isServiceRegistered(name).value(); }));
    // This is the unique name of the connection, which changes with the owner. It shows later
    // whether the same window still holds the well-known name.
    const QString squatterOwner = platform::systemBus().interface()->serviceOwner(name).value();

    // The daemon starts its own window, which waits in the name's queue behind the other
    // user's and gets what was trashed.
    trashApplication(QStringLiteral("X"));
    ASSERT_TRUE(waitUntil([&] { return calls(windowLog).size() >= 2; }))
        << calls(windowLog).join(u'\n').toStdString();
    // The daemon's window got its calls while another connection owned the name, so the daemon did
    // not simply send them to whoever holds it.
    EXPECT_EQ(platform::systemBus().interface()->serviceOwner(name).value(), squatterOwner)
        << "the other user's window still holds the name";

    // The other user's notice was not that user's to give: nothing is started for it.
    const ProgramResult notice = runProgramUnprivileged(
        testProgram(QStringLiteral("vantrel-bus-client")),
        {QStringLiteral("post"), text(VTRLController::kTrashWindowDidStartNotification)}, 60000,
        kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    // The post itself succeeds, so what follows shows how the daemon treats the notice and not
    // that the notice failed to go out.
    EXPECT_EQ(notice.status, 0);
    // The running window gets the next one at once.
    trashApplication(QStringLiteral("Y"));
    ASSERT_TRUE(waitUntil([&] { return calls(windowLog).size() >= 4; }));
    // Two calls for each hand-over and nothing in between, so the other user's notice led to no
    // call either.
    EXPECT_EQ(calls(windowLog),
              (QStringList{QStringLiteral("RegisterClient()"), added(QStringLiteral("X")),
                           QStringLiteral("RegisterClient()"), added(QStringLiteral("Y"))}));
    EXPECT_EQ(starts(windowLog).size(), 1);
    // Not even a RegisterClient() may reach the other user's window, since the calls that follow
    // it carry the paths of what was trashed.
    EXPECT_EQ(calls(squatterLog), QStringList());
}

TEST_F(TrashHandOverEndToEnd, WithoutAClientTheMainApplicationIsStartedFromItsHistoryElseTheNewestCopy)
{
    setBehaviour(2);
    const QString applications = tree.path(QStringLiteral("/Applications"));
    const QString elsewhere = tree.path(QStringLiteral("/Elsewhere"));
    // This copy lies outside the Applications folder and stays there through all the cases. The
    // search for the newest copy does not find it: the last case expects no copy although this one
    // exists.
    const QString fromHistory =
        makeMainApplication(elsewhere, QStringLiteral("Vantrel"), QStringLiteral("1")) +
        QStringLiteral("/Contents/MacOS/Vantrel");
    const QString missing = tree.path(QStringLiteral("/Gone/Vantrel.app/Contents/MacOS/Vantrel"));
    const QString historyKey = text(VTRLDaemonPreferences::kLaunchHistoryKey);
    struct Case
    {
        const char* what;
        QStringList history;
        QStringList copies; // name:version in the Applications folder
        QString started;    // the executable started; empty: none, and the window is told
        QStringList historyAfter;
    };
    // In the first case the missing path is dropped and the next entry wins, even over version 10
    // in Applications. In the second, 10 beats 9, which a comparison as text would turn round, and
    // New is expected over Same at equal versions. The history is then empty, so the daemon does
    // not record the copy it starts.
    const Case cases[] = {
        {"the first entry that exists", {missing, fromHistory}, {"Vantrel:10"}, fromHistory, {fromHistory}},
        {"the newest copy by number",
         {missing},
         {"Old:9", "New:10", "Same:10"},
         applications + "/New.app/Contents/MacOS/New",
         {}},
        {"no copy at all", {}, {}, {}, {}},
    };
    // A window of the console user's is there to be told.
    startProgramAs(windowProgram(), {}, consoleUid, consoleGid);
    // The window must hold its name before the first batch, or the daemon would have no window to
    // tell when it finds no main application.
    ASSERT_TRUE(waitUntil([] {
        return platform::systemBus()
            .interface()
            ->isServiceRegistered(QStringLiteral("com.orbecksoftware.TrashWindowConnection"))
            .value();
    }));
    for (const Case& c : cases) {
        // Copies of the case before would take part in the search for the newest one, so the
        // folder is emptied each time.
        QDir(applications).removeRecursively();
        tree.mkdir(applications);
        // An entry such as "New:10" gives the bundle New.app with the version 10.
        for (const QString& copy : c.copies)
            makeMainApplication(applications, copy.section(u':', 0, 0), copy.section(u':', 1));
        QVariantList history;
        for (const QString& path : c.history)
            history.append(VTRLFSRefSerialization::dataFromFSRef(path));
        ASSERT_TRUE(VTRLDaemonPreferences::setObject(history, historyKey));
        QFile::remove(stubLog);
        // The window lives through all the cases and its log is kept, so only the calls after this
        // point belong to the current case.
        const int told = calls(windowLog).size();

        const QString x = trashApplication(QStringLiteral("X"));
        if (c.started.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return calls(windowLog).size() > told; })) << c.what;
            // Exactly one call, without a RegisterClient() before it. The window ends after it, so
            // this case has to stay the last in the table.
            EXPECT_EQ(calls(windowLog).mid(told), QStringList{QStringLiteral("VantrelNotFound()")}) << c.what;
            EXPECT_TRUE(starts(stubLog).isEmpty()) << c.what;
            break; // the window has ended
        }
        ASSERT_TRUE(waitUntil([&] { return !starts(stubLog).isEmpty(); })) << c.what;
        const QJsonObject start = starts(stubLog).constFirst();
        // The stub may report its path with links resolved, so the expected path is resolved too
        // before the two are compared.
        EXPECT_EQ(start.value("executable").toString(), QFileInfo(c.started).canonicalFilePath()) << c.what;
        EXPECT_EQ(start.value("arguments").toArray(), (QJsonArray{"--files", x})) << c.what;
        EXPECT_EQ(start.value("uid").toInteger(), qint64(consoleUid)) << c.what;
        QStringList kept;
        for (const QVariant& entry : VTRLDaemonPreferences::objectForKey(historyKey).toList())
            kept.append(VTRLFSRefSerialization::FSRefFromData(entry.toByteArray()).value_or(QString()));
        // An entry that can't be read back turns into an empty string and makes the comparison
        // fail, instead of being left out unseen.
        EXPECT_EQ(kept, c.historyAfter) << c.what;
        // Nothing is said to the window until a main application registers.
        EXPECT_EQ(calls(windowLog).size(), told) << c.what;
    }
}

TEST_F(TrashHandOverEndToEnd, TheWindowsAnswerIsHandedOverOnlyFromTheWindow)
{
    setBehaviour(1);
    makeMainApplication(tree.path(QStringLiteral("/Applications")), QStringLiteral("Vantrel"),
                        QStringLiteral("2"));
    // The window answers with the first application it is given.
    environment.set(
        "VANTREL_FAKE_TRASH_WINDOW_ANSWER",
        QJsonDocument(QJsonArray{destination(QStringLiteral("X"))}).toJson(QJsonDocument::Compact));
    trashApplication(QStringLiteral("X"));
    // With this behaviour the daemon starts the main application only after the window has
    // answered, so a start here shows the whole way round: daemon, window, daemon, main
    // application.
    ASSERT_TRUE(waitUntil([&] { return !starts(stubLog).isEmpty(); }));
    EXPECT_EQ(starts(stubLog).constFirst().value("arguments").toArray(),
              (QJsonArray{"--files", destination(QStringLiteral("X"))}));

    // The same call from anyone else is refused and starts nothing.
    const ProgramResult other =
        runProgram(testProgram(QStringLiteral("vantrel-bus-client")),
                   {QStringLiteral("call"), QStringLiteral("TrashWindowDidSelectApplicationsForDeletion"),
                    QStringLiteral("[\"%1\"]").arg(destination(QStringLiteral("X")))});
    // The path is one the window was really sent, so only the caller is wrong. Without root the
    // client even runs as the same user as the window, so being the console user is not enough to
    // be heard.
    EXPECT_EQ(other.status, 1);
    // Still the one start from the window's own answer.
    EXPECT_EQ(starts(stubLog).size(), 1);
    EXPECT_EQ(calls(windowLog).size(), 2); // RegisterClient and the add: nothing since
}

TEST_F(TrashHandOverEndToEnd, TheLaunchHistoryIsLookedAtWithTheConsoleUsersRights)
{
    if (!root) {
        // Where the root cases are required, a run without root must fail here, or the case could
        // go missing without a trace.
        if (rootTestsRequired())
            FAIL() << "a folder only root may enter needs a console user who is not root";
        GTEST_SKIP() << "a folder only root may enter needs a console user who is not root";
    }
    setBehaviour(2);
    const QString historyKey = text(VTRLDaemonPreferences::kLaunchHistoryKey);
    const QString reachable = makeMainApplication(tree.path(QStringLiteral("/Elsewhere")),
                                                  QStringLiteral("Vantrel"), QStringLiteral("1")) +
                              QStringLiteral("/Contents/MacOS/Vantrel");
    // A copy of the main application in a folder that only root may enter.
    const QString closed = tree.path(QStringLiteral("/RootOnly"));
    // This copy has the higher version and comes first in the history, so it would be started if
    // the daemon looked with root's rights.
    const QString hidden = makeMainApplication(closed, QStringLiteral("Vantrel"), QStringLiteral("2")) +
                           QStringLiteral("/Contents/MacOS/Vantrel");
    // The folder belongs to root, so 0700 shuts the console user out while this process can still
    // make and see what lies in it.
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    // Whether an entry there exists must not show: both give the same result.
    struct Case
    {
        const char* what;
        QString entry;
    };
    const Case cases[] = {
        {"an entry that exists in the closed folder", hidden},
        {"an entry that does not exist there", closed + QStringLiteral("/Gone.app/Contents/MacOS/Gone")},
    };
    for (const Case& c : cases) {
        // The closed entry stands before the reachable one, so the daemon has to judge it first
        // and can't stop early at a good entry.
        ASSERT_TRUE(
            VTRLDaemonPreferences::setObject(QVariantList{VTRLFSRefSerialization::dataFromFSRef(c.entry),
                                                          VTRLFSRefSerialization::dataFromFSRef(reachable)},
                                             historyKey));
        QFile::remove(stubLog);
        const QString x = trashApplication(QStringLiteral("X"));
        QStringList kept;
        for (const QVariant& entry : VTRLDaemonPreferences::objectForKey(historyKey).toList())
            kept.append(VTRLFSRefSerialization::FSRefFromData(entry.toByteArray()).value_or(QString()));
        // The entry is dropped in both cases, also where the file exists. A difference in what is
        // kept would tell the console user what lies in the closed folder.
        EXPECT_EQ(kept, QStringList{reachable}) << c.what;
        ASSERT_TRUE(waitUntil([&] { return !starts(stubLog).isEmpty(); })) << c.what;
        const QJsonObject start = starts(stubLog).constFirst();
        EXPECT_EQ(start.value("executable").toString(), QFileInfo(reachable).canonicalFilePath()) << c.what;
        EXPECT_EQ(start.value("arguments").toArray(), (QJsonArray{"--files", x})) << c.what;
    }
}

// The window is sent X alone and answers with more. Whatever the answer holds, the main
// application must be started with X only and with X once.
TEST_F(TrashHandOverEndToEnd, TheWindowsAnswerTakesOnlyWhatTheWindowWasSent)
{
    setBehaviour(1);
    const QString mainApplication = makeMainApplication(tree.path(QStringLiteral("/Applications")),
                                                        QStringLiteral("Vantrel"), QStringLiteral("2"));
    const QString x = destination(QStringLiteral("X"));
    struct Case
    {
        const char* what;
        QStringList answer; // the window is sent X only
    };
    // Each answer contains X, so each case ends in a start that can be waited for. The extra
    // entries stand before X in some cases and after it in others, so neither place may let them
    // through or cost X its turn. A file URL and a plain path of the same application count as
    // one.
    const Case cases[] = {
        {"an application outside the Trash", {mainApplication, x}},
        {"an application in the Trash that was not sent", {destination(QStringLiteral("Y")), x}},
        {"the one sent, twice (once as a URL)", {QUrl::fromLocalFile(x).toString(), x}},
        {"the one sent, then others", {x, QStringLiteral("/etc"), destination(QStringLiteral("Y"))}},
    };
    for (const Case& c : cases) {
        // Set before X is trashed, because the window started for it takes its answer from the
        // environment it is given.
        environment.set("VANTREL_FAKE_TRASH_WINDOW_ANSWER",
                        QJsonDocument(QJsonArray::fromStringList(c.answer)).toJson(QJsonDocument::Compact));
        // An old record would satisfy the wait below at once, and the case would then compare the
        // start of the one before.
        QFile::remove(stubLog);
        trashApplication(QStringLiteral("X"));
        ASSERT_TRUE(waitUntil([&] { return !starts(stubLog).isEmpty(); })) << c.what;
        EXPECT_EQ(starts(stubLog).constFirst().value("arguments").toArray(), (QJsonArray{"--files", x}))
            << c.what;
        // The next case has a window of its own.
        for (const pid_t pid : windowProcesses())
            ::kill(pid, SIGTERM);
        // Both are waited for, since the end of the process and the release of its name on the bus
        // are seen separately. A leftover of either could make the daemon take the old window for
        // a running one, and it would still give the old answer.
        ASSERT_TRUE(waitUntil([&] {
            return windowProcesses().isEmpty() &&
                   !platform::systemBus()
                        .interface()
                        ->isServiceRegistered(QStringLiteral("com.orbecksoftware.TrashWindowConnection"))
                        .value();
        })) << c.what;
    }
}
