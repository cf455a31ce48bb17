#include "platform/fs/AtomicFile.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace platform;

TEST(AtomicFile, ANewFileGetsTheModeAskedForAndAReplacedOneKeepsItsOwn)
{
    FixtureTree tree;
    const QString path = tree.base() + QStringLiteral("/settings");
    ASSERT_TRUE(writeFileAtomically(path, "one", 0600));
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "two", 0600));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(fileContents(path), "two");
}

TEST(AtomicFile, AWriteThatFailsMidwayAnswersFalseAndLeavesTheOldFileWhole)
{
    FixtureTree tree;
    const QString folder = tree.mkdir(tree.base() + QStringLiteral("/store"));
    const QString path = folder + QStringLiteral("/settings");
    ASSERT_TRUE(writeFileAtomically(path, "old and whole"));
    // One size waits in the file's buffer until it is flushed, the other is written at once:
    // either way the cut write must show.
    for (const qsizetype size : {qsizetype(8 * 1024), qsizetype(64 * 1024)}) {
        {
            const FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.isActive());
            EXPECT_FALSE(writeFileAtomically(path, QByteArray(size, 'x'))) << size;
        }
        EXPECT_EQ(fileContents(path), "old and whole") << size;
        EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("settings")})
            << "no temporary file is left behind";
    }
}

// A file written into a folder its writer opened itself: nothing is reached by path again,
// a link at its place is replaced and never followed, and the mode asked for is the mode it
// gets, whatever the umask and whatever it replaces.
TEST(AtomicFile, AFileInAnOpenFolderReplacesALinkAtItsPlaceAndGetsExactlyItsMode)
{
    FixtureTree tree;
    const QString folder = tree.mkdir(tree.base() + QStringLiteral("/run"));
    const QString precious = tree.writeFile(tree.base() + QStringLiteral("/precious"), "precious");
    const QString path = folder + QStringLiteral("/job.pid");
    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"nothing there", [] {}},
        {"a link at its place", [&] { makeSymlink(precious, path); }},
        {"a file others may write",
         [&] {
             tree.writeFile(path, "old");
             setMode(path, 0666);
         }},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        c.plant();
        const mode_t previous = ::umask(0);
        AtomicFile file(ConfinedFolder::openRoot(folder), "job.pid");
        file.setMode(0644);
        ASSERT_EQ(file.open(), 0) << c.what;
        ::umask(previous);
        ASSERT_TRUE(writeFully(file.fd(), "42\n", 3)) << c.what;
        ASSERT_EQ(file.commit(), 0) << c.what;
        EXPECT_EQ(fileContents(path), "42\n") << c.what;
        EXPECT_TRUE(S_ISREG(statusOf(path).st_mode)) << c.what;
        EXPECT_EQ(modeOf(path), 0644u) << c.what;
        EXPECT_EQ(fileContents(precious), "precious") << c.what;
        EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("job.pid")}) << c.what;
    }
}
