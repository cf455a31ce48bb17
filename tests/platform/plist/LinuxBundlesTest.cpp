/*
 * Builds small Linux installations in a temporary tree and checks how Bundle::atPath presents the
 * applications in them. The tests put desktop entries, AppImages, Flatpak deployments, /opt
 * folders and Debian package records in place, then ask for a path and compare kind, names,
 * versions, owner and parts. Parts are the further files that belong to an application; files
 * owned by a package are not among them. Several tests ask by more than one path, since an entry
 * and the thing it starts must lead to the same bundle. The last tests cover the cache, within one
 * thread and shared by four.
 */
#include "platform/plist/LinuxBundles.h"
#include "platform/plist/Bundle.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

using Keys = QList<std::pair<QString, QString>>;

// Shortens the lists of entry lines, for keys and values alike. It reads Latin-1, so text beyond
// that needs another way in.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The call replaces the whole set of permissions, so the owner's read and write are named again
// beside the execute bits.
void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther);
}

// A fixture whose search path is the root's usual one, and whose language is German.
class LinuxBundles : public ::testing::Test
{
protected:
    // PATH names system folders without the fixture's root; programs are still found in the tree,
    // as the executable paths checked below show. LANGUAGE decides which translated name an entry
    // gives. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(fixture.isValid());
        environment.set("PATH", QByteArrayLiteral("/usr/local/bin:/usr/bin:/bin"));
        environment.set("LANGUAGE", QByteArrayLiteral("de"));
    }

    // Expects a path already inside the fixture, from path() or homePath(), and returns the path
    // of the script it wrote there.
    QString program(const QString& realPath) const
    {
        const QString path = fixture.writeFile(realPath, "#!/bin/sh\nexit 0\n");
        makeExecutable(path);
        return path;
    }
    QString systemApplications() const { return fixture.path(QStringLiteral("/usr/share/applications")); }
    // An entry here takes precedence over one of the same ID in the system folder.
    QString userApplications() const { return fixture.homePath(QStringLiteral(".local/share/applications")); }

    // The Debian package sample-viewer 1:2.4-1, owning its entry and its program.
    QString makeSampleViewer(const Keys& extra = {}) const
    {
        // The package lists its files by system path, while program() below needs the place inside
        // the tree. Both must mean the same file for it to count as owned.
        fixture.addDebPackage(QStringLiteral("sample-viewer"), QStringLiteral("1:2.4-1"), 1200,
                              {QStringLiteral("/usr/share/applications/org.example.SampleViewer.desktop"),
                               QStringLiteral("/usr/bin/sample-viewer")});
        program(fixture.path(QStringLiteral("/usr/bin/sample-viewer")));
        // Exec gives a bare name, so the program has to be found through PATH, and "%U" is a field
        // code, not part of the command.
        Keys keys{{key("Type"), key("Application")},
                  {key("Name"), key("Sample Viewer")},
                  {key("Name[de]"), key("Beispielbetrachter")},
                  {key("Exec"), key("sample-viewer %U")},
                  {key("Icon"), key("org.example.SampleViewer")},
                  {key("StartupWMClass"), key("SampleViewer")}};
        // Extra keys are added behind the usual ones and do not replace them.
        keys << extra;
        return fixture.makeDesktopEntry(systemApplications(), QStringLiteral("org.example.SampleViewer"),
                                        keys);
    }

    FixtureTree fixture;
    // Declared after the tree, so it is destroyed before the tree is.
    ScopedEnvironment environment;
};

// Reads the untranslated dictionary. A missing key gives an empty string, which is how the tests
// check that there is no version.
QString info(const Bundle& bundle, const char* name)
{
    return bundle.infoDictionary().value(QString::fromLatin1(name)).toString();
}

