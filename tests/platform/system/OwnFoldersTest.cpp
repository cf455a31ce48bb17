/*
 * Checks where the program keeps its own files and how earlier ones are moved there out of the
 * Library folders. Each move test fills a fresh FixtureTree, runs the move and compares the whole
 * tree with an expected list through describe(), so a file left, lost or added by mistake shows up
 * as well. Where the move is repeated, the second run must change nothing. The move of the user's
 * files has to run without root's rights, which moveAsUser() sees to; the service's move is called
 * directly in the test process.
 */
#include "platform/system/OwnFolders.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Every item below the folder, relative, sorted: "name" for a file with its contents
// after "=", "name/" for a folder, "name@" for a link.
QStringList describe(const QString& folder)
{
    QStringList items;
    // Hidden is needed for .config and the like, System for links whose target is missing. Without
    // FollowSymlinks the iterator lists a link but does not enter it, so what lies behind one is
    // not described twice.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Cuts the folder and one separator, so the folder has to be given without a trailing
        // slash: /a/home/x below /a/home becomes x.
        const QString relative = info.filePath().mid(folder.size() + 1);
        // Asked first, because isDir() follows a link and would report a link to a folder as a
        // folder.
        if (info.isSymLink())
            items << relative + u'@';
        else if (info.isDir())
            items << relative + u'/';
        else {
            QFile file(info.filePath());
            items << relative + u'=' +
                         (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                         : QStringLiteral("?"));
        }
    }
    // The iterator gives no fixed order. Sorting is by character code, which the expected lists
    // have to follow: Database.sql-journal comes before Database.sql=db since a hyphen sorts below
    // an equals sign, and Sub comes before com since capitals sort first.
    items.sort();
    return items;
}

// Runs the move as an ordinary user (a root process moves nothing); as that user already
// when the test is not root.
bool moveAsUser(const FixtureTree& fx)
{
    if (::getuid() != 0) {
        moveOwnFilesOutOfLibrary();
        return true;
    }
    fx.makeWorldWritable();
    // True says only that the call ran to its end as the other user; what it moved is for the
    // caller to check with describe().
    return runUnprivileged([] {
               moveOwnFilesOutOfLibrary();
               return 0;
           }) == 0;
}

} // namespace

TEST(OwnFolders, AreTheVantrelFoldersOfTheBaseFoldersAndMadeOnlyForWriters)
{
    FixtureTree fx;
    const struct
    {
        OwnFolder folder;
        const char* path;
    } cases[] = {
        {OwnFolder::Config, ".config/vantrel"},
        {OwnFolder::Data, ".local/share/vantrel"},
        {OwnFolder::Cache, ".cache/vantrel"},
        {OwnFolder::State, ".local/state/vantrel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ownFolder(c.folder), fx.homePath(c.path));
        EXPECT_FALSE(QFileInfo::exists(fx.homePath(c.path))) << "asking makes nothing";
        ASSERT_TRUE(makeOwnFolder(c.folder));
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(fx.homePath(c.path)).constData(), &status), 0);
        // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so exactly
        // 0700 passes.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_TRUE(makeOwnFolder(c.folder)) << "a second time finds it";
    }
}

