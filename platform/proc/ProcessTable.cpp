/*
 * Reads from /proc the numbers of the processes and their parent, user ids, state, start time,
 * environment and executable. The text files are read up to a bound by readProcFile() and then
 * parsed; nothing is cached, so two calls may see different moments and the process may end
 * between them. What cannot be read gives an empty result or nullopt. processExecutable() takes
 * what processInfo() found and falls back from the exe link to the first argument.
 */
#include "platform/proc/ProcessTable.h"

#include "platform/fs/FileDescriptor.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// /proc/<pid>/status is a few kilobytes; cmdline may be long but only argv[0] matters.
constexpr qint64 kMaxStatusBytes = 64 * 1024;
constexpr qint64 kMaxFirstArgumentBytes = 64 * 1024;
constexpr qint64 kMaxStatBytes = 4096;
constexpr qint64 kMaxEnvironmentBytes = 256 * 1024;

QByteArray procPath(pid_t pid, const char* leaf)
{
    return "/proc/" + QByteArray::number(pid) + '/' + leaf;
}

// Reads at most `limit` bytes of a /proc file (their sizes are reported as 0, so read
// until the end).
QByteArray readProcFile(const QByteArray& path, qint64 limit)
{
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    // An empty answer stands both for a file that cannot be opened and for one without content;
    // the callers treat them alike.
    if (!fd)
        return {};
    QByteArray data;
    char buffer[4096];
    while (data.size() < limit) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Takes only what still fits: with a limit of 4096 and 4000 bytes held, 96 bytes of the
        // next block.
        data.append(buffer, qsizetype(std::min<qint64>(n, limit - data.size())));
    }
    return data;
}

// "/usr/bin/env" gives "env", a text without "/" stays as it is, and a path ending in "/" gives an
// empty name.
QString fileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QList<pid_t> processIDs()
{
    QList<pid_t> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return pids;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Skips names such as "self" early; toInt() then refuses a name that starts with a digit
        // but is not a number.
        if (*name < '1' || *name > '9')
            continue;
        bool ok = false;
        const int pid = QByteArray(name).toInt(&ok);
        if (ok && pid > 0)
            pids.append(pid_t(pid));
    }
    ::closedir(dir);
    // readdir() promises no order.
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<ProcessInfo> processInfo(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray status = readProcFile(procPath(pid, "status"), kMaxStatusBytes);
    if (status.isEmpty())
        return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    bool haveUid = false;
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("PPid:")) {
            bool ok = false;
            const int ppid = line.mid(5).trimmed().toInt(&ok);
            if (ok)
                info.ppid = pid_t(ppid);
        } else if (line.startsWith("Uid:")) {
            // real, effective, saved, file-system
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            // "Uid: 1000 0 0 0" gives realUid 1000 and uid 0: a process started by a user that
            // acts with root's rights.
            if (ids.size() >= 2) {
                bool okReal = false, okEffective = false;
                const uint real = ids[0].toUInt(&okReal);
                const uint effective = ids[1].toUInt(&okEffective);
                if (okReal && okEffective) {
                    info.realUid = uid_t(real);
                    info.uid = uid_t(effective);
                    haveUid = true;
                }
            }
        }
    }
    // The user ids are required, while a missing parent line only leaves ppid as it was
    // initialised.
    if (!haveUid)
        return std::nullopt;
    return info;
}

// For "42 (a) b) S 1 ..." the text after the last ")" is "S 1 ...", so the state is S; cutting at
// the first ")" would shift the fields.
std::optional<ProcessStatus> processStatus(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray text = readProcFile(procPath(pid, "stat"), kMaxStatBytes);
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
    ProcessStatus status;
    status.state = fields[0].front();
    status.startTime = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return status;
}

QList<QByteArray> processEnvironment(pid_t pid)
{
    if (pid <= 0)
        return {};
    const QByteArray text = readProcFile(procPath(pid, "environ"), kMaxEnvironmentBytes);
    QList<QByteArray> entries = text.split('\0');
    // An entry cut at the bound is not what the process has.
    if (text.size() >= kMaxEnvironmentBytes && !entries.isEmpty())
        entries.removeLast();
    // The last entry ends in a NUL too, which leaves an empty piece after it.
    entries.removeAll(QByteArray());
    return entries;
}

QByteArray executablePathBytes(pid_t pid)
{
    char buffer[4096];
    const QByteArray path = procPath(pid, "exe");
    const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
    // readlink() adds no NUL and does not report a cut, so a result that fills the buffer may be
    // incomplete and is refused.
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return {};
    QByteArray target(buffer, n);
    // An executable replaced or removed while running keeps its old path with a suffix.
    static constexpr char kDeleted[] = " (deleted)";
    if (target.endsWith(kDeleted))
        target.chop(int(sizeof kDeleted - 1));
    if (!target.startsWith('/'))
        return {};
    return target;
}

QString executablePath(pid_t pid)
{
    return QFile::decodeName(executablePathBytes(pid));
}

// "ls", NUL, "-l", NUL gives "ls"; without a NUL the whole text counts. A kernel thread has an
// empty cmdline and gives an empty answer.
QByteArray firstArgumentBytes(pid_t pid)
{
    const QByteArray cmdline = readProcFile(procPath(pid, "cmdline"), kMaxFirstArgumentBytes);
    const qsizetype end = cmdline.indexOf('\0');
    return end < 0 ? cmdline : cmdline.left(end);
}

QString firstArgument(pid_t pid)
{
    return QFile::decodeName(firstArgumentBytes(pid));
}

// "/usr/lib/systemd/systemd" matches by its file name, "systemd-logind" does not; for launchd the
// end of the text is enough. Pid 1 counts whatever the text says.
bool isServiceManager(pid_t pid, const QString& text)
{
    return pid == 1 || fileName(text) == QLatin1String("systemd") || text.endsWith(QLatin1String("launchd"));
}

ProcessExecutable processExecutable(const ProcessInfo& info)
{
    ProcessExecutable result;
    // An ordinary user normally may not read the exe link of root's process, so it is not tried:
    // `path` stays empty and the name comes from the first argument, which a process can set
    // itself.
    const bool rootSeenByUser = info.uid == 0 && getuid() != 0;
    if (!rootSeenByUser)
        result.path = executablePath(info.pid);
    if (!result.path.isEmpty()) {
        result.name = fileName(result.path);
        return result;
    }
    QString argument = firstArgument(info.pid);
    // "/opt/tool//" is cut to "/opt/tool" and named "tool"; with the slashes left on, fileName()
    // would answer an empty name.
    while (argument.size() > 1 && argument.endsWith(u'/'))
        argument.chop(1);
    result.name = fileName(argument);
    return result;
}

} // namespace platform
