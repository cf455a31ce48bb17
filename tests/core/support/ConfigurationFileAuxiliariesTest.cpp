/*
 * Checks how named configuration files are written, found and read back through the static
 * functions of VTRLConfigurationFileAuxiliaries. A value is turned into a binary keyed archive and
 * stored as the name plus ".conf" in the current folder; an older folder has a reader of its own.
 * Failures come back as return values: false from the writers, an invalid QVariant from the
 * property list readers. Each test creates its FixtureTree first, because the expected paths lie
 * in the home folder that the fixture provides.
 */
#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include "platform/fs/FileContents.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Conf = VTRLConfigurationFileAuxiliaries;

namespace {

// Both locations are spelled out here and not asked from Conf, so a change of either path there
// makes the tests fail.
QString confFolder(const FixtureTree& fx, bool old = false)
{
    return fx.homePath(old ? "Library/Application Support/Vantrel4" : ".config/vantrel");
}

} // namespace

TEST(ConfigurationFiles, LiveInTheProgramsConfigurationFolderAndThePreviousOnesInApplicationSupport)
{
    FixtureTree fx;
    EXPECT_EQ(Conf::urlForConfigurationFileWithName("ExcludedDirectories", false),
              QUrl::fromLocalFile(confFolder(fx) + "/ExcludedDirectories.conf"));
    EXPECT_EQ(Conf::urlForConfigurationFileWithName("DuplicateFiles", true),
              QUrl::fromLocalFile(confFolder(fx, true) + "/DuplicateFiles.conf"));
    // Asking for a URL must not create the folder. This has to be checked before the first write,
    // which does create it.
    EXPECT_FALSE(QFileInfo::exists(confFolder(fx)));

    ASSERT_TRUE(Conf::writePropertyList(QVariantList{QStringLiteral("de"), QStringLiteral("fr")},
                                        "DefaultSystemLanguageCodes"))
        << "a missing folder is made on the first write";
    EXPECT_TRUE(Conf::configurationFileWithNameExists("DefaultSystemLanguageCodes", false));
    EXPECT_FALSE(Conf::configurationFileWithNameExists("DefaultSystemLanguageCodes", true));
    EXPECT_FALSE(Conf::configurationFileWithNameExists("", false));
    EXPECT_EQ(Conf::loadPropertyListFromConfigurationFileWithName("DefaultSystemLanguageCodes").toList(),
              (QVariantList{QStringLiteral("de"), QStringLiteral("fr")}));

    // The file is a binary keyed archive.
    const QByteArray bytes = Conf::loadDataFromConfigurationFileWithName("DefaultSystemLanguageCodes");
    EXPECT_TRUE(platform::PropertyList::isBinary(bytes));
    EXPECT_EQ(platform::PropertyList::fromData(bytes).toMap().value("$archiver").toString(),
              "NSKeyedArchiver");
}

TEST(ConfigurationFiles, ValuesOfEachOwnerRoundTrip)
{
    FixtureTree fx;
    // QVariantMap allows only string keys, so a map keyed by URLs needs the archive's own
    // Dictionary, a list of key and value pairs.
    platform::KeyedArchive::Dictionary searchPaths; // folders per volume, keyed by the volume's URL
    searchPaths.entries.append({QUrl::fromLocalFile("/Volumes/Data"),
                                QVariantList{QUrl::fromLocalFile("/Volumes/Data/Applications")}});
    struct Case
    {
        const char* name;
        QVariant value;
    } cases[] = {
        {"ApplicationSearchPaths", QVariant::fromValue(searchPaths)},
        {"ExcludedDirectories",
         QVariantList{QUrl::fromLocalFile("/Users/tester/Private"), QStringLiteral("~/Keep")}},
        {"IdenticalFiles", QVariantList{QUrl::fromLocalFile("/Users/tester/Pictures")}},
        {"ArchiveManager", QVariantMap{{"folder", QUrl::fromLocalFile("/Users/tester/Archives")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Conf::writePropertyList(c.value, c.name));
        const QVariant back = Conf::loadPropertyListFromConfigurationFileWithName(c.name);
        // The dictionary is unpacked and checked by its size and its key, which has to come back
        // as a URL; the other values are compared whole.
        if (c.value.metaType() == QMetaType::fromType<platform::KeyedArchive::Dictionary>()) {
            const auto entries = back.value<platform::KeyedArchive::Dictionary>().entries;
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0].first.toUrl(), QUrl::fromLocalFile("/Volumes/Data"));
        } else {
            // The excluded directories mix a URL with a string. Equality needs each to come back
            // as it went in, with "~/Keep" not expanded to a home path.
            EXPECT_EQ(back, c.value);
        }
    }
}

