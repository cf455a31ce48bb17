/*
 * Runs the migration of old configuration files in a home folder made for each test and checks
 * what arrives in the current configuration folder. OldConfiguration fills the old folder;
 * migrateIfRequired then copies three files unchanged and turns two nested folder selections into
 * plain path lists, DuplicateFiles under the new name IdenticalFiles. The FixtureTree has to exist
 * before anything is written or migrated. The disk is the shared state: a second call finds what
 * the first one left. Later tests take the same path through a probe process and through the view
 * that shows the migrated folders.
 */
#include "tests/app/shell/ConfigurationFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/Unprivileged.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/shell/directories/VTRLDirectoriesView.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/model/VTRLMigrationController.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ConfigurationFixtures::writeConfiguration;

// A file that cannot be opened gives a marker text instead of no bytes, so a missing file does not
// compare equal to an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// An old selection is a dictionary whose customItems list holds further dictionaries, as paths()
// makes them, so the folder strings lie two levels down.
QVariant oldSelection(const QVariantList& items)
{
    return QVariantMap{{QStringLiteral("customItems"), items}};
}

QVariant paths(const QVariantList& list)
{
    return QVariantMap{{QStringLiteral("paths"), list}};
}

// A home with the folders the old selections name, a file among them, and the old
// folder holding all five files.
struct OldConfiguration
{
    // The constructor does all its work on disk, so the files outlast the object. It keeps only a
    // reference to the tree, which must live longer than it does.
    explicit OldConfiguration(FixtureTree& tree) : tree(tree)
    {
        for (const char* folder : {"Music", "Pictures", "Documents", "Downloads"})
            tree.mkdir(tree.homePath(QLatin1String(folder)));
        tree.writeFile(tree.homePath(QStringLiteral("notes.txt")), "a file, not a folder");
        // Each of these lists pairs a path with a number, for example "~/ExcludedDirectories" and
        // 7. No folder of that name is made, so a migration that filtered these lists instead of
        // copying the file would be noticed.
        for (const char* name :
             {"ApplicationSearchPaths", "ExcludedDirectories", "DefaultSystemLanguageCodes"})
            copied.append(writeConfiguration(tree, QLatin1String(name),
                                             QVariantList{QStringLiteral("~/%1").arg(QLatin1String(name)), 7},
                                             true));
        const QString absolutePictures = tree.homePath(QStringLiteral("Pictures"));
        // Of the seven entries in the first item, "~/Music" and the absolute Pictures path
        // survive: Gone does not exist, notes.txt is a file, one string is empty, 42 is no string
        // and the second "~/Music" is a repeat. The next two items have the wrong shape and must
        // be passed over without ending the walk, since "~/Documents" follows them.
        writeConfiguration(tree, QStringLiteral("DuplicateFiles"),
                           oldSelection({paths({QStringLiteral("~/Music"), QStringLiteral("~/Gone"),
                                                QStringLiteral("~/notes.txt"), QStringLiteral(""), 42,
                                                QStringLiteral("~/Music"), absolutePictures}),
                                         QStringLiteral("not a dictionary"),
                                         QVariantMap{{QStringLiteral("paths"), QStringLiteral("not a list")}},
                                         paths({QStringLiteral("~/Documents")})}),
                           true);
        writeConfiguration(tree, QStringLiteral("EmptyFolders"),
                           oldSelection({paths({QStringLiteral("~/Downloads")})}), true);
        // The order is that of first appearance across the items. Pictures stays absolute, as it
        // was written, while the other two keep their tilde.
        expectedIdentical = {QStringLiteral("~/Music"), absolutePictures, QStringLiteral("~/Documents")};
    }

    FixtureTree& tree;
    // Paths of the three old files that are to be copied unchanged; the two selections are left
    // out because their content changes.
    QStringList copied;
    QVariantList expectedIdentical;
};

QString currentFolder(const FixtureTree& tree)
{
    return ConfigurationFixtures::configurationFolder(tree);
}

} // namespace

