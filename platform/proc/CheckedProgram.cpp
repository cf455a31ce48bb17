#include "platform/proc/CheckedProgram.h"

#include "platform/fs/PathResolver.h"
#include "platform/fs/TrustedPlaces.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel reads at most this much of a script's first line.
constexpr qsizetype kMaxInterpreterLine = 256;
// Links followed to a program before it fails (the kernel's own limit).
constexpr int kMaxLinks = 40;

std::mutex hookMutex;
std::function<void(const QString&)> beforeStartHook;

QString unreachable(const QString& subject, int error)
{
    if (error == EACCES && PathResolver::followsOnlyRootsLinks())
        return subject + QStringLiteral(" lies behind a symbolic link that another user than root owns");
    return QStringLiteral("%1 cannot be reached: %2")
        .arg(subject, QString::fromLocal8Bit(std::strerror(error)));
}

bool sameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The interpreter a script's first line names ("#!/bin/sh -e" names "/bin/sh"); empty when
// the bytes are no script's. *script tells whether they start with "#!".
QByteArray interpreterOf(const QByteArray& head, bool* script)
{
    *script = head.startsWith("#!");
    if (!*script)
        return {};
    QByteArray line = head.mid(2);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    qsizetype start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    qsizetype stop = start;
    while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t' && line[stop] != '\0')
        ++stop;
    return line.mid(start, stop - start);
}

struct Checked
{
    FileDescriptor file;
    QString refusal;
    bool script = false;
};

// Finds the program's place, following a trusted owner's link there when `link` allows
// it (each link's folders checked as the program's are): `place` and `status` receive the
// folder and the item found. Answers why not, or nothing.
QString locateProgram(const QString& path, const QString& subject, CheckedProgram::LinkAtItsPlace link,
                      PathResolver::Location& place, struct stat& status)
{
    if (!QDir::isAbsolutePath(path))
        return subject + QStringLiteral(" is not named by an absolute path");
    QString current = QDir::cleanPath(path);
    for (int links = 0;; ++links) {
        if (const int error = PathResolver::locate(QFile::encodeName(current), place))
            return unreachable(subject, error);
        // Looked at before it is opened: opening a device or a pipe may act on it or wait.
        if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return unreachable(subject, errno);
        if (!S_ISLNK(status.st_mode))
            return {};
        if (link == CheckedProgram::LinkAtItsPlace::Refused)
            return subject + QStringLiteral(" is a symbolic link");
        if (!TrustedPlaces::isTrustedOwner(status.st_uid))
            return subject + QStringLiteral(" is a symbolic link that another user than root owns");
        // Whoever may change the link's folder may put another link in its place.
        if (QString why = TrustedPlaces::folderChainRefusal(place.folder.get(), subject); !why.isEmpty())
            return why;
        if (links == kMaxLinks)
            return unreachable(subject, ELOOP);
        QByteArray text(PATH_MAX, '\0');
        const ssize_t length =
            ::readlinkat(place.folder.get(), place.name.constData(), text.data(), size_t(text.size()));
        if (length <= 0 || length >= text.size())
            return unreachable(subject, length < 0 ? errno : ENAMETOOLONG);
        text.truncate(length);
        const QString target = QFile::decodeName(text);
        current = QDir::cleanPath(
            QDir::isAbsolutePath(target) ? target : current.left(current.lastIndexOf(u'/') + 1) + target);
    }
}

