#include "daemon/VTRLDaemonPreferences.h"
#include "daemon/VTRLFSRefSerialization.h"

#include "platform/plist/PropertyList.h"

#include "FileSizeLimit.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "ScopedEnvironment.h"
#include "Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Store = VTRLDaemonPreferences;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The console user and home for one test: this process's user, or another one.
class DaemonPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { atConsole(::getuid(), tree.home()); }

    void atConsole(uid_t uid, const QString& home)
    {
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(uid));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(home));
    }

    QString location() const
    {
        return tree.homePath(QStringLiteral("Library/Preferences/com.orbecksoftware.VantrelDaemon.plist"));
    }

    QString writePlist(const QVariantMap& map) const
    {
        return tree.writeFile(location(),
                              platform::PropertyList::toData(map, platform::PropertyList::Format::Xml));
    }

    QByteArray contents() const
    {
        QFile file(location());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static std::optional<struct stat> status(const QString& path)
    {
        struct stat result
        {};
        if (::lstat(QFile::encodeName(path).constData(), &result) != 0)
            return std::nullopt;
        return result;
    }

    FixtureTree tree;
    ScopedEnvironment environment;
};

} // namespace

TEST_F(DaemonPreferencesTest, WhatTheFileHoldsReadsAsADictionaryOrAsNil)
{
    const QVariantMap settings{{key(Store::kTrashWindowBehaviourKey), 2}};
    const QString elsewhere = tree.base() + QStringLiteral("/elsewhere.plist");
    struct Case
    {
        const char* what;
        std::function<void()> place; // what lies at the location
        std::optional<QVariantMap> expected;
    };
    const QList<Case> cases{
        {"no file: empty", [] {}, QVariantMap()},
        {"a property list", [&] { writePlist(settings); }, settings},
        {"a link to a property list is followed",
         [&] {
             tree.writeFile(elsewhere,
                            platform::PropertyList::toData(settings, platform::PropertyList::Format::Xml));
             QFile::link(elsewhere, location());
         },
         settings},
        {"no property list", [&] { tree.writeFile(location(), "{ not: a plist"); }, std::nullopt},
        {"a property list whose root is no dictionary",
         [&] {
             tree.writeFile(location(), platform::PropertyList::toData(QVariantList{1, 2},
                                                                       platform::PropertyList::Format::Xml));
         },
         std::nullopt},
        // A reader would wait for a writer that never comes.
        {"a named pipe, at once", [&] { ::mkfifo(QFile::encodeName(location()).constData(), 0600); },
         std::nullopt},
        {"a file of 2 MiB", [&] { tree.writeFile(location(), QByteArray(2 * 1024 * 1024, ' ')); },
         std::nullopt},
        {"a folder", [&] { tree.mkdir(location()); }, std::nullopt},
    };
    for (const Case& c : cases) {
        QDir(tree.homePath(QStringLiteral("Library"))).removeRecursively();
        QFile::remove(elsewhere);
        tree.mkdir(tree.homePath(QStringLiteral("Library/Preferences")));
        c.place();
        EXPECT_EQ(Store::location(), location()) << c.what;
        EXPECT_EQ(Store::loadPreferences(), c.expected) << c.what;
        // Every key reads as absent from nil.
        EXPECT_EQ(Store::objectForKey(key(Store::kTrashWindowBehaviourKey)),
                  c.expected ? c.expected->value(key(Store::kTrashWindowBehaviourKey)) : QVariant())
            << c.what;
    }
}

TEST_F(DaemonPreferencesTest, SettingAKeyKeepsTheOthersAndNilRemovesIt)
{
    const QDateTime cleaned = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QVariantList excluded{QStringLiteral("/Applications/A.app"), QStringLiteral("vim")};
    // The folders on the way are made: a home has no Library.
    EXPECT_TRUE(Store::setObject(excluded, key(Store::kExcludedApplicationsKey)));
    EXPECT_TRUE(Store::setObject(cleaned, key(Store::kDatabaseCleaningDateKey)));
    EXPECT_TRUE(Store::setObject(1, key(Store::kTrashWindowBehaviourKey)));
    EXPECT_TRUE(Store::setObject(QVariant(), key(Store::kTrashWindowBehaviourKey)));
    EXPECT_TRUE(Store::setObject(QVariant(), QStringLiteral("never set")));
    EXPECT_EQ(Store::loadPreferences(), (QVariantMap{{key(Store::kExcludedApplicationsKey), excluded},
                                                     {key(Store::kDatabaseCleaningDateKey), cleaned}}));
    // An XML property list, whole, with the store's mode.
    EXPECT_TRUE(contents().startsWith("<?xml"));
    EXPECT_EQ(status(location())->st_mode & 07777, 0600u);

    // A file that is no property list: every write is lost until it is removed.
    tree.writeFile(location(), "garbage");
    EXPECT_FALSE(Store::setObject(2, key(Store::kTrashWindowBehaviourKey)));
    EXPECT_EQ(contents(), "garbage");
}