// The name comes from the entry and the versions from the package, as the entry itself carries no
// version.
TEST_F(LinuxBundles, PackagedEntryIsPresentedWithItsPackagesVersions)
{
    const QString entry = makeSampleViewer();
    const Bundle bundle = Bundle::atPath(entry);
    ASSERT_TRUE(bundle.isValid());
    EXPECT_EQ(bundle.kind(), Bundle::Kind::DesktopEntry);
    EXPECT_EQ(bundle.bundlePath(), entry);
    EXPECT_EQ(bundle.desktopEntryPath(), entry);
    EXPECT_EQ(bundle.bundleIdentifier(), "org.example.SampleViewer");
    EXPECT_EQ(info(bundle, "CFBundleName"), "Sample Viewer");
    // The German name appears in the localized dictionary, while CFBundleName above keeps the
    // untranslated one.
    EXPECT_EQ(bundle.localizedInfoDictionary().value("CFBundleDisplayName").toString(), "Beispielbetrachter");
    // From 1:2.4-1 the short version drops the epoch "1:" and the revision "-1". CFBundleVersion
    // keeps the whole text.
    EXPECT_EQ(info(bundle, "CFBundleShortVersionString"), "2.4");
    EXPECT_EQ(info(bundle, "CFBundleVersion"), "1:2.4-1");
    EXPECT_EQ(info(bundle, "CFBundleExecutable"), "sample-viewer");
    // The bare name from Exec, found in /usr/bin through PATH and given as a path inside the
    // fixture.
    EXPECT_EQ(bundle.executablePath(), fixture.path(QStringLiteral("/usr/bin/sample-viewer")));
    EXPECT_EQ(bundle.iconName(), "org.example.SampleViewer");
    EXPECT_EQ(bundle.owner().kind, PackageOwner::Kind::Debian);
    EXPECT_EQ(bundle.owner().name, "sample-viewer");
    // The package's own files are never parts: they go with the package.
    EXPECT_EQ(bundle.parts(), QStringList());
    // Compared without regard to case, so the last two strings ask for the same name. The others
    // are the entry's Name and the name of its program and package.
    for (const char* name : {"Sample Viewer", "sample-viewer", "sampleviewer", "SampleViewer"})
        EXPECT_TRUE(bundle.extraNames().contains(QString::fromLatin1(name), Qt::CaseInsensitive)) << name;
    // No folder of its own: nothing is looked for inside the entry.
    EXPECT_EQ(bundle.localizations(), QStringList());
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("x"), QStringLiteral("png")), QString());
}

TEST_F(LinuxBundles, UserCopyOverAnOwnedEntryLeadsToTheOwnedOne)
{
    const QString owned = makeSampleViewer();
    // It has the file name of the package's entry, and so its ID, but lies in the home and belongs
    // to no package.
    const QString copy =
        fixture.makeDesktopEntry(userApplications(), QStringLiteral("org.example.SampleViewer"),
                                 {{key("Type"), key("Application")},
                                  {key("Name"), key("My Viewer")},
                                  {key("Exec"), key("sample-viewer --fast")}});
    // Asking for either file must give the same bundle, described by the package's entry: its name
    // is "Sample Viewer" and not the "My Viewer" of the copy.
    for (const QString& asked : {owned, copy}) {
        const Bundle bundle = Bundle::atPath(asked);
        ASSERT_TRUE(bundle.isValid()) << asked.toStdString();
        EXPECT_EQ(bundle.bundlePath(), owned);
        EXPECT_EQ(bundle.desktopEntryPath(), owned);
        EXPECT_EQ(info(bundle, "CFBundleName"), "Sample Viewer");
        // The user's copy belongs to the application; the package's entry does not.
        EXPECT_EQ(bundle.parts(), QStringList{copy});
    }
}

// Without a package, the entry's program and icon are its own as long as they lie in the home. The
// version stays empty, as no package is there to supply one.
TEST_F(LinuxBundles, UnownedEntryOwnsItsProgramInTheHomeAndItsIcons)
{
    const QString notesApp = program(fixture.homePath(QStringLiteral(".local/bin/notes-app")));
    const QString icon = fixture.writeFile(
        fixture.homePath(QStringLiteral(".local/share/icons/hicolor/48x48/apps/notes.png")), "png");
    const QString entry = fixture.makeDesktopEntry(userApplications(), QStringLiteral("notes"),
                                                   {{key("Type"), key("Application")},
                                                    {key("Name"), key("Notes")},
                                                    {key("Exec"), notesApp + QStringLiteral(" %U")},
                                                    {key("Icon"), key("notes")}});
    const Bundle bundle = Bundle::atPath(entry);
    ASSERT_TRUE(bundle.isValid());
    EXPECT_EQ(bundle.kind(), Bundle::Kind::DesktopEntry);
    // The ID is the entry's file name without its extension.
    EXPECT_EQ(bundle.bundleIdentifier(), "notes");
    EXPECT_EQ(bundle.executablePath(), notesApp);
    EXPECT_FALSE(bundle.owner().owned());
    EXPECT_EQ(info(bundle, "CFBundleVersion"), QString());
    // The program comes before the icon because .local/bin sorts before .local/share. The entry is
    // not listed, being the bundle's own path.
    EXPECT_EQ(bundle.parts(), (QStringList{notesApp, icon}));
    EXPECT_TRUE(bundle.extraNames().contains("notes-app", Qt::CaseInsensitive));
}

