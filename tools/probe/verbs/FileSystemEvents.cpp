#include "tools/probe/Probe.h"

#include "platform/fs/FileSystemEventStream.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using platform::FileSystemEventStream;

void printRecords(const QByteArray& records)
{
    for (const FileSystemEventStream::Record& record : FileSystemEventStream::parseRecords(records)) {
        QJsonArray paths;
        for (const QByteArray& path : record.paths)
            paths.append(QString::fromUtf8(path));
        probe::printJson({{QStringLiteral("type"), record.type},
                          {QStringLiteral("pid"), record.pid},
                          {QStringLiteral("paths"), paths}});
    }
}

// fsevents [SECONDS]: the kernel's file-system events beneath the system root as the
// daemon's records, one line each, for SECONDS (10 when not given) or until SIGINT or
// SIGTERM; then one line with the stream's counters. Needs root.
int runFileSystemEvents(const QStringList& args)
{
    double seconds = 10;
    if (args.size() > 1)
        return probe::usage("fsevents");
    if (args.size() == 1) {
        bool ok = false;
        seconds = args.front().toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 86400)
            return probe::usage("fsevents");
    }

    // The signals that end the run early are taken as events, so the counters are printed.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int stopped = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);

    FileSystemEventStream stream;
    if (!stream.open()) {
        if (stopped >= 0)
            ::close(stopped);
        return probe::fail(stream.error());
    }
    const qint64 limitMs = qint64(seconds * 1000);
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = limitMs; left > 0; left = limitMs - clock.elapsed()) {
        pollfd waits[3] = {{stream.descriptor(), POLLIN, 0},
                           {stream.mountTableDescriptor(), POLLPRI, 0},
                           {stopped, POLLIN, 0}};
        const int ready = ::poll(waits, 3, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (waits[2].revents)
            break;
        if (waits[1].revents & (POLLPRI | POLLERR))
            stream.mountsChanged();
        if (waits[0].revents) {
            QByteArray records;
            if (stream.read(records) == FileSystemEventStream::ReadStatus::Failed)
                break;
            printRecords(records);
        }
    }
    // A rename still held for its pair comes out now.
    QByteArray rest;
    stream.read(rest);
    printRecords(rest);
    if (stopped >= 0)
        ::close(stopped);
    probe::printJson({{QStringLiteral("overflows"), double(stream.overflowCount())},
                      {QStringLiteral("dropped"), double(stream.droppedCount())}});
    return probe::kDone;
}

probe::Registration fsevents{"fsevents", "fsevents [SECONDS]", &runFileSystemEvents};

} // namespace
