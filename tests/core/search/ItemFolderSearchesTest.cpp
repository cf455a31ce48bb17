/*
 * Runs the searches that list the direct entries of certain folders against a fixture tree, and
 * compares the messages they send. A test creates entries, makes a search with make(), and then
 * either has it list its folders with listed() or waits with logged() for what the folder watcher
 * brings. Both ways publish into the same log, but only a search is framed by willStart and stop.
 * Order matters: what exists before make() is found by the search, while later changes can arrive
 * through a report.
 */
#include "tests/core/search/ItemFolderTestKit.h"

#include "core/model/VTRLFile.h"
#include "core/search/VTRLFontsSearchController.h"
#include "core/search/VTRLInternetPluginsSearchController.h"
#include "core/search/VTRLLogFilesSearchController.h"
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"
#include "core/search/VTRLMobileDeviceFirmwareSearchController.h"
#include "core/search/VTRLPreferencesPaneSearchController.h"
#include "core/search/VTRLQuickTimeComponentsSearchController.h"
#include "core/search/VTRLScreenSaversSearchController.h"
#include "core/search/VTRLTemporaryFilesSearchController.h"
#include "core/search/VTRLTrashFilesSearchController.h"
#include "core/search/VTRLWidgetsSearchController.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"

#include "platform/fs/Trash.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <unistd.h>

namespace {

// The home Trash's folder of items, short.
const QString kHomeTrash = QStringLiteral("~/.local/share/Trash/files/");

QString startupTrash()
{
    // The folder's name carries the user's id, so it is built at run time: for uid 1000 this gives
    // "/.Trash-1000/files/".
    return QStringLiteral("/.Trash-%1/files/").arg(::getuid());
}

QStringList additions(const QStringList& paths)
{
    QStringList texts;
    for (const QString& path : paths)
        texts.append(QStringLiteral("add ") + path);
    return texts;
}

} // namespace

