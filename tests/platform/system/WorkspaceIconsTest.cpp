#include "platform/system/WorkspaceIcons.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <future>

namespace WI = platform::WorkspaceIcons;

namespace {

// One flat colour survives scaling to another size unchanged, which lets the tests compare exact
// pixel values even after an icon was enlarged or reduced.
QImage solid(const QSize& size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A failed ASSERT leaves only this helper, not the test that called it: the failure is recorded
// and the test goes on without the file. ASSERT also requires the function to return void.
void savePng(const QString& path, const QImage& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// For a 40 × 30 image this reads pixel (20, 15). A null image has no pixel (0, 0), so Qt warns and
// returns a meaningless value; check isNull() first where that matters.
QRgb centre(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Icon themes of the fixture only: the real /usr/share themes are out of reach.
class ThemeFixture
{
public:
    // Both variables are needed: the first points the user's data folder at the fixture, the
    // second replaces the system folders with one that the fixture does not create.
    ThemeFixture()
    {
        m_environment.set("XDG_DATA_HOME", QFile::encodeName(tree.base() + QStringLiteral("/data")));
        m_environment.set("XDG_DATA_DIRS", QFile::encodeName(tree.base() + QStringLiteral("/nothing")));
    }
    // The themes in the home's own data folder (~/.local/share), where the bundle reader
    // looks for applications whether or not it runs as root.
    struct InHome
    {};
    // The initialiser here replaces the default one of m_dataHome. XDG_DATA_HOME is not set in
    // this mode, because ~/.local/share is already the place the XDG rules give when the variable
    // is absent.
    explicit ThemeFixture(InHome) : m_dataHome(tree.homePath(QStringLiteral(".local/share")))
    {
        m_environment.set("XDG_DATA_DIRS", QFile::encodeName(tree.base() + QStringLiteral("/nothing")));
    }
    QString dataHome() const { return m_dataHome; }
    QString icons() const { return m_dataHome + QStringLiteral("/icons"); }

    // Writes only the index of a theme; the pictures are saved separately, under the same folder
    // names as in dirs. Each name must begin with its size, as in "48x48/places", since the size
    // in the index is read from it.
    void writeTheme(const QString& name, const QString& inherits, const QStringList& dirs) const
    {
        QString text = QStringLiteral("[Icon Theme]\nName=%1\n").arg(name);
        if (!inherits.isEmpty())
            text += QStringLiteral("Inherits=%1\n").arg(inherits);
        text += QStringLiteral("Directories=%1\n\n").arg(dirs.join(u','));
        for (const QString& d : dirs) {
            // Takes the text before the first "x": "48x48/places" gives 48. A name that does not
            // start with a number would give 0.
            const int size = d.section(u'x', 0, 0).toInt();
            // A Fixed folder matches just its own size; any other request is settled by distance,
            // which is what the nearest-size cases rely on.
            text += QStringLiteral("[%1]\nSize=%2\nType=Fixed\n\n").arg(d).arg(size);
        }
        tree.writeFile(icons() + u'/' + name + QStringLiteral("/index.theme"), text.toUtf8());
    }

    // Must stay the first data member: m_dataHome is initialised from it, and members are built in
    // the order they are declared. It is also destroyed last, after the environment object.
    FixtureTree tree;

private:
    QString m_dataHome = tree.base() + QStringLiteral("/data");
    ScopedEnvironment m_environment;
};

} // namespace

TEST(WorkspaceIcons, ThemeLookupFollowsSizesInheritanceAndFallbackNames)
{
    ThemeFixture f;
    // "default" has only a small folder icon; its parent has every size and a text icon.
    f.writeTheme(QStringLiteral("default"), QStringLiteral("parent"), {QStringLiteral("16x16/places")});
    f.writeTheme(
        QStringLiteral("parent"), {},
        {QStringLiteral("16x16/places"), QStringLiteral("48x48/places"), QStringLiteral("48x48/mimetypes")});
    // The same icon name gets a different colour in each theme and size, so a wrong choice of
    // theme or folder shows up as a wrong colour.
    savePng(f.icons() + QStringLiteral("/default/16x16/places/folder.png"), solid({16, 16}, Qt::red));
    savePng(f.icons() + QStringLiteral("/parent/16x16/places/folder.png"), solid({16, 16}, Qt::green));
    savePng(f.icons() + QStringLiteral("/parent/48x48/places/folder.png"), solid({48, 48}, Qt::blue));
    savePng(f.icons() + QStringLiteral("/parent/48x48/mimetypes/text-x-generic.png"),
            solid({48, 48}, Qt::yellow));

    struct Case
    {
        const char* what;
        QStringList names;
        int size;
        QRgb expected;
    };
    // Distances for "folder" in the theme "default", which has just size 16: a request for 20 is 4
    // away, against 28 for the parent's 48. A request for 48 is 32 away while the parent matches
    // exactly, and the chosen theme still wins.
    const Case cases[] = {
        // The chosen theme wins at its exact size, even over a parent's better match.
        {"exact size in the chosen theme", {QStringLiteral("folder")}, 16, qRgb(255, 0, 0)},
        // Nearest size: the chosen theme's 16 is still closer to 20 than the parent's 48.
        {"nearest size in the chosen theme", {QStringLiteral("folder")}, 20, qRgb(255, 0, 0)},
        // The chosen theme has no 48: its nearest (16) is taken before looking at parents.
        {"a theme's nearest size before its parents", {QStringLiteral("folder")}, 48, qRgb(255, 0, 0)},
        {"inherited icon", {QStringLiteral("text-x-generic")}, 48, qRgb(255, 255, 0)},
        {"first name missing, second found",
         {QStringLiteral("no-such-icon"), QStringLiteral("text-x-generic")},
         48,
         qRgb(255, 255, 0)},
    };
    for (const Case& c : cases) {
        const QImage image = WI::themeIcon(c.names, {c.size, c.size});
        ASSERT_FALSE(image.isNull()) << c.what;
        // The result has the requested size even when the file has not: the red 16 × 16 icon comes
        // back as 20 × 20 or 48 × 48.
        EXPECT_EQ(image.size(), QSize(c.size, c.size)) << c.what;
        EXPECT_EQ(centre(image), c.expected) << c.what;
    }
    EXPECT_TRUE(WI::themeIcon({QStringLiteral("no-such-icon")}, {48, 48}).isNull());
}

TEST(WorkspaceIcons, ItemTypesChooseThemeNames)
{
    // No theme is set up, since this test asks for names and not for pictures.
    FixtureTree tree;
    const QString folder = tree.mkdir(tree.base() + QStringLiteral("/folder"));
    const QString app =
        tree.makeApplication(tree.base(), QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
    const QString text = tree.writeFile(tree.base() + QStringLiteral("/notes.txt"), "hello\n");
    const QString plugin = tree.mkdir(tree.base() + QStringLiteral("/Filter.plugin"));
    const QString script = tree.writeFile(tree.base() + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    // setPermissions replaces the whole set of bits, so reading and writing have to be listed
    // along with the execute bit that makes the script a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case
    {
        QString path;
        QString first;
    };
    const Case cases[] = {
        {folder, QStringLiteral("folder")},
        {app, QStringLiteral("application-x-executable")},
        {text, QStringLiteral("text-plain")},
        {plugin, QStringLiteral("package-x-generic")},
        {script, QStringLiteral("application-x-executable")},
        {QStringLiteral("/"), QStringLiteral("drive-harddisk")},
        // A missing item gets the icon of the type its name suggests.
        {tree.base() + QStringLiteral("/missing.png"), QStringLiteral("image-png")},
    };
    for (const Case& c : cases) {
        const QStringList names = WI::iconNamesForFile(c.path);
        ASSERT_FALSE(names.isEmpty()) << c.path.toStdString();
        // Just the first name is compared: names are tried in order, so it is the preferred one
        // and the rest are fallbacks.
        EXPECT_EQ(names.first(), c.first) << c.path.toStdString();
    }
}

TEST(WorkspaceIcons, NoThemeStillGivesEveryItemAnIcon)
{
    ThemeFixture f; // no theme at all
    const QString folder = f.tree.mkdir(f.tree.base() + QStringLiteral("/folder"));
    const QString app =
        f.tree.makeApplication(f.tree.base(), QStringLiteral("Tool"), QStringLiteral("org.example.t"));
    const QString file = f.tree.writeFile(f.tree.base() + QStringLiteral("/data.bin"), QByteArray(10, '\0'));
    // Filled in the order of the loop: 0 is the folder, 1 the application, 2 the document and 3
    // the missing path, whose colour is not compared.
    QList<QRgb> centres;
    for (const QString& path : {folder, app, file, f.tree.base() + QStringLiteral("/missing")}) {
        // A size that is not square shows that the picture fills exactly what was asked for and is
        // not reduced to a square.
        const QImage image = WI::iconForFile(path, {40, 30});
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(40, 30));
        centres << centre(image);
    }
    // A folder, an application and a document do not look alike.
    EXPECT_NE(centres[0], centres[1]);
    EXPECT_NE(centres[0], centres[2]);
    EXPECT_NE(centres[1], centres[2]);
    // An empty size gives a null image, even for an item that would otherwise get a drawn icon.
    EXPECT_TRUE(WI::iconForFile(folder, {0, 0}).isNull());
}

TEST(WorkspaceIcons, BundleIconKeysAndFormats)
{
    FixtureTree tree;
    // ICNS support comes from an optional Qt image plugin, so its case is added below only where
    // this test can write such a file.
    const bool icns = QImageWriter::supportedImageFormats().contains("icns");
    struct Case
    {
        const char* what;
        QVariantMap info;
        QStringList files; // written into Resources, each its own colour
        QRgb expected;
        bool null = false;
    };
    // File i of a case is painted with colour i, so expecting colours[0] means that the first file
    // listed must win. A case can therefore list three files at most.
    const QList<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    QList<Case> cases = {
        {"the preference pane's icon first",
         {{QStringLiteral("NSPrefPaneIconFile"), QStringLiteral("Pane.png")},
          {QStringLiteral("CFBundleIconFile"), QStringLiteral("App.png")}},
         {QStringLiteral("Pane.png"), QStringLiteral("App.png")},
         colours[0]},
        {"the bundle's icon file",
         {{QStringLiteral("CFBundleIconFile"), QStringLiteral("App.png")}},
         {QStringLiteral("App.png")},
         colours[0]},
        {"a name without extension finds its TIFF",
         {{QStringLiteral("CFBundleIconFile"), QStringLiteral("App")}},
         {QStringLiteral("App.tiff")},
         colours[0]},
        {"no icon key", {}, {QStringLiteral("App.png")}, 0, true},
        {"a named icon that is missing",
         {{QStringLiteral("CFBundleIconFile"), QStringLiteral("Gone")}},
         {},
         0,
         true},
    };
    if (icns)
        cases.append({"a name without extension finds its icns",
                      {{QStringLiteral("CFBundleIconFile"), QStringLiteral("App")}},
                      {QStringLiteral("App.icns")},
                      colours[0]});
    int n = 0;
    for (const Case& c : cases) {
        // The running number gives each case its own bundle, so neither files nor kept pictures of
        // an earlier case can answer for a later one.
        const QString app =
            tree.makeApplication(tree.base(), QStringLiteral("App%1").arg(n++),
                                 QStringLiteral("org.example.a"), QStringLiteral("1"), c.info);
        for (int i = 0; i < c.files.size(); ++i) {
            const QString path = app + QStringLiteral("/Contents/Resources/") + c.files[i];
            // No format is passed, so Qt picks the writer from the suffix; the TIFF case fails
            // here if Qt cannot write TIFF.
            ASSERT_TRUE(solid({64, 64}, colours[i]).save(path)) << c.what;
        }
        const QImage image = WI::bundleIcon(app, {32, 32});
        // The expected colour is unused in these cases. The check through iconForFile is skipped
        // too, because that call may fall back to another icon where bundleIcon gives null.
        if (c.null) {
            EXPECT_TRUE(image.isNull()) << c.what;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << c.what;
        EXPECT_EQ(image.size(), QSize(32, 32)) << c.what;
        EXPECT_EQ(centre(image), c.expected) << c.what;
        // The workspace icon of the bundle is its own icon.
        EXPECT_EQ(centre(WI::iconForFile(app, {32, 32})), c.expected) << c.what;
    }
}

// An icon file with several sizes, the way bundles carry them: entries holding PNG data.
QByteArray icnsFile(const QList<std::pair<QByteArray, QImage>>& entries)
{
    // The container stores its lengths with the highest byte first, whatever the machine's own
    // order: 264 becomes the bytes 0, 0, 1, 8.
    auto bigEndian = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    QByteArray body;
    for (const auto& [type, image] : entries) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Each entry is a four-byte type, a length and the data. The length counts its own
        // eight-byte header, so 100 bytes of PNG are stored with the length 108; type must be
        // exactly four bytes for this to hold.
        body += type + bigEndian(quint32(png.size() + 8)) + png;
    }
    // The file header follows the same rule: its length covers the eight header bytes as well as
    // all entries.
    return "icns" + bigEndian(quint32(body.size() + 8)) + body;
}

TEST(WorkspaceIcons, MultiSizeIconFileGivesTheSmallestLargeEnoughPicture)
{
    // Reading is what matters here, as the file is put together by hand above and needs no ICNS
    // writer.
    if (!QImageReader::supportedImageFormats().contains("icns"))
        GTEST_SKIP() << "the ICNS image plugin is not installed";
    FixtureTree tree;
    const QString app = tree.makeApplication(tree.base(), QStringLiteral("Multi"),
                                             QStringLiteral("org.example.m"), QStringLiteral("1"),
                                             {{QStringLiteral("CFBundleIconFile"), QStringLiteral("Multi")}});
    tree.writeFile(app + QStringLiteral("/Contents/Resources/Multi.icns"),
                   icnsFile({{"icp4", solid({16, 16}, Qt::red)},
                             {"icp5", solid({32, 32}, Qt::green)},
                             {"ic07", solid({128, 128}, Qt::blue)}}));
    struct Case
    {
        int size;
        QRgb expected;
    };
    // Traced against the stored sizes 16, 32 and 128: 16 matches exactly, 24 takes 32, and 64
    // takes 128. Nothing reaches 512, so the largest picture is enlarged.
    for (const Case& c : {Case{16, qRgb(255, 0, 0)}, Case{24, qRgb(0, 255, 0)}, Case{64, qRgb(0, 0, 255)},
                          Case{512, qRgb(0, 0, 255)}}) {
        const QImage image = WI::bundleIcon(app, {c.size, c.size});
        ASSERT_FALSE(image.isNull()) << c.size;
        EXPECT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_EQ(centre(image), c.expected) << c.size;
    }
}

TEST(WorkspaceIcons, UsableFromWorkerThreads)
{
    FixtureTree tree;
    const QString app =
        tree.makeApplication(tree.base(), QStringLiteral("T"), QStringLiteral("org.example.t"));
    // The launch policy forces a thread per task; without it a task could be put off and run in
    // this thread by get(). QImage is used because QPixmap is tied to the GUI thread.
    std::vector<std::future<QImage>> futures;
    for (int i = 0; i < 8; ++i)
        futures.push_back(std::async(std::launch::async, [app] { return WI::iconForFile(app, {48, 48}); }));
    for (auto& f : futures)
        EXPECT_FALSE(f.get().isNull());
}

TEST(WorkspaceIcons, RedrawFillsTheWholeImage)
{
    // The source is four times as wide as high and the target is square. Keeping the proportions
    // would leave bands above and below, and the corner pixels checked here would lie in them.
    // Blending over an opaque ground would raise the alpha from 128 to 255.
    const QImage source = solid({128, 32}, QColor(0, 0, 255, 128));
    const QImage image = WI::redrawn(source, {64, 64});
    ASSERT_EQ(image.size(), QSize(64, 64));
    // Stretched over the whole image and copied, not blended over anything.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(image.pixel(63, 63)), 128);
    EXPECT_TRUE(WI::redrawn(QImage(), {64, 64}).isNull());
}

TEST(WorkspaceIcons, IconFilesAreDecodedOncePerFileAndSize)
{
    ThemeFixture f;
    f.writeTheme(QStringLiteral("default"), {}, {QStringLiteral("512x512/places")});
    const QString icon = f.icons() + QStringLiteral("/default/512x512/places/folder.png");
    savePng(icon, solid({512, 512}, Qt::blue));
    QStringList folders;
    for (int i = 0; i < 20; ++i)
        folders << f.tree.mkdir(f.tree.base() + QStringLiteral("/folder%1").arg(i));

    // The counter runs on through the whole process, so only differences from this value mean
    // anything. The expected totals below add up step by step, which makes the order of the
    // requests part of the test.
    const quint64 before = WI::iconFileDecodes();
    for (const QString& folder : std::as_const(folders))
        EXPECT_EQ(centre(WI::iconForFile(folder, {512, 512})), qRgb(0, 0, 255));
    EXPECT_EQ(WI::iconFileDecodes() - before, 1u) << "many folders share one decode";
    EXPECT_EQ(centre(WI::iconForFile(folders[0], {64, 64})), qRgb(0, 0, 255));
    EXPECT_EQ(WI::iconFileDecodes() - before, 2u) << "another size is another picture";

    // Threads asking at once for a picture not yet kept share its one decode.
    std::vector<std::future<QImage>> futures;
    // The size 96 has not been asked for yet, so all eight requests start without a kept picture.
    // The list is captured by reference: it is declared before the futures and so outlives them,
    // and their destructors wait for the threads.
    for (int i = 0; i < 8; ++i)
        futures.push_back(std::async(std::launch::async, [&folders, i] {
            return WI::iconForFile(folders[i], {96, 96});
        }));
    for (auto& future : futures)
        EXPECT_EQ(centre(future.get()), qRgb(0, 0, 255));
    EXPECT_EQ(WI::iconFileDecodes() - before, 3u);

    // The file written again (same size in bytes, another picture) is decoded again.
    const QString replacement = icon + QStringLiteral(".new");
    // The picture is written beside the old one and then moved into its place. The old file has to
    // be removed first because QFile::rename does not overwrite. The path stays the same, so a
    // cache that went by path and size alone would still show blue here.
    savePng(replacement, solid({512, 512}, Qt::red));
    ASSERT_TRUE(QFile::remove(icon));
    ASSERT_TRUE(QFile::rename(replacement, icon));
    EXPECT_EQ(centre(WI::iconForFile(folders[0], {512, 512})), qRgb(255, 0, 0));
    EXPECT_EQ(WI::iconFileDecodes() - before, 4u);
}

TEST(WorkspaceIcons, DecodedIconsAreBoundedByBytesLeastRecentlyUsedFirst)
{
    ThemeFixture f;
    f.writeTheme(QStringLiteral("default"), {}, {QStringLiteral("64x64/places")});
    savePng(f.icons() + QStringLiteral("/default/64x64/places/folder.png"), solid({64, 64}, Qt::blue));
    const QString folder = f.tree.mkdir(f.tree.base() + QStringLiteral("/folder"));
    const QString bundle = f.tree.makeApplication(
        f.tree.base(), QStringLiteral("Iconic"), QStringLiteral("org.example.iconic"), QStringLiteral("1"),
        {{QStringLiteral("CFBundleIconFile"), QStringLiteral("I.png")}});
    savePng(bundle + QStringLiteral("/Contents/Resources/I.png"), solid({64, 64}, Qt::green));
    const QSize size(64, 64);
    // Room for one 64 × 64 picture, not two.
    const qint64 previous = WI::setDecodedIconCacheLimit(64 * 64 * 4 + 4096);

    const quint64 before = WI::iconFileDecodes();
    struct Step
    {
        const char* what;
        QString path;
        quint64 decodes; // counted since the start
    };
    // With room for one picture, each change between folder and bundle pushes the other one out
    // and costs a decode. Only the second step repeats the path before it, so the total stays at 1
    // there.
    const Step steps[] = {
        {"first folder icon", folder, 1},
        {"kept", folder, 1},
        {"the bundle icon takes the place", bundle, 2},
        {"the folder icon went", folder, 3},
        {"and the bundle icon then", bundle, 4},
    };
    for (const Step& step : steps) {
        // EXPECT and not ASSERT: a failed ASSERT would leave the test before the limit is put
        // back.
        EXPECT_FALSE(WI::iconForFile(step.path, size).isNull()) << step.what;
        EXPECT_EQ(WI::iconFileDecodes() - before, step.decodes) << step.what;
    }
    // Without this, tests that run later in the same process would keep the tiny limit; a single
    // 512 × 512 picture of 1 MiB would not fit, and the counts of shared decodes would no longer
    // hold.
    WI::setDecodedIconCacheLimit(previous);
}

TEST(WorkspaceIcons, TheDesktopsApplicationsShowTheIconTheirEntryNames)
{
    ThemeFixture f{ThemeFixture::InHome{}};
    f.writeTheme(QStringLiteral("hicolor"), {},
                 {QStringLiteral("48x48/apps"), QStringLiteral("256x256/apps")});
    const QString apps = f.icons() + QStringLiteral("/hicolor/48x48/apps/");
    // Yellow is the theme's general application icon, so a yellow result below means that the
    // application's own icon was not found.
    savePng(apps + QStringLiteral("application-x-executable.png"), solid({48, 48}, Qt::yellow));
    savePng(apps + QStringLiteral("sample-viewer.png"), solid({48, 48}, Qt::red));
    // The theme also has an icon of the deployment's name: the deployment's own comes first.
    savePng(apps + QStringLiteral("org.example.Painter.png"), solid({48, 48}, Qt::red));
    // Lies outside the icon theme, so it can be reached only through the full path that an entry
    // gives as its icon.
    const QString file = f.tree.base() + QStringLiteral("/pictures/viewer.png");
    savePng(file, solid({32, 32}, Qt::green));
    const QString entries = f.dataHome() + QStringLiteral("/applications");
    // Writes a desktop entry whose id is also its displayed name and returns its path. The icon
    // may be a theme name or the full path of a file.
    const auto entry = [&](const char* id, const QString& icon) {
        return f.tree.makeDesktopEntry(entries, QLatin1String(id),
                                       {{QStringLiteral("Type"), QStringLiteral("Application")},
                                        {QStringLiteral("Name"), QLatin1String(id)},
                                        {QStringLiteral("Exec"), QStringLiteral("true")},
                                        {QStringLiteral("Icon"), icon}});
    };
    const QRgb made = qRgb(40, 120, 200); // what the fixture's AppImage and Flatpak icons show

    struct Case
    {
        const char* what;
        QString path;
        QRgb expected;
    };
    // Building the table also creates the applications on disk, so all of them are in place before
    // the first icon is asked for.
    const Case cases[] = {
        {"an AppImage: its integration's icon from the theme",
         f.tree
             .makeAppImage(f.tree.homePath(QStringLiteral("Applications")),
                           QStringLiteral("Editor-2.1-x86_64"), true)
             .file,
         made},
        {"an AppImage without integration: the theme's application icon",
         f.tree.makeAppImage(f.tree.homePath(QStringLiteral("Applications")), QStringLiteral("Bare"), false)
             .file,
         qRgb(255, 255, 0)},
        {"an entry naming a file", entry("viewer-file", file), qRgb(0, 255, 0)},
        {"an entry naming a theme icon", entry("sample-viewer", QStringLiteral("sample-viewer")),
         qRgb(255, 0, 0)},
        {"an entry naming an icon no one has", entry("lost", QStringLiteral("no-such-icon")),
         qRgb(255, 255, 0)},
        {"an entry naming a file that is gone", entry("gone", f.tree.base() + QStringLiteral("/gone.png")),
         qRgb(255, 255, 0)},
        {"a Flatpak: its deployment's exported icon",
         f.tree.makeFlatpak(f.tree.path(QStringLiteral("/var/lib/flatpak")),
                            QStringLiteral("org.example.Painter"), QStringLiteral("Painter"),
                            QStringLiteral("3.0")),
         made},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The theme's pictures saved above are 48 × 48, so one size has them enlarged and the
        // other reduced. A null image has the size 0 × 0 and is caught by the size check.
        for (const QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const QImage image = WI::iconForFile(c.path, size);
            ASSERT_EQ(image.size(), size);
            EXPECT_EQ(centre(image), c.expected);
        }
    }
}

TEST(WorkspaceIcons, ADesktopApplicationWithoutAnyIconIsDrawnAsAnApplication)
{
    ThemeFixture f{ThemeFixture::InHome{}}; // no theme at all
    // An entry is a text file: only as an application is it drawn as one.
    const QString entry =
        f.tree.makeDesktopEntry(f.dataHome() + QStringLiteral("/applications"), QStringLiteral("lost"),
                                {{QStringLiteral("Type"), QStringLiteral("Application")},
                                 {QStringLiteral("Name"), QStringLiteral("Lost")},
                                 {QStringLiteral("Exec"), QStringLiteral("true")},
                                 {QStringLiteral("Icon"), QStringLiteral("no-such-icon")}});
    const QImage image = WI::iconForFile(entry, {48, 48});
    // Whole pictures are compared, not just the centre, so drawing the same kind at the same size
    // must give identical pixels each time.
    EXPECT_EQ(image, WI::drawnIcon(WI::Kind::Application, {48, 48}));
    // Shows that the check above means something: if both kinds were drawn alike, it would pass
    // for a plain document too.
    EXPECT_NE(image, WI::drawnIcon(WI::Kind::Document, {48, 48}));
}
