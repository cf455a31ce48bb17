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

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

using platform::FileSystemEventStream;
using Record = FileSystemEventStream::Record;

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of the
// record's class. Without it a failed comparison would not list the type, pid and paths in
// readable form.
void PrintTo(const FileSystemEventStream::Record& record, std::ostream* out)
{
    *out << "{" << record.type << ", pid " << record.pid;
    for (const QByteArray& path : record.paths)
        *out << ", " << path.constData();
    *out << "}";
}
} // namespace platform

namespace {

// A limit, not a delay: the wait ends as soon as the marker shows.
constexpr int kWaitMs = 30000;

// Gives each test a tmpfs, a fixture tree on it and an open stream. Tests change files in their
// own process, then collect the records up to a marker and compare them with an exact list.
class FileSystemEventStreamEndToEnd : public ::testing::Test
{
protected:
    // The order matters: the tree needs the mounted volume, and the stream opens last, after the
    // fixture's folders are in place. A skip or a fatal failure here keeps the test body from
    // running.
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
        // A neighbour of root/ and not inside it: on the same file system, yet outside the system
        // root.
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
        // The number gives each marker its own name, so a record of an earlier marker can't end a
        // later wait.
        const QByteArray marker = path(("marker-" + std::to_string(++m_markers)).c_str());
        EXPECT_EQ(::mkdir(marker.constData(), 0755), 0);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            // Records already collected are searched before more are served, since one read can
            // bring the marker along with others.
            for (qsizetype i = 0; i < m_records.size(); ++i) {
                // value(0) gives an empty array for a record without paths, such as one for lost
                // events, where indexing would be out of range.
                if (m_records[i].paths.value(0) == marker) {
                    const QList<Record> before = m_records.first(i);
                    // Drops the marker too and keeps what came after it for the next call. With
                    // r0, r1, marker, r3 the index is 2: r0 and r1 are returned, three entries go
                    // and r3 stays.
                    m_records.remove(0, i + 1);
                    return before;
                }
            }
            // Short rounds let the loop look at the clock even when nothing arrives.
            serve(100);
        }
        ADD_FAILURE() << "the marker's record never came (dropped " << stream.droppedCount() << ")";
        // Hands over what did arrive, so the caller's comparison can show it, and leaves the list
        // empty for the next call.
        return std::exchange(m_records, {});
    }

    // One round of the reader's wait: at most `ms` for an event or a change of mounts.
    void serve(int ms)
    {
        // The kernel announces a change of the mount table with POLLPRI, not POLLIN, so the two
        // descriptors wait for different flags.
        pollfd waits[2] = {{stream.descriptor(), POLLIN, 0}, {stream.mountTableDescriptor(), POLLPRI, 0}};
        // A timeout and an interrupted wait both just end the round; the caller's loop decides
        // whether to go on.
        if (::poll(waits, 2, ms) <= 0)
            return;
        // Mount changes are taken in before the events of the same round, so the stream's view of
        // the volumes is brought up to date first.
        if (waits[1].revents & (POLLPRI | POLLERR))
            stream.mountsChanged();
        if (waits[0].revents & POLLIN) {
            QByteArray records;
            // A failure leaves only this function, so the caller keeps looping until its time runs
            // out. One read per round is enough, because poll reports the descriptor again while
            // events remain.
            ASSERT_NE(stream.read(records), FileSystemEventStream::ReadStatus::Failed);
            m_records.append(FileSystemEventStream::parseRecords(records));
        }
    }

    Record record(std::int32_t type, std::initializer_list<QByteArray> paths) const
    {
        // Carries the pid of this process, since the tests make the file changes themselves.
        return Record{type, std::int32_t(::getpid()), QList<QByteArray>(paths)};
    }

    static void writeFile(const QByteArray& file)
    {
        // Writing a byte and closing gives a new file two records, created and then modified. The
        // tests' expected lists count on both.
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << file.constData();
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }

    // Members are destroyed in reverse order: the stream goes first, then the tree, and the volume
    // that carries them last.
    ScratchVolume volume;
    std::unique_ptr<FixtureTree> tree;
    QByteArray outside;
    FileSystemEventStream stream;

