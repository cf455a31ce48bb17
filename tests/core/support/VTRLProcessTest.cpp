/*
 * Checks process records and end-of-process reports against real processes: this test program,
 * children run from copies of /bin/sleep, and a forked child that has been reaped. The first tests
 * look a process up through the table or by id and compare its name, URL, bundle and parent. The
 * later ones attach a watcher to a child, let the child end, and count what reaches a recording
 * delegate. Reports travel through the main thread's event queue, so a test has to serve events
 * before it can tell whether one came or stayed away.
 */
#include "core/support/VTRLProcess.h"
#include "core/support/VTRLProcessWatcher.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Copies a real program to a path, so that the kernel reports that path as its executable.
QString installProgram(const FixtureTree& fx, const QString& path)
{
    // QFile::copy neither creates missing directories nor overwrites a file, hence the mkdir and
    // the remove before it.
    fx.mkdir(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
        return {};
    // The flags add up to mode 0755: the owner may write the copy, group and others may read and
    // run it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    return path;
}

// Goes through the table rather than processWithID(), so that callers check the table's own
// records. A pid that is not listed gives null.
std::shared_ptr<VTRLProcess> findInTable(pid_t pid)
{
    for (const auto& p : VTRLSystemAuxiliaries::processTable())
        if (p->pid() == pid)
            return p;
    return nullptr;
}

// Keeps a program running for the length of a scope. The constructor waits for the start, so pid()
// can be used at once; it is 0 if the program did not start. The destructor also runs when a
// failed ASSERT leaves the test early, so no child stays behind.
struct Child
{
    QProcess process;
    explicit Child(const QString& program)
    {
        process.start(program, {QStringLiteral("30")});
        process.waitForStarted();
    }
    ~Child()
    {
        // Without the kill, the wait would last for the rest of the 30 seconds of sleep.
        process.kill();
        process.waitForFinished();
    }
    pid_t pid() const { return pid_t(process.processId()); }
};

} // namespace

TEST(VTRLProcess, TableIsSortedAndDescribesThisProcess)
{
    const auto table = VTRLSystemAuxiliaries::processTable();
    ASSERT_FALSE(table.isEmpty());
    // Strictly rising ids show the order and also that no process is listed twice.
    for (qsizetype i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1]->pid(), table[i]->pid());

    const auto self = findInTable(getpid());
    ASSERT_TRUE(self);
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    EXPECT_EQ(self->url(), QUrl::fromLocalFile(exe));
    // The full file name, not the kernel's 15-character command name.
    EXPECT_EQ(self->name(), QFileInfo(exe).fileName());
    EXPECT_EQ(self->uid(), geteuid());
    EXPECT_TRUE(self->bundleURL().isEmpty());

    const auto current = VTRLProcess::currentProcess();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->pid(), getpid());
    EXPECT_TRUE(VTRLSystemAuxiliaries::processWithNameExists(self->name()));
    EXPECT_FALSE(VTRLSystemAuxiliaries::processWithNameExists(QStringLiteral("no-such-process-name-here")));
    const auto named = VTRLSystemAuxiliaries::processesWithName(self->name());
    // Other processes may share the name, so this one is searched for among the results instead of
    // being expected alone.
    EXPECT_TRUE(std::any_of(named.begin(), named.end(), [](const auto& p) { return p->pid() == getpid(); }));
}

TEST(VTRLProcess, ChildInsideHelperApplicationNamesInnermostBundle)
{
    FixtureTree fx;
    const QString outer = fx.makeApplication(fx.path("/Applications"), "Outer", "com.example.outer");
    // Inner lies inside Outer, so the tool's path runs through two bundles and the record must
    // choose the nearer one.
    const QString inner = fx.makeApplication(outer + "/Contents/Helpers", "Inner", "com.example.inner");
    // Both program names are longer than 15 characters, so a name cut by the kernel would fail the
    // comparisons below.
    const QString tool = installProgram(fx, inner + "/Contents/MacOS/inner-helper-tool-long");
    const QString loose = installProgram(fx, fx.path("/usr/local/bin/loose-command-line-tool"));
    ASSERT_FALSE(tool.isEmpty());
    ASSERT_FALSE(loose.isEmpty());

    Child helper(tool);
    Child plain(loose);
    ASSERT_GT(helper.pid(), 0);

    const auto inTable = findInTable(helper.pid());
    ASSERT_TRUE(inTable);
    EXPECT_EQ(inTable->url(), QUrl::fromLocalFile(tool));
    EXPECT_EQ(inTable->name(), "inner-helper-tool-long");
    EXPECT_EQ(inTable->bundleURL(), QUrl::fromLocalFile(inner));
    EXPECT_EQ(inTable->bundleIdentifier(), "com.example.inner");
    EXPECT_TRUE(inTable->description().contains("bundle identifier = com.example.inner"));

    const auto outside = VTRLProcess::processWithID(plain.pid());
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->name(), "loose-command-line-tool");
    EXPECT_EQ(outside->url(), QUrl::fromLocalFile(loose));
    EXPECT_TRUE(outside->bundleURL().isEmpty());
    EXPECT_TRUE(outside->bundleIdentifier().isNull());

    // The parent is looked up once and kept.
    const auto parent = outside->parentProcess();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->pid(), getpid());
    // Compares the returned handles, not the pids: a second lookup giving an equal but separate
    // record would fail here.
    EXPECT_EQ(outside->parentProcess(), parent);
    EXPECT_EQ(VTRLSystemAuxiliaries::parentProcessIDOfProcessWithID(plain.pid()), getpid());
}

