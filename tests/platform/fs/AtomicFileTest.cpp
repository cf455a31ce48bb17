#include "platform/fs/AtomicFile.h"

#include "FileSizeLimit.h"
#include "FileSystemFixtures.h"
#include "FixtureTree.h"
#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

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
