// vxa create and restore killed (SIGKILL) part way: the target is whole or absent, and
// the next run in that folder leaves no working item behind.
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StopPointRun.h"

#include "platform/fs/FileDescriptor.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

const QString kProbe = QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe");
// Larger than the points below that count bytes, and incompressible, so the archive is too.
constexpr qsizetype kLargeFile = 5 * 1024 * 1024;

QByteArray noise(quint32 seed)
{
    QByteArray bytes(kLargeFile, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The working items of ours in a folder.
QStringList workingItems(const QString& folder)
{
    return folderEntries(folder).filter(QRegularExpression(QStringLiteral("^\\.vxa-")));
}

// Whether files can be made without a name in the folder: only then does a kill while
// writing leave nothing at all, rather than an item the next run removes.
bool unnamedFilesWork(const QString& folder)
{
    return platform::FileDescriptor(
               ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
        .isValid();
}

// What is archived: a large file, then a folder holding another and a small one.
class VTRLArchiveKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sources = tree.mkdir(tree.base() + "/src");
        tree.writeFile(sources + "/top.bin", topBytes);
        tree.writeFile(sources + "/tree/big.bin", innerBytes);
        tree.writeFile(sources + "/tree/sub/small.txt", "small");
        reference = tree.base() + "/reference.vxa";
        ASSERT_EQ(runProbe({"vxa", "create", reference, sources + "/top.bin", sources + "/tree"}).exitCode,
                  0);
        archived = fileContents(reference);
    }

    QStringList createArguments(const QString& archive) const
    {
        return {"vxa", "create", "--workers", "2", archive, sources + "/top.bin", sources + "/tree"};
    }

    bool treeIsWhole(const QString& folder) const
    {
        return folderEntries(folder) == QStringList({"big.bin", "sub"}) &&
               fileContents(folder + "/big.bin") == innerBytes &&
               fileContents(folder + "/sub/small.txt") == "small";
    }

    FixtureTree tree;
    const QByteArray topBytes = noise(1);
    const QByteArray innerBytes = noise(2);
    QString sources;
    QString reference;
    QByteArray archived;
};

} // namespace

TEST_F(VTRLArchiveKill, AKilledWriteLeavesTheOldArchiveAndTheNextWriteClearsUp)
{
    struct Case
    {
        const char* point;
        bool leavesNamedItem; // where files can be unnamed
    };
    const Case cases[] = {
        {"atomic-file-opened", false},  {"vxa-written:1", false},    {"vxa-written:4194304", false},
        {"atomic-file-flushed", false}, {"atomic-file-named", true},
    };
    const QString folder = tree.mkdir(tree.base() + "/out");
    const QString target = folder + "/a.vxa";
    const bool unnamed = unnamedFilesWork(folder);
    for (const Case& c : cases) {
        tree.writeFile(target, "an older archive");
        const StopPointRun run = runToStopPoint(kProbe, createArguments(target), c.point);
        ASSERT_TRUE(run.stopped) << c.point << " not reached; exit status " << run.exitStatus;
        ASSERT_TRUE(killStopped(run)) << c.point;
        EXPECT_EQ(fileContents(target), "an older archive") << c.point;
        if (unnamed) {
            EXPECT_EQ(workingItems(folder).size(), c.leavesNamedItem ? 1 : 0) << c.point;
        }

        EXPECT_EQ(runProbe(createArguments(target)).exitCode, 0) << c.point;
        EXPECT_EQ(folderEntries(folder), QStringList{"a.vxa"}) << c.point;
        EXPECT_EQ(fileContents(target), archived) << c.point;
    }
}

TEST_F(VTRLArchiveKill, TheWorkingFileOfAWriterThatStillRunsIsKept)
{
    const QString folder = tree.mkdir(tree.base() + "/out");
    const StopPointRun stopped =
        runToStopPoint(kProbe, createArguments(folder + "/a.vxa"), "atomic-file-named");
    ASSERT_TRUE(stopped.stopped) << "exit status " << stopped.exitStatus;
    ASSERT_EQ(workingItems(folder).size(), 1);

    EXPECT_EQ(runProbe(createArguments(folder + "/b.vxa")).exitCode, 0);
    EXPECT_EQ(workingItems(folder).size(), 1);
    EXPECT_EQ(resumeStopped(stopped), 0);
    EXPECT_EQ(folderEntries(folder), (QStringList{"a.vxa", "b.vxa"}));
    EXPECT_EQ(fileContents(folder + "/a.vxa"), archived);
}

TEST_F(VTRLArchiveKill, AKilledRestoreLeavesEachItemWholeOrAbsentAndTheNextRestoreClearsUp)
{
    struct Case
    {
        const char* point;
        bool leavesNamedItem; // where files can be unnamed
        bool fileRestored;    // the large file, restored first
    };
    const Case cases[] = {
        {"vxa-restore-written:1", false, false}, {"vxa-restore-written:4194304", false, false},
        {"vxa-restore-named", true, false},      {"vxa-restore-placed", false, true},
        {"vxa-restore-folder", true, true},
    };
    for (const Case& c : cases) {
        const QString destination = tree.mkdir(tree.base() + "/dest-" + QString::fromLatin1(c.point));
        // Restored where the items were, beneath the destination.
        const QString folder = destination + sources;
        const StopPointRun run = runToStopPoint(kProbe, {"vxa", "restore", reference, destination}, c.point);
        ASSERT_TRUE(run.stopped) << c.point << " not reached; exit status " << run.exitStatus;
        ASSERT_TRUE(killStopped(run)) << c.point;
        if (c.fileRestored)
            EXPECT_EQ(fileContents(folder + "/top.bin"), topBytes) << c.point;
        else
            EXPECT_FALSE(QFile::exists(folder + "/top.bin")) << c.point;
        EXPECT_FALSE(QFile::exists(folder + "/tree")) << c.point;
        if (unnamedFilesWork(folder)) {
            EXPECT_EQ(workingItems(folder).size(), c.leavesNamedItem ? 1 : 0) << c.point;
        }

        EXPECT_EQ(runProbe({"vxa", "restore", reference, destination}).exitCode, 0) << c.point;
        EXPECT_EQ(folderEntries(folder), (QStringList{"top.bin", "tree"})) << c.point;
        EXPECT_EQ(fileContents(folder + "/top.bin"), topBytes) << c.point;
        EXPECT_TRUE(treeIsWhole(folder + "/tree")) << c.point;
    }
}