TEST_F(LinuxBundles, ProgramsOutsideTheHomeOrOwnedByAPackageAreNoParts)
{
    // A system program, one owned by a package in /usr/local, and a link in the home that
    // leads to a system program: none may go with the entry.
    const QString system = program(fixture.path(QStringLiteral("/usr/bin/tool")));
    const QString packaged = program(fixture.path(QStringLiteral("/usr/local/bin/packaged")));
    // Ownership is what rules this program out, as /usr/local/bin is otherwise a place for
    // programs installed by hand.
    fixture.addDebPackage(QStringLiteral("packaged"), QStringLiteral("1.0"), 1,
                          {QStringLiteral("/usr/local/bin/packaged")});
    const QString link = fixture.homePath(QStringLiteral(".local/bin/linked"));
    // Making a link does not create the folders above it.
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(system, link));
    // The three spellings reach a program in different ways: by its full path, by a bare name
    // looked up in PATH, and by a link whose target has to be followed. The entry is written again
    // under the same ID in each round.
    for (const QString& exec : {QStringLiteral("/usr/bin/tool"), QStringLiteral("packaged"), link}) {
        const QString entry = fixture.makeDesktopEntry(
            userApplications(), QStringLiteral("tool"),
            {{key("Type"), key("Application")}, {key("Name"), key("Tool")}, {key("Exec"), exec}});
        const Bundle bundle = Bundle::atPath(entry);
        ASSERT_TRUE(bundle.isValid()) << exec.toStdString();
        EXPECT_EQ(bundle.parts(), QStringList()) << exec.toStdString();
    }
    // The loop names this program by its bare name, so the path kept here is not needed again.
    Q_UNUSED(packaged);
}

