#include "platform/proc/Launcher.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/ChildProcess.h"
#include "platform/proc/ProcessTable.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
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
constexpr mode_t kJobUmask = 022;
constexpr std::chrono::milliseconds kPollInterval{20};

bool isAlive(pid_t pid, quint64 startTime)
{
    const std::optional<ProcessStatus> status = processStatus(pid);
    return status && !status->hasEnded() && status->startTime == startTime;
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

// In the started job, before its program runs: only system calls from here on (the
// launching process may have other threads). The launcher's own ends of the two pipes
// are closed first: a job holding the write end of "go" would never see it close and
// would wait for ever when the launcher gives up.
[[noreturn]] void becomeJob(int goRead, int goWrite, int reportRead, int reportWrite,
                            const ChildProcess::Setup& setup)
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
    ChildProcess::become(setup, reportWrite);
}

// Why an item (a job file, a program) may not be trusted with what a job does, for its
// owner or its mode; empty when it may. Root's items are trusted, and so are those of the
// user this process runs as: a job runs with that user's rights anyway.
QString ownerAndModeRefusal(const QString& what, const struct stat& status)
{
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return QStringLiteral("%1 is owned by uid %2, not by root").arg(what).arg(status.st_uid);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 is writable by its group or by others (mode %2)")
            .arg(what)
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// The same, and the item must be a regular file (a link at its place is not followed).
QString itemRefusal(const QString& what, const struct stat& status)
{
    if (S_ISLNK(status.st_mode))
        return what + QStringLiteral(" is a symbolic link");
    if (!S_ISREG(status.st_mode))
        return what + QStringLiteral(" is not a regular file");
    return ownerAndModeRefusal(what, status);
}

QString unreachable(const QString& what, int error)
{
    if (error == EACCES && PathResolver::followsOnlyRootsLinks())
        return what + QStringLiteral(" lies behind a symbolic link that another user than root owns");
    return QStringLiteral("%1 cannot be reached: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

// The bytes of the job file, opened without following a link another user owns on the way
// or any link at its place, read from the descriptor that was checked.
std::optional<QByteArray> readJobFile(const QString& path, QString& why)
{
    const QString what = QStringLiteral("the job file %1").arg(path);
    if (!QDir::isAbsolutePath(path)) {
        why = what + QStringLiteral(" is not named by an absolute path");
        return std::nullopt;
    }
    PathResolver::Location place;
    if (const int error = PathResolver::locate(QFile::encodeName(QDir::cleanPath(path)), place)) {
        why = unreachable(what, error);
        return std::nullopt;
    }
    // Looked at before it is opened: opening a device or a pipe may act on it or wait.
    struct stat status
    {};
    if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        why = unreachable(what, errno);
        return std::nullopt;
    }
    why = itemRefusal(what, status);
    if (!why.isEmpty())
        return std::nullopt;
    const FileDescriptor file(retryOnInterrupt([&place] {
        return ::openat(place.folder.get(), place.name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!file.isValid() || ::fstat(file.get(), &status) != 0) {
        why = errno == ELOOP ? what + QStringLiteral(" is a symbolic link") : unreachable(what, errno);
        return std::nullopt;
    }
    // Again on what was opened: the item may have been replaced in between.
    why = itemRefusal(what, status);
    if (!why.isEmpty())
        return std::nullopt;
    QByteArray contents(kMaxJobFileBytes + 1, Qt::Uninitialized);
    const qint64 length = readFully(file.get(), contents.data(), contents.size());
    if (length < 0) {
        why = unreachable(what, errno);
        return std::nullopt;
    }
    if (length > kMaxJobFileBytes) {
        why = QStringLiteral("%1 holds more than %2 bytes").arg(what).arg(kMaxJobFileBytes);
        return std::nullopt;
    }
    contents.truncate(length);
    return contents;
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

    ChildProcess::Setup setup;
    setup.program = program.constData();
    setup.argv = argv.data();
    setup.environment = environ;
    setup.umask = kJobUmask;

    FileDescriptor goRead, goWrite, reportRead, reportWrite;
    if (!ChildProcess::makePipe(goRead, goWrite) || !ChildProcess::makePipe(reportRead, reportWrite))
        return false;

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        const pid_t job = ::fork();
        if (job == 0)
            becomeJob(goRead.get(), goWrite.get(), reportRead.get(), reportWrite.get(), setup);
        ::_exit(job < 0 ? 1 : 0);
    }
    goRead.reset();
    reportWrite.reset();
    int childStatus = 0;
    while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }

    pid_t pid = 0;
    if (!ChildProcess::readFully(reportRead.get(), &pid, sizeof pid))
        return false;
    const std::optional<ProcessStatus> status = processStatus(pid);
    if (!status)
        return false;
    const QString pidFile = pidFilePath(job.label);
    const QByteArray contents = QByteArray::number(pid) + '\n' + QByteArray::number(status->startTime) + '\n';
    if (!writeFileAtomically(pidFile, contents))
        return false; // closing the go pipe unwritten ends the job's process
    if (::write(goWrite.get(), "g", 1) != 1) {
        QFile::remove(pidFile);
        return false;
    }
    goWrite.reset();
    int execError = 0;
    if (ChildProcess::readFully(reportRead.get(), &execError, sizeof execError)) {
        QFile::remove(pidFile);
        return false;
    }
    return runningJobPid(job.label).has_value();
}

} // namespace

std::optional<Job> readJob(const QString& propertyListPath, QString* why)
{
    const auto refuse = [why](const QString& reason) -> std::optional<Job> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString reason;
    const std::optional<QByteArray> contents = readJobFile(propertyListPath, reason);
    if (!contents)
        return refuse(reason);
    const QString what = QStringLiteral("the job file %1").arg(propertyListPath);
    bool ok = false;
    const QVariant plist = PropertyList::fromData(*contents, &ok);
    if (!ok || plist.typeId() != QMetaType::QVariantMap)
        return refuse(what + QStringLiteral(" is not a property list of a job"));
    const QVariantMap map = plist.toMap();
    const QVariant label = map.value(QStringLiteral("Label"));
    const QVariant arguments = map.value(QStringLiteral("ProgramArguments"));
    if (label.typeId() != QMetaType::QString || arguments.typeId() != QMetaType::QVariantList)
        return refuse(what + QStringLiteral(" has no text \"Label\" or no array \"ProgramArguments\""));
    Job job;
    job.label = label.toString();
    if (job.label.isEmpty() || job.label.contains(u'/') || job.label == QLatin1String(".") ||
        job.label == QLatin1String(".."))
        return refuse(what + QStringLiteral(" has an unusable label"));
    for (const QVariant& argument : arguments.toList()) {
        if (argument.typeId() != QMetaType::QString)
            return refuse(what + QStringLiteral(" has a program argument that is not text"));
        job.programArguments.append(argument.toString());
    }
    if (job.programArguments.isEmpty() || !job.programArguments.front().startsWith(u'/'))
        return refuse(what + QStringLiteral(" names no program by an absolute path"));
    job.program = systemPath(job.programArguments.front());
    return job;
}

QString programRefusal(const Job& job)
{
    const QString what = QStringLiteral("the program %1").arg(job.program);
    if (!QDir::isAbsolutePath(job.program))
        return what + QStringLiteral(" is not named by an absolute path");
    PathResolver::Location place;
    if (const int error = PathResolver::locate(QFile::encodeName(QDir::cleanPath(job.program)), place))
        return unreachable(what, error);
    struct stat status
    {};
    if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return unreachable(what, errno);
    if (QString reason = itemRefusal(what, status); !reason.isEmpty())
        return reason;
    // Whoever may write to the program's folder may put another program in its place.
    struct stat folder
    {};
    if (::fstat(place.folder.get(), &folder) != 0)
        return unreachable(what, errno);
    return ownerAndModeRefusal(QStringLiteral("the folder of ") + what, folder);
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

bool load(const QString& propertyListPath, QString* why)
{
    const std::optional<Job> job = readJob(propertyListPath, why);
    if (!job)
        return false;
    if (runningJobPid(job->label))
        return true;
    if (const QString reason = programRefusal(*job); !reason.isEmpty()) {
        if (why)
            *why = reason;
        return false;
    }
    return start(*job);
}

bool unload(const QString& propertyListPath, std::chrono::milliseconds stopTimeout, QString* why)
{
    const std::optional<Job> job = readJob(propertyListPath, why);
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