TEST(Migration, AllFiveOldFilesAreCarriedOverOnce)
{
    FixtureTree tree;
    OldConfiguration old(tree);

    // Fatal on failure, because the comparisons below mean nothing without a migration.
    ASSERT_TRUE(VTRLMigrationController::migrateIfRequired());

    for (const QString& oldPath : old.copied) {
        const QString newPath = currentFolder(tree) + QLatin1Char('/') + QFileInfo(oldPath).fileName();
        EXPECT_EQ(bytesOf(newPath), bytesOf(oldPath)) << "copied byte for byte: " << newPath.toStdString();
    }
    EXPECT_EQ(VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
                  QStringLiteral("IdenticalFiles")),
              QVariant(old.expectedIdentical))
        << "existing folders, tilde kept, each once; missing paths, files, empty strings and non-strings "
           "dropped";
    EXPECT_EQ(VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
                  QStringLiteral("EmptyFolders")),
              QVariant(QVariantList{QStringLiteral("~/Downloads")}));
    // The old selection must not also turn up under its old name.
    EXPECT_FALSE(QFileInfo::exists(currentFolder(tree) + QStringLiteral("/DuplicateFiles.conf")));

    // The next start finds the current folder and leaves everything alone.
    const QByteArray before = bytesOf(currentFolder(tree) + QStringLiteral("/IdenticalFiles.conf"));
    // One migrated file is taken away while others stay. A second run that filled gaps file by
    // file would bring it back, so its absence below shows that the whole migration was passed
    // over.
    QFile::remove(currentFolder(tree) + QStringLiteral("/EmptyFolders.conf"));
    EXPECT_FALSE(VTRLMigrationController::migrateIfRequired());
    EXPECT_EQ(bytesOf(currentFolder(tree) + QStringLiteral("/IdenticalFiles.conf")), before);
    EXPECT_FALSE(QFileInfo::exists(currentFolder(tree) + QStringLiteral("/EmptyFolders.conf")));
}