// Opens and checks the program at the path; `subject` names it in a refusal.
// `interpreter` tells that it is a script's interpreter, which may not be a script itself.
Checked check(const QString& path, const QString& subject, CheckedProgram::LinkAtItsPlace link,
              bool interpreter)
{
    Checked result;
    const auto refuse = [&result](const QString& why) {
        result.file.reset();
        result.refusal = why;
        return std::move(result);
    };
    PathResolver::Location place;
    struct stat before
    {};
    if (QString why = locateProgram(path, subject, link, place, before); !why.isEmpty())
        return refuse(why);
    if (!S_ISREG(before.st_mode))
        return refuse(subject + QStringLiteral(" is not a regular file"));
    if (QString why = TrustedPlaces::ownerAndModeRefusal(subject, before); !why.isEmpty())
        return refuse(why);
    if (QString why = TrustedPlaces::folderChainRefusal(place.folder.get(), subject); !why.isEmpty())
        return refuse(why);

    bool readable = true;
    result.file.reset(retryOnInterrupt([&place] {
        return ::openat(place.folder.get(), place.name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!result.file && errno == EACCES) {
        // Executable but not readable by this process: no interpreter can read it either.
        readable = false;
        result.file.reset(
            ::openat(place.folder.get(), place.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat opened
    {};
    if (!result.file || ::fstat(result.file.get(), &opened) != 0)
        return refuse(unreachable(subject, errno));
    if (!sameItem(before, opened))
        return refuse(subject + QStringLiteral(" changed while it was checked"));
    if (QString why = TrustedPlaces::ownerAndModeRefusal(subject, opened); !why.isEmpty())
        return refuse(why);
    if (!readable)
        return result;

    QByteArray head(kMaxInterpreterLine, Qt::Uninitialized);
    const ssize_t length = ::pread(result.file.get(), head.data(), size_t(head.size()), 0);
    if (length < 0)
        return refuse(unreachable(subject, errno));
    head.truncate(length);
    const QByteArray interpreterPath = interpreterOf(head, &result.script);
    if (!result.script)
        return result;
    if (interpreter)
        return refuse(subject + QStringLiteral(" is a script itself"));
    const QString interpreterName = QFile::decodeName(interpreterPath);
    const QString interpreterSubject =
        QStringLiteral("the interpreter %1 of %2").arg(interpreterName, subject);
    if (interpreterPath.isEmpty())
        return refuse(subject + QStringLiteral(" names no interpreter"));
    const Checked checkedInterpreter =
        check(interpreterName, interpreterSubject, CheckedProgram::LinkAtItsPlace::TrustedFollowed, true);
    if (!checkedInterpreter.refusal.isEmpty())
        return refuse(checkedInterpreter.refusal);
    return result;
}

} // namespace

CheckedProgram CheckedProgram::open(const QString& path, LinkAtItsPlace link, const QString& what)
{
    CheckedProgram program;
    program.m_path = path;
    program.m_link = link;
    Checked checked = check(path, what + u' ' + path, link, false);
    program.m_file = std::move(checked.file);
    program.m_refusal = checked.refusal;
    program.m_script = checked.script;
    return program;
}

bool CheckedProgram::confirm()
{
    if (!isValid())
        return false;
    {
        const std::lock_guard lock(hookMutex);
        if (beforeStartHook)
            beforeStartHook(m_path);
    }
    PathResolver::Location place;
    struct stat now
    {};
    struct stat checked
    {};
    if (!locateProgram(m_path, m_path, m_link, place, now).isEmpty() ||
        ::fstat(m_file.get(), &checked) != 0 || !sameItem(now, checked)) {
        m_file.reset();
        m_refusal = QStringLiteral("the program %1 changed between its check and its start").arg(m_path);
        return false;
    }
    return true;
}

int CheckedProgram::execute(char* const argv[], char* const envp[]) const
{
    if (!m_file)
        return EBADF;
    // The kernel hands a script to its interpreter as /dev/fd/N: that descriptor must
    // survive the start.
    if (m_script && ::fcntl(m_file.get(), F_SETFD, 0) != 0)
        return errno;
    ::syscall(SYS_execveat, m_file.get(), "", argv, envp, AT_EMPTY_PATH);
    return errno;
}

pid_t CheckedProgram::spawn(char* const argv[], char* const envp[], int in, int out, int err) const
{
    if (!isValid()) {
        errno = EPERM;
        return -1;
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    FileDescriptor reportRead(report[0]);
    FileDescriptor reportWrite(report[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Only system calls from here on: the parent may have other threads.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const int targets[3] = {in, out, err};
        // Moved above 2 first, so that placing one never overwrites another.
        int sources[3];
        for (int i = 0; i < 3; ++i) {
            const int source = targets[i] >= 0 ? targets[i] : null;
            sources[i] = source < 0 ? -1 : ::fcntl(source, F_DUPFD_CLOEXEC, 3);
        }
        for (int i = 0; i < 3; ++i) {
            if (sources[i] < 0 || ::dup2(sources[i], i) < 0) {
                int error = errno ? errno : EBADF;
                [[maybe_unused]] const ssize_t ignored = ::write(reportWrite.get(), &error, sizeof error);
                ::_exit(127);
            }
        }
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        int error = execute(argv, envp);
        [[maybe_unused]] const ssize_t ignored = ::write(reportWrite.get(), &error, sizeof error);
        ::_exit(127);
    }
    reportWrite.reset();
    int error = 0;
    ssize_t n;
    do {
        n = ::read(reportRead.get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n == ssize_t(sizeof error)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return child;
}

void CheckedProgram::setBeforeStartHookForTesting(std::function<void(const QString&)> hook)
{
    const std::lock_guard lock(hookMutex);
    beforeStartHook = std::move(hook);
}

} // namespace platform
