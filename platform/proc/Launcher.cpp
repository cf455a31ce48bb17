#include "platform/proc/Launcher.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/TrustedPlaces.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/CheckedProgram.h"
#include "platform/proc/ChildProcess.h"
#include "platform/proc/ProcessTable.h"
#include "platform/proc/ToolPaths.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::Launcher {

namespace {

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

constexpr mode_t kPidFolderMode = 0755;
constexpr mode_t kPidFileMode = 0644;
constexpr mode_t kUnitFileMode = 0644;
constexpr char kDaemonUnitName[] = "vantrel-daemon.service";
// What systemctl says is a line or two; anything beyond is not read.
constexpr qsizetype kMaxSystemctlOutput = 64 * 1024;

QByteArray pidFileName(const QString& label)
{
    return QFile::encodeName(label) + ".pid";
}

// Makes the folder at the absolute path when it is missing, root's (this process's) with
// exactly `mode`, its parent reached through PathResolver. 0, or the errno.
int makeFolder(const QByteArray& path, mode_t mode)
{
    PathResolver::Location place;
    if (const int error = PathResolver::locate(path, place))
        return error;
    // Made private first: whatever the umask, nobody else may use it before it is done.
    if (::mkdirat(place.folder.get(), place.name.constData(), 0700) != 0)
        return errno == EEXIST ? 0 : errno;
    const FileDescriptor made(::openat(place.folder.get(), place.name.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status
    {};
    if (!made || ::fstat(made.get(), &status) != 0)
        return errno;
    if (status.st_uid == ::geteuid() && ::fchmod(made.get(), mode) != 0)
        return errno;
    return 0;
}

// Opens the folder at the real path through PathResolver (O_PATH), making it and its
// missing parents (mode 0755) when `create`. It must be a folder that nobody but a trusted
// owner may change, nor any folder above it; with `ours`, an older one of root's that others
// may write to is made 0755 again. 0 when it can be used; else the errno (ENOENT: there is
// none, and nothing needs saying) and, for anything but ENOENT, `why` says why. `what`
// names the folder, `subject` what lies in it.
int openRootFolder(const QString& realPath, bool create, bool ours, FileDescriptor& folder, QString& why,
                   const QString& what, const QString& subject)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(realPath));
    int error = PathResolver::openFolder(path, folder);
    if (error == ENOENT && create) {
        const QList<QByteArray> components = path.split('/');
        QByteArray prefix;
        for (const QByteArray& component : components) {
            if (component.isEmpty())
                continue;
            prefix += '/' + component;
            FileDescriptor existing;
            error = PathResolver::openFolder(prefix, existing);
            if (error == ENOENT)
                error = makeFolder(prefix, kPidFolderMode);
            if (error)
                break;
        }
        if (!error)
            error = PathResolver::openFolder(path, folder);
    }
    if (error) {
        if (error != ENOENT)
            why = QStringLiteral("%1 cannot be used: %2")
                      .arg(what, QString::fromLocal8Bit(std::strerror(error)));
        return error;
    }
    struct stat status
    {};
    if (::fstat(folder.get(), &status) != 0) {
        error = errno;
        why = QStringLiteral("%1 cannot be used: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
        return error;
    }
    if (create && ours && TrustedPlaces::isTrustedOwner(status.st_uid) &&
        (status.st_mode & 07777) != kPidFolderMode) {
        // Ours, left open by an older version: closed again. Through the descriptor (the
        // kernel's name of it), never through a path that could have changed.
        const QByteArray opened = "/proc/self/fd/" + QByteArray::number(folder.get());
        ::chmod(opened.constData(), kPidFolderMode);
    }
    why = TrustedPlaces::folderChainRefusal(folder.get(), subject);
    if (!why.isEmpty()) {
        folder.reset();
        return EPERM;
    }
    return 0;
}

// The pid folder, as openRootFolder() opens it.
int openPidFolder(bool create, FileDescriptor& folder, QString& why)
{
    return openRootFolder(pidFolderPath(), create, true, folder, why,
                          QStringLiteral("the pid folder %1").arg(pidFolderPath()),
                          QStringLiteral("the pid files"));
}

// The boot units' folder, as openRootFolder() opens it (systemd's own: its mode is left).
int openUnitFolder(bool create, FileDescriptor& folder, QString& why)
{
    const QString path = systemPlacePath(SystemPlace::BootUnits);
    return openRootFolder(path, create, false, folder, why, QStringLiteral("the units' folder %1").arg(path),
                          QStringLiteral("the boot units"));
}

// What a pid file says, when it is believed.
struct PidFileReading
{
    std::optional<PidFile> file; // believed and readable
    bool present = false;        // something is at the pid file's place
    QString refusal;             // why it is not believed
};

// The pid file of the label in the open pid folder, read without following a link at
// its place. Only a regular file that a trusted owner owns and nobody else may write is
// believed: anyone who could write it could make root signal any process.
PidFileReading readPidFileAt(int folder, const QString& label)
{
    PidFileReading reading;
    const QByteArray name = pidFileName(label);
    const QString what = QStringLiteral("the pid file %1").arg(pidFilePath(label));
    struct stat before
    {};
    if (::fstatat(folder, name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return reading;
    reading.present = true;
    if (S_ISLNK(before.st_mode)) {
        reading.refusal = what + QStringLiteral(" is a symbolic link");
        return reading;
    }
    if (!S_ISREG(before.st_mode)) {
        reading.refusal = what + QStringLiteral(" is not a regular file");
        return reading;
    }
    const FileDescriptor file(retryOnInterrupt([&] {
        return ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat status
    {};
    if (!file || ::fstat(file.get(), &status) != 0)
        return reading;
    reading.refusal = TrustedPlaces::ownerAndModeRefusal(what, status);
    if (!reading.refusal.isEmpty())
        return reading;
    QByteArray contents(kMaxPidFileBytes, Qt::Uninitialized);
    const qint64 length = readFully(file.get(), contents.data(), contents.size());
    if (length < 0)
        return reading;
    contents.truncate(length);
    const QList<QByteArray> lines = contents.split('\n');
    if (lines.size() < 2)
        return reading;
    bool pidOk = false;
    bool timeOk = false;
    PidFile result;
    const long long pid = lines[0].toLongLong(&pidOk);
    result.startTime = lines[1].toULongLong(&timeOk);
    if (!pidOk || !timeOk || pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return reading;
    result.pid = pid_t(pid);
    reading.file = result;
    return reading;
}

// The refusal goes to the system log: nothing acts on a pid file that is not believed.
void logRefusal(const QString& refusal)
{
    systemLog(QStringLiteral("Launcher: %1; nothing is signalled").arg(refusal));
}

// Replaces the label's pid file in the open pid folder (mode 0644), never writing
// through a link at its place.
bool writePidFile(int folder, const QString& label, const QByteArray& contents)
{
    AtomicFile file(ConfinedFolder::ofDescriptor(folder, pidFolderPath()), pidFileName(label));
    file.setMode(kPidFileMode);
    if (file.open() != 0)
        return false;
    if (!writeFully(file.fd(), contents.constData(), size_t(contents.size())))
        return false;
    return file.commit() == 0;
}

void removePidFile(int folder, const QString& label)
{
    ::unlinkat(folder, pidFileName(label).constData(), 0);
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

// The same, and the item must be a regular file (a link at its place is not followed).
QString itemRefusal(const QString& what, const struct stat& status)
{
    if (S_ISLNK(status.st_mode))
        return what + QStringLiteral(" is a symbolic link");
    if (!S_ISREG(status.st_mode))
        return what + QStringLiteral(" is not a regular file");
    return TrustedPlaces::ownerAndModeRefusal(what, status);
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

// Whether the job whose pid file lies in the open folder runs; a pid file that is not
// believed is logged and counts as no process.
std::optional<pid_t> runningJobPidAt(int folder, const QString& label)
{
    const PidFileReading reading = readPidFileAt(folder, label);
    if (!reading.refusal.isEmpty())
        logRefusal(reading.refusal);
    if (!reading.file || !isAlive(reading.file->pid, reading.file->startTime))
        return std::nullopt;
    return reading.file->pid;
}

// What one run of systemctl gave.
struct SystemctlRun
{
    bool succeeded = false; // it ran and exited with status 0
    QByteArray output;
};

// Runs systemctl with the arguments: opened and checked as CheckedProgram says and started
// from that descriptor, its output collected (up to kMaxSystemctlOutput), its error output
// ours, killed when it outlives kSystemctlTimeout. `why` says why it did not succeed.
SystemctlRun systemctl(const QStringList& arguments, QString& why)
{
    SystemctlRun run;
    const QString program = toolPath(Tool::Systemctl);
    const QString command = QStringLiteral("systemctl %1").arg(arguments.join(u' '));
    CheckedProgram checked = CheckedProgram::open(program, CheckedProgram::LinkAtItsPlace::TrustedFollowed,
                                                  QStringLiteral("systemctl"));
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    FileDescriptor readEnd, writeEnd;
    if (!ChildProcess::makePipe(readEnd, writeEnd)) {
        why = QStringLiteral("%1 could not be started: %2")
                  .arg(command, QString::fromLocal8Bit(std::strerror(errno)));
        return run;
    }
    if (!checked.confirm()) {
        why = checked.refusal();
        return run;
    }
    const pid_t pid = checked.spawn(argv.data(), environ, -1, writeEnd.get(), STDERR_FILENO);
    if (pid < 0) {
        why = QStringLiteral("%1 could not be started: %2")
                  .arg(command, QString::fromLocal8Bit(std::strerror(errno)));
        return run;
    }
    writeEnd.reset();
    const auto deadline = std::chrono::steady_clock::now() + kSystemctlTimeout;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd ready{readEnd.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(std::min<qint64>(left.count(), 1000)));
        if (polled < 0 && errno != EINTR)
            break;
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (run.output.size() < kMaxSystemctlOutput)
            run.output.append(buffer, std::min<qsizetype>(got, kMaxSystemctlOutput - run.output.size()));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.succeeded = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (timedOut)
        why = QStringLiteral("%1 did not end within %2 seconds")
                  .arg(command)
                  .arg(kSystemctlTimeout.count() / 1000);
    else if (!run.succeeded)
        why = QStringLiteral("%1 failed").arg(command);
    return run;
}

// The folder of the units is open; whether the unit is in it (a link at its place counts).
bool unitPresentAt(int folder, const QString& unit)
{
    struct stat status
    {};
    return ::fstatat(folder, QFile::encodeName(unit).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The unit's main pid, while systemd runs its process.
std::optional<pid_t> unitMainPid(const QString& unit)
{
    QString why;
    const SystemctlRun run = systemctl(
        {QStringLiteral("show"), QStringLiteral("--property=MainPID"), QStringLiteral("--value"), unit}, why);
    if (!run.succeeded) {
        systemLog(QStringLiteral("Launcher: %1").arg(why));
        return std::nullopt;
    }
    bool ok = false;
    const long long pid = run.output.trimmed().toLongLong(&ok);
    if (!ok || pid <= 1 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    const std::optional<ProcessStatus> status = processStatus(pid_t(pid));
    if (!status || status->hasEnded())
        return std::nullopt;
    return pid_t(pid);
}

// Writes the job's unit and has systemd start it, now and at every boot.
bool loadUnderSystemd(const Job& job, QString& why)
{
    const QString unit = bootUnitName(job.label);
    if (unit.isEmpty()) {
        why = QStringLiteral("the job's label %1 cannot name a systemd unit").arg(job.label);
        return false;
    }
    const std::optional<QByteArray> text = bootUnitText(job, &why);
    if (!text)
        return false;
    FileDescriptor folder;
    if (openUnitFolder(true, folder, why) != 0)
        return false;
    AtomicFile file(ConfinedFolder::ofDescriptor(folder.get(), systemPlacePath(SystemPlace::BootUnits)),
                    QFile::encodeName(unit));
    file.setMode(kUnitFileMode);
    int error = file.open();
    if (!error && !writeFully(file.fd(), text->constData(), size_t(text->size())))
        error = errno ? errno : EIO;
    if (!error)
        error = file.commit();
    if (error) {
        why = QStringLiteral("the unit %1 cannot be written: %2")
                  .arg(bootUnitPath(job.label), QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return systemctl({QStringLiteral("daemon-reload")}, why).succeeded &&
           systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unit}, why).succeeded;
}

// Stops and disables the job's unit and removes it, when it is in place. True when there
// is none afterwards and systemctl succeeded.
bool unloadUnderSystemd(const Job& job, QString& why)
{
    const QString unit = bootUnitName(job.label);
    if (unit.isEmpty())
        return true;
    FileDescriptor folder;
    if (const int error = openUnitFolder(false, folder, why))
        return error == ENOENT;
    if (!unitPresentAt(folder.get(), unit))
        return true;
    if (!systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit}, why).succeeded)
        return false;
    if (::unlinkat(folder.get(), QFile::encodeName(unit).constData(), 0) != 0 && errno != ENOENT) {
        why = QStringLiteral("the unit %1 cannot be removed: %2")
                  .arg(bootUnitPath(job.label), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return systemctl({QStringLiteral("daemon-reload")}, why).succeeded;
}

// One argument of ExecStart as systemd reads it back: in double quotes, with its own
// escapes, specifiers and variables written so that they stay text.
QByteArray unitWord(const QString& argument)
{
    QByteArray word = "\"";
    for (const char c : argument.toUtf8()) {
        switch (c) {
        case '\\':
            word += "\\\\";
            break;
        case '"':
            word += "\\\"";
            break;
        case '%':
            word += "%%";
            break;
        case '$':
            word += "$$";
            break;
        default:
            word += c;
        }
    }
    return word + '"';
}

bool start(const Job& job, CheckedProgram& program, QString& why)
{
    FileDescriptor pidFolder;
    if (openPidFolder(true, pidFolder, why) != 0)
        return false;

    // Everything the job's process needs, prepared before the fork.
    const QByteArray programPath = QFile::encodeName(job.program);
    std::vector<QByteArray> arguments;
    arguments.push_back(programPath);
    for (qsizetype i = 1; i < job.programArguments.size(); ++i)
        arguments.push_back(job.programArguments[i].toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ChildProcess::Setup setup;
    setup.program = programPath.constData();
    setup.checkedProgram = &program;
    setup.argv = argv.data();
    setup.environment = environ;
    setup.umask = kJobUmask;

    FileDescriptor goRead, goWrite, reportRead, reportWrite;
    if (!ChildProcess::makePipe(goRead, goWrite) || !ChildProcess::makePipe(reportRead, reportWrite))
        return false;

    // The last look before the start: what runs is what was checked, or nothing.
    if (!program.confirm()) {
        why = program.refusal();
        return false;
    }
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
    const QByteArray contents = QByteArray::number(pid) + '\n' + QByteArray::number(status->startTime) + '\n';
    if (!writePidFile(pidFolder.get(), job.label, contents))
        return false; // closing the go pipe unwritten ends the job's process
    if (::write(goWrite.get(), "g", 1) != 1) {
        removePidFile(pidFolder.get(), job.label);
        return false;
    }
    goWrite.reset();
    int execError = 0;
    if (ChildProcess::readFully(reportRead.get(), &execError, sizeof execError)) {
        removePidFile(pidFolder.get(), job.label);
        return false;
    }
    return runningJobPidAt(pidFolder.get(), job.label).has_value();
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
    return CheckedProgram::open(job.program, CheckedProgram::LinkAtItsPlace::Refused).refusal();
}

QString pidFolderPath()
{
    return systemPlacePath(SystemPlace::PidFiles);
}

QString pidFilePath(const QString& label)
{
    return pidFolderPath() + u'/' + label + QStringLiteral(".pid");
}

QString bootUnitName(const QString& label)
{
    if (label == QLatin1String(kDaemonJobLabel))
        return QString::fromLatin1(kDaemonUnitName);
    if (label.isEmpty())
        return {};
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u':' || u == u'-' || u == u'_' || u == u'.';
        if (!allowed)
            return {};
    }
    return label + QStringLiteral(".service");
}

QString bootUnitPath(const QString& label)
{
    const QString unit = bootUnitName(label);
    return unit.isEmpty() ? QString() : systemPlacePath(SystemPlace::BootUnits) + u'/' + unit;
}

std::optional<QByteArray> bootUnitText(const Job& job, QString* why)
{
    QStringList arguments = job.programArguments;
    if (arguments.isEmpty() || bootUnitName(job.label).isEmpty()) {
        if (why)
            *why = QStringLiteral("the job %1 cannot be a systemd unit").arg(job.label);
        return std::nullopt;
    }
    arguments.front() = job.program;
    QByteArray command;
    for (const QString& argument : arguments) {
        for (const QChar c : argument) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                if (why)
                    *why = QStringLiteral("the job %1 has a program argument with a control character, which "
                                          "no unit can carry")
                               .arg(job.label);
                return std::nullopt;
            }
        }
        command += (command.isEmpty() ? "" : " ") + unitWord(argument);
    }
    return QByteArray("# Written when the job ") + job.label.toUtf8() +
           " is loaded, removed when it is unloaded.\n"
           "[Unit]\n"
           "Description=" +
           job.label.toUtf8() +
           "\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           command +
           "\n"
           "Restart=on-failure\n"
           "KillMode=process\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::optional<pid_t> runningJobPid(const QString& label)
{
    FileDescriptor folder;
    QString why;
    const int error = openPidFolder(false, folder, why);
    if (error != 0 && !why.isEmpty())
        logRefusal(why);
    if (error == 0)
        if (const std::optional<pid_t> pid = runningJobPidAt(folder.get(), label))
            return pid;
    if (!systemdManagesSystem())
        return std::nullopt;
    const QString unit = bootUnitName(label);
    FileDescriptor units;
    if (unit.isEmpty() || openUnitFolder(false, units, why) != 0 || !unitPresentAt(units.get(), unit))
        return std::nullopt;
    return unitMainPid(unit);
}

bool load(const QString& propertyListPath, QString* why)
{
    const std::optional<Job> job = readJob(propertyListPath, why);
    if (!job)
        return false;
    const bool underSystemd = systemdManagesSystem();
    if (!underSystemd && runningJobPid(job->label))
        return true;
    CheckedProgram program = CheckedProgram::open(job->program, CheckedProgram::LinkAtItsPlace::Refused);
    QString reason = program.refusal();
    bool started = false;
    if (reason.isEmpty())
        started = underSystemd ? loadUnderSystemd(*job, reason) : start(*job, program, reason);
    if (why && !reason.isEmpty())
        *why = reason;
    return started;
}

bool unload(const QString& propertyListPath, std::chrono::milliseconds stopTimeout, QString* why)
{
    const std::optional<Job> job = readJob(propertyListPath, why);
    if (!job)
        return false;
    const auto refuse = [why](const QString& reason) {
        logRefusal(reason);
        if (why)
            *why = reason;
        return false;
    };
    QString reason;
    if (systemdManagesSystem() && !unloadUnderSystemd(*job, reason)) {
        if (why)
            *why = reason;
        return false;
    }
    FileDescriptor folder;
    if (const int error = openPidFolder(false, folder, reason))
        return error == ENOENT ? true : refuse(reason);
    const PidFileReading reading = readPidFileAt(folder.get(), job->label);
    // Written by someone else, or a link: nothing is signalled and nothing removed.
    if (!reading.refusal.isEmpty())
        return refuse(reading.refusal);
    const std::optional<PidFile> file = reading.file;
    if (!file || !isAlive(file->pid, file->startTime)) {
        removePidFile(folder.get(), job->label);
        return true;
    }
    ::kill(file->pid, SIGTERM);
    if (!waitUntilGone(file->pid, file->startTime, stopTimeout)) {
        ::kill(file->pid, SIGKILL);
        if (!waitUntilGone(file->pid, file->startTime, kKillTimeout))
            return false;
    }
    removePidFile(folder.get(), job->label);
    return true;
}

} // namespace platform::Launcher
