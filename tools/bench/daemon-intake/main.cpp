// Measures the daemon's event intake (stream, records, attribution, filter, queue) against
// fatrace on one workload: W writer processes, each in its own folder beneath the system
// root, creating, writing, closing, renaming and deleting files as fast as they can.
//   vantrel-daemon-intake-bench WRITERS burst ITERATIONS   (each writer does ITERATIONS rounds)
//   vantrel-daemon-intake-bench WRITERS sustain SECONDS
// Run as root with VANTREL_ROOT on a tmpfs and the working folder there (fatrace watches the
// working folder's mount). Prints one line of name=value pairs.
//
// The writers stay until both readers have read the end marker: the daemon charges a process's
// creates and writes read after its end to nobody and records none of them (a pid that names
// no process cannot be told from an earlier holder of it), so a writer gone while the reader
// is still behind would leave its last files missing from the count.
#include "daemon/VTRLController.h"

#include "platform/fs/FileSystemEventStream.h"
#include "platform/system/DomainFolders.h"

#include <QFile>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

std::string file(const std::string& folder, const char* stem, long i)
{
    return folder + '/' + stem + std::to_string(i);
}

// One writer: rounds of create+write+close, rename, delete, until the count or the time
// is reached. Answers the rounds done.
long writeRounds(const std::string& folder, long rounds, double forSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    long i = 0;
    for (;; ++i) {
        if (rounds > 0 && i >= rounds)
            break;
        if (rounds == 0 && (i & 63) == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= forSeconds)
            break;
        const std::string f = file(folder, "f", i), g = file(folder, "g", i);
        const int fd = ::open(f.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1)
            ::_exit(3);
        ::close(fd);
        if (::rename(f.c_str(), g.c_str()) != 0 || ::unlink(g.c_str()) != 0)
            ::_exit(3);
    }
    return i;
}

// A file written once: fatrace names written files (of a created one only its folder).
void writeMarker(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "m", 1);
        ::close(fd);
    }
}