// A folder counts as the application's when its name fits the program or the entry; otherwise just
// the program itself does. Autostart entries count by the program they run, not by their name.
TEST_F(LinuxBundles, AUsersProgramGoesWithTheFolderItWasUnpackedInAndItsAutostartEntries)
{
    // Paths relative to the home.
    struct Case
    {
        const char* name;
        // Where the program is put. Its folder also gets a data file, which tells a folder taken
        // as a whole from a program taken alone.
        const char* program;
        bool throughLink;  // the entry runs "kiln", a link on PATH to the program
        QStringList parts; // besides the autostart entry
    };
    // Kiln_Studio-2.0 fits the entry kiln-studio once case, separators and version are set aside.
    // "tools" fits neither the program nor the entry, so its program goes alone. With the program
    // directly in .local/opt, that folder is shared by others and must not be taken.
    const Case cases[] = {
        {"in a folder named like it", ".local/opt/kiln/bin/kiln", false, {".local/opt/kiln"}},
        {"in ~/opt, in a folder named like the entry, with a version",
         "opt/Kiln_Studio-2.0/run-kiln",
         false,
         {"opt/Kiln_Studio-2.0"}},
        {"through a link on PATH", ".local/opt/kiln/bin/kiln", true, {".local/bin/kiln", ".local/opt/kiln"}},
        {"directly in ~/.local/opt", ".local/opt/kiln-bin", false, {".local/opt/kiln-bin"}},
        {"in a folder named otherwise", ".local/opt/tools/bin/kiln", false, {".local/opt/tools/bin/kiln"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, since a program or entry left over from the case before could
        // change the answer.
        FixtureTree tree;
        ScopedEnvironment path;
        // Puts the home's .local/bin first, which the usual PATH of these tests lacks. The case
        // with the link runs the bare name "kiln" and needs it.
        path.set("PATH", QFile::encodeName(tree.homePath(QStringLiteral(".local/bin"))) + ":/usr/bin:/bin");
        const QString real =
            tree.writeFile(tree.homePath(QString::fromLatin1(c.program)), "#!/bin/sh\nexit 0\n");
        makeExecutable(real);
        // For kiln-bin this file lies in .local/opt itself, and it must not turn up among the
        // parts.
        tree.writeFile(QFileInfo(real).path() + QStringLiteral("/data.bin"), "1");
        QString exec = real;
        // The entry then knows just the link's name. Both the link and the folder behind it are
        // expected as parts.
        if (c.throughLink) {
            tree.mkdir(tree.homePath(QStringLiteral(".local/bin")));
            ASSERT_TRUE(QFile::link(real, tree.homePath(QStringLiteral(".local/bin/kiln"))));
            exec = QStringLiteral("kiln");
        }
        const QString entry = tree.makeDesktopEntry(
            tree.homePath(QStringLiteral(".local/share/applications")), QStringLiteral("kiln-studio"),
            {{key("Type"), key("Application")},
             {key("Name"), key("Kiln Studio")},
             {key("Exec"), exec + QStringLiteral(" %F")}});
        // Started with the session under a name of its own; another program's entry beside it.
        const QString autostart = tree.homePath(QStringLiteral(".config/autostart"));
        // Its ID has nothing in common with kiln-studio. It runs the real path even where the main
        // entry goes through the link, so the two programs match only after the link has been
        // followed.
        const QString tray = tree.makeDesktopEntry(autostart, QStringLiteral("tray"),
                                                   {{key("Type"), key("Application")},
                                                    {key("Name"), key("Tray")},
                                                    {key("Exec"), real + QStringLiteral(" --tray")}});
        // The name is close, but it runs another program, so it must stay out of the parts.
        tree.makeDesktopEntry(autostart, QStringLiteral("kiln-sync"),
                              {{key("Type"), key("Application")},
                               {key("Name"), key("Kiln Sync")},
                               {key("Exec"), key("/usr/bin/kiln-sync")}});
        QStringList parts{tray};
        for (const QString& part : c.parts)
            parts << tree.homePath(part);
        // Parts are expected in path order. For the link case that gives
        // .config/autostart/tray.desktop, .local/bin/kiln, then .local/opt/kiln.
        parts.sort();
        const Bundle bundle = Bundle::atPath(entry);
        ASSERT_TRUE(bundle.isValid());
        EXPECT_EQ(bundle.kind(), Bundle::Kind::DesktopEntry);
        EXPECT_EQ(bundle.parts(), parts);
    }
}

// The option after the path in Exec must not keep the autostart entry from being matched with its
// AppImage.
TEST_F(LinuxBundles, AnAppImageStartedWithTheSessionTakesItsAutostartEntry)
{
    // The last argument, false, makes the AppImage without a desktop entry of its own, so the
    // autostart entry is the one part expected.
    const FixtureTree::AppImage image = fixture.makeAppImage(fixture.homePath(QStringLiteral("Applications")),
                                                             QStringLiteral("Tracer_x86_64"), false);
    const QString autostart = fixture.makeDesktopEntry(
        fixture.homePath(QStringLiteral(".config/autostart")), QStringLiteral("tracer"),
        {{key("Type"), key("Application")},
         {key("Name"), key("Tracer")},
         {key("Exec"), image.file + QStringLiteral(" --minimized")}});
    EXPECT_EQ(Bundle::atPath(image.file).parts(), QStringList{autostart});
}

// Whether asked for the file or the entry, the answer is the AppImage, with the entry and its icon
// as parts.
TEST_F(LinuxBundles, AppImageAndItsIntegrationEntryAreOneApplication)
{
    const FixtureTree::AppImage image = fixture.makeAppImage(
        fixture.homePath(QStringLiteral("Applications")), QStringLiteral("Sample_Editor-2.1-x86_64"), false);
    // Hashes the image's plain path. The entry's ID and the icon's name both carry this hash, so
    // it has to be taken from the very path the image was given.
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(image.file.toUtf8(), QCryptographicHash::Md5).toHex());
    // Prefix, hash, an underscore and the program's name. The entry's ID below joins its name with
    // a hyphen instead.
    const QString iconName = QStringLiteral("appimagekit_") + md5 + QStringLiteral("_sample-editor");
    const QString icon =
        fixture.writeFile(fixture.homePath(QStringLiteral(".local/share/icons/hicolor/256x256/apps/")) +
                              iconName + QStringLiteral(".png"),
                          "png");
    const QString entry = fixture.makeDesktopEntry(
        userApplications(), QStringLiteral("appimagekit_") + md5 + QStringLiteral("-Sample_Editor"),
        {{key("Type"), key("Application")},
         {key("Name"), key("Sample Editor")},
         {key("Exec"), image.file + QStringLiteral(" %U")},
         {key("Icon"), iconName}});

    for (const QString& asked : {image.file, entry}) {
        const Bundle bundle = Bundle::atPath(asked);
        ASSERT_TRUE(bundle.isValid()) << asked.toStdString();
        EXPECT_EQ(bundle.kind(), Bundle::Kind::AppImage);
        EXPECT_EQ(bundle.bundlePath(), image.file);
        EXPECT_EQ(bundle.desktopEntryPath(), entry);
        EXPECT_EQ(info(bundle, "CFBundleName"), "Sample Editor");
        // No package supplies a version, so 2.1 is taken from the file name,
        // Sample_Editor-2.1-x86_64, and serves as both versions.
        EXPECT_EQ(info(bundle, "CFBundleShortVersionString"), "2.1");
        EXPECT_EQ(info(bundle, "CFBundleVersion"), "2.1");
        // The integration's ID is not reverse-DNS: no identifier.
        EXPECT_EQ(bundle.bundleIdentifier(), QString());
        EXPECT_EQ(bundle.executablePath(), image.file);
        EXPECT_EQ(bundle.iconName(), iconName);
        // The entry comes first because applications sorts before icons in .local/share.
        EXPECT_EQ(bundle.parts(), (QStringList{entry, icon}));
        EXPECT_TRUE(bundle.extraNames().contains("sample-editor", Qt::CaseInsensitive));
        // Bundles made from the two paths also compare as equal, so code that collects
        // applications can recognise them as one.
        EXPECT_TRUE(Bundle::atPath(entry) == Bundle::atPath(image.file));
    }
}

TEST_F(LinuxBundles, AppImageWithoutIntegrationIsNamedByItsFileName)
{
    struct Case
    {
        const char* file;
        const char* name;
        const char* version;
    };
    // Underscores become spaces, and the processor name is dropped whether it stands before or
    // after the version. Viewer_x86_64-3.0 thus gives the name "Viewer" and the version 3.0.
    // Tracer_x86_64 has no version, and the 86 or 64 must not be taken for one.
    const Case cases[] = {
        {"Sample_Editor-2.1-x86_64", "Sample Editor", "2.1"},
        {"Tracer_x86_64", "Tracer", ""},
        {"pad-10.0.3", "pad", "10.0.3"},
        {"Viewer_x86_64-3.0", "Viewer", "3.0"},
    };
    for (const Case& c : cases) {
        const FixtureTree::AppImage image = fixture.makeAppImage(
            fixture.homePath(QStringLiteral("Downloads")), QString::fromLatin1(c.file), false);
        const Bundle bundle = Bundle::atPath(image.file);
        ASSERT_TRUE(bundle.isValid()) << c.file;
        EXPECT_EQ(bundle.kind(), Bundle::Kind::AppImage) << c.file;
        EXPECT_EQ(info(bundle, "CFBundleName"), QString::fromLatin1(c.name)) << c.file;
        EXPECT_EQ(info(bundle, "CFBundleShortVersionString"), QString::fromLatin1(c.version)) << c.file;
        // Without an entry there is no icon to name, so the general one for programs stands in.
        EXPECT_EQ(bundle.iconName(), "application-x-executable") << c.file;
        EXPECT_EQ(bundle.parts(), QStringList()) << c.file;
        EXPECT_EQ(bundle.desktopEntryPath(), QString()) << c.file;
    }
}

// Goes down the sources of the name one at a time: the exported entry, then the metainfo, then the
// ID. Each step removes the file that was used before and asks again.
TEST_F(LinuxBundles, FlatpakDeploymentNamesItselfFromItsExportsThenItsMetainfo)
{
    const QString installation = fixture.path(QStringLiteral("/var/lib/flatpak"));
    const QString app = fixture.makeFlatpak(installation, QStringLiteral("org.example.Painter"),
                                            QStringLiteral("Painter"), QStringLiteral("3.1"));
    // The deployment's files are reached through this path, while the bundle's own path stays the
    // application's folder above it.
    const QString active = app + QStringLiteral("/current/active");
    const QString exported =
        active + QStringLiteral("/export/share/applications/org.example.Painter.desktop");
    const QString metainfo =
        active + QStringLiteral("/files/share/metainfo/org.example.Painter.metainfo.xml");

    Bundle bundle = Bundle::atPath(app);
    ASSERT_TRUE(bundle.isValid());
    EXPECT_EQ(bundle.kind(), Bundle::Kind::Flatpak);
    EXPECT_EQ(bundle.bundlePath(), app);
    EXPECT_EQ(bundle.bundleIdentifier(), "org.example.Painter");
    EXPECT_EQ(info(bundle, "CFBundleName"), "Painter");
    EXPECT_EQ(info(bundle, "CFBundleShortVersionString"), "3.1");
    EXPECT_EQ(info(bundle, "CFBundleVersion"), "3.1");
    EXPECT_EQ(bundle.executablePath(), active + QStringLiteral("/files/bin/painter"));
    EXPECT_EQ(info(bundle, "CFBundleExecutable"), "painter");
    EXPECT_EQ(bundle.desktopEntryPath(), exported);
    // A path to a file, unlike the theme names that the other kinds give, so the icon is found
    // without the installation's folders being part of an icon theme.
    EXPECT_EQ(bundle.iconName(),
              active + QStringLiteral("/export/share/icons/hicolor/128x128/apps/org.example.Painter.png"));
    // The entry and icon lie inside the deployment, so nothing outside it is left to list.
    EXPECT_EQ(bundle.parts(), QStringList());
    EXPECT_EQ(bundle.owner().kind, PackageOwner::Kind::Flatpak);
    // The largest rendering names the icon, whatever the order of the size folders' names.
    const QString larger = fixture.writeFile(
        active + QStringLiteral("/export/share/icons/hicolor/512x512/apps/org.example.Painter.png"), "png");
    fixture.writeFile(
        active + QStringLiteral("/export/share/icons/hicolor/64x64/apps/org.example.Painter.png"), "png");
    EXPECT_EQ(Bundle::atPath(app).iconName(), larger);
    EXPECT_TRUE(bundle.extraNames().contains("painter", Qt::CaseInsensitive));

    // Without the exported entry, the metainfo's name; without that, the ID.
    fixture.writeFile(metainfo,
                      QByteArrayLiteral("<component><id>org.example.Painter</id>"
                                        "<name xml:lang=\"de\">Maler</name><name>Paint Studio</name>"
                                        "<releases><release version=\"3.2\"/>"
                                        "<release version=\"3.1\"/></releases></component>"));
    // The path can lead through links. Resolving it first makes sure that the file itself is
    // removed.
    ASSERT_TRUE(QFile::remove(QFileInfo(exported).canonicalFilePath()));
    bundle = Bundle::atPath(app);
    // The German name stands first in the metainfo, yet CFBundleName takes the one without a
    // language.
    EXPECT_EQ(info(bundle, "CFBundleName"), "Paint Studio");
    // Two releases are listed, and the first one, 3.2, gives the version.
    EXPECT_EQ(info(bundle, "CFBundleShortVersionString"), "3.2");
    EXPECT_EQ(bundle.desktopEntryPath(), QString());
    ASSERT_TRUE(QFile::remove(QFileInfo(metainfo).canonicalFilePath()));
    bundle = Bundle::atPath(app);
    EXPECT_EQ(info(bundle, "CFBundleName"), "org.example.Painter");
    // With the metainfo gone no version remains, and none is made up from the folder names.
    EXPECT_EQ(info(bundle, "CFBundleShortVersionString"), QString());
}

TEST_F(LinuxBundles, ExportedEntryOfAnInstallationLeadsToTheDeployment)
{
    const QString installation = fixture.path(QStringLiteral("/var/lib/flatpak"));
    const QString app = fixture.makeFlatpak(installation, QStringLiteral("org.example.Painter"),
                                            QStringLiteral("Painter"), QStringLiteral("3.1"));
    // What the installation exports, in a folder of XDG_DATA_DIRS.
    environment.set("XDG_DATA_DIRS", QByteArrayLiteral("/var/lib/flatpak/exports/share:/usr/share"));
    const QString exports = installation + QStringLiteral("/exports/share/applications");
    QDir().mkpath(exports);
    const QString exported = exports + QStringLiteral("/org.example.Painter.desktop");
    // The exported entry is a link into the deployment. Following it is what ties the entry to the
    // application's folder.
    ASSERT_TRUE(QFile::link(
        app + QStringLiteral("/current/active/export/share/applications/org.example.Painter.desktop"),
        exported));
    program(fixture.path(QStringLiteral("/usr/bin/flatpak")));
    const Bundle bundle = Bundle::atPath(exported);
    ASSERT_TRUE(bundle.isValid());
    // It must not be taken for an ordinary desktop entry, although its path lies in a folder of
    // listed entries.
    EXPECT_EQ(bundle.kind(), Bundle::Kind::Flatpak);
    EXPECT_EQ(bundle.bundlePath(), app);
}

TEST_F(LinuxBundles, FlatpakCommandOrLinksLeadingOutsideAreRefused)
{
    const QString installation = fixture.homePath(QStringLiteral(".local/share/flatpak"));
    const QString app = fixture.makeFlatpak(installation, QStringLiteral("org.example.Painter"),
                                            QStringLiteral("Painter"), QStringLiteral("3.1"));
    const QString metadata = QFileInfo(app + QStringLiteral("/current/active/metadata")).canonicalFilePath();
    // The command climbs out of the folder that holds the deployment's programs.
    fixture.writeFile(metadata, "[Application]\nname=org.example.Painter\ncommand=../../../../outside\n");
    Bundle bundle = Bundle::atPath(app);
    // The application remains a Flatpak one; it just has no executable path.
    ASSERT_EQ(bundle.kind(), Bundle::Kind::Flatpak);
    EXPECT_EQ(bundle.executablePath(), QString());

    // `current` pointing out of the deployment: not a deployment any more.
    const QString elsewhere = fixture.mkdir(fixture.base() + QStringLiteral("/elsewhere"));
    fixture.writeFile(elsewhere + QStringLiteral("/active/metadata"), "[Application]\ncommand=x\n");
    // The old link has to go first, as a link is not created over an existing file.
    ASSERT_TRUE(QFile::remove(app + QStringLiteral("/current")));
    ASSERT_TRUE(QFile::link(elsewhere, app + QStringLiteral("/current")));
    // Checks just that it is no Flatpak kind, leaving open what else the folder is presented as.
    EXPECT_NE(Bundle::atPath(app).kind(), Bundle::Kind::Flatpak);
}

// A folder directly in /opt is the application if one program is started from it. If several
// entries start programs below it, each one's subfolder is an application.
TEST_F(LinuxBundles, OptTreeIsTheFolderOfItsProgramOrOfEachSharingOne)
{
    // Writes the program and an entry that runs it. The system path serves for both: inside the
    // tree for the file, as it stands for Exec.
    const auto optEntry = [this](const QString& id, const QString& systemProgram) {
        program(fixture.path(systemProgram));
        return fixture.makeDesktopEntry(
            systemApplications(), id,
            {{key("Type"), key("Application")}, {key("Name"), id}, {key("Exec"), systemProgram}});
    };
    const QString single = optEntry(QStringLiteral("viewer"), QStringLiteral("/opt/viewer/bin/viewer"));
    // writer and calc share /opt/suite, so each gets the folder below it. Their programs lie at
    // different depths, writer/bin/writer and calc/calc, and the result must not depend on that.
    const QString writer = optEntry(QStringLiteral("writer"), QStringLiteral("/opt/suite/writer/bin/writer"));
    const QString calc = optEntry(QStringLiteral("calc"), QStringLiteral("/opt/suite/calc/calc"));

    struct Case
    {
        QString entry;
        QString tree;
    };
    const Case cases[] = {
        {single, fixture.path(QStringLiteral("/opt/viewer"))},
        {writer, fixture.path(QStringLiteral("/opt/suite/writer"))},
        {calc, fixture.path(QStringLiteral("/opt/suite/calc"))},
    };
    for (const Case& c : cases) {
        // The folder and the entry lead to each other, so both questions have the same answer.
        for (const QString& asked : {c.entry, c.tree}) {
            const Bundle bundle = Bundle::atPath(asked);
            ASSERT_TRUE(bundle.isValid()) << asked.toStdString();
            EXPECT_EQ(bundle.kind(), Bundle::Kind::OptTree) << asked.toStdString();
            EXPECT_EQ(bundle.bundlePath(), c.tree);
            EXPECT_EQ(bundle.desktopEntryPath(), c.entry);
            // The unowned entry goes with the tree.
            EXPECT_EQ(bundle.parts(), QStringList{c.entry});
        }
    }
    // The shared folder itself is no application.
    EXPECT_EQ(Bundle::atPath(fixture.path(QStringLiteral("/opt/suite"))).kind(), Bundle::Kind::App);

    // Owned by a package: its versions, and the entry is the package's.
    fixture.addDebPackage(QStringLiteral("viewer"), QStringLiteral("5.0-2"), 10,
                          {QStringLiteral("/opt/viewer"), QStringLiteral("/opt/viewer/bin/viewer"),
                           QStringLiteral("/usr/share/applications/viewer.desktop")});
    // Asked again after the package was added. The entry now belongs to the package too, so it is
    // no longer a part, and 5.0-2 gives the short version 5.0.
    const Bundle owned = Bundle::atPath(single);
    EXPECT_EQ(info(owned, "CFBundleShortVersionString"), "5.0");
    EXPECT_EQ(owned.owner().name, "viewer");
    EXPECT_EQ(owned.parts(), QStringList());
}

// Two things decide for an entry: it must lie in a folder of listed applications, and the entry in
// effect for its ID must not be hidden. For an AppImage the mark inside the file and the extension
// are both needed.
TEST_F(LinuxBundles, OnlyListedEntriesAndMarkedAppImagesAreApplications)
{
    // Exec and the "TryExec found" case both name this program, so it has to be on PATH before the
    // cases are asked.
    program(fixture.path(QStringLiteral("/usr/bin/tool")));
    const Keys app{{key("Type"), key("Application")}, {key("Name"), key("Tool")}, {key("Exec"), key("tool")}};
    // Returns a longer copy and leaves the common keys as they are for the next case.
    const auto with = [&app](const Keys& extra) { return app + extra; };
    // A higher folder's entry of the same ID decides.
    fixture.makeDesktopEntry(systemApplications(), QStringLiteral("shadowed"), app);
    // The user's entry hides the system's one of the same ID. Asking for the system file must then
    // give no application, although that file itself hides nothing.
    fixture.makeDesktopEntry(userApplications(), QStringLiteral("shadowed"),
                             with({{key("Hidden"), key("true")}}));
    fixture.makeDesktopEntry(systemApplications() + QStringLiteral("/kde"), QStringLiteral("nested"), app);
    fixture.makeDesktopEntry(systemApplications() + QStringLiteral("/kde"), QStringLiteral("hidden"), app);
    // A subfolder becomes part of the ID with a hyphen, so kde/hidden.desktop has the ID
    // kde-hidden and this entry in the home is the one in effect for it.
    fixture.makeDesktopEntry(userApplications(), QStringLiteral("kde-hidden"),
                             with({{key("NoDisplay"), key("true")}}));
    // The length is given because the bytes contain zeros, at which a plain string would end. The
    // literal is split after \x7f because the E that follows is a hexadecimal digit and would be
    // read as part of the escape.
    const QString noAi = fixture.writeFile(fixture.homePath(QStringLiteral("Plain.AppImage")),
                                           QByteArray("\x7f"
                                                      "ELF\x02\x01\x01\x00\x00\x00\x00",
                                                      11));
    const QString lowerCase =
        fixture.makeAppImage(fixture.homePath(QStringLiteral("x")), QStringLiteral("Lower"), false).file;
    const QString renamedLower = fixture.homePath(QStringLiteral("x/lower.appimage"));
    // Leaves the same marked file with a lower-case extension, which must still be accepted.
    ASSERT_TRUE(QFile::rename(lowerCase, renamedLower));
    const QString noExtension = fixture.homePath(QStringLiteral("x/Marked"));
    // The same bytes under a name without an extension, so the missing extension is the one
    // difference.
    ASSERT_TRUE(QFile::copy(renamedLower, noExtension));

    struct Case
    {
        const char* what;
        QString path;
        bool application;
    };
    // The files are made while the table is filled, so they are all in place before the first case
    // is asked. Several share the ID "tool" in different folders, and just the one in the
    // applications folder counts.
    const Case cases[] = {
        {"listed entry", fixture.makeDesktopEntry(systemApplications(), QStringLiteral("tool"), app), true},
        {"outside applications",
         fixture.makeDesktopEntry(fixture.path(QStringLiteral("/usr/share/tool")), QStringLiteral("tool"),
                                  app),
         false},
        {"xsessions",
         fixture.makeDesktopEntry(fixture.path(QStringLiteral("/usr/share/xsessions")),
                                  QStringLiteral("tool"), app),
         false},
        {"autostart",
         fixture.makeDesktopEntry(fixture.homePath(QStringLiteral(".config/autostart")),
                                  QStringLiteral("tool"), app),
         false},
        {"subfolder ID", systemApplications() + QStringLiteral("/kde/nested.desktop"), true},
        {"Hidden on the effective entry", systemApplications() + QStringLiteral("/shadowed.desktop"), false},
        {"NoDisplay on the effective entry", systemApplications() + QStringLiteral("/kde/hidden.desktop"),
         false},
        {"link type",
         fixture.makeDesktopEntry(systemApplications(), QStringLiteral("link"),
                                  {{key("Type"), key("Link")}, {key("URL"), key("x")}}),
         false},
        {"TryExec found",
         fixture.makeDesktopEntry(systemApplications(), QStringLiteral("try"),
                                  with({{key("TryExec"), key("tool")}})),
         true},
        {"TryExec missing",
         fixture.makeDesktopEntry(systemApplications(), QStringLiteral("missing"),
                                  with({{key("TryExec"), key("not-installed")}})),
         false},
        {"AppImage without the mark", noAi, false},
        {"AppImage in lower case", renamedLower, true},
        {"marked file without the extension", noExtension, false},
    };
    for (const Case& c : cases) {
        const Bundle bundle = Bundle::atPath(c.path);
        EXPECT_EQ(bundle.isValid(), c.application) << c.what;
        if (bundle.isValid()) {
            // A path accepted here must come out as one of the Linux kinds and not as a folder
            // bundle.
            EXPECT_NE(bundle.kind(), Bundle::Kind::App) << c.what;
        }
    }
    // kde/nested.desktop is known by the ID kde-nested, with the subfolder in front.
    EXPECT_EQ(Bundle::atPath(systemApplications() + QStringLiteral("/kde/nested.desktop")).bundleIdentifier(),
              "kde-nested");
}

TEST_F(LinuxBundles, CacheScopeReadsEachEntryOnce)
{
    const QString entry = makeSampleViewer();
    const auto cache = Bundle::makeCache();
    // The cache is in use for as long as this object lives, so it must be made before the first
    // question.
    Bundle::CacheScope scope(cache);
    const Bundle first = Bundle::atPath(entry);
    ASSERT_TRUE(first.isValid());
    // A change made meanwhile is not seen through the cache.
    fixture.makeDesktopEntry(systemApplications(), QStringLiteral("org.example.SampleViewer"),
                             {{key("Type"), key("Application")}, {key("Name"), key("Changed")}});
    // The file now says "Changed", so the old name shows that the answer came from the cache and
    // the entry was not read again.
    EXPECT_EQ(info(Bundle::atPath(entry), "CFBundleName"), "Sample Viewer");
}

// Four threads ask for the same paths through one cache. Each writes its answers down as text, and
// they are compared after the threads have ended.
TEST_F(LinuxBundles, OneCacheServesThreadsAskingForTheSameApplications)
{
    const QString entry = makeSampleViewer();
    // The last argument, true, also makes the integration entry, whose path is asked for below as
    // image.entry.
    const FixtureTree::AppImage image = fixture.makeAppImage(fixture.homePath(QStringLiteral("Applications")),
                                                             QStringLiteral("Editor"), true);
    const QString painter = fixture.makeFlatpak(fixture.path(QStringLiteral("/var/lib/flatpak")),
                                                QStringLiteral("org.example.Painter"),
                                                QStringLiteral("Painter"), QStringLiteral("3.1"));
    const auto cache = Bundle::makeCache();
    const QStringList paths{entry, image.entry, image.file, painter};
    // Sized before the threads start and not changed later. Each thread adds to its own element,
    // so the answers need no lock.
    std::vector<QStringList> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Each thread opens a scope of its own over the one shared cache.
            Bundle::CacheScope scope(cache);
            for (const QString& path : paths) {
                const Bundle bundle = Bundle::atPath(path);
                // Path, parts and kind in one line of text, so that one comparison covers all
                // three.
                seen[t] << bundle.bundlePath() + u'|' + bundle.parts().join(u',') + u'|' +
                               Bundle::kindName(bundle.kind());
            }
        });
    }
    // Must come before the answers are read. Destroying a thread that has not been joined would
    // also end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const QStringList& answers : seen)
        EXPECT_EQ(answers, seen.front());
    // Positions 1 and 2 are the entry and the file of the AppImage, in the order of the paths
    // above.
    EXPECT_EQ(seen.front().at(1), seen.front().at(2)) << "the entry and its AppImage are one application";
    EXPECT_TRUE(seen.front().at(3).endsWith(QStringLiteral("|Flatpak")));
}

} // namespace
