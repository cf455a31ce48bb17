/*
 * Gives tests short calls for making links, FIFOs, modes and times, for copying trees and for
 * inspecting what is on disk. The functions are independent, except that modeOf() goes through
 * statusOf(). Those built on lstat(), and linkText(), look at a link itself, while setFileTimes(),
 * setMode() and fileContents() follow it. Failures come back as false, an empty or zeroed value,
 * or a marker text.
 */
#include "tests/support/FileSystemFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool makeSymlink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool setFileTimes(const QString& path, const QDateTime& access, const QDateTime& modification)
{
    auto toTimespec = [](const QDateTime& d) {
        const qint64 ms = d.toMSecsSinceEpoch();
        // For example, 1500 ms becomes 1 s and 500000000 ns.
        return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000};
    };
    const timespec times[2] = {toTimespec(access), toTimespec(modification)};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool setMode(const QString& path, unsigned mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QByteArray nativeChild(const QString& folder, const QByteArray& name)
{
    return QFile::encodeName(folder) + '/' + name;
}

QByteArray fileContents(const QString& path)
{
    // The marker text tells a file that cannot be opened from an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        // With from "/a/src" and to "/b", "/a/src/d/f" becomes "/b/d/f". A trailing slash on from
        // would swallow the separator.
        const QString target = to + path.mid(from.size());
        bool copied;
        // Links come first because isDir() follows them, and a linked folder would become a real
        // one. symLinkTarget() is absolute, so a relative link into the source still points there
        // from the copy.
        if (info.isSymLink())
            copied = QFile::link(info.symLinkTarget(), target);
        else if (info.isDir())
            copied = QDir().mkpath(target);
        else
            copied = QFile::copy(path, target);
        if (!copied)
            return false;
    }
    return true;
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString linkText(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // readlink() adds no terminating NUL, so the length has to come from n.
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

bool pathExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

struct stat statusOf(const QString& path)
{
    // Zeroed first, so a path that does not exist yields mode 0 and size 0.
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

mode_t modeOf(const QString& path)
{
    // Keeps the permission, set-id and sticky bits and drops the file type.
    return statusOf(path).st_mode & 07777;
}

// Rewrites a probe file beside the path until its modification time is later than the path's
// birth, so that files written afterwards in that folder are dated after it. False when no birth
// time is recorded, the probe cannot be opened or the time runs out.
bool waitForFileClockPastBirth(const QString& path, int timeoutMs)
{
    const auto timeOf = [](const QString& file, unsigned mask) -> std::optional<statx_timestamp> {
        struct statx sx
        {};
        // statx() can succeed without a birth time; the returned mask tells whether the field was
        // filled.
        if (::statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, mask, &sx) != 0 ||
            !(sx.stx_mask & mask))
            return std::nullopt;
        return mask == STATX_BTIME ? sx.stx_btime : sx.stx_mtime;
    };
    // In whole milliseconds, the finest a file date is read in.
    const auto later = [](const statx_timestamp& a, const statx_timestamp& b) {
        // Within one second, 5900000 ns and 5100000 ns both count as 5 ms, so neither is later.
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec / 1000000 > b.tv_nsec / 1000000;
    };
    const std::optional<statx_timestamp> birth = timeOf(path, STATX_BTIME);
    if (!birth)
        return false;
    const QString probe = path + QStringLiteral(".clock");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool past = false;
    while (!past && std::chrono::steady_clock::now() < giveUp) {
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            break;
        file.write("tick");
        file.close();
        const std::optional<statx_timestamp> written = timeOf(probe, STATX_MTIME);
        past = written && later(*written, *birth);
        if (!past)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QFile::remove(probe);
    return past;
}