TEST(OwnFolders, TheMoveTakesOnlyOurOwnFilesOutOfLibraryOnce)
{
    // Run as root without a way to become another user, the move would do nothing and each case
    // that expects one would fail.
    if (::getuid() == 0 && !canDropPrivileges())
        GTEST_SKIP() << "moves as an ordinary user";
    const QString ours = QStringLiteral("com.orbecksoftware.Vantrel.plist");
    // The expected list covers the whole home, including what must stay. A folder goes only when
    // the move has emptied it; one with a foreign file stays, and so do the folders above it.
    const struct
    {
        const char* what;
        std::function<void(const FixtureTree&)> place;
        QStringList expected; // the home afterwards
    } cases[] = {
        {"our settings alone: moved, and the emptied folders removed",
         [&](const FixtureTree& fx) { fx.writeFile(fx.homePath("Library/Preferences/" + ours), "old"); },
         {".config/", ".config/vantrel/", ".config/vantrel/" + ours + "=old"}},
        {"a foreign file: ours moved, it and its folders kept",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.homePath("Library/Preferences/" + ours), "old");
             fx.writeFile(fx.homePath("Library/Preferences/com.example.Editor.plist"), "theirs");
         },
         {".config/", ".config/vantrel/", ".config/vantrel/" + ours + "=old", "Library/",
          "Library/Preferences/", "Library/Preferences/com.example.Editor.plist=theirs"}},
        {"the destination already there: the source stays",
         [&](const FixtureTree& fx) {
             // Old and new differ in contents, so the expected list shows that neither file was
             // overwritten or dropped.
             fx.writeFile(fx.homePath("Library/Preferences/" + ours), "old");
             fx.writeFile(fx.homePath(".config/vantrel/" + ours), "new");
         },
         {".config/", ".config/vantrel/", ".config/vantrel/" + ours + "=new", "Library/",
          "Library/Preferences/", "Library/Preferences/" + ours + "=old"}},
        {"the preferences folder a link: nothing moved",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.homePath("elsewhere/" + ours), "old");
             fx.mkdir(fx.homePath("Library"));
             // A failed ASSERT_TRUE leaves only this lambda, not the test; the move and the
             // comparison further down still run.
             ASSERT_TRUE(makeSymlink(fx.homePath("elsewhere"), fx.homePath("Library/Preferences")));
         },
         {"Library/", "Library/Preferences@", "elsewhere/", "elsewhere/" + ours + "=old"}},
        {"a setting in ByHost: moved into ByHost",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.homePath("Library/Preferences/ByHost/com.orbecksoftware.Vantrel.0A1B.plist"),
                          "host");
         },
         {".config/", ".config/vantrel/", ".config/vantrel/ByHost/",
          ".config/vantrel/ByHost/com.orbecksoftware.Vantrel.0A1B.plist=host"}},
        {"the configuration files: every entry moved, other folders kept",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.homePath("Library/Application Support/Vantrel/ExcludedDirectories.conf"), "x");
             fx.writeFile(fx.homePath("Library/Application Support/Vantrel/Blacklist.conf"), "b");
             fx.writeFile(fx.homePath("Library/Application Support/Other/keep"), "k");
         },
         {".config/", ".config/vantrel/", ".config/vantrel/Blacklist.conf=b",
          ".config/vantrel/ExcludedDirectories.conf=x", "Library/", "Library/Application Support/",
          "Library/Application Support/Other/", "Library/Application Support/Other/keep=k"}},
        {"the previous version's folder: not ours to move",
         [&](const FixtureTree& fx) {
             // The folder's name only starts like ours, so it must be matched whole and not by
             // prefix.
             fx.writeFile(fx.homePath("Library/Application Support/Vantrel4/DuplicateFiles.conf"), "4");
         },
         {"Library/", "Library/Application Support/", "Library/Application Support/Vantrel4/",
          "Library/Application Support/Vantrel4/DuplicateFiles.conf=4"}},
        {"an entry that is a link in the configuration folder is no file to copy",
         [&](const FixtureTree& fx) {
             // The link carries one of our names but its target does not. Following it would copy
             // a foreign file into the configuration folder under our name, so both stay where
             // they are.
             fx.writeFile(fx.homePath("Library/Preferences/not-ours.plist"), "n");
             ASSERT_TRUE(makeSymlink(fx.homePath("Library/Preferences/not-ours.plist"),
                                     fx.homePath("Library/Preferences/com.orbecksoftware.Linked.plist")));
         },
         {"Library/", "Library/Preferences/", "Library/Preferences/com.orbecksoftware.Linked.plist@",
          "Library/Preferences/not-ours.plist=n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree fx;
        c.place(fx);
        ASSERT_TRUE(moveAsUser(fx));
        EXPECT_EQ(describe(fx.home()), c.expected);
        ASSERT_TRUE(moveAsUser(fx));
        EXPECT_EQ(describe(fx.home()), c.expected) << "a second run changes nothing";
    }
}

TEST(OwnFolders, ARootProcessMovesNothing)
{
    if (::getuid() != 0) {
        // Where the root tests are required, a run without root fails here instead of being
        // skipped unnoticed.
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "needs root";
    }
    FixtureTree fx;
    fx.writeFile(fx.homePath("Library/Preferences/com.orbecksoftware.Vantrel.plist"), "old");
    const QStringList before = describe(fx.home());
    // Called directly, not through moveAsUser(), which would give up root first.
    moveOwnFilesOutOfLibrary();
    EXPECT_EQ(describe(fx.home()), before);
}

