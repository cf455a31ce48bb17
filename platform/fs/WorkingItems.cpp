#include "platform/fs/WorkingItems.h"

#include "platform/fs/FileOperations.h"

#include <QList>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::WorkingItems {

namespace {

// /proc/<pid>/stat is one line; the command name in it is at most 64 bytes.
constexpr qsizetype kStatLength = 4096;
// The start time is the stat line's 22nd field, the 20th after the command name's ")".
constexpr int kStartTimeField = 22;
constexpr int kFieldsBeforeState = 2;

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isHex(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 16)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::mutex& processTableMutex()
{
    static std::mutex mutex;
    return mutex;
}

QByteArray& processTableFolder()
{
    static QByteArray folder;
    return folder;
}

// The folder that shows the processes: /proc, or a test's stand-in.
QByteArray processTable()
{
    const std::lock_guard lock(processTableMutex());
    const QByteArray& folder = processTableFolder();
    return folder.isEmpty() ? QByteArrayLiteral("/proc") : folder;
}

// The start time in a stat file; 0 when it cannot be read.
unsigned long long startTimeIn(const QByteArray& statPath)
{
    FileDescriptor fd(retryOnInterrupt([&] { return ::open(statPath.constData(), O_RDONLY | O_CLOEXEC); }));
    if (!fd)
        return 0;
    QByteArray line(kStatLength, Qt::Uninitialized);
    const ssize_t n =
        retryOnInterrupt([&] { return int(::read(fd.get(), line.data(), size_t(line.size()))); });
    if (n <= 0)
        return 0;
    line.truncate(n);
    // The command name may hold spaces and parentheses; the fields follow its last ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    const qsizetype index = kStartTimeField - kFieldsBeforeState - 1;
    if (fields.size() <= index || !isDigits(fields[index]))
        return 0;
    return fields[index].toULongLong();
}

unsigned long long ownStartTime()
{
    static const unsigned long long start = startTimeIn("/proc/self/stat");
    return start;
}

// Whether the process table numbers processes as this process sees them: its "self" names
// this process's pid. A /proc mounted for another pid namespace shows other processes
// under the same numbers.
bool tableIsOwnNamespaces(const QByteArray& table)
{
    char target[32] = {};
    const ssize_t n = ::readlink((table + "/self").constData(), target, sizeof target - 1);
    return n > 0 && QByteArray(target, n) == QByteArray::number(qint64(::getpid()));
}

// Whether the writer with that pid and start time, in this pid namespace, is known to run
// no more.
bool writerIsGone(pid_t pid, unsigned long long start)
{
    // The kernel answers for this namespace whatever /proc may show: no such pid is final.
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    // A process of that pid runs. It is another one when /proc, read as this namespace
    // numbers it, shows another start time; a writer whose own start time was unknown, or
    // an entry that cannot be read, tells nothing.
    if (start == 0)
        return false;
    const QByteArray table = processTable();
    if (!tableIsOwnNamespaces(table))
        return false;
    const unsigned long long running = startTimeIn(table + '/' + QByteArray::number(qint64(pid)) + "/stat");
    return running != 0 && running != start;
}

struct StopAt
{
    QByteArray point;
    qint64 count = 0;
    std::atomic<bool> reached{false};
};

StopAt& stopAt()
{
    static StopAt* const at = [] {
        auto* parsed = new StopAt;
        const QByteArray value = qgetenv("VANTREL_STOP_AT");
        const qsizetype colon = value.indexOf(':');
        parsed->point = colon < 0 ? value : value.left(colon);
        parsed->count = colon < 0 ? 0 : value.mid(colon + 1).toLongLong();
        return parsed;
    }();
    return *at;
}

} // namespace

unsigned long long processStartTime(pid_t pid)
{
    if (pid <= 0)
        return 0;
    return startTimeIn("/proc/" + QByteArray::number(pid) + "/stat");
}

unsigned long long pidNamespace()
{
    static const unsigned long long id = [] {
        struct stat status = {};
        return ::stat("/proc/self/ns/pid", &status) == 0 ? (unsigned long long)status.st_ino : 0ull;
    }();
    return id;
}

void setProcessTableForTesting(const QByteArray& folder)
{
    const std::lock_guard lock(processTableMutex());
    processTableFolder() = folder;
}

QByteArray freshName(const char* prefix)
{
    return QByteArray(prefix) + QByteArray::number(qint64(::getpid())) + '-' +
           QByteArray::number(ownStartTime()) + '-' + QByteArray::number(pidNamespace()) + '-' +
           QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

bool isAbandoned(const QByteArray& name, const char* prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QList<QByteArray> parts = name.mid(qsizetype(std::strlen(prefix))).split('-');
    if (parts.size() != 4 || !isDigits(parts[0]) || !isDigits(parts[1]) || !isDigits(parts[2]) ||
        !isHex(parts[3]))
        return false;
    bool ok = false;
    const qint64 pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return false;
    const unsigned long long start = parts[1].toULongLong(&ok);
    if (!ok)
        return false;
    // The pid names a process only in its writer's namespace; one not known is never ours.
    const unsigned long long space = parts[2].toULongLong(&ok);
    if (!ok || space == 0 || space != pidNamespace())
        return false;
    return writerIsGone(pid_t(pid), start);
}

int removeAbandoned(int dirFd, const char* prefix)
{
    FileDescriptor fd(
        retryOnInterrupt([&] { return ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd)
        return 0;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return 0;
    fd.release();
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    QList<QByteArray> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isAbandoned(name, prefix))
            abandoned.append(name);
    }
    int removed = 0;
    for (const QByteArray& name : std::as_const(abandoned))
        if (FileOperations::removeItemAt(dirFd, name) == 0)
            ++removed;
    return removed;
}

FileDescriptor createUnnamedFile(int dirFd, mode_t mode)
{
    return FileDescriptor(
        retryOnInterrupt([&] { return ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
}

bool unnamedFilesRefused(int error)
{
    // EISDIR: a kernel older than O_TMPFILE reads it as O_DIRECTORY.
    return error == EOPNOTSUPP || error == EISDIR;
}

int linkUnnamedFile(int file, int dirFd, const QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file);
    if (::linkat(AT_FDCWD, self.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // Without /proc, the descriptor itself serves, for a caller allowed to (root).
    if (errno != ENOENT)
        return errno;
    return ::linkat(file, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

void stopPoint(const char* point, qint64 count)
{
    StopAt& at = stopAt();
    if (at.point.isEmpty() || at.point != point || count < at.count)
        return;
    if (!at.reached.exchange(true))
        ::raise(SIGSTOP);
}

} // namespace platform::WorkingItems