private:
    // Records read but not yet returned; they carry over from one wait to the next.
    QList<Record> m_records;
    int m_markers = 0;
};

} // namespace

TEST_F(FileSystemEventStreamEndToEnd, EachOperationGivesItsRecordsInOrder)
{
    const QByteArray a = path("a.txt"), b = path("b.txt"), c = path("c.txt"), d = path("d.txt");
    const QByteArray folder = path("Folder"), moved = path("Moved");
    const QByteArray keep = path("keep"), temp = path("temp");
    // These files and the folder are made before the wait below, which takes their records out of
    // the way of the first case.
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
    // The cases build on each other and must run in this order: the first leaves a.txt, the second
    // renames it to b.txt and the fourth deletes that. The lambdas hold references to the paths
    // above.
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
             // Nothing is read between the three steps, so the records have to give the names as
             // they were at each step, although the folder is gone by then.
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
             // The exchange has to come out as one record with both names, even though one of them
             // is deleted before the events are read.
             ASSERT_EQ(::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, keep.constData(), RENAME_EXCHANGE),
                       0);
             ASSERT_EQ(::unlink(temp.constData()), 0);
         },
         {record(FileSystemEventStream::kContentsExchanged, {temp, keep}),
          record(FileSystemEventStream::kItemDeleted, {temp})}},
        {"one file renamed there and back",
         [&] {
             // These two renames mirror each other as the halves of an exchange do, but they move
             // the same file, so they must stay two records.
             ASSERT_EQ(::rename(keep.constData(), d.constData()), 0);
             ASSERT_EQ(::rename(d.constData(), keep.constData()), 0);
         },
         {record(FileSystemEventStream::kItemRenamed, {keep, d}),
          record(FileSystemEventStream::kItemRenamed, {d, keep})}},
        {"moved out of a folder deleted at once",
         [&] {
             // By the time the events are read the old folder no longer exists, so the expected
             // list has no rename: the file counts as created at its new path.
             ASSERT_EQ(::rename(path("Gone/f").constData(), path("f").constData()), 0);
             ASSERT_EQ(::rmdir(path("Gone").constData()), 0);
         },
         {record(FileSystemEventStream::kFileCreated, {path("f")}),
          record(FileSystemEventStream::kItemDeleted, {path("Gone")})}},
        {"outside the root, on the same file system", [&] { writeFile(outside + "/x"); }, {}},
    };
    // This c hides the path of the same name; the lambdas still refer to the path.
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(recordsUntilMarker(), c.expected) << c.what;
    }
    // An overflow would mean that the kernel had dropped events.
    EXPECT_EQ(stream.overflowCount(), 0u);
}

TEST_F(FileSystemEventStreamEndToEnd, AnExchangeIsOneRecord)
{
    const QByteArray first = path("first"), second = path("second");
    writeFile(first);
    // A file and a folder change places, so the two sides of the exchange differ in kind.
    ASSERT_EQ(::mkdir(second.constData(), 0755), 0);
    (void)recordsUntilMarker();
    ASSERT_EQ(::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE), 0);
    EXPECT_EQ(recordsUntilMarker(),
              QList<Record>{record(FileSystemEventStream::kContentsExchanged, {first, second})});
}