TEST(OwnFolders, TheMoveCopiesAcrossFileSystems)
{
    if (::getuid() == 0 && !canDropPrivileges())
        GTEST_SKIP() << "moves as an ordinary user";
    FixtureTree fx;
    // Shared memory is a file system of its own on most machines.
    QTemporaryDir other(QStringLiteral("/dev/shm/vantrel-own-XXXXXX"));
    struct stat home, config;
    // A rename cannot cross file systems, so the two folders must lie on different devices for the
    // copy to be exercised at all. The device numbers are compared only after both stat() calls
    // succeeded, since the structures are unset before that.
    if (!other.isValid() || ::stat(QFile::encodeName(fx.home()).constData(), &home) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &config) != 0 || home.st_dev == config.st_dev)
        GTEST_SKIP() << "no second file system to put the configuration folder on";
    // Qt's permission digits are hexadecimal, one each for owner, current user, group and others,
    // so 0x7777 opens the folder to everybody. QTemporaryDir makes it for its creator alone, and
    // the move may run as another user.
    ASSERT_TRUE(QFile::setPermissions(other.path(), QFileDevice::Permissions(0x7777)));
    ScopedEnvironment environment("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
    fx.writeFile(fx.homePath("Library/Preferences/com.orbecksoftware.Vantrel.plist"), "old");
    // Sub has to be made anew on the other side before its file can be copied.
    fx.writeFile(fx.homePath("Library/Application Support/Vantrel/Sub/ExcludedDirectories.conf"), "x");
    ASSERT_TRUE(moveAsUser(fx));
    EXPECT_EQ(describe(other.path()),
              (QStringList{"vantrel/", "vantrel/Sub/", "vantrel/Sub/ExcludedDirectories.conf=x",
                           "vantrel/com.orbecksoftware.Vantrel.plist=old"}));
    EXPECT_EQ(describe(fx.home()), QStringList()) << "the originals removed, and the emptied folders";
}

