/*
 * Starts programs for the user at the console, with session variables borrowed from that user's
 * running processes. startAsConsoleUser() prepares identity, environment and argument arrays
 * before it forks, so that become() needs little more than system calls in the child. A
 * close-on-exec pipe joins the two: an error number arriving on it means the start failed, and end
 * of file means the program is running. A detached start forks twice and sends the program's pid
 * ahead of any error. Root gives up its rights in become(); other users start programs as
 * themselves.
 */
#include "platform/proc/ChildProcess.h"

#include "platform/proc/CheckedProgram.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/ProcessTable.h"
#include "platform/proc/UserDatabase.h"
#include "platform/system/DomainFolders.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::ChildProcess {

namespace {

constexpr char kRuntimeFolderParent[] = "/run/user/";

// Variables of the user's session that a program started for the user takes along.
constexpr const char* kSessionVariables[] = {
    "DISPLAY",          "WAYLAND_DISPLAY",     "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
    "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "LANG",       "LANGUAGE",
};

// Ends the child after handing the error number to the starter. _exit() skips the exit handlers
// and buffered output that the child copied from its parent.
[[noreturn]] void fail(int reportFd, int error)
{
    [[maybe_unused]] const ssize_t ignored = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

QByteArray nameOf(const QByteArray& entry)
{
    // An entry without "=" is taken whole as a name.
    const qsizetype equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

bool isSessionVariable(const QByteArray& name)
{
    if (name.startsWith("LC_"))
        return true;
    return std::any_of(std::begin(kSessionVariables), std::end(kSessionVariables),
                       [&name](const char* variable) { return name == variable; });
}

bool hasDisplay(const QList<QByteArray>& environment)
{
    return std::any_of(environment.cbegin(), environment.cend(), [](const QByteArray& entry) {
        return entry.startsWith("DISPLAY=") || entry.startsWith("WAYLAND_DISPLAY=");
    });
}

// The environment of the user's most recently started process that has a display; empty
// when none has one.
QList<QByteArray> sessionEnvironment(uid_t uid)
{
    QList<QByteArray> newest;
    quint64 newestStart = 0;
    for (const pid_t pid : processIDs()) {
        const std::optional<ProcessInfo> info = processInfo(pid);
        // Both ids must be the user's, so a process whose effective and real user differ is passed
        // over.
        if (!info || info->uid != uid || info->realUid != uid)
            continue;
        const std::optional<ProcessStatus> status = processStatus(pid);
        // Until an environment is found any start time will do; after that an older process is
        // skipped before its environment is read. Of processes with displays started at 50, 90 and
        // 70, the one from 90 is kept.
        if (!status || status->hasEnded() || (!newest.isEmpty() && status->startTime < newestStart))
            continue;
        QList<QByteArray> environment = processEnvironment(pid);
        if (!hasDisplay(environment))
            continue;
        newest = std::move(environment);
        newestStart = status->startTime;
    }
    return newest;
}

bool isFolderOf(const QString& path, uid_t uid)
{
    struct stat status;
    // lstat() does not follow a link, so a link at this path is not accepted, wherever it leads.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == uid;
}

// Who a program started now runs as, and what it is told about its user.
struct User
{
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    QByteArray home;
    QByteArray shell;
};

User userToStartAs()
{
    const uid_t self = ::getuid();
    User user;
    // Root and the console user both take the console user's record. Any other user gets its own
    // id, group and home.
    if (self == 0 || consoleUserID() == self) {
        const ConsoleUser console = consoleUser();
        user.uid = console.uid;
        user.gid = console.gid;
        user.name = console.name.toLocal8Bit();
        user.home = QFile::encodeName(console.home);
    } else {
        user.uid = self;
        user.gid = ::getgid();
        user.name = userNameOfID(self).toLocal8Bit();
        user.home = QFile::encodeName(homeFolder());
    }
    if (const std::optional<UserDatabase::User> entry = UserDatabase::userWithID(user.uid))
        user.shell = entry->shell;
    return user;
}

QList<QByteArray> environmentFor(const User& user)
{
    QList<QByteArray> environment{
        "HOME=" + user.home,
        "USER=" + user.name,
        "LOGNAME=" + user.name,
        QByteArray("PATH=") + kUserPath,
    };
    if (!user.shell.isEmpty())
        environment.append("SHELL=" + user.shell);
    // Only a few names pass from the starter's own environment. Its DISPLAY or LANG is not among
    // them: those come from the user's session process below.
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const QByteArray name = nameOf(text);
        // The starter's Qt platform too: a daemon run offscreen (in tests) starts its windows
        // offscreen; on a desktop it is unset.
        if (name.startsWith("VANTREL_") || name == "DBUS_SYSTEM_BUS_ADDRESS" || name == "QT_QPA_PLATFORM")
            environment.append(text);
    }
    bool runtimeFolder = false;
    for (const QByteArray& entry : sessionEnvironment(user.uid)) {
        const QByteArray name = nameOf(entry);
        if (!isSessionVariable(name))
            continue;
        runtimeFolder = runtimeFolder || name == "XDG_RUNTIME_DIR";
        environment.append(entry);
    }
    // The session's own XDG_RUNTIME_DIR comes first. Without one, uid 1000 gets /run/user/1000, as
    // mapped by systemPath(), provided that it is a folder which that user owns.
    const QString runtime = systemPath(QLatin1String(kRuntimeFolderParent) + QString::number(user.uid));
    if (!runtimeFolder && isFolderOf(runtime, user.uid))
        environment.append("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime));
    std::sort(environment.begin(), environment.end());
    return environment;
}

// NUL-terminated arrays of pointers into byte arrays that outlive them.
std::vector<char*> pointersTo(std::vector<QByteArray>& texts)
{
    // The pointers hold only while the byte arrays live and stay unchanged, since changing a text
    // may move its bytes. execve() finds the end of the array by the closing null.
    std::vector<char*> pointers;
    for (QByteArray& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

pid_t reap(pid_t pid)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

bool makePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    FileDescriptor a(fds[0]);
    FileDescriptor b(fds[1]);
    // Both ends are moved to 3 or above. In a starter with closed standard descriptors pipe2() may
    // answer 0 to 2, which become() would overwrite with the null device. The first pair closes on
    // return.
    readEnd.reset(::fcntl(a.get(), F_DUPFD_CLOEXEC, 3));
    writeEnd.reset(::fcntl(b.get(), F_DUPFD_CLOEXEC, 3));
    return readEnd && writeEnd;
}

bool readFully(int fd, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before the full size counts as failure. startAsConsoleUser() relies on this:
        // a pipe that closes without an error number makes the answer false, which there means a
        // successful start.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void become(const Setup& setup, int reportFd)
{
    // A blocked signal mask and ignored signals both survive an exec, so the program would inherit
    // the starter's if they were not reset here.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    // The call fails for SIGKILL and SIGSTOP, whose action cannot be changed; that result needs no
    // check.
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    if (setup.newSession && ::setsid() < 0)
        fail(reportFd, errno);

    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        fail(reportFd, errno);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // If a standard descriptor was closed, null may itself be 0, 1 or 2, and closing it would take
    // away a stream just set up.
    if (null > STDERR_FILENO)
        ::close(null);

    if (setup.identity) {
        // The raw calls: the child has one thread, and the library's forms would signal
        // threads it no longer has.
        const Identity& identity = *setup.identity;
        // The order matters: groups first, then the group id, the user id last. Once the user id
        // is given up, the process no longer has the right to change its groups.
        if (::syscall(SYS_setgroups, identity.groupCount, identity.groups) != 0 ||
            ::syscall(SYS_setresgid, identity.gid, identity.gid, identity.gid) != 0 ||
            ::syscall(SYS_setresuid, identity.uid, identity.uid, identity.uid) != 0)
            fail(reportFd, errno);
        if (::getuid() != identity.uid || ::geteuid() != identity.uid || ::getgid() != identity.gid ||
            ::getegid() != identity.gid)
            fail(reportFd, EPERM);
        // Root's rights must be gone for good.
        if (identity.uid != 0 && ::syscall(SYS_setresuid, 0, 0, 0) == 0)
            fail(reportFd, EPERM);
    }
    if (setup.umask)
        ::umask(*setup.umask);
    // Done after the change of user, so the folder is entered with that user's rights; a home that
    // is missing or closed to the user falls back to "/".
    if (::chdir(setup.workingFolder) != 0 && ::chdir("/") != 0)
        fail(reportFd, errno);
    // Every other descriptor closes when the program starts, the report pipe among them,
    // which tells the starter that it started.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // execute() returns only when the start failed, so fail() is reached with its errno and
    // execve() below serves only setups without a checked program.
    if (setup.checkedProgram)
        fail(reportFd, setup.checkedProgram->execute(setup.argv, setup.environment));
    ::execve(setup.program, setup.argv, setup.environment);
    fail(reportFd, errno);
}

QList<QByteArray> environmentForConsoleUser()
{
    return environmentFor(userToStartAs());
}

Start startAsConsoleUser(const QString& program, const QStringList& arguments, bool detached)
{
    Start result;
    const bool root = ::geteuid() == 0;
    const User user = userToStartAs();
    // When the console user comes out as uid 0, root refuses the start, so a program is not run as
    // root by this way.
    if (root && user.uid == 0) {
        result.error = EPERM;
        return result;
    }

    // Everything the child needs, prepared before the fork.
    std::vector<QByteArray> argumentTexts{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv = pointersTo(argumentTexts);
    const QList<QByteArray> environmentList = environmentFor(user);
    std::vector<QByteArray> environmentTexts(environmentList.cbegin(), environmentList.cend());
    std::vector<char*> environment = pointersTo(environmentTexts);
    std::vector<gid_t> groups;
    // Setup holds bare pointers into the arrays above, which must stay alive and unchanged until
    // the fork.
    Setup setup;
    setup.program = argumentTexts.front().constData();
    setup.argv = argv.data();
    setup.environment = environment.data();
    setup.workingFolder = user.home.isEmpty() ? "/" : user.home.constData();
    setup.newSession = true;
    if (root) {
        // When the group list cannot be had, the user's primary group stands alone, so root's own
        // supplementary groups are not passed on.
        groups = UserDatabase::groupsOfUser(user.name, user.gid).value_or(std::vector<gid_t>{user.gid});
        setup.identity = Identity{user.uid, user.gid, groups.data(), groups.size()};
    }

    FileDescriptor reportRead, reportWrite;
    if (!makePipe(reportRead, reportWrite)) {
        result.error = errno;
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        result.error = errno;
        return result;
    }
    if (child == 0) {
        // become() does not return, so only a detached start reaches the second fork.
        if (!detached)
            become(setup, reportWrite.get());
        // The program's process is the child's child, which nobody waits for once the
        // child has ended; it tells the starter its pid first.
        const pid_t program = ::fork();
        if (program == 0) {
            const pid_t self = ::getpid();
            if (::write(reportWrite.get(), &self, sizeof self) != ssize_t(sizeof self))
                ::_exit(127);
            become(setup, reportWrite.get());
        }
        ::_exit(program < 0 ? 1 : 0);
    }
    // While the parent kept its own write end open, the reads below would never see end of file
    // and would wait forever.
    reportWrite.reset();
    if (detached) {
        reap(child);
        // The middle child ends right after its fork, so the wait above is short. If no pid
        // arrives, the second fork or the write of the pid failed, and EAGAIN stands for both.
        if (!readFully(reportRead.get(), &result.pid, sizeof result.pid)) {
            result.error = EAGAIN;
            return result;
        }
    } else {
        result.pid = child;
    }
    int error = 0;
    // A missing program, for example, sends ENOENT here. The pid is then set back to 0, and an
    // attached child is reaped at once because the caller gets no pid to wait for.
    if (readFully(reportRead.get(), &error, sizeof error)) {
        if (!detached)
            reap(child);
        result.pid = 0;
        result.error = error;
        return result;
    }
    // From here on an attached child is left for the caller to reap by result.pid; a detached one
    // is no child of this process.
    result.started = true;
    return result;
}

} // namespace platform::ChildProcess
