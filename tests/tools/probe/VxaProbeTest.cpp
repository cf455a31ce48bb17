// The vxa verbs of vantrel-probe, run as a program.
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

TEST(VxaProbe, CreatesDescribesAndRestores)
{
    FixtureTree fixture;
    const QString source = fixture.mkdir(fixture.base() + "/src");
    fixture.writeFile(source + "/a", "alpha");
    fixture.writeFile(source + "/sub/b", "beta");
    const QString archive = fixture.base() + "/t.vxa";
    const QString dest = fixture.mkdir(fixture.base() + "/out");

    const ProbeResult created = runProbe({"vxa", "create", archive, source});
    ASSERT_EQ(created.exitCode, 0);
    EXPECT_TRUE(created.lines.value(0).value("written").toBool());

    const ProbeResult info = runProbe({"vxa", "info", archive});
    ASSERT_EQ(info.exitCode, 0);
    ASSERT_EQ(info.lines.size(), 5); // the header line, the folder, a, sub, sub/b
    EXPECT_TRUE(info.lines[0].value("isArchive").toBool());
    // Only regular files count here, a and sub/b. The two folders have lines of their own but are
    // not in this number.
    EXPECT_EQ(info.lines[0].value("files").toInt(), 2);
    EXPECT_EQ(info.lines[1].value("type").toString(), "directory");
    EXPECT_EQ(info.lines[1].value("path").toString(), source);
    EXPECT_EQ(info.lines[1].value("icon").toString(), "48x48");
    EXPECT_EQ(info.lines[2].value("size").toInt(), 5);

    ASSERT_EQ(runProbe({"vxa", "restore", archive, dest}).exitCode, 0);
    // Items are stored under their full path and restored below the destination, so sub/b lands at
    // <base>/out<base>/src/sub/b.
    QFile restored(dest + source + "/sub/b");
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), "beta");

    // These four bytes begin a zip file, not a vxa archive. A file of the wrong kind gives exit
    // code 1, whereas the missing source folder below is wrong usage and gives 2.
    fixture.writeFile(fixture.base() + "/not.vxa", "PK\x03\x04");
    EXPECT_EQ(runProbe({"vxa", "restore", fixture.base() + "/not.vxa", dest}).exitCode, 1);
    EXPECT_EQ(runProbe({"vxa", "info", fixture.base() + "/not.vxa"}).exitCode, 1);
    EXPECT_EQ(runProbe({"vxa", "create", archive}).exitCode, 2);
}

// As a new user would try it: a folder holding a subfolder the user cannot read.
TEST(VxaProbe, AnUnreadableSubfolderIsReportedNeverStoredAsAnEmptyFolder)
{
    // Root can read a folder whatever its mode, so the probe must run as an ordinary user here,
    // and only root can start it as one.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run an ordinary user";
    FixtureTree fixture;
    const QString source = fixture.mkdir(fixture.base() + "/src");
    fixture.writeFile(source + "/a", "alpha");
    fixture.writeFile(source + "/private/b", "beta");
    // The ordinary user must be able to write the archive into the fixture. This comes before the
    // mode is set to 0700, since opening the tree afterwards could open the private folder again.
    fixture.makeWorldWritable();
    ASSERT_TRUE(setMode(source + "/private", 0700));
    const QString archive = fixture.base() + "/t.vxa";

    const ProbeResult created = runProbeUnprivileged({"vxa", "create", archive, source});
    // Something left out makes the run fail and "written" false, yet the archive with the other
    // items exists and is read below.
    EXPECT_EQ(created.exitCode, 1);
    ASSERT_EQ(created.lines.size(), 1);
    EXPECT_FALSE(created.lines[0].value("written").toBool());
    const QJsonArray leftOut = created.lines[0].value("leftOut").toArray();
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_EQ(leftOut[0].toObject().value("path").toString(), source + "/private");
    EXPECT_FALSE(leftOut[0].toObject().value("reason").toString().isEmpty());
    EXPECT_FALSE(errorsOf(created).isEmpty());

    // The other items are kept; the unreadable folder is not there at all.
    const ProbeResult info = runProbe({"vxa", "info", archive});
    ASSERT_EQ(info.exitCode, 0);
    QStringList stored;
    // The first line is the archive's header, so the stored items start at the second.
    for (const QJsonObject& line : info.lines.mid(1))
        stored << line.value("path").toString();
    EXPECT_EQ(stored, (QStringList{source, source + "/a"}));
}

// --workers fixes how many workers code the pieces: the archive is the same either way,
// and so is what it restores to.
TEST(VxaProbe, TheNumberOfWorkersCanBeFixedAndChangesNoByte)
{
    FixtureTree fixture;
    const QString source = fixture.mkdir(fixture.base() + "/src");
    QByteArray big;
    // Numbers as text, "0 7919 15838 ...", until there are at least 3 * 1048576 + 17 = 3145745
    // bytes. The content is the same on every run, so the archives can be compared.
    for (qint64 i = 0; big.size() < 3 * 1048576 + 17; ++i)
        big += QByteArray::number(i * 7919) + ' ';
    fixture.writeFile(source + "/big", big);
    fixture.writeFile(source + "/sub/small", "small");

    QByteArray first;
    for (const char* workers : {"1", "8"}) {
        const QString archive = fixture.base() + "/w" + workers + ".vxa";
        const ProbeResult created = runProbe({"vxa", "create", "--workers", workers, archive, source});
        ASSERT_EQ(created.exitCode, 0) << workers;
        EXPECT_EQ(created.lines.value(0).value("workers").toInt(), QByteArray(workers).toInt());
        const QByteArray bytes = fileContents(archive);
        // Set by the run with one worker only. That run is compared with itself, and the run with
        // 8 workers is then held against it.
        if (first.isNull())
            first = bytes;
        // Compared inside EXPECT_TRUE so that a difference does not print megabytes of archive.
        EXPECT_TRUE(bytes == first) << workers << " workers wrote other bytes";

        // Each count restores into a folder of its own, so files from the other run cannot make
        // this one pass.
        const QString dest = fixture.mkdir(fixture.base() + "/out" + workers);
        const ProbeResult restored = runProbe({"vxa", "restore", "--workers", workers, archive, dest});
        ASSERT_EQ(restored.exitCode, 0) << workers;
        EXPECT_EQ(restored.lines.value(0).value("workers").toInt(), QByteArray(workers).toInt());
        EXPECT_TRUE(fileContents(dest + source + "/big") == big) << workers;
    }
    // Without the option, one worker for each core it may use.
    const ProbeResult created = runProbe({"vxa", "create", fixture.base() + "/all.vxa", source});
    ASSERT_EQ(created.exitCode, 0);
    // The number depends on the machine, so only its lower bound is checked. The bytes must still
    // equal those of one worker.
    EXPECT_GE(created.lines.value(0).value("workers").toInt(), 1);
    EXPECT_TRUE(fileContents(fixture.base() + "/all.vxa") == first);

    for (const char* bad : {"0", "-2", "many"})
        EXPECT_EQ(runProbe({"vxa", "create", "--workers", bad, fixture.base() + "/bad.vxa", source}).exitCode,
                  2)
            << bad;
    // The option takes the next argument as its value, here the archive's path, which is not a
    // number. This too must be wrong usage.
    EXPECT_EQ(runProbe({"vxa", "restore", "--workers", fixture.base() + "/w1.vxa", fixture.base()}).exitCode,
              2);
    // The refused runs above must stop before they create the archive.
    EXPECT_FALSE(pathExists(fixture.base() + "/bad.vxa"));
}
