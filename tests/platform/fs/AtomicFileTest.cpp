#include "platform/fs/AtomicFile.h"

#include "FileSizeLimit.h"
#include "FixtureTree.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

mode_t modeOf(const QString& path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST(AtomicFile, ANewFileGetsTheModeAskedForAndAReplacedOneKeepsItsOwn)
{
    FixtureTree tree;
    const QString path = tree.base() + QStringLiteral("/settings");
    ASSERT_TRUE(writeFileAtomically(path, "one", 0600));
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "two", 0600));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(contentsOf(path), "two");
}

TEST(AtomicFile, AWriteThatFailsMidwayAnswersFalseAndLeavesTheOldFileWhole)
{
    FixtureTree tree;
    const QString path = tree.base() + QStringLiteral("/settings");
    ASSERT_TRUE(writeFileAtomically(path, "old and whole"));
    // Small enough that nothing is written before the end; large enough that the write
    // is cut while it is flushed.
    for (const qsizetype size : {qsizetype(8 * 1024), qsizetype(64 * 1024)}) {
        {
            const FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.isActive());
            EXPECT_FALSE(writeFileAtomically(path, QByteArray(size, 'x'))) << size;
        }
        EXPECT_EQ(contentsOf(path), "old and whole") << size;
        EXPECT_EQ(QDir(tree.base()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings")})
            << "no temporary file is left behind";
    }
}