// Every member lists what its folders hold directly: hidden entries but ".DS_Store",
// packages as one entry, nothing deeper, missing folders as nothing; its filter applies;
// the folders come in the order of their paths, each one's entries by name.
TEST_F(ItemFolderSearchTest, EachSearchListsItsFixtureExactly)
{
    // `entries` are created before the search is made; `listed` is what it must publish, in this
    // order. An entry ending in "/" is made as a folder.
    struct Case
    {
        const char* member;
        Factory factory;
        QStringList entries;
        QStringList listed;
    };
    // What a case creates but does not list is its negative half: System.wdgt lies in a folder the
    // widgets search does not cover, file.prefPane is a plain file, and other.ipsw sits above the
    // update folders. A deep file such as Clock.wdgt/Contents/Info.plist shows up as its top entry
    // alone. Entries under /Library and /System precede the home's, because folders are ordered by
    // path.
    const QList<Case> cases = {
        {"widgets",
         factory<VTRLWidgetsSearchController>(),
         {"~/Library/Widgets/Clock.wdgt/Contents/Info.plist", "~/Library/Widgets/.localized",
          "~/Library/Widgets/.DS_Store", "~/Library/Widgets/notes", "/Library/Widgets/Shared.wdgt/",
          "/System/Library/Widgets/System.wdgt/"},
         {"/Library/Widgets/Shared.wdgt", "~/Library/Widgets/.localized", "~/Library/Widgets/Clock.wdgt",
          "~/Library/Widgets/notes"}},
        {"logs",
         factory<VTRLLogFilesSearchController>(),
         {"~/Library/Logs/app.log", "~/Library/Logs/Tool/deep.log", "~/Library/Logs/.DS_Store"},
         {"~/Library/Logs/Tool", "~/Library/Logs/app.log"}},
        {"temporary",
         factory<VTRLTemporaryFilesSearchController>(),
         {"~/Library/Caches/org.example/cache.db", "/Library/Caches/shared", "/System/Library/Caches/system"},
         {"/Library/Caches/shared", "/System/Library/Caches/system", "~/Library/Caches/org.example"}},
        {"internet plug-ins",
         factory<VTRLInternetPluginsSearchController>(),
         {"~/Library/Internet Plug-Ins/Player.plugin/", "~/Library/Safari/Extensions/Blocker.safariextz",
          "/Library/Internet Plug-Ins/Shared.plugin/", "/System/Library/Internet Plug-Ins/System.plugin/"},
         {"/Library/Internet Plug-Ins/Shared.plugin", "~/Library/Internet Plug-Ins/Player.plugin",
          "~/Library/Safari/Extensions/Blocker.safariextz"}},
        {"QuickTime components",
         factory<VTRLQuickTimeComponentsSearchController>(),
         {"~/Library/QuickTime/Codec.component/", "/System/Library/QuickTime/System.component/"},
         {"/System/Library/QuickTime/System.component", "~/Library/QuickTime/Codec.component"}},
        {"screen savers: bundles and compositions only",
         factory<VTRLScreenSaversSearchController>(),
         {"~/Library/Screen Savers/Flurry.saver/", "~/Library/Screen Savers/Waves.QTZ",
          "~/Library/Screen Savers/readme.txt", "~/Library/Screen Savers/.DS_Store",
          "/System/Library/Screen Savers/Shell.saver/", "/Library/Screen Savers/.localized"},
         {"/System/Library/Screen Savers/Shell.saver", "~/Library/Screen Savers/Flurry.saver",
          "~/Library/Screen Savers/Waves.QTZ"}},
        {"preference panes: only what has the pane's type",
         factory<VTRLPreferencesPaneSearchController>(),
         {"~/Library/PreferencePanes/Mouse.prefPane/", "~/Library/PreferencePanes/file.prefPane",
          "~/Library/PreferencePanes/notes.txt", "/Library/PreferencePanes/Shared.prefPane/"},
         {"/Library/PreferencePanes/Shared.prefPane", "~/Library/PreferencePanes/Mouse.prefPane"}},
        {"device firmware",
         factory<VTRLMobileDeviceFirmwareSearchController>(),
         {"~/Library/MobileDevice/Software Images/a.ipsw", "~/Library/iTunes/iPad Software Updates/B.IPSW",
          "~/Library/iTunes/iPad Software Updates/c.zip", "~/Library/iTunes/other.ipsw"},
         {"~/Library/MobileDevice/Software Images/a.ipsw", "~/Library/iTunes/iPad Software Updates/B.IPSW"}},
        {"trash: the home Trash and the startup volume's, whole entries",
         factory<VTRLTrashFilesSearchController>(),
         {kHomeTrash + "Old.app/Contents/Info.plist", kHomeTrash + ".hidden", kHomeTrash + ".DS_Store",
          "~/.local/share/Trash/info/Old.app.trashinfo", startupTrash() + "report.txt"},
         {startupTrash() + "report.txt", kHomeTrash + ".hidden", kHomeTrash + "Old.app"}},
        {"device backups: folders only",
         factory<VTRLMobileDeviceBackupsSearchController>(),
         {"~/Library/Application Support/MobileSync/Backup/0a1b/Info.plist",
          "~/Library/Application Support/MobileSync/Backup/plain.txt",
          "~/Library/Application Support/MobileSync/Backup/.DS_Store"},
         {"~/Library/Application Support/MobileSync/Backup/0a1b"}},
    };
    for (const Case& c : cases) {
        // The members' folders do not overlap: one tree serves them all.
        SCOPED_TRACE(c.member);
        for (const QString& entry : c.entries)
            ASSERT_FALSE(create(entry).isEmpty()) << entry.toStdString();
        log.clear();
        make(c.factory);
        ASSERT_TRUE(listed(search.get()));
        // The whole log is compared, so an extra entry, a wrong order or a second stop fails just
        // as a missing entry does.
        EXPECT_EQ(messages(), QStringList{"willStart"} + additions(c.listed) + QStringList{"stop"});
        dispose();
    }
}