// Each case starts with a fresh tree and expects both a false result and a configuration folder
// with exactly the names it had before.
TEST(Migration, WhenNothingIsToBeDone)
{
    // The configuration folder holds the settings as well: this version's configuration
    // files in it, not the folder itself, tell that it ran before.
    struct Case
    {
        const char* name;
        bool oldFolder;
        QStringList currentFiles; // in the configuration folder before
        bool expected;
    };
    const Case cases[] = {
        {"no old folder", false, {}, false},
        {"the current configuration files exist already", true, {"ExcludedDirectories.conf"}, false},
        {"only the current files", false, {"ExcludedDirectories.conf"}, false},
        {"no old folder, only settings", false, {"com.orbecksoftware.Vantrel.plist"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        // The object is gone at the end of this statement, but the old files it wrote remain for
        // the migration to find.
        if (c.oldFolder)
            OldConfiguration old(tree);
        for (const QString& name : c.currentFiles)
            tree.writeFile(currentFolder(tree) + u'/' + name, "present");
        EXPECT_EQ(VTRLMigrationController::migrateIfRequired(), c.expected);
        // Without the dot entries the listing can be compared directly with the names the case put
        // there. A folder that does not exist gives an empty list, which fits the cases that start
        // without one.
        const QStringList current =
            QDir(currentFolder(tree)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        EXPECT_EQ(current, c.currentFiles) << "nothing written";
    }
}

// The counterpart to the settings case above: the same settings file is present, but here there is
// an old folder too, so the migration has to run.
TEST(Migration, SettingsAloneInTheConfigurationFolderDoNotStopIt)
{
    FixtureTree tree;
    OldConfiguration old(tree);
    tree.writeFile(currentFolder(tree) + QStringLiteral("/com.orbecksoftware.Vantrel.plist"), "settings");
    EXPECT_TRUE(VTRLMigrationController::migrateIfRequired());
    EXPECT_TRUE(QFileInfo::exists(currentFolder(tree) + QStringLiteral("/IdenticalFiles.conf")));
}

// The result tells that the migration ran, not that it wrote something: it is true here although
// neither selection yields a folder. The first has only a missing and an empty path, the second is
// a string where a dictionary is expected. The current folder is still made, and no file with an
// empty list is left in it.
TEST(Migration, AnOldSelectionWithoutAnExistingFolderWritesNothing)
{
    FixtureTree tree;
    writeConfiguration(tree, QStringLiteral("EmptyFolders"),
                       oldSelection({paths({QStringLiteral("~/Gone"), QStringLiteral("")})}), true);
    writeConfiguration(tree, QStringLiteral("DuplicateFiles"), QStringLiteral("not a selection"), true);

    EXPECT_TRUE(VTRLMigrationController::migrateIfRequired());
    EXPECT_TRUE(QFileInfo(currentFolder(tree)).isDir());
    EXPECT_TRUE(QDir(currentFolder(tree)).isEmpty());
}

TEST(Migration, ThroughTheProbeAndAsAUserWhoCannotWriteTheSupportFolder)
{
    // Root passes over permission bits, so the read-only folder below would refuse nothing unless
    // the probe runs as another user. Where root tests are required, the lack of root is a failure
    // instead of a skip.
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root to drop to another user";
    }
    FixtureTree tree;
    OldConfiguration old(tree);
    const QString configHome = tree.mkdir(tree.homePath(QStringLiteral(".config")));
    // Opens the tree to the other user first; the chmod after it then takes the write permission
    // from .config alone.
    tree.makeWorldWritable();
    // Readable and searchable for the user, not writable.
    ASSERT_EQ(::chmod(QFile::encodeName(configHome).constData(), 0555), 0);

    // A refused folder is no error to the caller: the probe exits with 0 and reports true, and
    // only the missing folder shows that nothing was stored.
    const ProbeResult refused = runProbeUnprivileged({QStringLiteral("migrate")});
    ASSERT_EQ(refused.exitCode, 0) << refused.standardError.toStdString();
    ASSERT_EQ(refused.lines.size(), 1);
    EXPECT_TRUE(refused.lines.at(0).value(QStringLiteral("migrated")).toBool())
        << "the migration ran: the folder could not be made";
    EXPECT_FALSE(QFileInfo::exists(currentFolder(tree))) << "nothing written";

    // With the folder writable again, two runs follow as separate processes, so the second can
    // learn of the first only from the disk.
    ASSERT_EQ(::chmod(QFile::encodeName(configHome).constData(), 0755), 0);
    const ProbeResult first = runProbe({QStringLiteral("migrate")});
    const ProbeResult second = runProbe({QStringLiteral("migrate")});
    ASSERT_EQ(first.lines.size(), 1);
    ASSERT_EQ(second.lines.size(), 1);
    EXPECT_TRUE(first.lines.at(0).value(QStringLiteral("migrated")).toBool());
    EXPECT_FALSE(second.lines.at(0).value(QStringLiteral("migrated")).toBool());
    EXPECT_TRUE(QFileInfo::exists(currentFolder(tree) + QStringLiteral("/IdenticalFiles.conf")));
}

// Follows the migrated list into the view that reads it by the name IdenticalFiles.
TEST(Migration, TheDirectorySelectionShowsTheMigratedFoldersAsCustomRows)
{
    FixtureTree tree;
    OldConfiguration old(tree);
    ASSERT_TRUE(VTRLMigrationController::migrateIfRequired());

    QWidget pane;
    pane.resize(800, 600);
    // Music is a default folder and a migrated one as well, Downloads only a default.
    const QList<QUrl> defaults{QUrl::fromLocalFile(tree.homePath(QStringLiteral("Music"))),
                               QUrl::fromLocalFile(tree.homePath(QStringLiteral("Downloads")))};
    const QPointer<VTRLDirectorySelectionView> selection = VTRLDirectorySelectionView::showInContainer(
        &pane, QStringLiteral("Identical Files"), defaults, QStringLiteral("IdenticalFiles"), {});
    ASSERT_TRUE(selection);
    // The stored order is Music, Pictures, Documents, but the view gives them sorted by name and
    // as full file URLs with the tilde resolved. Music stays a custom row although a default tile
    // exists for it, and that tile is not ticked.
    EXPECT_EQ(selection->customDirectories(),
              (QList<QUrl>{QUrl::fromLocalFile(tree.homePath(QStringLiteral("Documents"))),
                           QUrl::fromLocalFile(tree.homePath(QStringLiteral("Music"))),
                           QUrl::fromLocalFile(tree.homePath(QStringLiteral("Pictures")))}));
    EXPECT_TRUE(selection->defaultDirectoriesView()->selectedDirectories().isEmpty()) << "no tile ticked";
}
