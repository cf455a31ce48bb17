// The kernel's file-system events as records, on a tmpfs of the test's own whose folder
// root/ is the system root. Needs root.
#include "platform/fs/FileSystemEventStream.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScratchVolume.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <unistd.h>

using platform::FileSystemEventStream;
using Record = FileSystemEventStream::Record;

namespace platform {
void PrintTo(const FileSystemEventStream::Record& record, std::ostream* out)
{
    *out << "{" << record.type << ", pid " << record.pid;
    for (const QByteArray& path : record.paths)
        *out << ", " << path.constData();
    *out << "}";
}
} // namespace platform

namespace {

constexpr int kWaitMs = 30000;

class FileSystemEventStreamEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!volume.isMounted()) {
            const std::string reason =
                "the stream's tests need a tmpfs of their own (root): " + volume.skipReason().toStdString();
            if (rootTestsRequired())
                FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        tree = std::make_unique<FixtureTree>(volume.root());
        outside = QFile::encodeName(tree->base()) + "/outside";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(outside)));
        // CI has fanotify: a refusal there is a broken environment, not a reason to skip.
        if (!stream.open()) {
            if (rootTestsRequired())
                FAIL() << stream.error().toStdString();
            GTEST_SKIP() << stream.error().toStdString();
        }
    }

    QByteArray path(const char* relative) const { return QFile::encodeName(tree->root()) + '/' + relative; }

    // Serves the stream (its events and its mount changes) until the record of a marker
    // folder made now arrives; answers every record before it. The marker makes the wait one
    // for an event: everything done before it has been read once it shows.
    QList<Record> recordsUntilMarker()
    {
        const QByteArray marker = path(("marker-" + std::to_string(++m_markers)).c_str());
        EXPECT_EQ(::mkdir(marker.constData(), 0755), 0);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            for (qsizetype i = 0; i < m_records.size(); ++i) {
                if (m_records[i].paths.value(0) == marker) {
                    const QList<Record> before = m_records.first(i);
                    m_records.remove(0, i + 1);
                    return before;
                }
            }
            serve(100);
        }
        ADD_FAILURE() << "the marker's record never came (dropped " << stream.droppedCount() << ")";
        return std::exchange(m_records, {});
    }

    // One round of the reader's wait: at most `ms` for an event or a change of mounts.
    void serve(int ms)
    {
        pollfd waits[2] = {{stream.descriptor(), POLLIN, 0}, {stream.mountTableDescriptor(), POLLPRI, 0}};
        if (::poll(waits, 2, ms) <= 0)
            return;
        if (waits[1].revents & (POLLPRI | POLLERR))
            stream.mountsChanged();
        if (waits[0].revents & POLLIN) {
            QByteArray records;
            ASSERT_NE(stream.read(records), FileSystemEventStream::ReadStatus::Failed);
            m_records.append(FileSystemEventStream::parseRecords(records));
        }
    }

    Record record(std::int32_t type, std::initializer_list<QByteArray> paths) const
    {
        return Record{type, std::int32_t(::getpid()), QList<QByteArray>(paths)};
    }

    static void writeFile(const QByteArray& file)
    {
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << file.constData();
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }

    ScratchVolume volume;
    std::unique_ptr<FixtureTree> tree;
    QByteArray outside;
    FileSystemEventStream stream;

private:
    QList<Record> m_records;
    int m_markers = 0;
};

} // namespace