// Writing an invalid QVariant does create a file, so the existence of a file does not prove that
// it holds a value. Loading it gives the same invalid result as a name that was never written.
TEST(ConfigurationFiles, NullIsStoredAsAbsence)
{
    FixtureTree fx;
    ASSERT_TRUE(Conf::writePropertyList(QVariant(), "EmptyFolders"));
    EXPECT_TRUE(Conf::configurationFileWithNameExists("EmptyFolders", false));
    // The flag separates a null that was decoded successfully from a failure to decode, which the
    // returned value alone might not show.
    bool ok = false;
    const QVariant raw = platform::KeyedArchive::unarchivedObject(
        Conf::loadDataFromConfigurationFileWithName("EmptyFolders"), {}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(platform::KeyedArchive::isNull(raw)) << "stored as NSNull";
    EXPECT_FALSE(Conf::loadPropertyListFromConfigurationFileWithName("EmptyFolders").isValid());
    EXPECT_FALSE(Conf::loadPropertyListFromConfigurationFileWithName("NeverWritten").isValid());
}

TEST(ConfigurationFiles, EmptyNamesAndEmptyDataWriteNothing)
{
    FixtureTree fx;
    EXPECT_FALSE(Conf::writePropertyList(QVariantList{1}, ""));
    EXPECT_FALSE(Conf::writeData("bytes", ""));
    EXPECT_FALSE(QFileInfo::exists(confFolder(fx))) << "no folder is made";
    EXPECT_FALSE(Conf::loadPropertyListFromConfigurationFileWithName("").isValid());
    EXPECT_TRUE(Conf::loadDataFromConfigurationFileWithName("").isNull());

    ASSERT_TRUE(Conf::writeData("first", "ArchiveManager"));
    // Null bytes and empty bytes that are not null are both refused and the earlier contents stay,
    // so writeData cannot be used to blank a file.
    EXPECT_FALSE(Conf::writeData(QByteArray(), "ArchiveManager"));
    EXPECT_FALSE(Conf::writeData(QByteArray(""), "ArchiveManager"));
    EXPECT_EQ(Conf::loadDataFromConfigurationFileWithName("ArchiveManager"), "first");
    EXPECT_LT(Conf::loadDataFromConfigurationFileWithName("ArchiveManager").capacity(), 1024)
        << "a read takes what the file holds, not the bound on what it may hold";

    // QPoint is a valid QVariant but has no archived form here. The file still holds "first"
    // afterwards, so a failed conversion must not touch it.
    EXPECT_FALSE(Conf::writePropertyList(QVariant::fromValue(QPoint(1, 2)), "ArchiveManager"))
        << "a value that cannot be archived";
    EXPECT_EQ(Conf::loadDataFromConfigurationFileWithName("ArchiveManager"), "first");
}

// A name is looked up as one file name in the folder: a name that would address another
// file ("../x" wrote outside the folder) is refused by every call.
TEST(ConfigurationFiles, NamesThatWouldLeaveTheFolderAreRefused)
{
    FixtureTree fx;
    ASSERT_TRUE(Conf::writePropertyList(QVariantList{1}, "Kept"));
    // This file lies where "../Outside" would lead from the older folder. It exists and holds a
    // readable archive, so the old reader and the existence check have to refuse the name itself
    // and cannot pass merely because nothing is there.
    const QString outside = fx.homePath("Library/Application Support/Outside.conf");
    fx.writeFile(outside, platform::KeyedArchive::archivedData(QVariantList{2}));
    // The last name contains a null character. Cut off there it would read "Kept", a file that
    // exists, so it has to be refused as a whole and not shortened.
    const QString names[] = {
        "../Outside", "../../x", "a/b", "/tmp/x", ".", "..", QString("Kept") + QChar(u'\0') + "/../x"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(Conf::isValidConfigurationFileName(name));
        EXPECT_FALSE(Conf::writePropertyList(QVariantList{3}, name));
        EXPECT_FALSE(Conf::writeData("bytes", name));
        EXPECT_FALSE(Conf::configurationFileWithNameExists(name, false));
        EXPECT_FALSE(Conf::configurationFileWithNameExists(name, true));
        EXPECT_TRUE(Conf::urlForConfigurationFileWithName(name, false).isEmpty());
        EXPECT_FALSE(Conf::loadPropertyListFromConfigurationFileWithName(name).isValid());
        EXPECT_FALSE(Conf::loadPropertyListFromOldConfigurationFileWithName(name).isValid());
        EXPECT_TRUE(Conf::loadDataFromConfigurationFileWithName(name).isNull());
    }
    // After all the attempted writes the one valid file is still alone in the folder, and the file
    // outside keeps its value of 2 and not the 3 that the loop tried to write.
    EXPECT_EQ(QDir(confFolder(fx)).entryList(QDir::Files), QStringList{"Kept.conf"});
    EXPECT_EQ(platform::KeyedArchive::unarchivedObject(*platform::readFileUpTo(outside, 1 << 20)),
              (QVariantList{2}));
    // Dots are allowed as long as the name is not exactly "." or "..": "..x" has no separator and
    // is an ordinary file name.
    for (const QString& name : {QString("Kept"), QString("..x"), QString("a.b"), QString(".hidden")})
        EXPECT_TRUE(Conf::isValidConfigurationFileName(name)) << name.toStdString();
}

// The file exists in the older folder only. The normal reader does not fall back to it, so a
// caller that wants the earlier settings has to ask the other function.
TEST(ConfigurationFiles, OldFolderIsReadOnlyThroughItsOwnReader)
{
    FixtureTree fx;
    QDir().mkpath(confFolder(fx, true));
    fx.writeFile(
        confFolder(fx, true) + "/DuplicateFiles.conf",
        platform::KeyedArchive::archivedData(QVariantList{QUrl::fromLocalFile("/Users/tester/Music")}));
    EXPECT_FALSE(Conf::loadPropertyListFromConfigurationFileWithName("DuplicateFiles").isValid());
    EXPECT_EQ(Conf::loadPropertyListFromOldConfigurationFileWithName("DuplicateFiles").toList(),
              (QVariantList{QUrl::fromLocalFile("/Users/tester/Music")}));
}

TEST(ConfigurationFiles, DamagedFilesReadAsNull)
{
    FixtureTree fx;
    const QByteArray good = platform::KeyedArchive::archivedData(QVariantList{QStringLiteral("x")});
    // A well-formed property list with the outline of a keyed archive, but its root refers to
    // object 40 while $objects has a single entry, so only index 0 exists. Parsing succeeds, and
    // the reader has to notice the dangling reference.
    QByteArray badUid = platform::PropertyList::toData(
        QVariantMap{{"$archiver", "NSKeyedArchiver"},
                    {"$version", qint64(100000)},
                    {"$top", QVariantMap{{"root", QVariant::fromValue(platform::PropertyList::Uid{40})}}},
                    {"$objects", QVariantList{QStringLiteral("$null")}}},
        platform::PropertyList::Format::Binary);
    // Computed by a fixed formula, so each run tests the same bytes: index 0 gives 13, index 1
    // gives 7932 & 0xff = 252.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) & 0xff);
    // The damage reaches different depths: archives cut in half or just after the 8-byte header,
    // plain text, a bad reference, and noise both without and with a valid header in front.
    const QByteArray cases[] = {
        good.left(good.size() / 2),     good.left(9), QByteArray("garbage"), badUid, random,
        QByteArray("bplist00") + random};
    for (const QByteArray& bytes : cases) {
        QDir().mkpath(confFolder(fx));
        fx.writeFile(confFolder(fx) + "/IdenticalFiles.conf", bytes);
        EXPECT_FALSE(Conf::loadPropertyListFromConfigurationFileWithName("IdenticalFiles").isValid());
    }
}

// A write is made to fail in two ways: a folder occupies the file's name, or the configuration
// folder accepts no new files. In both cases the call has to return false and leave what was
// there.
TEST(ConfigurationFiles, AFailedWriteKeepsTheOldContents)
{
    FixtureTree fx;
    ASSERT_TRUE(Conf::writePropertyList(QVariantList{QUrl::fromLocalFile("/Users/tester/Private")},
                                        "ExcludedDirectories"));
    const QString path = confFolder(fx) + "/ExcludedDirectories.conf";
    // The raw bytes are kept so that the later check also notices a partial write or a rewrite
    // with other contents.
    const QByteArray before = fileContents(path);

    // A folder stands where the file would go: the replacement cannot be put in place.
    QDir().mkpath(confFolder(fx) + "/IdenticalFiles.conf");
    EXPECT_FALSE(Conf::writePropertyList(QVariantList{1}, "IdenticalFiles"));
    EXPECT_TRUE(QFileInfo(confFolder(fx) + "/IdenticalFiles.conf").isDir());

    // The check with the folder in the way has already run at this point; only the part about
    // permissions needs root.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to run a step as an unprivileged user";
    fx.makeWorldWritable();
    // With 0555 nobody but root can add an entry to the folder, while 0666 leaves the file itself
    // writable for everyone. Root would get past the folder's mode, so the write has to run as
    // another user.
    ASSERT_TRUE(setMode(confFolder(fx), 0555));
    ASSERT_TRUE(setMode(path, 0666));
    // The user may write the file itself but cannot make a file beside it: a direct
    // write would succeed (and could be cut short), an atomic one refuses.
    const int status = runUnprivileged(
        [] { return Conf::writePropertyList(QVariantList{}, "ExcludedDirectories") ? 1 : 0; });
    EXPECT_EQ(status, 0) << "the write reports its failure";
    EXPECT_EQ(fileContents(path), before) << "the old list is intact";
    setMode(confFolder(fx), 0755);
    EXPECT_EQ(Conf::loadPropertyListFromConfigurationFileWithName("ExcludedDirectories").toList(),
              (QVariantList{QUrl::fromLocalFile("/Users/tester/Private")}));
}