// An earlier installation of the logging service under /Library moves to the Linux places
// once, as root would: nothing through a link, nothing out of a folder others may change,
// nothing over what is there already.
TEST(OwnFolders, TheServiceMovesOutOfLibraryOnce)
{
    const QString app =
        QStringLiteral("/Library/Application Support/Vantrel/VantrelDaemon.app/Contents/Info.plist");
    const QString database = QStringLiteral("/Library/Application Support/Vantrel/Database.sql");
    const QString job = QStringLiteral("/Library/LaunchDaemons/com.orbecksoftware.VantrelDaemon.plist");
    // The application goes to /usr/local/lib, the database with its journal to /var/lib and the
    // job to /etc. /Library is missing from the list because it was emptied and removed.
    const QStringList moved{"etc/",
                            "etc/vantrel/",
                            "etc/vantrel/com.orbecksoftware.VantrelDaemon.plist=job",
                            "usr/",
                            "usr/local/",
                            "usr/local/lib/",
                            "usr/local/lib/vantrel/",
                            "usr/local/lib/vantrel/VantrelDaemon.app/",
                            "usr/local/lib/vantrel/VantrelDaemon.app/Contents/",
                            "usr/local/lib/vantrel/VantrelDaemon.app/Contents/Info.plist=app",
                            "var/",
                            "var/lib/",
                            "var/lib/vantrel/",
                            "var/lib/vantrel/Database.sql-journal=journal",
                            "var/lib/vantrel/Database.sql=db"};
    const auto earlier = [&](const FixtureTree& fx) {
        fx.writeFile(fx.path(app), "app");
        fx.writeFile(fx.path(database), "db");
        fx.writeFile(fx.path(database + QStringLiteral("-journal")), "journal");
        fx.writeFile(fx.path(job), "job");
    };
    const struct
    {
        const char* what;
        std::function<void(const FixtureTree&)> place;
        QStringList expected; // the root afterwards, its home left out
    } cases[] = {
        {"an earlier installation: moved whole, the emptied folders removed", earlier, moved},
        {"a database at the new place: the earlier one stays, and its journal with it",
         [&](const FixtureTree& fx) {
             // Database and journal are one unit: a journal moved beside the new database would
             // belong to other contents than those it lies next to. The application and the job
             // are judged separately and still move.
             earlier(fx);
             fx.writeFile(fx.path(QStringLiteral("/var/lib/vantrel/Database.sql")), "new");
         },
         {"Library/", "Library/Application Support/", "Library/Application Support/Vantrel/",
          "Library/Application Support/Vantrel/Database.sql-journal=journal",
          "Library/Application Support/Vantrel/Database.sql=db", "etc/", "etc/vantrel/",
          "etc/vantrel/com.orbecksoftware.VantrelDaemon.plist=job", "usr/", "usr/local/", "usr/local/lib/",
          "usr/local/lib/vantrel/", "usr/local/lib/vantrel/VantrelDaemon.app/",
          "usr/local/lib/vantrel/VantrelDaemon.app/Contents/",
          "usr/local/lib/vantrel/VantrelDaemon.app/Contents/Info.plist=app", "var/", "var/lib/",
          "var/lib/vantrel/", "var/lib/vantrel/Database.sql=new"}},
        {"the support folder behind a link: only the job moves",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.path(QStringLiteral("/elsewhere/Vantrel/Database.sql")), "db");
             fx.mkdir(fx.path(QStringLiteral("/Library")));
             // The target is relative to the folder holding the link, so ../elsewhere from
             // /Library leads to the fixture's /elsewhere.
             ASSERT_TRUE(makeSymlink(QStringLiteral("../elsewhere"),
                                     fx.path(QStringLiteral("/Library/Application Support"))));
             fx.writeFile(fx.path(job), "job");
         },
         {"Library/", "Library/Application Support@", "elsewhere/", "elsewhere/Vantrel/",
          "elsewhere/Vantrel/Database.sql=db", "etc/", "etc/vantrel/",
          "etc/vantrel/com.orbecksoftware.VantrelDaemon.plist=job"}},
        {"a support folder others may write to: nothing leaves it",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.path(database), "db");
             // Anyone could have put a file into a folder of mode 0777, so even a database with
             // the right name is left in it.
             ASSERT_TRUE(setMode(fx.path(QStringLiteral("/Library/Application Support/Vantrel")), 0777));
         },
         {"Library/", "Library/Application Support/", "Library/Application Support/Vantrel/",
          "Library/Application Support/Vantrel/Database.sql=db"}},
        {"the application a link: it stays",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.path(QStringLiteral("/opt/D.app/Contents/Info.plist")), "app");
             fx.mkdir(fx.path(QStringLiteral("/Library/Application Support/Vantrel")));
             ASSERT_TRUE(makeSymlink(
                 fx.path(QStringLiteral("/opt/D.app")),
                 fx.path(QStringLiteral("/Library/Application Support/Vantrel/VantrelDaemon.app"))));
         },
         {"Library/", "Library/Application Support/", "Library/Application Support/Vantrel/",
          "Library/Application Support/Vantrel/VantrelDaemon.app@", "opt/", "opt/D.app/",
          "opt/D.app/Contents/", "opt/D.app/Contents/Info.plist=app"}},
        {"whatever else /Library holds stays, and so does /Library",
         [&](const FixtureTree& fx) {
             fx.writeFile(fx.path(job), "job");
             // One foreign file is enough to keep /Library, while the emptied LaunchDaemons folder
             // is removed.
             fx.writeFile(fx.path(QStringLiteral("/Library/Fonts/keep")), "k");
         },
         {"Library/", "Library/Fonts/", "Library/Fonts/keep=k", "etc/", "etc/vantrel/",
          "etc/vantrel/com.orbecksoftware.VantrelDaemon.plist=job"}},
    };
    // The home lies in Users below the root and is filtered out, so each list covers only what the
    // service's move may touch.
    const auto rootWithoutHome = [](const FixtureTree& fx) {
        QStringList items = describe(fx.root());
        items.removeIf([](const QString& item) { return item.startsWith(QLatin1String("Users")); });
        return items;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree fx;
        c.place(fx);
        QString why;
        // Leaving something behind is no failure: the call answers true even in the cases where
        // nothing moves. The text in why is shown when it answers false.
        EXPECT_TRUE(moveServiceOutOfLibrary(&why)) << why.toStdString();
        EXPECT_EQ(rootWithoutHome(fx), c.expected);
        EXPECT_TRUE(moveServiceOutOfLibrary(&why)) << why.toStdString();
        EXPECT_EQ(rootWithoutHome(fx), c.expected) << "a second run changes nothing";
        // Only the full installation has the move create all three places, so their modes are
        // checked for it alone. State is closed to others at 0700, while programs and
        // configuration stay readable at 0755.
        if (c.expected == moved) {
            EXPECT_EQ(modeOf(fx.path(QStringLiteral("/var/lib/vantrel"))), 0700u);
            EXPECT_EQ(modeOf(fx.path(QStringLiteral("/usr/local/lib/vantrel"))), 0755u);
            EXPECT_EQ(modeOf(fx.path(QStringLiteral("/etc/vantrel"))), 0755u);
        }
    }
}
