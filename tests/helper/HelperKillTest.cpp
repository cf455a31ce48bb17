// VantrelCoreHelper --cp killed (SIGKILL) part way: the destination holds its old item or
// the whole copy, and the next copy into that folder leaves no working item behind.
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StopPointRun.h"

#include "platform/fs/FileDescriptor.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// 5 MiB is 5,242,880 bytes, a multiple of four, so filling by 32-bit words in noise() reaches the
// last byte: 1,310,720 words with no remainder.
constexpr qsizetype kLargeFile = 5 * 1024 * 1024;

// The array starts uninitialized, so the fill has to cover all of it. A generator seeded with a
// fixed number yields the same sequence on each run, which keeps a failure repeatable.
QByteArray noise(quint32 seed)
{
    QByteArray bytes(kLargeFile, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

} // namespace

TEST(HelperKill, AKilledCopyLeavesTheOldItemOrTheWholeCopyAndTheNextCopyClearsUp)
{
    FixtureTree tree;
    const QByteArray bytes = noise(3);
    const QString file = tree.writeFile(tree.base() + "/src/big.bin", bytes);
    const QString folder = tree.base() + "/src/folder";
    tree.writeFile(folder + "/big.bin", bytes);
    tree.writeFile(folder + "/sub/small.txt", "small");
    // Compares the folder's exact entries as well as the bytes, so a missing or an extra item at
    // the top level counts as no whole copy.
    const auto isWholeCopy = [&](const QString& path, bool ofFolder) {
        if (!ofFolder)
            return fileContents(path) == bytes;
        return folderEntries(path) == QStringList({"big.bin", "sub"}) &&
               fileContents(path + "/big.bin") == bytes && fileContents(path + "/sub/small.txt") == "small";
    };

    struct Case
    {
        bool ofFolder;
        const char* point;
        bool leavesNamedItem; // where files can be unnamed
        bool copied;
    };
    // A file being copied is expected to have a name from "copy-named" on, and to have become the
    // destination at "copy-placed". O_TMPFILE makes regular files only, so a folder copy has a
    // named working item from its first write.
    const Case cases[] = {
        {false, "copy-written:1", false, false}, {false, "copy-copied", false, false},
        {false, "copy-named", true, false},      {false, "copy-placed", false, true},
        {true, "copy-written:1", true, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.point) + (c.ofFolder ? " (folder)" : " (file)");
        const QString destinationFolder = tree.mkdir(tree.base() + "/dst-" + QString::fromLatin1(c.point) +
                                                     (c.ofFolder ? "-folder" : "-file"));
        const QString destination = destinationFolder + "/copy";
        if (c.ofFolder)
            tree.writeFile(destination + "/old", "old");
        else
            tree.writeFile(destination, "old");
        const auto isOld = [&] {
            return c.ofFolder ? folderEntries(destination) == QStringList{"old"}
                              : fileContents(destination) == "old";
        };
        const QStringList arguments{"--cp", c.ofFolder ? folder : file, destination};

        // The checks below mean something only if the run was held at its point, so a run that
        // ended by itself stops the test here.
        const StopPointRun run = runToStopPoint(coreHelperProgram(), arguments, c.point);
        ASSERT_TRUE(run.stopped) << what << " not reached; exit status " << run.exitStatus;
        ASSERT_TRUE(killStopped(run)) << what;
        EXPECT_TRUE(c.copied ? isWholeCopy(destination, c.ofFolder) : isOld()) << what;
        const QStringList left =
            folderEntries(destinationFolder).filter(QRegularExpression(QStringLiteral("^\\.vantrel-copy-")));
        // Asks the destination's own filesystem whether it makes unnamed files. Where it can't,
        // the number of leftovers is not checked.
        if (platform::FileDescriptor(::open(QFile::encodeName(destinationFolder).constData(),
                                            O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
                .isValid()) {
            EXPECT_EQ(left.size(), c.leavesNamedItem ? 1 : 0) << what;
        }

        // The same command without a stop point has to succeed from whichever state the kill left,
        // and the exact listing shows that the leftover went too.
        EXPECT_EQ(runProgram(coreHelperProgram(), arguments).status, 0) << what;
        EXPECT_EQ(folderEntries(destinationFolder), QStringList{"copy"}) << what;
        EXPECT_TRUE(isWholeCopy(destination, c.ofFolder)) << what;
    }
}
