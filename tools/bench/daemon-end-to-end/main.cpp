// Measures the built logging daemon end to end: installed and started by the launcher on
// a tmpfs of its own (the test harness's installation), W writer processes, each a copy
// of this program inside an application of its own, create, write, rename and delete files
// in the console user's home in one burst within the kernel's queue. After the daemon's
// next batch, every file that still exists must be recorded with a reference from its
// writer's application and every file that is gone must not be: the lost and stale counts.
// fatrace watches the same burst, as the anchor of the CPU time: the daemon's whole
// process (reader and writer) against fatrace's. BUSY processes spin on the CPU during the
// burst and its batch (a loaded machine: the reader is scheduled late). Also printed: the
// daemon's resident memory before the burst, its peak, and after the burst's batch, and the
// gaps its record marks.
//   vantrel-daemon-end-to-end-bench WRITERS ROUNDS [BUSY]   (each writer does ROUNDS rounds)
// Or: the console user's registration with the service (vantrel-bus-client), once with the
// service idle, once while another user floods it with CALLS registrations over CONNECTIONS
// connections, once after the flood was sent: each time how long the console user waited
// (wall clock) and the daemon's processor time meanwhile (its work, which the load test bounds).
//   vantrel-daemon-end-to-end-bench --flood CONNECTIONS CALLS
// Needs root. Prints one line of name=value pairs.
#include "tests/support/DaemonInstallation.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "daemon/VTRLController.h"
#include "tests/daemon/ProcessAs.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Unprivileged.h"

#include "platform/proc/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kWriteMode[] = "--write";

std::string file(const std::string& folder, const char* stem, long i)
{
    return folder + '/' + stem + std::to_string(i);
}

// One writer's burst: each round creates, writes and closes a file and renames it; every
// other round then deletes it. Then it says so on its standard output and stays until its
// standard input ends: a process that is gone before the daemon reads its events cannot
// be charged to its application (nor could a new process that the pid is given to).
[[noreturn]] void writeRounds(const std::string& folder, long rounds)
{
    for (long i = 0; i < rounds; ++i) {
        const std::string f = file(folder, "f", i), g = file(folder, "g", i);
        const int fd = ::open(f.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1)
            ::_exit(3);
        ::close(fd);
        if (::rename(f.c_str(), g.c_str()) != 0 || (i % 2 == 1 && ::unlink(g.c_str()) != 0))
            ::_exit(3);
    }
    char byte = 'd';
    if (::write(STDOUT_FILENO, &byte, 1) != 1)
        ::_exit(3);
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ::_exit(0);
}

// A writer: a copy of this program inside the application's bundle (a process is known by
// its executable), started with the build's libraries.
class Writer
{
public:
    Writer(const QString& application, const std::string& folder, long rounds)
    {
        const QString program =
            application + QStringLiteral("/Contents/MacOS/") + QFileInfo(application).completeBaseName();
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (!QFileInfo::exists(program)) {
            QDir().mkpath(QFileInfo(program).path());
            if (!QFile::copy(self, program))
                return;
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther);
        }
        const QByteArray argv0 = QFile::encodeName(program);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "LD_LIBRARY_PATH=", 16) != 0)
                environment.emplace_back(*variable);
        environment.push_back(
            "LD_LIBRARY_PATH=" +
            QFile::encodeName(QFileInfo(self).path() + QStringLiteral("/../bundles/VantrelCore.framework"))
                .toStdString());
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string count = std::to_string(rounds);
        int release[2], done[2];
        if (::pipe2(release, O_CLOEXEC) != 0)
            return;
        if (::pipe2(done, O_CLOEXEC) != 0) {
            ::close(release[0]);
            ::close(release[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(release[0], STDIN_FILENO);
            ::dup2(done[1], STDOUT_FILENO);
            const char* argv[] = {argv0.constData(), kWriteMode, folder.c_str(), count.c_str(), nullptr};
            ::execve(argv0.constData(), const_cast<char* const*>(argv), envp.data());
            ::_exit(127);
        }
        ::close(release[0]);
        ::close(done[1]);
        m_release = release[1];
        m_done = done[0];
    }
    ~Writer() { finish(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Waits until its rounds are done; false when it failed.
    bool waitUntilWritten()
    {
        char byte = 0;
        return m_done >= 0 && ::read(m_done, &byte, 1) == 1 && byte == 'd';
    }

    // Lets it end; true when it ended well.
    bool finish()
    {
        if (m_release >= 0)
            ::close(std::exchange(m_release, -1));
        if (m_done >= 0)
            ::close(std::exchange(m_done, -1));
        if (m_pid <= 0)
            return m_ok;
        int status = 0;
        m_ok = ::waitpid(std::exchange(m_pid, -1), &status, 0) > 0 && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
        return m_ok;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    int m_done = -1;
    bool m_ok = false;
};

// The CPU time a process's threads have run, in seconds (each thread's own account: the
// process's file counts only its first thread).
double processCpuSeconds(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double nanoseconds = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(QFile::encodeName(tasks + u'/' + task + QStringLiteral("/schedstat")).toStdString());
        double value = 0;
        if (in >> value)
            nanoseconds += value;
    }
    return nanoseconds / 1e9;
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKilobytes(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Processes that spin until they are killed.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops() { stop(); }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    void stop()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
        m_pids.clear();
    }

private:
    std::vector<pid_t> m_pids;
};

// The number of gaps the record marks; -1 when it cannot be read.
long recordedGaps()
{
    long count = -1;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(VTRLController::databasePath()).constData(), &database,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT count(*) FROM gaps", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return count;
}

// A file another process appends to, read on from where the last look ended: a look costs
// what was added since, not the whole file (fatrace's output grows to megabytes in a burst,
// and the bench looks every few milliseconds while fatrace still needs the processor).
class GrowingFile
{
public:
    explicit GrowingFile(std::string path) : m_path(std::move(path)) {}

    // True once the text has been added, since the first look.
    bool contains(const QByteArray& text)
    {
        QFile f(QString::fromStdString(m_path));
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_read))
            return false;
        const QByteArray added = f.readAll();
        m_read += added.size();
        // The end of the last look, in case the text was cut in two between looks.
        m_tail += added;
        const bool found = m_tail.contains(text);
        m_tail = m_tail.right(text.size());
        return found;
    }

private:
    std::string m_path;
    qint64 m_read = 0;
    QByteArray m_tail;
};