// The desktop's folders that play the roles of the system's own are listed after them
// under the same filters; log files and screen savers keep the system's folders only.
TEST_F(ItemFolderSearchTest, TheDesktopsFoldersAreListedBesideTheSystemsOwn)
{
    struct Case
    {
        const char* member;
        Factory factory;
        QStringList entries;
        QStringList listed;
    };
    // The home sorts before /usr, so its entries come ahead of those in /usr/share. b.ttf/ is a
    // folder with a font's name and is left out. /var/log/syslog, ~/.local/state/app.log and the
    // saver directly under ~/.local/share show that the searches do not look in those places.
    const QList<Case> cases = {
        {"temporary files: the cache home",
         factory<VTRLTemporaryFilesSearchController>(),
         {"~/.cache/thumbnails/large/x.png", "~/.cache/fontconfig-cache", "~/Library/Caches/org.example/c"},
         {"~/.cache/fontconfig-cache", "~/.cache/thumbnails", "~/Library/Caches/org.example"}},
        {"fonts: the data home's and ~/.fonts, files only",
         factory<VTRLFontsSearchController>(),
         {"~/.local/share/fonts/a.ttf", "~/.local/share/fonts/b.ttf/", "~/.fonts/c.otf",
          "/usr/share/fonts/d.ttf"},
         {"~/.fonts/c.otf", "~/.local/share/fonts/a.ttf", "/usr/share/fonts/d.ttf"}},
        {"widgets: the shell's extensions",
         factory<VTRLWidgetsSearchController>(),
         {"~/.local/share/gnome-shell/extensions/x@example.org/metadata.json",
          "~/.local/share/plasma/plasmoids/org.example.clock/",
          "/usr/share/gnome-shell/extensions/y@example.org/"},
         {"~/.local/share/gnome-shell/extensions/x@example.org",
          "~/.local/share/plasma/plasmoids/org.example.clock",
          "/usr/share/gnome-shell/extensions/y@example.org"}},
        {"log files: not the system's logs of this desktop",
         factory<VTRLLogFilesSearchController>(),
         {"/var/log/syslog", "~/.local/state/app.log", "~/Library/Logs/app.log"},
         {"~/Library/Logs/app.log"}},
        {"screen savers: none of this desktop's",
         factory<VTRLScreenSaversSearchController>(),
         {"~/.local/share/Flurry.saver/", "~/Library/Screen Savers/Flurry.saver/"},
         {"~/Library/Screen Savers/Flurry.saver"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        for (const QString& entry : c.entries)
            ASSERT_FALSE(create(entry).isEmpty()) << entry.toStdString();
        log.clear();
        // The entries exist before the search is made, so they are published by its run, between
        // willStart and stop, and not through a report.
        make(c.factory);
        ASSERT_TRUE(listed(search.get()));
        EXPECT_EQ(messages(), QStringList{"willStart"} + additions(c.listed) + QStringList{"stop"});
        dispose();
    }
}

// The watcher runs from the start: a report before any search publishes, an entry that
// comes is published once and one that goes is withdrawn once; a later search adds
// nothing but still starts and stops.
TEST_F(ItemFolderSearchTest, ReportsKeepEveryMemberCurrentBeforeAnySearch)
{
    struct Case
    {
        const char* member;
        Factory factory;
        QString entry; // "%1" is the entry's name; a trailing "/" makes a folder
    };
    // Each pattern has to pass its member's filter, such as ".ipsw" for firmware or a folder for
    // backups: a name the filter refuses is not published, and the waits below would fail.
    const QList<Case> cases = {
        {"widgets", factory<VTRLWidgetsSearchController>(), "~/Library/Widgets/%1"},
        {"logs", factory<VTRLLogFilesSearchController>(), "/Library/Logs/%1.log"},
        {"temporary", factory<VTRLTemporaryFilesSearchController>(), "/System/Library/Caches/%1/"},
        {"internet plug-ins", factory<VTRLInternetPluginsSearchController>(),
         "~/Library/Safari/Extensions/%1"},
        {"QuickTime components", factory<VTRLQuickTimeComponentsSearchController>(),
         "/Library/QuickTime/%1.component/"},
        {"screen savers", factory<VTRLScreenSaversSearchController>(), "~/Library/Screen Savers/%1.qtz"},
        {"preference panes", factory<VTRLPreferencesPaneSearchController>(),
         "/Library/PreferencePanes/%1.prefPane/"},
        {"fonts", factory<VTRLFontsSearchController>(), "~/Library/Fonts/%1.ttf"},
        {"device firmware", factory<VTRLMobileDeviceFirmwareSearchController>(),
         "~/Library/iTunes/iPhone Software Updates/%1.ipsw"},
        {"trash", factory<VTRLTrashFilesSearchController>(), kHomeTrash + "%1"},
        {"device backups", factory<VTRLMobileDeviceBackupsSearchController>(),
         "~/Library/Application Support/MobileSync/Backup/%1/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const auto entry = [&c](const char* name) { return c.entry.arg(QLatin1String(name)); };
        // Messages name a folder without its trailing slash. For "/System/Library/Caches/%1/" and
        // "one", entry() gives the path ending in "one/" to create, and item() the one ending in
        // "one" to look for.
        const auto item = [&](const char* name) {
            QString path = entry(name);
            return path.endsWith(u'/') ? path.chopped(1) : path;
        };
        // Cuts off the last part of the path, so "Widgets/x" leaves "Widgets". The parent folder
        // thus exists before the search is made; folders that come later have their own test.
        tree.mkdir(real(item("x")).section(u'/', 0, -2));
        log.clear();
        make(c.factory);

        // Each step waits for its message before the next change, which fixes the order of the
        // log. Without the waits one re-sync could take in several changes, and an entry made and
        // removed between two listings would leave no trace.
        create(entry("one"));
        ASSERT_TRUE(logged("add " + item("one")));
        create(entry("two"));
        ASSERT_TRUE(logged("add " + item("two")));
        remove(item("one"));
        ASSERT_TRUE(logged("remove " + item("one")));
        // Once "three" came, every report of what happened before it was handled.
        create(entry("three"));
        ASSERT_TRUE(logged("add " + item("three")));
        EXPECT_EQ(messages(), QStringList({"add " + item("one"), "add " + item("two"),
                                           "remove " + item("one"), "add " + item("three")}));
        EXPECT_FALSE(search->didRun());

        ASSERT_TRUE(listed(search.get()));
        // Skips the four messages checked above. "two" and "three" are already published, so the
        // run adds neither again.
        EXPECT_EQ(messages().mid(4), QStringList({"willStart", "stop"}));
        dispose();
        remove(item("two"));
        remove(item("three"));
    }
}

// A link whose target is gone is still an entry of its folder: it stays published, and
// no report withdraws it and publishes it again.
TEST_F(ItemFolderSearchTest, ADanglingLinkStaysPublishedAcrossReports)
{
    create("~/Library/Logs/");
    ASSERT_TRUE(QFile::link(tree.base() + "/nowhere.log", real("~/Library/Logs/gone.log")));
    make<VTRLLogFilesSearchController>();
    ASSERT_TRUE(listed(search.get()));
    // Each marker causes a report and waits for its result, so the folder is listed again while
    // the dangling link is in it.
    for (const char* marker : {"~/Library/Logs/a.log", "~/Library/Logs/b.log"}) {
        create(QLatin1String(marker));
        ASSERT_TRUE(logged(QStringLiteral("add ") + QLatin1String(marker)));
    }
    // A report made by hand, with nothing changed on disk, must log nothing. Waiting for c.log
    // after it gives a wrong remove or add the chance to show up before the log is compared.
    search->filesystemWatcherDidWatchFilesystemEventInDirectory(search->filesystemWatcher(), {}, {});
    create("~/Library/Logs/c.log");
    ASSERT_TRUE(logged("add ~/Library/Logs/c.log"));
    EXPECT_EQ(messages(),
              QStringList({"willStart", "add ~/Library/Logs/gone.log", "stop", "add ~/Library/Logs/a.log",
                           "add ~/Library/Logs/b.log", "add ~/Library/Logs/c.log"}));
}

// Fonts are files with a font's extension in any case, or links to such files; entries
// of the same name in two folders are two items.
TEST_F(ItemFolderSearchTest, TheFontFilter)
{
    // The target's name has no font extension: for linked.ttf the extension comes from the link,
    // and whether it is a file comes from the target.
    const QString fontFile = tree.writeFile(tree.base() + "/elsewhere/font.bin", "font");
    const QString folder = tree.mkdir(tree.base() + "/elsewhere/folder");
    struct Case
    {
        QString entry;
        QString linkTo; // empty: the entry itself
        bool listed;
    };
    // The last extension decides, so x.otf.zip is refused, as is a name that is nothing but
    // ".ttf". The listed rows stand in name order, because `expected` is built in row order while
    // the search publishes by name; a new row has to keep that order.
    const QList<Case> cases = {
        {"A.TTF", {}, true},
        {"b.otf", {}, true},
        {"c.ttc", {}, true},
        {"x.ttf/", {}, false},
        {"x.otf.zip", {}, false},
        {"linked.ttf", fontFile, true},
        {"dangling.otf", tree.base() + "/elsewhere/missing.otf", false},
        {"folder.ttf", folder, false},
        {".ttf", {}, false},
        {"README", {}, false},
        {".DS_Store", {}, false},
    };
    // A.TTF is in both folders and is expected twice. The one in /Library comes first, because
    // that folder sorts ahead of the home's.
    QStringList expected{"/Library/Fonts/A.TTF"};
    create("/Library/Fonts/A.TTF");
    for (const Case& c : cases) {
        const QString entry = "~/Library/Fonts/" + c.entry;
        // The links depend on an earlier row's create() having made ~/Library/Fonts, since
        // QFile::link() does not make missing folders.
        if (c.linkTo.isEmpty())
            create(entry);
        else
            ASSERT_TRUE(QFile::link(c.linkTo, real(entry))) << entry.toStdString();
        if (c.listed)
            expected.append(entry);
    }
    make<VTRLFontsSearchController>();
    ASSERT_TRUE(listed(search.get()));
    EXPECT_EQ(messages(), QStringList{"willStart"} + additions(expected) + QStringList{"stop"});
}

// Firmware items are files that carry their creation date.
TEST_F(ItemFolderSearchTest, FirmwareItemsAreFilesWithTheirCreationDate)
{
    create("~/Library/MobileDevice/Software Images/iPhone.ipsw");
    make<VTRLMobileDeviceFirmwareSearchController>();
    ASSERT_TRUE(listed(search.get()));
    ASSERT_EQ(log.count("add"), 1);
    // Message 0 is willStart, so the one addition is message 1. The cast gives null if the item is
    // not a VTRLFile, and the ASSERT then stops the test before the pointer is used.
    const auto file = std::dynamic_pointer_cast<VTRLFile>(log.messages()[1].object);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->creationDate().isValid());
    EXPECT_TRUE(file->modificationDate().isValid());
    EXPECT_EQ(file->filesize(), 8u);
}

// Folders made after the search started are watched: a Library folder, and the home
// Trash made by the first move into it.
TEST_F(ItemFolderSearchTest, FoldersMadeAfterStartAreWatched)
{
    // No search is run in this test, so messages can come through the watcher alone. It has to
    // notice the new folder as well as the entry inside it.
    make<VTRLWidgetsSearchController>();
    create("~/Library/Widgets/Late.wdgt/");
    ASSERT_TRUE(logged("add ~/Library/Widgets/Late.wdgt"));

    make<VTRLTrashFilesSearchController>();
    ASSERT_FALSE(QFile::exists(real(kHomeTrash)));
    const QString doomed = create("~/Documents/doomed.txt");
    QByteArray trashed;
    // A result of 0 means success, and `trashed` receives the path where the file landed.
    ASSERT_EQ(platform::moveToTrash(QFile::encodeName(doomed), platform::TrashOwner::currentUser(), &trashed),
              0);
    EXPECT_EQ(shortPath(QFile::decodeName(trashed)), kHomeTrash + "doomed.txt");
    ASSERT_TRUE(logged("add " + kHomeTrash + "doomed.txt"));
}

namespace {

// A search over one folder whose filter a test can hold on one entry (after the folder
// was listed).
class HeldFilterSearch : public VTRLItemFolderSearchController
{
public:
    // The filter keeps copies of `holding` and `run`, but these lead to objects shared with the
    // test, which can so arm the hold and release it from its own thread.
    HeldFilterSearch(std::shared_ptr<platform::OperationQueue> queue, QString folder, QString heldEntry,
                     std::shared_ptr<std::atomic<bool>> holding, HeldRun run)
        : VTRLItemFolderSearchController(
              std::move(queue), nullptr,
              {.searchDirectoryURLs = [folder] { return QList<QUrl>{QUrl::fromLocalFile(folder)}; },
               .accepts =
                   [heldEntry, holding, run](const QUrl& entry) {
                       // The name is tested first, so another entry does not use up the hold.
                       // exchange(false) disarms it while reading it: the filter stops once, and a
                       // later re-sync passes the entry without waiting.
                       if (entry.fileName() == heldEntry && holding->exchange(false)) {
                           run.started->open();
                           run.release->wait();
                       }
                       return true;
                   }})
    {}
};

} // namespace

// A report queues a re-sync unless one waits that has not started; one during a running
// re-sync queues another, so a change made after the running one listed its folder is
// not lost.
TEST_F(ItemFolderSearchTest, ReportsQueueOneWaitingResyncAndNoneIsLost)
{
    const QString folder = tree.mkdir(tree.base() + "/watched");
    tree.writeFile(folder + "/first");
    auto holding = std::make_shared<std::atomic<bool>>(false);
    HeldRun run;
    dispose();
    search = std::make_unique<HeldFilterSearch>(queue, folder, "first", holding, run);
    search->filesystemWatcher()->stop(); // only the test reports
    search->addDelegate(&log);
    const auto report = [this] {
        search->filesystemWatcherDidWatchFilesystemEventInDirectory(search->filesystemWatcher(), {}, {});
    };

    // Armed before the report, since the re-sync may reach the filter at once.
    holding->store(true);
    report();
    run.started->wait(); // the re-sync listed the folder and holds on "first"
    // Written after the held re-sync took its listing, so that one cannot find it and a further
    // re-sync has to.
    tree.writeFile(folder + "/late");
    report();
    report();
    report();
    // Of the three reports made during the hold, the first queues a re-sync and the other two find
    // it waiting. The count would be 4 if each queued its own, and 1, with "late" lost, if none
    // did. This has to stay an EXPECT: leaving the test before the release gate opens would keep
    // the filter waiting.
    EXPECT_EQ(search->operations().size(), 2u); // the held one and one waiting
    run.release->open();
    ASSERT_TRUE(waitUntil([&] { return log.count("add") == 2; }));
    // The second re-sync sees "first" again, so the log is compared after both have ended and
    // their messages were served; a repeated addition would be visible by then.
    ASSERT_TRUE(waitUntil([&] { return search->operations().empty(); }));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(log.log(), QStringList({"add " + folder + "/first", "add " + folder + "/late"}));
}
