#include "FileSystemFixtures.h"

#include <QFile>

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
