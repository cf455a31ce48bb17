/*
 * Gives each item-folder search one file to find and, for some, a neighbour it must pass over. All
 * of the files are written before the first search runs. As exactly one line is expected from each
 * run, a search also fails if it picks up a file meant for another one.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

// `search NAME` runs each item-folder search over the fixture and prints what it listed.
TEST(ProbeVerbs, SearchListsEachItemFolder)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    struct Case
    {
        const char* name;
        QString listed;     // a file below the home ("~/...") or the root
        QString passedOver; // beside it, not listed ("" for none)
    };
    const QList<Case> cases = {
        {"widgets", "~/Library/Widgets/Clock.wdgt", "~/Library/Widgets/.DS_Store"},
        {"logs", "/Library/Logs/system.log", {}},
        {"temporary", "/System/Library/Caches/cache.db", {}},
        {"plugins", "~/Library/Safari/Extensions/Blocker.safariextz", {}},
        {"quicktime", "/Library/QuickTime/Codec.component", {}},
        {"screensavers", "~/Library/Screen Savers/Waves.qtz", "~/Library/Screen Savers/notes.txt"},
        {"prefpanes", "/Library/PreferencePanes/Mouse.prefPane/Contents/Info.plist", {}},
        {"fonts", "/System/Library/Fonts/Sans.ttf", "/System/Library/Fonts/Sans.ttf.zip"},
        {"firmware", "~/Library/iTunes/iPad Software Updates/iPad.ipsw", {}},
        {"trash", QStringLiteral("/.Trash-%1/files/old.txt").arg(::getuid()), {}},
        {"backups", "~/Library/Application Support/MobileSync/Backup/0a1b/Info.plist",
         "~/Library/Application Support/MobileSync/Backup/plain.txt"},
    };
    // Drops the tilde and keeps the slash, so ~/Library becomes the fixture's home followed by
    // /Library. Other paths go beneath the fixture's root.
    const auto real = [&tree](const QString& path) {
        return path.startsWith(u'~') ? tree.home() + path.mid(1) : tree.path(path);
    };
    for (const Case& c : cases) {
        tree.writeFile(real(c.listed));
        if (!c.passedOver.isEmpty())
            tree.writeFile(real(c.passedOver));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult run = runProbe({"search", c.name});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        ASSERT_EQ(run.lines.size(), 1);
        // A package or backup is listed as its folder.
        QString expected = real(c.listed);
        // The longer ending has to go first. Taking /Info.plist away first would leave
        // Mouse.prefPane/Contents, and the longer text would no longer match.
        for (const char* inner : {"/Contents/Info.plist", "/Info.plist"})
            expected.remove(QLatin1String(inner));
        EXPECT_EQ(run.lines[0].value("path").toString(), expected);
    }
    // These searches take no arguments of their own.
    EXPECT_EQ(runProbe({"search", "fonts", "extra"}).exitCode, 2);
}
