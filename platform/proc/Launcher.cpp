#include "platform/proc/Launcher.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::Launcher {

namespace {

constexpr char kPidFolder[] = "/var/run/vantrel";
constexpr qint64 kMaxPidFileBytes = 256;
constexpr qint64 kMaxProcStatBytes = 4096;
constexpr std::chrono::milliseconds kPollInterval{20};

struct ProcessState
{
    char state = '?';
    quint64 startTime = 0;
};

// The state and start time (clock ticks after boot) of a process, from /proc.
std::optional<ProcessState> processState(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(kMaxProcStatBytes);
    // The command name may hold anything, spaces and parentheses included; it ends at
    // the last ")".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // fields[0] is the state (field 3 of the line), fields[19] the start time (field 22).
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    ProcessState result;
    result.state = fields[0].front();
    result.startTime = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return result;
}

bool isAlive(pid_t pid, quint64 startTime)
{
    const std::optional<ProcessState> state = processState(pid);
    return state && state->state != 'Z' && state->state != 'X' && state->startTime == startTime;
}

struct PidFile
{
    pid_t pid = 0;
    quint64 startTime = 0;
};

std::optional<PidFile> readPidFile(const QString& label)
{
    QFile file(pidFilePath(label));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(kMaxPidFileBytes).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    bool pidOk = false;
    bool timeOk = false;
    PidFile result;
    const long long pid = lines[0].toLongLong(&pidOk);
    result.startTime = lines[1].toULongLong(&timeOk);
    if (!pidOk || !timeOk || pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    result.pid = pid_t(pid);
    return result;
}

bool waitUntilGone(pid_t pid, quint64 startTime, std::chrono::milliseconds timeout)
{
    for (auto waited = std::chrono::milliseconds(0); waited < timeout; waited += kPollInterval) {
        if (!isAlive(pid, startTime))
            return true;
        QThread::msleep(kPollInterval.count());
    }
    return !isAlive(pid, startTime);
}

bool readFully(int fd, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A pipe whose ends are above the standard descriptors, so that the started job's
// redirections cannot overwrite them.
bool makePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    FileDescriptor a(fds[0]);
    FileDescriptor b(fds[1]);
    readEnd.reset(::fcntl(a.get(), F_DUPFD_CLOEXEC, 3));
    writeEnd.reset(::fcntl(b.get(), F_DUPFD_CLOEXEC, 3));
    return readEnd && writeEnd;
}

// In the started job, before its program runs: only system calls from here on (the
// launching process may have other threads). The launcher's own ends of the two pipes
// are closed first: a job holding the write end of "go" would never see it close and
// would wait for ever when the launcher gives up.
[[noreturn]] void becomeJob(int goRead, int goWrite, int reportRead, int reportWrite, const char* program,
                            char* const* argv)
{
    ::close(goWrite);
    ::close(reportRead);
    const pid_t self = ::getpid();
    if (::write(reportWrite, &self, sizeof self) != ssize_t(sizeof self))
        ::_exit(127);
    char go = 0;
    ssize_t n;
    do {
        n = ::read(goRead, &go, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1)
        ::_exit(127); // the launcher gave up (no pid file)
    ::close(goRead);

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    if (::chdir("/") != 0)
        ::_exit(127);
    ::umask(022);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        ::_exit(127);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
        ::close(null);
    // Every other descriptor closes when the program starts; the report pipe among them,
    // which tells the launcher that it started.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(reportWrite, &error, sizeof error);
    ::_exit(127);
}

bool start(const Job& job)
{
    const QString pidFolder = systemPath(QString::fromLatin1(kPidFolder));
    if (!QDir().mkpath(pidFolder))
        return false;

    // Everything the job's process needs, prepared before the fork.
    const QByteArray program = QFile::encodeName(job.program);
    std::vector<QByteArray> arguments;
    arguments.push_back(program);
    for (qsizetype i = 1; i < job.programArguments.size(); ++i)
        arguments.push_back(job.programArguments[i].toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    FileDescriptor goRead, goWrite, reportRead, reportWrite;
    if (!makePipe(goRead, goWrite) || !makePipe(reportRead, reportWrite))
        return false;

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        const pid_t job = ::fork();
        if (job == 0)
            becomeJob(goRead.get(), goWrite.get(), reportRead.get(), reportWrite.get(), program.constData(),
                      argv.data());
        ::_exit(job < 0 ? 1 : 0);
    }
    goRead.reset();
    reportWrite.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    pid_t pid = 0;
    if (!readFully(reportRead.get(), &pid, sizeof pid))
        return false;
    const std::optional<ProcessState> state = processState(pid);
    if (!state)
        return false;
    const QString pidFile = pidFilePath(job.label);
    const QByteArray contents = QByteArray::number(pid) + '\n' + QByteArray::number(state->startTime) + '\n';
    if (!writeFileAtomically(pidFile, contents))
        return false; // closing the go pipe unwritten ends the job's process
    if (::write(goWrite.get(), "g", 1) != 1) {
        QFile::remove(pidFile);
        return false;
    }
    goWrite.reset();
    int execError = 0;
    if (readFully(reportRead.get(), &execError, sizeof execError)) {
        QFile::remove(pidFile);
        return false;
    }
    return runningJobPid(job.label).has_value();
}

} // namespace

std::optional<Job> readJob(const QString& propertyListPath)
{
    bool ok = false;
    const QVariant plist = PropertyList::readFile(propertyListPath, &ok);
    if (!ok || plist.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = plist.toMap();
    const QVariant label = map.value(QStringLiteral("Label"));
    const QVariant arguments = map.value(QStringLiteral("ProgramArguments"));
    if (label.typeId() != QMetaType::QString || arguments.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    Job job;
    job.label = label.toString();
    if (job.label.isEmpty() || job.label.contains(u'/') || job.label == QLatin1String(".") ||
        job.label == QLatin1String(".."))
        return std::nullopt;
    for (const QVariant& argument : arguments.toList()) {
        if (argument.typeId() != QMetaType::QString)
            return std::nullopt;
        job.programArguments.append(argument.toString());
    }
    if (job.programArguments.isEmpty() || !job.programArguments.front().startsWith(u'/'))
        return std::nullopt;
    job.program = systemPath(job.programArguments.front());
    return job;
}

QString pidFilePath(const QString& label)
{
    return systemPath(QString::fromLatin1(kPidFolder)) + u'/' + label + QStringLiteral(".pid");
}

std::optional<pid_t> runningJobPid(const QString& label)
{
    const std::optional<PidFile> file = readPidFile(label);
    if (!file || !isAlive(file->pid, file->startTime))
        return std::nullopt;
    return file->pid;
}

bool load(const QString& propertyListPath)
{
    const std::optional<Job> job = readJob(propertyListPath);
    if (!job)
        return false;
    if (runningJobPid(job->label))
        return true;
    return start(*job);
}

bool unload(const QString& propertyListPath, std::chrono::milliseconds stopTimeout)
{
    const std::optional<Job> job = readJob(propertyListPath);
    if (!job)
        return false;
    const QString pidFile = pidFilePath(job->label);
    const std::optional<PidFile> file = readPidFile(job->label);
    if (!file || !isAlive(file->pid, file->startTime)) {
        QFile::remove(pidFile);
        return true;
    }
    ::kill(file->pid, SIGTERM);
    if (!waitUntilGone(file->pid, file->startTime, stopTimeout)) {
        ::kill(file->pid, SIGKILL);
        if (!waitUntilGone(file->pid, file->startTime, kKillTimeout))
            return false;
    }
    QFile::remove(pidFile);
    return true;
}

} // namespace platform::Launcher