bool fileContains(const char* path, const char* text)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[2], "burst") != 0 && std::strcmp(argv[2], "sustain") != 0)) {
        std::fprintf(stderr, "usage: %s WRITERS burst ITERATIONS | WRITERS sustain SECONDS\n", argv[0]);
        return 2;
    }
    const int writers = std::atoi(argv[1]);
    const bool burst = std::strcmp(argv[2], "burst") == 0;
    const long rounds = burst ? std::atol(argv[3]) : 0;
    const double forSeconds = burst ? 0 : std::atof(argv[3]);
    const std::string root = QFile::encodeName(platform::systemRoot()).toStdString();

    // fatrace on the same mount, its output to a file.
    // fatrace makes its output file itself.
    char outFolder[] = "/tmp/vantrel-fatrace-XXXXXX";
    if (!::mkdtemp(outFolder))
        return 1;
    const std::string fatraceOut = std::string(outFolder) + "/out";
    const pid_t fatrace = ::fork();
    if (fatrace == 0) {
        ::execlp("fatrace", "fatrace", "--current-mount", "-o", fatraceOut.c_str(), "--filter=+WD<",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }

    VTRLController controller;
    platform::FileSystemEventStream stream;
    if (!stream.open()) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(stream.error()));
        ::kill(fatrace, SIGKILL);
        return 1;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<long> records{0};
    double readerCpu = 0;
    std::thread reader([&] {
        QByteArray buffer;
        for (;;) {
            pollfd waits[2] = {{stream.descriptor(), POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 && errno != EINTR)
                break;
            if (waits[1].revents)
                break;
            if (!waits[0].revents)
                continue;
            buffer.resize(0); // its room kept, as the daemon's reader keeps it
            if (stream.read(buffer) == platform::FileSystemEventStream::ReadStatus::Failed)
                break;
            long count = 0;
            for (std::size_t at = 0; at < std::size_t(buffer.size());) {
                const std::size_t length =
                    VTRLQueueEntry::recordLength(buffer.constData() + at, std::size_t(buffer.size()) - at);
                if (length == 0)
                    break;
                at += length;
                ++count;
            }
            records += count;
            controller.processBuffer(buffer.constData(), std::size_t(buffer.size()));
        }
        readerCpu = threadCpuSeconds();
    });

    // What was queued, as "type path" (burst runs check them all; sustained runs only drain).
    // The queue folds the write of a file its writer created into the create: a create counts
    // as the write too.
    QSet<QString> seen;
    const auto drain = [&] {
        for (const auto& entry : controller.queuedEntries(true)) {
            if (!burst && !entry->currentFilePath().contains(QLatin1String("marker")))
                continue;
            seen.insert(QString::number(entry->eventType()) + u' ' + entry->currentFilePath());
            if (entry->eventType() == VTRLQueueEntry::Record::kFileCreated)
                seen.insert(QString::number(VTRLQueueEntry::Record::kContentModified) + u' ' +
                            entry->currentFilePath());
        }
    };
    // Both readers see a marker before the workload starts.
    for (int i = 0;; ++i) {
        const std::string marker = root + "/start-marker" + std::to_string(i);
        writeMarker(marker);
        drain();
        if (seen.contains(QStringLiteral("4 ") + QString::fromStdString(marker)) &&
            fileContains(fatraceOut.c_str(), "start-marker"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    auto* done = static_cast<long*>(::mmap(nullptr, sizeof(long) * std::size_t(writers),
                                           PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    // Each writer says it is done on `finished`, then waits for `release` to end.
    int finished[2], release[2];
    if (::pipe2(finished, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const std::string folder = root + "/writer" + std::to_string(w);
        ::mkdir(folder.c_str(), 0755);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(release[1]);
            done[w] = writeRounds(folder, rounds, forSeconds);
            char byte = 'd';
            if (::write(finished[1], &byte, 1) != 1)
                ::_exit(3);
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(finished[1]);
    ::close(release[0]);
    // While they write, the queue is taken every 50 ms, as the daemon's writer takes it: a
    // reader held at the queue's bound would leave the sustained runs' events to the kernel.
    for (int w = 0; w < writers;) {
        pollfd wait{finished[0], POLLIN, 0};
        if (::poll(&wait, 1, 50) == 0) {
            drain();
            continue;
        }
        char byte;
        const ssize_t n = ::read(finished[0], &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            std::fprintf(stderr, "bench: a writer failed\n");
            ::kill(fatrace, SIGKILL);
            ::_exit(1);
        }
        w += n > 0;
    }
    ::close(finished[0]);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // A marker written while a reader's queue is still full is lost to it: a new one each
    // time, until both readers have seen one.
    for (int i = 0;; ++i) {
        const std::string end = root + "/end-marker" + std::to_string(i);
        writeMarker(end);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        drain();
        bool ours = false;
        for (int j = 0; j <= i && !ours; ++j)
            ours = seen.contains(QStringLiteral("4 ") + QString::fromStdString(root) + "/end-marker" +
                                 QString::number(j));
        if (ours && fileContains(fatraceOut.c_str(), "end-marker"))
            break;
    }
    ::close(release[1]);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop, &one, sizeof one);
    reader.join();
    drain();

    ::kill(fatrace, SIGINT);
    int status = 0;
    rusage usage{};
    ::wait4(fatrace, &status, 0, &usage);
    const double fatraceCpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    long fatraceLines = 0;
    if (FILE* out = std::fopen(fatraceOut.c_str(), "r")) {
        for (int c; (c = std::fgetc(out)) != EOF;)
            fatraceLines += c == '\n';
        std::fclose(out);
    }

    long events = 0, missing = 0;
    for (int w = 0; w < writers; ++w) {
        events += 4 * done[w];
        if (!burst)
            continue;
        const std::string folder = root + "/writer" + std::to_string(w);
        for (long i = 0; i < done[w]; ++i) {
            const QString f = QString::fromStdString(file(folder, "f", i));
            const QString g = QString::fromStdString(file(folder, "g", i));
            for (const QString& expected : {QStringLiteral("0 ") + f, QStringLiteral("4 ") + f,
                                            QStringLiteral("3 ") + g, QStringLiteral("1 ") + g})
                missing += !seen.contains(expected);
        }
    }
    std::printf("writers=%d mode=%s events=%ld records=%ld overflows=%llu dropped=%llu missing=%ld wall=%.3f "
                "reader_cpu=%.4f fatrace_cpu=%.4f fatrace_lines=%ld\n",
                writers, argv[2], events, records.load(),
                static_cast<unsigned long long>(stream.overflowCount()),
                static_cast<unsigned long long>(stream.droppedCount()), missing, wall, readerCpu, fatraceCpu,
                fatraceLines);
    ::close(stop);
    ::unlink(fatraceOut.c_str());
    ::rmdir(outFolder);
    return 0;
}