// path -> the applications that reference it, of every recorded file below the folder
// (unreferenced files with none). Empty when the database cannot be read at the moment.
QHash<QString, QSet<QString>> recorded(const QString& folder)
{
    QHash<QString, QSet<QString>> found;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(VTRLController::databasePath()).constData(), &database,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt* statement = nullptr;
        const QByteArray prefix = (folder + u'/').toUtf8();
        if (sqlite3_prepare_v2(database,
                               "SELECT files.path, apps.appPath FROM files "
                               "LEFT JOIN appFileRefs ON appFileRefs.fileID=files.id "
                               "LEFT JOIN apps ON apps.id=appFileRefs.appID "
                               "WHERE substr(files.path, 1, length(?1))=?1",
                               -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, prefix.constData(), int(prefix.size()), SQLITE_STATIC);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto text = [statement](int column) {
                    return QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
                };
                QSet<QString>& applications = found[text(0)];
                if (sqlite3_column_type(statement, 1) != SQLITE_NULL)
                    applications.insert(text(1));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return found;
}

// The console user's registrations around a flood by another user (see the top).
int floodRegistrations(int connections, int calls)
{
    DaemonInstallation daemon(DaemonInstallation::Daemon::Real);
    if (!daemon.problem().isEmpty()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(daemon.problem()));
        return 2;
    }
    daemon.tree().makeWorldWritable();
    if (::chown(QFile::encodeName(daemon.consoleHome()).constData(), kUnprivilegedUid, kUnprivilegedGid) != 0)
        return 1;
    daemon.installApplication();
    daemon.installJob();
    if (!daemon.closeWayToApplication() || !daemon.startDaemon() || !daemon.waitForService() ||
        !daemon.daemonPid()) {
        std::fprintf(stderr, "bench: the daemon did not start\n");
        return 1;
    }
    const QString pid = QString::number(*daemon.daemonPid());
    const QString client = testProgram(QStringLiteral("vantrel-bus-client"));
    // "<what>_ms=… <what>_cpu_ms=…" for one registration; -1 each when it was refused.
    const auto consoleRegisters = [&](const char* what) {
        const ProgramResult r = runProgramUnprivileged(
            client, {QStringLiteral("call"), QStringLiteral("--timed"), pid, QStringLiteral("--register"),
                     QString::fromLatin1(VTRLDaemonContract::kQueryCallbackV3),
                     QString::fromLatin1(VTRLDaemonContract::Member::kLocation)});
        const QJsonObject granted =
            QJsonDocument::fromJson(r.output.trimmed().split('\n').constFirst()).object();
        const bool ok = r.status == 0 && granted.contains(QStringLiteral("granted"));
        return QStringLiteral("%1_ms=%2 %1_cpu_ms=%3")
            .arg(QLatin1String(what))
            .arg(ok ? granted.value(QStringLiteral("ms")).toInteger(-1) : -1)
            .arg(ok ? granted.value(QStringLiteral("cpuMs")).toInteger(-1) : -1);
    };
    QStringList figures{QStringLiteral("connections=%1 calls=%2").arg(connections).arg(calls),
                        consoleRegisters("idle")};
    {
        ProcessAs flooding(client,
                           {QStringLiteral("flood"), QString::number(connections), QString::number(calls)},
                           kSecondUnprivilegedUid, kSecondUnprivilegedGid);
        if (!flooding.waitForOutput("connected\n")) {
            std::fprintf(stderr, "bench: the flood did not connect\n");
            return 1;
        }
        figures << consoleRegisters("during");
        const bool sent = flooding.waitForOutput("sent\n", 600000);
        figures << consoleRegisters("after");
        if (!sent || flooding.finish() != 0) {
            std::fprintf(stderr, "bench: the flood did not end well\n");
            return 1;
        }
    }
    daemon.stopDaemon();
    std::printf("%s\n", qPrintable(figures.join(u' ')));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kWriteMode) == 0)
        writeRounds(argv[2], std::atol(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--flood") == 0) {
        platform::prepareRuntimeFolder();
        QCoreApplication application(argc, argv);
        return floodRegistrations(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s WRITERS ROUNDS [BUSY] | --flood CONNECTIONS CALLS\n", argv[0]);
        return 2;
    }
    const int writers = std::atoi(argv[1]);
    const long rounds = std::atol(argv[2]);
    const int busy = argc == 4 ? std::atoi(argv[3]) : 0;
    platform::prepareRuntimeFolder();
    QCoreApplication application(argc, argv);

    DaemonInstallation daemon(DaemonInstallation::Daemon::Real);
    if (!daemon.problem().isEmpty()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(daemon.problem()));
        return 2;
    }
    daemon.installApplication();
    daemon.installJob();
    if (!daemon.startDaemon() || !daemon.daemonPid()) {
        std::fprintf(stderr, "bench: the daemon did not start\n");
        return 1;
    }
    const pid_t daemonPid = *daemon.daemonPid();
    const FixtureTree& tree = daemon.tree();
    const QString work = daemon.consoleHome() + QStringLiteral("/bench");
    QDir().mkpath(work);
    const QString marker = tree.path(QStringLiteral("/Applications/Marker.app"));
    // Each marker leaves <folder>/g0 behind.
    const auto markerRecorded = [&](const QString& name) {
        return recorded(work + u'/' + name).contains(work + u'/' + name + QStringLiteral("/g0"));
    };
    const auto startMarker = [&](const QString& name) {
        QDir().mkpath(work + u'/' + name);
        auto writer = std::make_unique<Writer>(marker, (work + u'/' + name).toStdString(), 1);
        return writer->waitUntilWritten() ? std::move(writer) : nullptr;
    };
    const int markerWaitMs = 2 * int(VTRLController::updateDatabaseInterval().count());

    // Markers <stem>0, <stem>1, … until the daemon has recorded one, at most `tries`: a marker
    // written before its reader has opened the stream, or while its queue is full, is not
    // recorded. Each marker's writer stays until the end, as the burst's writers do, so that
    // its files are charged to it.
    std::vector<std::unique_ptr<Writer>> markers;
    const auto daemonRecordsAMarker = [&](const QString& stem, int tries) {
        for (int i = 0; i < tries; ++i) {
            const QString name = stem + QString::number(i);
            markers.push_back(startMarker(name));
            if (!markers.back())
                return false;
            if (waitUntil([&] { return markerRecorded(name); }, markerWaitMs))
                return true;
        }
        return false;
    };
    if (!daemonRecordsAMarker(QStringLiteral("ready"), 11)) {
        std::fprintf(stderr, "bench: the daemon records nothing\n");
        return 1;
    }

    // fatrace on the same mount, its output in a file of its own.
    char outFolder[] = "/tmp/vantrel-fatrace-XXXXXX";
    if (!::mkdtemp(outFolder))
        return 1;
    const std::string fatraceOut = std::string(outFolder) + "/out";
    const std::string mount = QFile::encodeName(tree.root()).toStdString();
    const pid_t fatrace = ::fork();
    if (fatrace == 0) {
        if (::chdir(mount.c_str()) != 0)
            ::_exit(127);
        ::execlp("fatrace", "fatrace", "--current-mount", "-o", fatraceOut.c_str(), "--filter=+WD<",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A marker file of fatrace's own, a new one every 50 ms until fatrace has reported one:
    // it reads its events in order, so then it has read (or lost to its queue) all before.
    // It names a written file by the path the file has when it reads the event, so the
    // marker files are never renamed.
    GrowingFile fatraceOutput(fatraceOut);
    int markerFiles = 0;
    const auto fatraceReports = [&](const char* stem) {
        for (int i = 0; i < 600; ++i) {
            const std::string name =
                QFile::encodeName(work).toStdString() + '/' + stem + std::to_string(markerFiles++);
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, "m", 1);
                ::close(fd);
            }
            if (waitUntil([&] { return fatraceOutput.contains(stem); }, 50))
                return true;
        }
        return false;
    };
    const bool fatraceReady = fatraceReports("fatrace-start");
    if (!fatraceReady) {
        std::fprintf(stderr, "bench: fatrace reports nothing\n");
        ::kill(fatrace, SIGKILL);
        return 1;
    }

    // The burst, then a marker after it; the batch that records the marker holds the burst.
    const long rssIdle = statusKilobytes(daemonPid, "VmRSS");
    BusyLoops loops(busy);
    const double cpuBefore = processCpuSeconds(daemonPid);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Writer>> children;
    std::vector<QString> folders, applications;
    for (int w = 0; w < writers; ++w) {
        folders.push_back(work + QStringLiteral("/writer%1").arg(w));
        applications.push_back(tree.path(QStringLiteral("/Applications/Writer%1.app").arg(w)));
        QDir().mkpath(folders.back());
        children.push_back(
            std::make_unique<Writer>(applications.back(), folders.back().toStdString(), rounds));
    }
    bool wrote = true;
    for (const auto& child : children)
        wrote = child->waitUntilWritten() && wrote;
    const double burstSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool committed = daemonRecordsAMarker(QStringLiteral("end"), 600000 / markerWaitMs);
    const double committedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double daemonCpu = processCpuSeconds(daemonPid) - cpuBefore;
    loops.stop();
    const long rssPeak = statusKilobytes(daemonPid, "VmHWM");
    const bool fatraceDone = fatraceReports("fatrace-end");
    ::kill(fatrace, SIGINT);
    int status = 0;
    rusage usage{};
    ::wait4(fatrace, &status, 0, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double fatraceCpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    ::unlink(fatraceOut.c_str());
    ::rmdir(outFolder);

    // What is on disk against what is recorded: a file that exists must be referenced by
    // its writer's application (else lost), a file that is gone must not be recorded (stale).
    // Unrecorded: an existing file with no row at all (lost whatever its charge).
    long existing = 0, gone = 0, lost = 0, stale = 0, unrecorded = 0;
    const auto report = [](long count, const char* what, const QString& path) {
        if (count <= 3)
            std::fprintf(stderr, "bench: %s: %s\n", what, qPrintable(path));
    };
    for (int w = 0; w < writers; ++w) {
        const QHash<QString, QSet<QString>> record = recorded(folders[std::size_t(w)]);
        const std::string folder = folders[std::size_t(w)].toStdString();
        for (long i = 0; i < rounds; ++i) {
            for (const char* stem : {"f", "g"}) {
                const std::string path = file(folder, stem, i);
                const QString key = QString::fromStdString(path);
                if (::access(path.c_str(), F_OK) == 0) {
                    ++existing;
                    if (!record.value(key).contains(applications[std::size_t(w)]))
                        report(++lost, "lost", key);
                    if (!record.contains(key))
                        ++unrecorded;
                } else {
                    ++gone;
                    if (record.contains(key))
                        report(++stale, "stale", key);
                }
            }
        }
    }
    for (const auto& child : children)
        wrote = child->finish() && wrote;
    // The writer hands a burst's memory back once it finds the queue empty after a batch: its
    // next look may come a while after the batch that recorded the marker.
    waitUntil([&] { return statusKilobytes(daemonPid, "VmRSS") <= 2 * rssIdle; }, 60000);
    const long rssAfter = statusKilobytes(daemonPid, "VmRSS");
    const long gaps = recordedGaps();
    daemon.stopDaemon();

    // Events of the burst: created, modified (closed after writing), renamed, and every
    // other round deleted.
    const long events = writers * (3 * rounds + rounds / 2);
    std::printf("writers=%d rounds=%ld busy=%d events=%ld existing=%ld gone=%ld lost=%ld stale=%ld "
                "unrecorded=%ld gaps=%ld "
                "committed=%d burst=%.3f committed_after=%.3f daemon_cpu=%.4f fatrace_cpu=%.4f "
                "rss_idle_kb=%ld rss_peak_kb=%ld rss_after_kb=%ld\n",
                writers, rounds, busy, events, existing, gone, lost, stale, unrecorded, gaps,
                committed ? 1 : 0, burstSeconds, committedSeconds, daemonCpu, fatraceCpu, rssIdle, rssPeak,
                rssAfter);
    // Say which side failed: a run whose fatrace never reported its end marker has no fair CPU
    // comparison.
    if (!wrote)
        std::fprintf(stderr, "bench: a writer failed\n");
    if (!committed)
        std::fprintf(stderr, "bench: the daemon did not record the end marker\n");
    if (!fatraceDone)
        std::fprintf(stderr, "bench: fatrace had not reported its end marker by the end of the wait\n");
    return wrote && committed && fatraceDone ? 0 : 1;
}