TEST_F(DaemonPreferencesTest, AWriteThatFailsMidwayLeavesTheOldFileWhole)
{
    const QVariantMap old{{key(Store::kTrashWindowBehaviourKey), 1}};
    ASSERT_TRUE(Store::writePreferences(old));
    const QByteArray before = contents();
    QVariantMap large = old;
    large.insert(key(Store::kExcludedApplicationsKey),
                 QVariantList(200, QStringLiteral("/Applications/Some.app")));
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(Store::writePreferences(large));
    }
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(
        QDir(tree.homePath(QStringLiteral("Library/Preferences"))).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("com.orbecksoftware.VantrelDaemon.plist")})
        << "no temporary file is left behind";
    EXPECT_TRUE(Store::writePreferences(large));
    EXPECT_EQ(Store::loadPreferences(), large);
}

TEST_F(DaemonPreferencesTest, RootWritesForTheConsoleUserWithThatUsersRights)
{
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "writes as root for another user";
    }
    // The user's home, which the user may fill with anything.
    ASSERT_TRUE(QFile::setPermissions(tree.base(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    const QString home = tree.mkdir(tree.base() + QStringLiteral("/home/u"));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    atConsole(kUnprivilegedUid, home);
    const QString preferences = home + QStringLiteral("/Library/Preferences");
    const QString file = preferences + QStringLiteral("/com.orbecksoftware.VantrelDaemon.plist");
    const QDateTime cleaned = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    // A first write makes the folders and the file, all the user's, no chown needed.
    ASSERT_TRUE(Store::setObject(cleaned, key(Store::kDatabaseCleaningDateKey)));
    for (const QString& path : {home + QStringLiteral("/Library"), preferences, file}) {
        const std::optional<struct stat> made = status(path);
        ASSERT_TRUE(made) << path.toStdString();
        EXPECT_EQ(made->st_uid, kUnprivilegedUid) << path.toStdString();
        EXPECT_EQ(made->st_gid, kUnprivilegedGid) << path.toStdString();
    }
    EXPECT_EQ(status(file)->st_mode & 07777, 0600u);
    EXPECT_EQ(Store::objectForKey(key(Store::kDatabaseCleaningDateKey)), QVariant(cleaned));

    // Links the user planted at the location lead nowhere the user could not go.
    const QString rootOnly = tree.mkdir(tree.base() + QStringLiteral("/root-only"));
    ASSERT_EQ(::chmod(QFile::encodeName(rootOnly).constData(), 0755), 0);
    const QString existing = tree.writeFile(rootOnly + QStringLiteral("/existing"), "root's");
    struct Case
    {
        const char* what;
        QString target;
    };
    const Case cases[] = {
        {"a dangling link into a folder of root's", rootOnly + QStringLiteral("/made-by-root")},
        {"a link to a file of root's", existing},
    };
    for (const Case& c : cases) {
        QFile::remove(file);
        ASSERT_TRUE(QFile::link(c.target, file));
        ::lchown(QFile::encodeName(file).constData(), kUnprivilegedUid, kUnprivilegedGid);
        EXPECT_FALSE(Store::setObject(2, key(Store::kTrashWindowBehaviourKey))) << c.what;
        const std::optional<struct stat> target = status(c.target);
        if (c.target == existing) {
            ASSERT_TRUE(target) << c.what;
            EXPECT_EQ(target->st_uid, 0u) << c.what;
            QFile kept(existing);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "root's") << c.what;
        } else {
            EXPECT_FALSE(target) << c.what;
        }
        EXPECT_EQ(QDir(rootOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("existing")})
            << c.what;
    }
}

TEST(VTRLFSRefSerialization, AReferenceIsAnAbsolutePathAsUtf8)
{
    const QString path = QStringLiteral("/Applications/Grüße.app/Contents/MacOS/Grüße");
    EXPECT_EQ(VTRLFSRefSerialization::dataFromFSRef(path), path.toUtf8());
    EXPECT_EQ(VTRLFSRefSerialization::FSRefFromData(VTRLFSRefSerialization::dataFromFSRef(path)), path);

    struct Case
    {
        const char* what;
        QByteArray data;
    };
    const Case noReferences[] = {
        {"empty", QByteArray()},
        {"relative", "Applications/A.app"},
        {"a NUL inside", QByteArray("/Applications/A.app\0/etc/passwd", 31)},
        {"not UTF-8", "/Applications/\xff\xfe.app"},
        {"a cut UTF-8 sequence", "/Applications/Gr\xc3"},
        {"80 bytes of an old reference", QByteArray(80, '\x01')},
    };
    for (const Case& c : noReferences)
        EXPECT_EQ(VTRLFSRefSerialization::FSRefFromData(c.data), std::nullopt) << c.what;
    for (const QString& bad : {QString(), QStringLiteral("relative/path"), QStringLiteral("/a\u0000b")})
        EXPECT_TRUE(VTRLFSRefSerialization::dataFromFSRef(bad).isEmpty()) << bad.toStdString();
}
