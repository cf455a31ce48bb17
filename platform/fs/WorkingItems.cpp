#include "platform/fs/WorkingItems.h"

#include "platform/fs/FileOperations.h"

#include <QList>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

unsigned long long ownStartTime()
{
    static const unsigned long long start = processStartTime(::getpid());
    return start;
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
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    FileDescriptor fd(retryOnInterrupt([&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC); }));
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

QByteArray freshName(const char* prefix)
{
    return QByteArray(prefix) + QByteArray::number(qint64(::getpid())) + '-' +
           QByteArray::number(ownStartTime()) + '-' +
           QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

bool isAbandoned(const QByteArray& name, const char* prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QList<QByteArray> parts = name.mid(qsizetype(std::strlen(prefix))).split('-');
    if (parts.size() != 3 || !isDigits(parts[0]) || !isDigits(parts[1]) || !isHex(parts[2]))
        return false;
    bool ok = false;
    const qint64 pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return false;
    const unsigned long long start = parts[1].toULongLong(&ok);
    if (!ok)
        return false;
    // A pid that runs again, under another start time, is another process.
    return processStartTime(pid_t(pid)) != start;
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
