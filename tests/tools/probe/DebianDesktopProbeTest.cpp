// The applications of a Debian desktop through the probe: what `search applications` lists
// and what `related` offers of each.
#include "tests/support/DebianDesktopFixture.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include "core/volumes/VTRLVolumeManager.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace {

// A bit within the "protection" number, tested with a mask because other bits may be set beside
// it.
constexpr int kSystemPath = 4;
// The related-file type bit of the record that holds the application itself.
constexpr qint64 kHoldsApplication = 512;

// QFileInfo gives 0 for a file that does not exist, so a missing fixture file would lower the
// expected sum and not raise an error here.
qint64 sizeOf(const QString& file)
{
    return QFileInfo(file).size();
}

// The sizes of the files below a folder.
qint64 sizeBelow(const QString& folder)
{
    qint64 size = 0;
    // QDir::Files alone passes over dot files, so Hidden is needed to count them. Folders are
    // walked but their own sizes are not added.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        size += it.nextFileInfo().size();
    return size;
}

class DebianDesktopProbe : public testing::Test
{
protected:
    // Declared first because the two fixtures below are built from it; members are constructed in
    // this order and destroyed in reverse, so the tree outlives both.
    FixtureTree fx;
    MountFixture mounts{fx};
    DebianDesktopFixture desktop{fx};

    // The printed lines by their "path".
    static std::map<QString, QJsonObject> byPath(const ProbeResult& result)
    {
        std::map<QString, QJsonObject> lines;
        for (const QJsonObject& line : result.lines)
            lines[line.value("path").toString()] = line;
        return lines;
    }
};

TEST_F(DebianDesktopProbe, TheApplicationsSearchListsEachApplicationOnceWithItsFacts)
{
    QString uuid;
    {
        // Needed just for the uuid that names the startup volume in the arguments; the inner block
        // ends the manager before the probe runs.
        VTRLVolumeManager volumes;
        uuid = volumes.activeSystemVolume()->uuid();
    }
    struct Expected
    {
        QString path;
        QString kind;
        QString displayName;
        QString shortVersion; // versionsString
        QString version;      // null string: not checked
        bool systemPath;      // protection holds the system-path bit; else nothing protects it
        qint64 size;          // -1: not checked
    };
    // A {} makes a null string, which skips that check, whereas "" would demand an empty value.
    // The package-owned viewer is expected at its package's installed size, KiB times 1024, while
    // the others with a size are sums over the files that belong to them.
    const Expected expected[] = {
        {desktop.viewerEntry, "DesktopEntry", "Sample Viewer", "2.4", "1:2.4-1", true,
         DebianDesktopFixture::kViewerInstalledKiB * 1024},
        {desktop.painter, "Flatpak", "Painter", "3.1", {}, true, -1},
        {desktop.notesEntry,
         "DesktopEntry",
         "Notes",
         {},
         {},
         false,
         sizeOf(desktop.notesEntry) + sizeOf(desktop.notesProgram)},
        {desktop.editor,
         "AppImage",
         "Sample Editor",
         "2.1",
         {},
         false,
         sizeOf(desktop.editor) + sizeOf(desktop.editorEntry) + sizeOf(desktop.editorIcon) +
             sizeOf(desktop.editorSmallIcon)},
        // The user's program counts the folder it was unpacked in and its autostart entry.
        {desktop.paint,
         "DesktopEntry",
         "Loomly Paint",
         {},
         {},
         false,
         sizeOf(desktop.paint) + sizeBelow(desktop.paintFolder) + sizeOf(desktop.paintAutostart)},
    };
    // As the application searches (the startup volume whole), and with the metadata
    // query's default scopes alone.
    const QString wholeVolume =
        QString::fromUtf8(QJsonDocument(QJsonObject{{uuid, QJsonArray{}}}).toJson(QJsonDocument::Compact));
    // The uuid maps to an empty array, which names no folder and so stands for the whole volume.
    // Both searches are held to the same expected list.
    const QList<QStringList> runs = {{"search", "applications", "--volumes", wholeVolume},
                                     {"search", "applications"}};
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProbeResult result = runProbe(arguments, 120000);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const std::map<QString, QJsonObject> lines = byPath(result);
        QStringList listed;
        for (const auto& [path, line] : lines)
            listed << path;
        QStringList wanted;
        for (const Expected& e : expected)
            wanted << e.path;
        // The map yields its paths in QString order, and sorting the wanted ones brings them into
        // the same order, so the joined texts can be compared and a failure shows both lists in
        // full.
        wanted.sort();
        // Neither helper.desktop nor the AppImage's integration entry is a record of its own.
        EXPECT_EQ(listed.join(u'\n'), wanted.join(u'\n'));
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.path.toStdString());
            const auto found = lines.find(e.path);
            // A missing path has already failed the comparison of the lists; going on here only
            // avoids reading past the end of the map.
            if (found == lines.end())
                continue;
            const QJsonObject& line = found->second;
            EXPECT_EQ(line.value("kind").toString(), e.kind);
            EXPECT_EQ(line.value("displayName").toString(), e.displayName);
            if (!e.shortVersion.isNull()) {
                EXPECT_EQ(line.value("versionsString").toString(), e.shortVersion);
            }
            if (!e.version.isNull()) {
                EXPECT_EQ(line.value("version").toString(), e.version);
            }
            // The default of -1 marks a line without a number for protection, and it fails in both
            // branches. The test for > 0 is needed for that: -1 has all bits set, so -1 & 4 alone
            // would be 4 and pass.
            const int protection = line.value("protection").toInt(-1);
            if (e.systemPath) {
                EXPECT_TRUE(protection > 0 && (protection & kSystemPath)) << protection;
            } else {
                EXPECT_EQ(protection, 0);
            }
            if (e.size >= 0) {
                // Read as a double because toInt() falls back to its default for a number beyond
                // the int range; a double holds whole numbers exactly up to 2^53.
                EXPECT_EQ(qint64(line.value("filesize").toDouble()), e.size);
            }
        }
    }
}