TEST_F(FileSystemEventStreamEndToEnd, AVolumeMountedLaterIsWatchedAndUnmountsWhileTheStreamRuns)
{
    // The mount point is inside the system root, but the tmpfs mounted on it is a file system of
    // its own, apart from the fixture's volume.
    const QByteArray point = QFile::encodeName(tree->path(QStringLiteral("/Volumes/Disk")));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(point)));
    ASSERT_EQ(::mount("tmpfs", point.constData(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // The stream learns of the mount before anything happens on it.
    (void)recordsUntilMarker();
    const QByteArray file = point + "/on-the-volume";
    writeFile(file);
    EXPECT_EQ(recordsUntilMarker(), (QList<Record>{record(FileSystemEventStream::kFileCreated, {file}),
                                                   record(FileSystemEventStream::kContentModified, {file})}));
    // Without flags umount2 fails with EBUSY while a file or folder on the volume is held open, so
    // success shows that the running stream holds none.
    EXPECT_EQ(::umount2(point.constData(), 0), 0)
        << "the stream keeps the volume busy: " << std::strerror(errno);
}

TEST(FileSystemEventStreamDecoding, AnOverflowIsCountedAndMakesALostEventsRecord)
{
    // Never opened: decode works on bytes handed to it, so this test needs neither root nor a
    // volume.
    FileSystemEventStream stream;
    fanotify_event_metadata overflow{};
    overflow.event_len = sizeof overflow;
    overflow.vers = FANOTIFY_METADATA_VERSION;
    overflow.metadata_len = sizeof overflow;
    overflow.mask = FAN_Q_OVERFLOW;
    overflow.fd = FAN_NOFD;
    overflow.pid = 0;
    // Two events back to back, as a single read of the kernel's queue can return them.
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
    // Only the length cuts the second event short, to 8 of its 24 bytes. The buffer still holds
    // all of it, so a decoder that ignored the length would count four overflows in total, not
    // three.
    stream.decode(twice, sizeof overflow + 8, records);
    EXPECT_EQ(FileSystemEventStream::parseRecords(records), QList<FileSystemEventStream::Record>{lost});
    EXPECT_EQ(stream.overflowCount(), 3u);
}

namespace {

// Kernel events made by hand, naming a real folder of the stream's file system by its handle.
class KernelEvents
{
public:
    explicit KernelEvents(const QByteArray& folder)
    {
        // The word struct is needed because statfs is also the name of the function called below.
        struct statfs info
        {};
        EXPECT_EQ(::statfs(folder.constData(), &info), 0);
        std::memcpy(&m_fsid, &info.f_fsid, sizeof m_fsid);
        m_handle.resize(sizeof(file_handle) + MAX_HANDLE_SZ);
        auto* handle = reinterpret_cast<file_handle*>(m_handle.data());
        // Tells the kernel how much room there is; on return the field holds the size actually
        // used.
        handle->handle_bytes = MAX_HANDLE_SZ;
        int mount = 0;
        EXPECT_EQ(::name_to_handle_at(AT_FDCWD, folder.constData(), handle, &mount, 0), 0)
            << std::strerror(errno);
        // Cuts the unused room off, because in an event the name follows right after the handle. A
        // handle of 12 bytes leaves 8 + 12 = 20.
        m_handle.resize(qsizetype(sizeof(file_handle) + handle->handle_bytes));
    }

    // A rename of `from` to `to` in the folder by `pid`; `object` tells the moved objects apart.
    QByteArray rename(const char* from, const char* to, std::int32_t pid, char object) const
    {
        QByteArray infos =
            info(FAN_EVENT_INFO_TYPE_OLD_DFID_NAME, from) + info(FAN_EVENT_INFO_TYPE_NEW_DFID_NAME, to);
        // The object's own handle: the folder's, told apart by its type's first byte.
        QByteArray target = info(FAN_EVENT_INFO_TYPE_FID, nullptr);
        // Skips the 4-byte info header, the 8-byte file system id and the 4-byte handle size to
        // reach byte 16. Events given different characters thus name different objects, while the
        // folder handles in the other two infos stay valid.
        target[qsizetype(sizeof(fanotify_event_info_header) + sizeof m_fsid +
                         offsetof(file_handle, handle_type))] = object;
        return event(FAN_RENAME, pid, infos + target);
    }
    QByteArray create(const char* name, std::int32_t pid) const
    {
        return event(FAN_CREATE, pid, info(FAN_EVENT_INFO_TYPE_DFID_NAME, name));
    }

private:
    QByteArray info(std::uint8_t type, const char* name) const
    {
        // Room for the header, which is filled in last because it needs the final length.
        QByteArray bytes(qsizetype(sizeof(fanotify_event_info_header)), '\0');
        bytes.append(reinterpret_cast<const char*>(&m_fsid), sizeof m_fsid);
        bytes.append(m_handle);
        if (name)
            bytes.append(name, qsizetype(std::strlen(name) + 1));
        // Pads to a multiple of four. With a 20-byte handle and the name "a", 4 + 8 + 20 + 2 = 34
        // bytes get 2 more. The outer remainder keeps a size that already fits from growing by 4.
        bytes.append((4 - bytes.size() % 4) % 4, '\0');
        fanotify_event_info_header header{};
        header.info_type = type;
        // The length includes the padding, so the next info starts right where this one ends.
        header.len = std::uint16_t(bytes.size());
        std::memcpy(bytes.data(), &header, sizeof header);
        return bytes;
    }
    static QByteArray event(std::uint64_t mask, std::int32_t pid, const QByteArray& infos)
    {
        fanotify_event_metadata metadata{};
        // Covers the metadata and all infos, since a reader steps from event to event by this
        // length.
        metadata.event_len = std::uint32_t(sizeof metadata + std::size_t(infos.size()));
        metadata.vers = FANOTIFY_METADATA_VERSION;
        metadata.metadata_len = sizeof metadata;
        metadata.mask = mask;
        metadata.fd = FAN_NOFD;
        metadata.pid = pid;
        return QByteArray(reinterpret_cast<const char*>(&metadata), sizeof metadata) + infos;
    }

    __kernel_fsid_t m_fsid{};
    QByteArray m_handle;
};

} // namespace

// A rename at the end of a full read waits for the next read, which the kernel makes into the
// same buffer: the held rename keeps its own names.
TEST_F(FileSystemEventStreamEndToEnd, ARenameHeldPastItsReadKeepsItsNamesWhenTheBufferIsReused)
{
    // A real folder, because the expected paths have to be found from its handle. The names in it
    // and the pids 7 and 8 are made up; no such files exist.
    const QByteArray folder = path("Held");
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const KernelEvents events(folder);
    const QByteArray a = folder + "/a", b = folder + "/b", c = folder + "/c";
    const QByteArray first = events.rename("a", "b", 7, 'x');

    struct Case
    {
        const char* what;
        QByteArray next; // the next read's events
        QList<Record> expected;
    };
    // A rename that ends a read may be the first half of an exchange, and only the next event can
    // settle it. Both outcomes are tried here.
    const QList<Case> cases{
        {"the mirrored rename of another object: an exchange",
         events.rename("b", "a", 7, 'y'),
         {Record{FileSystemEventStream::kContentsExchanged, 7, {a, b}}}},
        {"another event: the rename stands alone, before it",
         events.create("c", 8),
         {Record{FileSystemEventStream::kItemRenamed, 7, {a, b}},
          Record{FileSystemEventStream::kFileCreated, 8, {c}}}},
    };
    for (const Case& c : cases) {
        // One buffer, as the kernel's reads use one, long enough for both reads.
        QByteArray buffer = first;
        // Makes room for the longer of the two reads. Resizing also gives the buffer its own
        // memory, so writing into it leaves "first" unchanged for the next case.
        buffer.resize(std::max(first.size(), c.next.size()), '\0');
        QByteArray records;
        // With true as the last argument the rename is held back: no record comes out yet and
        // holdsEvents reports it.
        stream.decode(buffer.constData(), std::size_t(first.size()), records, true);
        EXPECT_TRUE(records.isEmpty()) << c.what;
        EXPECT_TRUE(stream.holdsEvents()) << c.what;
        // Overwrites the bytes of the held rename. If the stream had kept only pointers into the
        // buffer, its names would now be read from the new event.
        std::memcpy(buffer.data(), c.next.constData(), std::size_t(c.next.size()));
        stream.decode(buffer.constData(), std::size_t(c.next.size()), records, false);
        EXPECT_EQ(FileSystemEventStream::parseRecords(records), c.expected) << c.what;
        // Both cases share one stream, so nothing may be left over for the next one.
        EXPECT_FALSE(stream.holdsEvents()) << c.what;
    }
}