TEST(VTRLProcess, EndedProcessHasNoRecordAndNoParent)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and stream flushes inherited from the test program, which
    // exit() would run again in the child.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is reaped, the child stays in the process table as a zombie and its pid is not yet
    // free.
    waitpid(child, &status, 0);

    EXPECT_EQ(VTRLSystemAuxiliaries::parentProcessIDOfProcessWithID(child), -1);
    EXPECT_EQ(VTRLProcess::processWithID(child), nullptr);
    EXPECT_EQ(VTRLProcess::processWithID(0), nullptr);

    // A record whose parent no longer exists answers null both times.
    platform::ProcessInfo orphan;
    orphan.pid = getpid();
    orphan.ppid = child;
    orphan.uid = geteuid();
    VTRLProcess record(orphan);
    EXPECT_EQ(record.parentProcess(), nullptr);
    EXPECT_EQ(record.parentProcess(), nullptr);

    const VTRLProcess empty;
    EXPECT_EQ(empty.pid(), -1);
    // This is -1 converted to an unsigned 32-bit id, the counterpart of the pid above.
    EXPECT_EQ(empty.uid(), 4294967295u);
    EXPECT_TRUE(empty.name().isNull());
}

TEST(VTRLProcess, RootProcessSeenByOrdinaryUserIsNamedFromItsArgumentWithoutURL)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to compare the two views";
    // This test program runs as root: as root it has its URL, as nobody only its name.
    const auto asRoot = VTRLProcess::processWithID(getpid());
    ASSERT_TRUE(asRoot);
    ASSERT_FALSE(asRoot->url().isEmpty());
    const QString expectedName = asRoot->name();
    ASSERT_GT(expectedName.size(), 15) << "the name must be longer than the kernel's command name";

    // Captured by value of this process's id, so that the lambda asks about this process and not
    // about the one it may run in.
    const pid_t parent = getpid();
    const int outcome = runUnprivileged([&] {
        const auto seen = VTRLProcess::processWithID(parent);
        if (!seen)
            return 1;
        if (!seen->url().isEmpty())
            return 2;
        if (seen->name() != expectedName)
            return 3;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
}

namespace {

// Counts the reports and keeps the last one. The fields have no lock because the test reads them
// on the main thread, where the reports are expected too; onMainThread records whether that held.
class RecordingDelegate : public VTRLProcessWatcherDelegate
{
public:
    void processWatcherProcessWithIdDidEnd(VTRLProcessWatcher* watcher, pid_t pid) override
    {
        ++calls;
        lastPid = pid;
        lastWatcher = watcher;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int calls = 0;
    pid_t lastPid = 0;
    VTRLProcessWatcher* lastWatcher = nullptr;
    bool onMainThread = false;
};

} // namespace

TEST(VTRLProcessWatcher, ReportsTheEndOnceOnTheMainThread)
{
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    // Copied now, because QProcess gives 0 as the id once the process has finished.
    const pid_t pid = pid_t(child.processId());
    RecordingDelegate delegate;
    // Declared after the delegate, so it is destroyed before the object it reports to.
    VTRLProcessWatcher watcher(pid, &delegate);
    EXPECT_TRUE(watcher.isRunning());
    EXPECT_EQ(watcher.pid(), pid);
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(waitUntil([&] { return delegate.calls > 0; }));
    EXPECT_EQ(delegate.lastPid, pid);
    EXPECT_EQ(delegate.lastWatcher, &watcher);
    EXPECT_TRUE(delegate.onMainThread);
    // Nothing more is on its way.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(delegate.calls, 1);
}

TEST(VTRLProcessWatcher, ReleasedEarlyStopsWithoutReport)
{
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    RecordingDelegate delegate;
    {
        // Released while the process runs: the thread is stopped, not left to poll.
        VTRLProcessWatcher watcher(pid_t(child.processId()), &delegate);
        EXPECT_TRUE(watcher.isRunning());
    }
    // The child ends after its watcher is gone, so a report that still got out would show in the
    // final count.
    child.kill();
    child.waitForFinished();
    {
        // Released after the end was seen but before the main thread took the report:
        // the report never runs.
        QProcess quick;
        quick.start(QStringLiteral("/bin/true"));
        ASSERT_TRUE(quick.waitForStarted());
        VTRLProcessWatcher watcher(pid_t(quick.processId()), &delegate);
        // This wait blocks without running the main event loop, so a queued report is still
        // undelivered when the closing brace destroys the watcher.
        ASSERT_TRUE(quick.waitForFinished());
    }
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(delegate.calls, 0);

    // Watchers that can never report.
    for (pid_t pid : {pid_t(0), pid_t(-3)}) {
        VTRLProcessWatcher none(pid, &delegate);
        EXPECT_FALSE(none.isRunning());
    }
    // The pid is alive here, so the missing delegate is the reason that nothing runs.
    VTRLProcessWatcher noDelegate(getpid(), nullptr);
    EXPECT_FALSE(noDelegate.isRunning());
}