TEST_F(FileSystemEventStreamEndToEnd, EachOperationGivesItsRecordsInOrder)
{
    const QByteArray a = path("a.txt"), b = path("b.txt"), c = path("c.txt"), d = path("d.txt");
    const QByteArray folder = path("Folder"), moved = path("Moved");
    const QByteArray keep = path("keep"), temp = path("temp");
    writeFile(keep);
    writeFile(temp);
    ASSERT_EQ(::mkdir(path("Gone").constData(), 0755), 0);
    writeFile(path("Gone/f"));
    (void)recordsUntilMarker();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        QList<Record> expected;
    };
    const QList<Case> cases{
        {"create, write and close",
         [&] { writeFile(a); },
         {record(FileSystemEventStream::kFileCreated, {a}),
          record(FileSystemEventStream::kContentModified, {a})}},
        {"rename a file",
         [&] { ASSERT_EQ(::rename(a.constData(), b.constData()), 0); },
         {record(FileSystemEventStream::kItemRenamed, {a, b})}},
        {"make, rename and remove a folder",
         [&] {
             ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
             ASSERT_EQ(::rename(folder.constData(), moved.constData()), 0);
             ASSERT_EQ(::rmdir(moved.constData()), 0);
         },
         {record(FileSystemEventStream::kFolderCreated, {folder}),
          record(FileSystemEventStream::kItemRenamed, {folder, moved}),
          record(FileSystemEventStream::kItemDeleted, {moved})}},
        {"delete a file",
         [&] { ASSERT_EQ(::unlink(b.constData()), 0); },
         {record(FileSystemEventStream::kItemDeleted, {b})}},
        {"create, write and delete, merged by the kernel",
         [&] {
             writeFile(c);
             ASSERT_EQ(::unlink(c.constData()), 0);
         },
         {record(FileSystemEventStream::kFileCreated, {c}),
          record(FileSystemEventStream::kContentModified, {c}),
          record(FileSystemEventStream::kItemDeleted, {c})}},
        {"an exchange, the second name deleted at once",
         [&] {
             ASSERT_EQ(::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, keep.constData(), RENAME_EXCHANGE),
                       0);
             ASSERT_EQ(::unlink(temp.constData()), 0);
         },
         {record(FileSystemEventStream::kContentsExchanged, {temp, keep}),
          record(FileSystemEventStream::kItemDeleted, {temp})}},
        {"one file renamed there and back",
         [&] {
             ASSERT_EQ(::rename(keep.constData(), d.constData()), 0);
             ASSERT_EQ(::rename(d.constData(), keep.constData()), 0);
         },
         {record(FileSystemEventStream::kItemRenamed, {keep, d}),
          record(FileSystemEventStream::kItemRenamed, {d, keep})}},
        {"moved out of a folder deleted at once",
         [&] {
             ASSERT_EQ(::rename(path("Gone/f").constData(), path("f").constData()), 0);
             ASSERT_EQ(::rmdir(path("Gone").constData()), 0);
         },
         {record(FileSystemEventStream::kFileCreated, {path("f")}),
          record(FileSystemEventStream::kItemDeleted, {path("Gone")})}},
        {"outside the root, on the same file system", [&] { writeFile(outside + "/x"); }, {}},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(recordsUntilMarker(), c.expected) << c.what;
    }
    EXPECT_EQ(stream.overflowCount(), 0u);
}

TEST_F(FileSystemEventStreamEndToEnd, AnExchangeIsOneRecord)
{
    const QByteArray first = path("first"), second = path("second");
    writeFile(first);
    ASSERT_EQ(::mkdir(second.constData(), 0755), 0);
    (void)recordsUntilMarker();
    ASSERT_EQ(::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE), 0);
    EXPECT_EQ(recordsUntilMarker(),
              QList<Record>{record(FileSystemEventStream::kContentsExchanged, {first, second})});
}

TEST_F(FileSystemEventStreamEndToEnd, AVolumeMountedLaterIsWatchedAndUnmountsWhileTheStreamRuns)
{
    const QByteArray point = QFile::encodeName(tree->path(QStringLiteral("/Volumes/Disk")));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(point)));
    ASSERT_EQ(::mount("tmpfs", point.constData(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // The stream learns of the mount before anything happens on it.
    (void)recordsUntilMarker();
    const QByteArray file = point + "/on-the-volume";
    writeFile(file);
    EXPECT_EQ(recordsUntilMarker(), (QList<Record>{record(FileSystemEventStream::kFileCreated, {file}),
                                                   record(FileSystemEventStream::kContentModified, {file})}));
    EXPECT_EQ(::umount2(point.constData(), 0), 0)
        << "the stream keeps the volume busy: " << std::strerror(errno);
}

TEST(FileSystemEventStreamDecoding, AnOverflowIsCountedAndMakesALostEventsRecord)
{
    FileSystemEventStream stream;
    fanotify_event_metadata overflow{};
    overflow.event_len = sizeof overflow;
    overflow.vers = FANOTIFY_METADATA_VERSION;
    overflow.metadata_len = sizeof overflow;
    overflow.mask = FAN_Q_OVERFLOW;
    overflow.fd = FAN_NOFD;
    overflow.pid = 0;
    char twice[2 * sizeof overflow];
    std::memcpy(twice, &overflow, sizeof overflow);
    std::memcpy(twice + sizeof overflow, &overflow, sizeof overflow);
    QByteArray records;
    stream.decode(twice, sizeof twice, records);
    const FileSystemEventStream::Record lost{FileSystemEventStream::kEventsLost, 0, {}};
    EXPECT_EQ(FileSystemEventStream::parseRecords(records),
              (QList<FileSystemEventStream::Record>{lost, lost}));
    EXPECT_EQ(stream.overflowCount(), 2u);
    // Half an event at the end is not read.
    records.clear();
    stream.decode(twice, sizeof overflow + 8, records);
    EXPECT_EQ(FileSystemEventStream::parseRecords(records), QList<FileSystemEventStream::Record>{lost});
    EXPECT_EQ(stream.overflowCount(), 3u);
}