TEST_F(DebianDesktopProbe, RelatedFilesOfEachApplication)
{
    // What one record must carry: its path, the whole type value with all its bits, and the
    // rating.
    struct Offered
    {
        QString path;
        qint64 type;
        double rating;
    };
    struct Case
    {
        const char* name;
        QString application;
        QList<Offered> offered; // exactly the top-level records
    };
    // The order of these lists matters, since the cases below pair each index with a type: 0 with
    // 4, 1 with 8, 2 with 16, 3 with 32.
    const QStringList& leftovers = desktop.editorLeftovers;
    const QStringList& paintLeftovers = desktop.paintLeftovers;
    // Named exactly like the application: a match of its identifier and of its name.
    constexpr double kExact = 0.9;
    // The application's own record has type 1 | 512 = 513 and its companions plain 1, each rated
    // 1.0. For the Flatpak and the package-owned entry the application itself is not in the list:
    // just the user's data and settings are offered, the Flatpak's with bit 256 added, as in 256 |
    // 4 = 260.
    const Case cases[] = {
        {"AppImage",
         desktop.editor,
         {{desktop.editor, 1 | kHoldsApplication, 1.0},
          {desktop.editorEntry, 1, 1.0},
          {desktop.editorIcon, 1, 1.0},
          {desktop.editorSmallIcon, 1, 1.0},
          {leftovers[0], 4, kExact},
          {leftovers[1], 8, kExact},
          {leftovers[2], 16, kExact},
          {leftovers[3], 32, kExact},
          {leftovers[4], 0, kExact},
          // The user's own document: never more than a weak guess.
          {desktop.editorDocument, 2, 0.1}}},
        {"user's program",
         desktop.paint,
         {{desktop.paint, 1 | kHoldsApplication, 1.0},
          {desktop.paintFolder, 1, 1.0},
          {desktop.paintAutostart, 1, 1.0},
          {paintLeftovers[0], 4, kExact},
          {paintLeftovers[1], 8, kExact},
          {paintLeftovers[2], 16, kExact},
          {paintLeftovers[3], 32, kExact},
          {desktop.paintDocument, 2, 0.1}}},
        {"Flatpak",
         desktop.painter,
         {{desktop.painterData[0], 256 | 4, 0.8},
          {desktop.painterData[1], 256 | 16, 0.8},
          {desktop.painterData[2], 256 | 8, 0.8}}},
        {"package-owned entry", desktop.viewerEntry, {{desktop.viewerSettings, 4, kExact}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult result = runProbe({"related", c.application}, 120000);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        std::map<QString, QJsonObject> tops;
        for (const QJsonObject& line : result.lines) {
            // The check on /usr/ is made for each line, nested records included, before the
            // top-level ones are picked out.
            const QString path = line.value("path").toString();
            // Nothing of the system's own folders is ever offered.
            EXPECT_FALSE(path.startsWith(fx.path("/usr/"))) << path.toStdString();
            // A top-level record has to print "parent" as an explicit null. A line without the key
            // gives Undefined, for which isNull() is false, and would be left out.
            if (line.value("parent").isNull())
                tops[path] = line;
        }
        QStringList topPaths, wanted;
        for (const auto& [path, line] : tops)
            topPaths << path;
        for (const Offered& o : c.offered)
            wanted << o.path;
        wanted.sort();
        EXPECT_EQ(topPaths.join(u'\n'), wanted.join(u'\n'));
        for (const Offered& o : c.offered) {
            SCOPED_TRACE(o.path.toStdString());
            const auto found = tops.find(o.path);
            if (found == tops.end())
                continue;
            // Type is compared as a whole, so one bit too many fails as surely as one missing. The
            // rating is a floating-point number and gets a small tolerance.
            EXPECT_EQ(qint64(found->second.value("type").toDouble()), o.type);
            EXPECT_NEAR(found->second.value("rating").toDouble(), o.rating, 1e-6);
        }
    }
}

} // namespace
