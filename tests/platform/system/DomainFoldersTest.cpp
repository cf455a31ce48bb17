/*
 * Checks how folder kinds, system places and paths resolve to locations on disk. A FixtureTree
 * redirects the root and the home, so expected paths are built from it and compared with what the
 * lookups answer. The lookups follow the environment and the file system as they are when asked;
 * the tests rely on this when they change a variable, a file or a folder and ask again. Order is
 * part of the contract for the lists: user before local before system, and within a domain the
 * system's own folder before the Linux ones.
 */
#include "platform/system/DomainFolders.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace platform;

TEST(DomainFolders, FollowRootAndHome)
{
    FixtureTree fx;
    EXPECT_EQ(systemRoot(), fx.root());
    EXPECT_EQ(homeFolder(), fx.home());
    EXPECT_EQ(systemPath("/Library/LaunchDaemons"), fx.root() + "/Library/LaunchDaemons");
    EXPECT_EQ(systemPath("relative/x"), "relative/x");
    // The slash maps to the root itself with no trailing separator, so unmapping the bare root has
    // to give the slash back and not an empty string.
    EXPECT_EQ(systemPath("/"), fx.root());
    EXPECT_EQ(unmapSystemPath(fx.root() + "/Library"), "/Library");
    EXPECT_EQ(unmapSystemPath(fx.root()), "/");
    EXPECT_EQ(unmapSystemPath("/elsewhere"), "/elsewhere");
    // With a root of /tmp/r this asks about /tmp/rx/y: the text starts with the root, but the next
    // character is no separator, so a plain prefix comparison would answer wrongly.
    EXPECT_FALSE(isUnderSystemRoot(fx.root() + "x/y")) << "a sibling sharing the prefix is outside";

    // Domains combine as bits in one call. The user's folders all precede the local ones, so a
    // search that stops at its first hit prefers the user's.
    EXPECT_EQ(searchPaths(Folder::ApplicationSupport, UserDomain | LocalDomain),
              (QStringList{fx.home() + "/Library/Application Support", fx.home() + "/.local/share",
                           fx.root() + "/Library/Application Support", fx.root() + "/usr/local/share"}));
    EXPECT_EQ(folderPath(Folder::Preferences, UserDomain), fx.home() + "/Library/Preferences");
    // A kind that a domain lacks gives an empty path; a name appended to that unchecked would land
    // at the real root.
    EXPECT_EQ(folderPath(Folder::LaunchDaemons, UserDomain), QString()) << "no user LaunchDaemons";
    EXPECT_EQ(folderPath(Folder::Applications, LocalDomain), fx.root() + "/Applications");
    EXPECT_EQ(volumesFolder(), fx.root() + "/Volumes");
}

