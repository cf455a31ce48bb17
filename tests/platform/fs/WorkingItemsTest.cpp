/*
 * Checks how leftovers of a writer that has ended are told apart from items still being written,
 * how they are removed, and how unnamed files are created and linked. An item's name carries its
 * writer's pid, start time and pid namespace and a random hex part. nameOf builds such names by
 * hand so that single parts can be altered, and endedProcess supplies a pid that is gone. One test
 * replaces the process table with a folder imitating /proc, and its guard object undoes this at
 * the end.
 */
#include "platform/fs/WorkingItems.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// A case below strips these five characters with mid(5), so a prefix of another length needs a
// change there too.
constexpr char kPrefix[] = ".vxa-";

// nameOf(42, 900, "1f", 7) gives ".vxa-42-900-7-1f". By default the namespace is that of this
// process, without which the pid could not be judged here.
QByteArray nameOf(qint64 pid, unsigned long long start, const QByteArray& random = "1f",
                  unsigned long long space = WorkingItems::pidNamespace())
{
    return kPrefix + QByteArray::number(pid) + '-' + QByteArray::number(start) + '-' +
           QByteArray::number(space) + '-' + random;
}

// A pid that ran a moment ago and runs no more.
pid_t endedProcess()
{
    // The child leaves with _exit(), so it runs none of the exit handlers and flushes none of the
    // buffers it inherited from the test program.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    // Collecting the child is what frees the pid: until then it remains as a zombie that kill()
    // and /proc still find.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// With O_PATH the descriptor serves as a starting point for calls relative to the folder but
// cannot be read from. O_DIRECTORY makes the open fail for anything that is not a folder, so
// callers check isValid().
FileDescriptor openFolder(const QString& path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

TEST(WorkingItems, OnlyTheItemsOfAWriterThatNoLongerRunsAreAbandoned)
{
    const pid_t self = ::getpid();
    const unsigned long long start = WorkingItems::processStartTime(self);
    ASSERT_NE(start, 0u);
    ASSERT_NE(WorkingItems::pidNamespace(), 0u);
    struct Case
    {
        const char* what;
        QByteArray name;
        bool abandoned;
    };
    // When in doubt an item is kept, since removing one in use would destroy data. The malformed
    // names use the pid of an ended process where they can, so that it is the altered part, not a
    // running writer, that saves them.
    const Case cases[] = {
        {"a fresh name of this process", WorkingItems::freshName(kPrefix), false},
        {"this process, by pid and start time", nameOf(self, start), false},
        {"this pid under another start time (a reused pid)", nameOf(self, start + 1), true},
        {"a process that ended", nameOf(endedProcess(), start), true},
        {"another prefix", ".vantrel-copy-" + nameOf(endedProcess(), start).mid(5), false},
        {"a name without the writer (an older kind)", ".vxa-3fa9c2e1", false},
        {"a name without the pid namespace (an older kind)",
         kPrefix + QByteArray::number(endedProcess()) + '-' + QByteArray::number(start) + "-1f", false},
        {"a writer of another pid namespace, whose pid means another process here",
         nameOf(endedProcess(), start, "1f", WorkingItems::pidNamespace() + 1), false},
        {"a writer whose pid namespace was not known", nameOf(endedProcess(), start, "1f", 0), false},
        {"no random part",
         kPrefix + QByteArray::number(endedProcess()) + "-5-" +
             QByteArray::number(WorkingItems::pidNamespace()),
         false},
        {"one part too many", nameOf(endedProcess(), start) + "-7", false},
        {"a pid that is no number", ".vxa-x1-5-" + QByteArray::number(WorkingItems::pidNamespace()) + "-1f",
         false},
        {"pid 0", nameOf(0, start), false},
        {"a random part that is no hex", nameOf(endedProcess(), start, "zz"), false},
        {"the prefix alone", kPrefix, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkingItems::isAbandoned(c.name, kPrefix), c.abandoned)
            << c.what << ": " << c.name.constData();
}

TEST(WorkingItems, RemovingAbandonedItemsLeavesEverythingElseAndFollowsNoLink)
{
    FixtureTree tree;
    const QString folder = tree.mkdir(tree.base() + "/folder");
    const QString outside = tree.writeFile(tree.base() + "/outside/kept", "kept");
    const unsigned long long start = WorkingItems::processStartTime(::getpid());
    // Ends in the random part "1f". The digits appended below make it "1f1", "1f2" and "1f3",
    // which are still hex, so all three names count as abandoned.
    const QString gone = QString::fromLatin1(nameOf(endedProcess(), start));
    const QString live = QString::fromLatin1(WorkingItems::freshName(kPrefix));
    tree.writeFile(folder + "/" + gone + "1", "cut short");
    tree.writeFile(folder + "/" + gone + "2/inside/deep", "half a tree");
    // The link itself is to be removed; following it would delete the file "kept" outside the
    // folder.
    ASSERT_TRUE(makeSymlink(tree.base() + "/outside", folder + "/" + gone + "3"));
    tree.writeFile(folder + "/" + live, "being written");
    tree.writeFile(folder + "/.vxa-3fa9c2e1", "older kind");
    tree.writeFile(folder + "/target", "target");

    const FileDescriptor dir = openFolder(folder);
    ASSERT_TRUE(dir.isValid());
    // Counts the items directly in the folder: the file, the tree and the link make 3, whatever
    // the tree contains.
    EXPECT_EQ(WorkingItems::removeAbandoned(dir.get(), kPrefix), 3);
    QStringList expected{".vxa-3fa9c2e1", live, "target"};
    expected.sort();
    EXPECT_EQ(folderEntries(folder), expected);
    EXPECT_EQ(fileContents(outside), "kept");
}

TEST(WorkingItems, AWriterThatRunsButCannotBeSeenInProcKeepsItsItems)
{
    // A writer that runs on, as another user's process under hidepid, or as /proc of
    // another namespace shows it; the process table read is the fixture's.
    struct Running
    {
        // The fork happens while the object is built, so both processes own a copy: the child's
        // holds 0, the parent's the child's pid.
        pid_t pid = ::fork();
        // Runs when an assertion ends the test early too, so neither the child nor the replaced
        // process table outlives the test. The check of pid matters: kill() with 0 would hit the
        // test's own process group, and with -1 every process it may signal.
        ~Running()
        {
            WorkingItems::setProcessTableForTesting({});
            if (pid <= 0)
                return;
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    } running;
    if (running.pid == 0) {
        ::pause();
        ::_exit(0);
    }
    const pid_t writer = running.pid;
    ASSERT_GT(writer, 0);
    // Read before the process table is replaced, so this is the writer's real start time.
    const unsigned long long start = WorkingItems::processStartTime(writer);
    ASSERT_NE(start, 0u);
    const QByteArray writerPid = QByteArray::number(qint64(writer));

    FixtureTree tree;
    const QString table = tree.mkdir(tree.base() + "/proc");
    // The command name contains a space and parentheses, so fields can be counted reliably just
    // from the last ')' on. "S" is field 3 and the eighteen ones are fields 4 to 21.
    const auto statLine = [](const QByteArray& pid, unsigned long long startTime) {
        // Fields 3 to 21, then the start time (field 22).
        return pid + " (a (writer)) S" + QByteArray(" 1").repeated(18) + ' ' + QByteArray::number(startTime) +
               " 0 0\n";
    };
    struct Case
    {
        const char* what;
        std::function<void()> arrange; // the fixture's table, which starts empty
        pid_t pid;
        bool kept;
    };
    // In a real /proc, "self" leads to the process reading it. A table where it is absent or leads
    // elsewhere describes other processes, so its entries say nothing about the writer.
    const auto self = [&](const QByteArray& pid) {
        ASSERT_TRUE(makeSymlink(QString::fromLatin1(pid), table + "/self"));
    };
    const QByteArray own = QByteArray::number(qint64(::getpid()));
    const pid_t ended = endedProcess();
    const Case cases[] = {
        {"hidden from this user (hidepid=2)", [&] { self(own); }, writer, true},
        {"its entry cannot be read",
         [&] {
             // A folder in place of the stat file makes reading fail even for root, which taking
             // away permissions would not.
             self(own);
             tree.mkdir(table + "/" + QString::fromLatin1(writerPid) + "/stat");
         },
         writer, true},
        {"a table without its own process (another namespace's /proc)",
         [&] {
             // The start time differs, which would mean a reused pid in a table that can be
             // believed. Here just the absence of "self" keeps the item.
             tree.writeFile(table + "/" + QString::fromLatin1(writerPid) + "/stat",
                            statLine(writerPid, start + 1));
         },
         writer, true},
        {"a table whose self is another process",
         [&] {
             self("1");
             tree.writeFile(table + "/" + QString::fromLatin1(writerPid) + "/stat",
                            statLine(writerPid, start + 1));
         },
         writer, true},
        {"shown running since its start",
         [&] {
             self(own);
             tree.writeFile(table + "/" + QString::fromLatin1(writerPid) + "/stat",
                            statLine(writerPid, start));
         },
         writer, true},
        {"its pid given out again",
         [&] {
             self(own);
             tree.writeFile(table + "/" + QString::fromLatin1(writerPid) + "/stat",
                            statLine(writerPid, start + 1));
         },
         writer, false},
        {"no process of its pid, whatever the table shows",
         [&] {
             // The table shows the ended process with a matching start time, but the system knows
             // no such pid, and that decides.
             self(own);
             const QByteArray pid = QByteArray::number(qint64(ended));
             tree.writeFile(table + "/" + QString::fromLatin1(pid) + "/stat", statLine(pid, start));
         },
         ended, false},
    };
    WorkingItems::setProcessTableForTesting(QFile::encodeName(table));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table and the folder are made afresh for each case, so no "self" link or stat entry
        // carries over to the next.
        QDir(table).removeRecursively();
        tree.mkdir(table);
        c.arrange();
        const QString folder = tree.base() + "/folder";
        QDir(folder).removeRecursively();
        tree.mkdir(folder);
        const QString item = QString::fromLatin1(nameOf(c.pid, start));
        tree.writeFile(folder + "/" + item, "being written");
        const FileDescriptor dir = openFolder(folder);
        ASSERT_TRUE(dir.isValid());
        EXPECT_EQ(WorkingItems::removeAbandoned(dir.get(), kPrefix), c.kept ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(folder + "/" + item), c.kept);
    }
}

TEST(WorkingItems, AnUnnamedFileLeavesNothingUnlessItIsNamed)
{
    FixtureTree tree;
    const QString folder = tree.mkdir(tree.base() + "/folder");
    const FileDescriptor dir = openFolder(folder);
    FileDescriptor left = WorkingItems::createUnnamedFile(dir.get(), 0600);
    // errno still comes from the failed creation, so no other call may be put between the two.
    if (!left && WorkingItems::unnamedFilesRefused(errno))
        GTEST_SKIP() << "the fixture's file system has no unnamed files";
    ASSERT_TRUE(left.isValid());
    ASSERT_TRUE(writeFully(left.get(), "dropped", 7));
    // Closing the last descriptor of a file without a name frees it, so the seven bytes written
    // leave no trace in the folder.
    left.reset();
    EXPECT_EQ(folderEntries(folder), QStringList());

    tree.writeFile(folder + "/taken", "taken");
    FileDescriptor named = WorkingItems::createUnnamedFile(dir.get(), 0640);
    ASSERT_TRUE(named.isValid());
    ASSERT_TRUE(writeFully(named.get(), "whole", 5));
    // Linking does not replace an existing file. The refusal leaves the descriptor usable, so the
    // same file can then be given a free name.
    EXPECT_EQ(WorkingItems::linkUnnamedFile(named.get(), dir.get(), "taken"), EEXIST);
    EXPECT_EQ(WorkingItems::linkUnnamedFile(named.get(), dir.get(), "named"), 0);
    named.reset();
    EXPECT_EQ(folderEntries(folder), (QStringList{"named", "taken"}));
    EXPECT_EQ(fileContents(folder + "/named"), "whole");
    EXPECT_EQ(fileContents(folder + "/taken"), "taken");
}