// What the system writes in the local domain goes to the Linux places; an item that lies only
// in the system's own layout (an earlier installation, a fixture) is read there.
TEST(DomainFolders, TheSystemsOwnPlacesAreWrittenTheOwnLayoutIsStillRead)
{
    FixtureTree fx;
    struct Place
    {
        SystemPlace place;
        const char* written;
        const char* own; // empty: none
        unsigned mode;
    };
    // The first two rows share one folder in the own layout but part in the new one: the
    // application is open to readers at 0755, the state closed to all but its owner at 0700.
    const Place places[] = {
        {SystemPlace::ServiceApplication, "/usr/local/lib/vantrel", "/Library/Application Support/Vantrel",
         0755},
        {SystemPlace::ServiceState, "/var/lib/vantrel", "/Library/Application Support/Vantrel", 0700},
        {SystemPlace::ServiceJobs, "/etc/vantrel", "/Library/LaunchDaemons", 0755},
        {SystemPlace::PidFiles, "/run/vantrel", "", 0755},
        {SystemPlace::BootUnits, "/etc/systemd/system", "", 0755},
        {SystemPlace::BusPolicies, "/etc/dbus-1/system.d", "", 0755},
        {SystemPlace::PolkitActions, "/usr/share/polkit-1/actions", "", 0755},
        {SystemPlace::PackagedApplication, "/opt/vantrel", "", 0755},
    };
    for (const Place& p : places) {
        EXPECT_EQ(systemPlacePath(p.place), fx.path(QLatin1String(p.written))) << p.written;
        EXPECT_EQ(systemPlaceOwnLayoutPath(p.place), *p.own ? fx.path(QLatin1String(p.own)) : QString())
            << p.written;
        EXPECT_EQ(systemPlaceMode(p.place), p.mode) << p.written;
    }

    const QString job = QStringLiteral("com.orbecksoftware.VantrelDaemon.plist");
    const QString written = fx.path(QStringLiteral("/etc/vantrel/")) + job;
    const QString own = fx.path(QStringLiteral("/Library/LaunchDaemons/")) + job;
    struct Case
    {
        const char* what;
        bool atWritten;
        bool atOwn;
        QString read;
    };
    const Case cases[] = {
        {"nowhere: where it will be written", false, false, written},
        {"only in the own layout: read there", false, true, own},
        {"in both: the written one", true, true, written},
        {"only where written", true, false, written},
    };
    // The cases share one tree, so both files are removed first. Otherwise the own copy from the
    // third case would still be there in the fourth, which is about the written file alone.
    for (const Case& c : cases) {
        QFile::remove(written);
        QFile::remove(own);
        if (c.atWritten)
            fx.writeFile(written);
        if (c.atOwn)
            fx.writeFile(own);
        // Existence alone decides: the written path wins when its file is there, and the own one
        // is answered only when nothing but that exists.
        EXPECT_EQ(systemPlaceItemPath(SystemPlace::ServiceJobs, job), c.read) << c.what;
    }
    // A place without an own layout is only ever the written one.
    EXPECT_EQ(systemPlaceItemPath(SystemPlace::PidFiles, QStringLiteral("x.pid")),
              fx.path("/run/vantrel/x.pid"));

    EXPECT_FALSE(systemdManagesSystem());
    fx.mkdir(fx.path(QStringLiteral("/run/systemd/system")));
    EXPECT_TRUE(systemdManagesSystem());
}

// Runs without a FixtureTree, since it is about the variable that names the root being absent. It
// changes the process environment by hand and has to put it back for later tests.
TEST(DomainFolders, DefaultRootIsSlash)
{
    const QByteArray old = qgetenv("VANTREL_ROOT");
    qunsetenv("VANTREL_ROOT");
    EXPECT_EQ(systemRoot(), "/");
    EXPECT_EQ(systemPath("/Library"), "/Library");
    EXPECT_EQ(unmapSystemPath("/Library"), "/Library");
    // Trailing separators are cut off, all three here, so that adding /Library does not double
    // them. The checks are EXPECT because a failed ASSERT would return early and leave the
    // variable changed.
    qputenv("VANTREL_ROOT", "/some/root///");
    EXPECT_EQ(systemRoot(), "/some/root");
    // A null array means the variable was not set, an empty one that it was set to nothing; the
    // two are put back differently.
    if (old.isNull())
        qunsetenv("VANTREL_ROOT");
    else
        qputenv("VANTREL_ROOT", old);
}

TEST(DomainFolders, TableListsEveryDomainRowInStableOrder)
{
    FixtureTree fx;
    const auto rows = allDomainFolders();
    ASSERT_FALSE(rows.isEmpty());
    for (const auto& r : rows)
        EXPECT_TRUE(r.path.startsWith(fx.root())) << r.path.toStdString();
    const auto again = allDomainFolders();
    ASSERT_EQ(rows.size(), again.size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].path, again[i].path);
}

TEST(DomainFolders, UserContentFoldersAreTheSystemsNamesThatExistInLookupOrder)
{
    FixtureTree fx;
    EXPECT_EQ(userContentFolders(), QStringList()) << "none exists yet";
    fx.mkdir(fx.homePath("Pictures"));
    fx.mkdir(fx.homePath("Desktop"));
    fx.mkdir(fx.homePath("Videos")); // the desktop's name for movies: not one of them
    fx.writeFile(fx.homePath("Music"), "a file, not a folder");
    fx.mkdir(fx.base() + "/elsewhere/Documents");
    ASSERT_TRUE(makeSymlink(fx.base() + "/elsewhere/Documents", fx.homePath("Documents")));
    ASSERT_TRUE(makeSymlink(fx.base() + "/missing", fx.homePath("Downloads")));
    // Pictures was made before Desktop, but the answer keeps its own fixed order.
    EXPECT_EQ(userContentFolders(),
              (QStringList{fx.homePath("Desktop"), fx.homePath("Documents"), fx.homePath("Pictures")}))
        << "a link to a folder counts, a dangling one does not";
}

// The desktop's user-dirs.dirs can rename a content folder. A value counts when it names a folder,
// absolute or below $HOME; the root, the home itself and malformed values fall back to the
// system's name.
TEST(DomainFolders, UserFoldersAreWhereTheDesktopsUserDirsPlaceThem)
{
    FixtureTree fx;
    const QString dokumente = fx.homePath("Dokumente");
    // In the escaped row the file itself holds "$HOME/My \"Docs\"", and the backslashes go when it
    // is read. An unescaped quote in the middle makes the whole value unusable instead of cutting
    // it to Dok.
    const struct
    {
        const char* what;
        QByteArray line; // the file's line for the Documents folder
        QString documents;
    } cases[] = {
        {"relative to the home, quoted", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", dokumente},
        {"unquoted, trailing separator", "XDG_DOCUMENTS_DIR=$HOME/Dokumente/", dokumente},
        {"absolute", "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(dokumente) + "\"", dokumente},
        {"escaped characters", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", fx.homePath("My \"Docs\"")},
        {"the home itself: no folder of its own", "XDG_DOCUMENTS_DIR=\"$HOME/\"", fx.homePath("Documents")},
        {"relative to something else", "XDG_DOCUMENTS_DIR=\"$XDG_DATA_HOME/docs\"", fx.homePath("Documents")},
        {"relative without $HOME", "XDG_DOCUMENTS_DIR=\"Dokumente\"", fx.homePath("Documents")},
        {"an unbalanced quote", "XDG_DOCUMENTS_DIR=\"$HOME/Dok\"umente\"", fx.homePath("Documents")},
        {"the root", "XDG_DOCUMENTS_DIR=\"/\"", fx.homePath("Documents")},
        {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", fx.homePath("Documents")},
        {"another key sharing the prefix", "XDG_DOCUMENTS_DIRX=\"$HOME/Dokumente\"",
         fx.homePath("Documents")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The line under test stands between two good ones, so each case also shows that a bad
        // line spoils neither. The file is rewritten every time, so an answer kept from earlier
        // contents would fail.
        fx.writeFile(fx.homePath(".config/user-dirs.dirs"),
                     "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n" + c.line +
                         "\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
        EXPECT_EQ(folderPath(Folder::Documents, UserDomain), c.documents);
        EXPECT_EQ(folderPath(Folder::Desktop, UserDomain), fx.homePath("Schreibtisch"));
        EXPECT_EQ(folderPath(Folder::Movies, UserDomain), fx.homePath("Videos"));
        EXPECT_EQ(folderPath(Folder::Music, UserDomain), fx.homePath("Music"))
            << "not named: the system's name";
    }

    // Every caller sees the same folders: the searches' own list among them.
    fx.writeFile(fx.homePath(".config/user-dirs.dirs"),
                 "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    // Renamed and default folders both exist, so the list shows that a new name replaces the
    // default: Dokumente is answered and Documents is not, Videos and not Movies.
    for (const char* folder : {"Dokumente", "Documents", "Videos", "Movies", "Music"})
        fx.mkdir(fx.homePath(folder));
    EXPECT_EQ(userContentFolders(), (QStringList{dokumente, fx.homePath("Videos"), fx.homePath("Music")}));

    // $XDG_CONFIG_HOME, when set, holds the file; root ignores it (XdgFolders.h), so an
    // ordinary user looks.
    ScopedEnvironment environment("XDG_CONFIG_HOME", QFile::encodeName(fx.base() + "/config"));
    fx.mkdir(fx.base() + "/config");
    // An ordinary user has to be able to reach the tree. The call is repeated after each later
    // write, so that the new file is covered too.
    fx.makeWorldWritable();
    // Asks as an ordinary user. Under root the lookup goes through runUnprivileged(), which hands
    // back an int, so the path is reduced to 1 for Elsewhere, 2 for Documents and 3 for another
    // one.
    const auto documentsAsUser = [&]() -> std::optional<QString> {
        if (::getuid() != 0)
            return folderPath(Folder::Documents, UserDomain);
        const QString expected = fx.homePath("Elsewhere");
        const int answer = runUnprivileged([&] {
            const QString path = folderPath(Folder::Documents, UserDomain);
            return path == expected ? 1 : path == fx.homePath("Documents") ? 2 : 3;
        });
        if (answer == 1)
            return expected;
        if (answer == 2)
            return fx.homePath("Documents");
        // Any other number becomes no value, which equals neither expected path and so fails the
        // comparison.
        return std::nullopt;
    };
    // The file in .config still names Dokumente, but the variable points elsewhere, so that file
    // is not consulted and the default name is the answer.
    EXPECT_EQ(documentsAsUser(), fx.homePath("Documents")) << "no file there";
    fx.writeFile(fx.base() + "/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
    fx.makeWorldWritable();
    EXPECT_EQ(documentsAsUser(), fx.homePath("Elsewhere"));

    // A file far larger than the desktop writes is not read at all.
    fx.writeFile(fx.base() + "/config/user-dirs.dirs",
                 "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n" + QByteArray(1 << 20, '#'));
    fx.makeWorldWritable();
    EXPECT_EQ(documentsAsUser(), fx.homePath("Documents"));
}

// Each kind answers the system's own folder first, then the Linux desktop's folders that
// play its role; folders that do not exist are listed too.
TEST(DomainFolders, EachKindAnswersItsOwnFolderFirstThenTheLinuxOnes)
{
    FixtureTree fx;
    const QString config = fx.homePath(".config");
    const QString data = fx.homePath(".local/share");
    const auto user = [&](const char* relative) { return fx.homePath(relative); };
    const auto sys = [&](const char* path) { return fx.path(path); };
    const struct
    {
        Folder folder;
        Domain domain;
        QStringList expected;
    } cases[] = {
        {Folder::ApplicationSupport, UserDomain, {user("Library/Application Support"), data}},
        {Folder::ApplicationSupport,
         LocalDomain,
         {sys("/Library/Application Support"), sys("/usr/local/share")}},
        {Folder::ApplicationSupport, SystemDomain, {}},
        {Folder::Preferences, UserDomain, {user("Library/Preferences"), config, config + "/autostart"}},
        {Folder::Preferences, LocalDomain, {sys("/Library/Preferences")}},
        {Folder::Caches, UserDomain, {user("Library/Caches"), user(".cache")}},
        {Folder::Caches, SystemDomain, {sys("/System/Library/Caches")}},
        {Folder::SavedApplicationState,
         UserDomain,
         {user("Library/Saved Application State"), user(".local/state")}},
        {Folder::Containers, UserDomain, {user("Library/Containers"), user(".var/app")}},
        {Folder::Logs, UserDomain, {user("Library/Logs")}},
        {Folder::Logs, LocalDomain, {sys("/Library/Logs")}},
        {Folder::LaunchAgents,
         UserDomain,
         {user("Library/LaunchAgents"), config + "/autostart", config + "/systemd/user"}},
        {Folder::LaunchAgents, LocalDomain, {sys("/Library/LaunchAgents"), sys("/etc/xdg/autostart")}},
        {Folder::PreferencePanes,
         UserDomain,
         {user("Library/PreferencePanes"), data + "/vantrel/PreferencePanes"}},
        {Folder::Fonts, UserDomain, {user("Library/Fonts"), data + "/fonts", user(".fonts")}},
        {Folder::Fonts, LocalDomain, {sys("/Library/Fonts"), sys("/usr/local/share/fonts")}},
        {Folder::Fonts, SystemDomain, {sys("/System/Library/Fonts"), sys("/usr/share/fonts")}},
        {Folder::InternetPlugIns, UserDomain, {user("Library/Internet Plug-Ins"), user(".mozilla/plugins")}},
        {Folder::InternetPlugIns,
         LocalDomain,
         {sys("/Library/Internet Plug-Ins"), sys("/usr/lib/mozilla/plugins")}},
        {Folder::QuickTime, UserDomain, {user("Library/QuickTime"), data + "/gstreamer-1.0/plugins"}},
        {Folder::QuickTime, LocalDomain, {sys("/Library/QuickTime"), sys("/usr/local/lib/gstreamer-1.0")}},
        {Folder::Widgets,
         UserDomain,
         {user("Library/Widgets"), data + "/gnome-shell/extensions", data + "/plasma/plasmoids"}},
        {Folder::Widgets, LocalDomain, {sys("/Library/Widgets"), sys("/usr/share/gnome-shell/extensions")}},
        {Folder::ScreenSavers, UserDomain, {user("Library/Screen Savers")}},
        {Folder::Extensions, LocalDomain, {sys("/Library/Extensions")}},
        {Folder::LaunchDaemons, UserDomain, {}},
        {Folder::Applications, UserDomain, {user("Applications")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "folder " << int(c.folder) << ", domain " << c.domain);
        EXPECT_EQ(searchPaths(c.folder, c.domain), c.expected);
        // For an empty list value(0) gives an empty string, so the kinds without a folder are
        // covered by the same line.
        EXPECT_EQ(folderPath(c.folder, c.domain), c.expected.value(0)) << "the system's own folder";
    }

    // The lists follow the base folders and the shared configuration folders as they are now.
    ScopedEnvironment environment;
    // Set only after the table, which counts on the default /etc/xdg. Each entry of the
    // colon-separated list gives one autostart folder below the root, in the order of the list.
    environment.set("XDG_CONFIG_DIRS", "/etc/xdg/one:/etc/xdg/two");
    EXPECT_EQ(searchPaths(Folder::LaunchAgents, LocalDomain),
              (QStringList{sys("/Library/LaunchAgents"), sys("/etc/xdg/one/autostart"),
                           sys("/etc/xdg/two/autostart")}));
    environment.set("HOME", QFile::encodeName(fx.base() + "/other"));
    EXPECT_EQ(searchPaths(Folder::Caches, UserDomain).value(0), fx.base() + "/other/Library/Caches");
}

TEST(DomainFolders, TableMarksTheSystemsOwnFolderOfEveryRow)
{
    FixtureTree fx;
    const auto rows = allDomainFolders();
    // Gives the first row with the path, or null. The pointer leads into rows, so it holds only
    // while that list is left unchanged.
    const auto find = [&](const QString& path) -> const DomainFolder* {
        for (const DomainFolder& row : rows)
            if (row.path == path)
                return &row;
        return nullptr;
    };
    const struct
    {
        QString path;
        const char* name;
        Domain domain;
        bool own;
    } cases[] = {
        {fx.homePath("Library/Caches"), "Caches", UserDomain, true},
        {fx.homePath(".cache"), "Caches", UserDomain, false},
        {fx.homePath(".var/app"), "Containers", UserDomain, false},
        {fx.path("/usr/share/fonts"), "Fonts", SystemDomain, false},
        {fx.path("/Library/LaunchDaemons"), "LaunchDaemons", LocalDomain, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const DomainFolder* row = find(c.path);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name, c.name);
        EXPECT_EQ(row->domain, c.domain);
        EXPECT_EQ(row->own, c.own);
    }
}

TEST(DomainFolders, ApplicationsSearchPathsAddTheLinuxDesktopsFoldersAfterTheSystemsOwn)
{
    FixtureTree fx;
    ScopedEnvironment environment;
    const QString data = fx.homePath(".local/share");
    // A shared data folder below HOME is taken as it is, the others below the root.
    environment.set("XDG_DATA_DIRS", QFile::encodeName("/opt/share:" + fx.home() + "/shared"));
    // The system's own four folders of a domain, which differ only in their top: the home, the
    // root or the root's /System.
    const auto beneath = [](const QString& top) {
        return QStringList{top + "/Applications", top + "/Applications/Utilities",
                           top + "/Developer/Applications", top + "/Applications/Demos"};
    };
    const QStringList user =
        beneath(fx.home()) +
        QStringList{data + "/applications", fx.home() + "/.local/bin", data + "/flatpak/app"};
    // The entries of XDG_DATA_DIRS each gain /applications and keep their order. The home already
    // lies below the root, so mapping the second entry as well would put the root in front twice.
    const QStringList local = beneath(fx.root()) + QStringList{fx.root() + "/opt/share/applications",
                                                               fx.home() + "/shared/applications",
                                                               fx.root() + "/var/lib/flatpak/app"};
    const QStringList system = beneath(fx.root() + "/System");
    const struct
    {
        // A combination of domain bits; the result is the single lists joined in the order user,
        // local, system, with nothing sorted across them.
        unsigned domains;
        QStringList expected;
    } cases[] = {
        {UserDomain, user},
        {LocalDomain, local},
        {SystemDomain, system},
        {UserDomain | LocalDomain, user + local},
        {AllDomains, user + local + system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "domains " << c.domains);
        EXPECT_EQ(allApplicationsSearchPaths(c.domains), c.expected);
    }
}
