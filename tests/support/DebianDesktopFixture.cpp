/*
 * Writes a set of made-up applications, with their programs, menu entries, icons and leftover
 * data, into a fixture tree and keeps the resulting paths in public members for tests to compare
 * against. The constructor does the work in one pass, application by application, and two local
 * helpers draw the PNG icons and set the program modes. Order matters within an application: a
 * path returned by one write goes into the entry, hash or list that follows. The applications
 * differ in how they were installed and in how closely their files' names match, so that real
 * leftovers lie beside files that merely resemble them.
 */
#include "tests/support/DebianDesktopFixture.h"

#include "tests/support/FixtureTree.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// An application icon as a PNG: a rounded tile of the colour with a white pane on it, so
// that a picture of a list shows each application's own icon.
QByteArray iconPng(int side, const QColor& colour)
{
    // A QImage made from a size starts with undefined pixels, so the transparent fill must come
    // before any drawing. The format needs an alpha channel for the corners outside the tile to
    // stay clear.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded, so the drawing is finished
        // when save() reads the pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Sizes are fractions of the side, so one drawing serves every icon size. With side 256
        // the tile starts at 15.36, is 225.28 wide and so leaves 15.36 on the far side too.
        painter.drawRoundedRect(QRectF(side * 0.06, side * 0.06, side * 0.88, side * 0.88), side * 0.18,
                                side * 0.18);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(side * 0.25, side * 0.25, side * 0.5, side * 0.4), side * 0.05,
                                side * 0.05);
        // The bar takes the tile's colour at its brightness divided by 1.3, to stand out on the
        // white. It spans 0.5 to 0.6 of the height, inside the pane's 0.25 to 0.65.
        painter.setBrush(colour.darker(130));
        painter.drawRect(QRectF(side * 0.3, side * 0.5, side * 0.4, side * 0.1));
    }
    QByteArray bytes;
    // The buffer writes straight into the byte array, which is declared first and therefore
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

// The Sample Viewer's scalable icon: an eye on a green tile.
const char kViewerSvg[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <rect x="8" y="8" width="112" height="112" rx="22" fill="#2e9d5b"/>
  <path d="M20 64 Q64 24 108 64 Q64 104 20 64 Z" fill="#ffffff"/>
  <circle cx="64" cy="64" r="18" fill="#1d5f38"/>
  <circle cx="64" cy="64" r="7" fill="#ffffff"/>
</svg>
)";

// Gives the file mode 0755. setPermissions() replaces the whole mode, so the read and write bits
// have to be listed along with the execute bits.
void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

DebianDesktopFixture::DebianDesktopFixture(const FixtureTree& tree)
{
    // These spell out the XDG default folders instead of asking the environment, so they fit only
    // while the tree keeps those defaults.
    const QString applications = tree.path(QStringLiteral("/usr/share/applications"));
    const QString config = tree.homePath(QStringLiteral(".config"));
    const QString dataHome = tree.homePath(QStringLiteral(".local/share"));
    const QString cache = tree.homePath(QStringLiteral(".cache"));
    const QString state = tree.homePath(QStringLiteral(".local/state"));

    // Sample Viewer, from a Debian package.
    viewerProgram =
        tree.writeFile(tree.path(QStringLiteral("/usr/bin/sample-viewer")), QByteArray("\x7f"
                                                                                       "ELF\x02\x01\x01",
                                                                                       7) +
                                                                                QByteArray(4096, '\0'));
    // The desktop entry below names this program in TryExec, and by the desktop entry rules an
    // entry whose TryExec is not executable may be left out of menus.
    makeExecutable(viewerProgram);
    // The file's base name must equal the entry's Icon value, since an icon theme is searched by
    // that name.
    viewerIcon = tree.writeFile(
        tree.path(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/org.example.SampleViewer.svg")),
        kViewerSvg);
    viewerEntry =
        tree.makeDesktopEntry(applications, QStringLiteral("org.example.SampleViewer"),
                              {{QStringLiteral("Type"), QStringLiteral("Application")},
                               {QStringLiteral("Name"), QStringLiteral("Sample Viewer")},
                               {QStringLiteral("Name[de]"), QStringLiteral("Beispielbetrachter")},
                               {QStringLiteral("Comment"), QStringLiteral("Look at pictures")},
                               {QStringLiteral("TryExec"), QStringLiteral("sample-viewer")},
                               {QStringLiteral("Exec"), QStringLiteral("sample-viewer %F")},
                               {QStringLiteral("Icon"), QStringLiteral("org.example.SampleViewer")},
                               {QStringLiteral("Categories"), QStringLiteral("Graphics;Viewer;")},
                               {QStringLiteral("MimeType"), QStringLiteral("image/png;image/jpeg;")}});
    // The file list holds system paths, as dpkg records them, not the real paths under the fixture
    // root that the members keep. The size is only declared: the program written above has 4103
    // bytes, far from 1200 KiB. In the version, the 1 before the colon is the epoch.
    tree.addDebPackage(
        QStringLiteral("sample-viewer"), QStringLiteral("1:2.4-1"), kViewerInstalledKiB,
        {QStringLiteral("/."), QStringLiteral("/usr"), QStringLiteral("/usr/bin"),
         QStringLiteral("/usr/bin/sample-viewer"), QStringLiteral("/usr/share"),
         QStringLiteral("/usr/share/applications"),
         QStringLiteral("/usr/share/applications/org.example.SampleViewer.desktop"),
         QStringLiteral("/usr/share/icons/hicolor/scalable/apps/org.example.SampleViewer.svg")});
    // The settings are missing from the package's file list, so only their name ties them to the
    // application.
    viewerSettings = tree.mkdir(config + QStringLiteral("/sample-viewer"));
    tree.writeFile(viewerSettings + QStringLiteral("/viewer.conf"), "[view]\nzoom=fit\n");

    // A helper's entry that menus do not show.
    helperEntry =
        tree.makeDesktopEntry(applications, QStringLiteral("helper"),
                              {{QStringLiteral("Type"), QStringLiteral("Application")},
                               {QStringLiteral("Name"), QStringLiteral("Sample Helper")},
                               {QStringLiteral("Exec"), QStringLiteral("/usr/libexec/sample-helper")},
                               {QStringLiteral("NoDisplay"), QStringLiteral("true")}});

    // Painter, a system Flatpak, and its data in the home.
    painter =
        tree.makeFlatpak(tree.path(QStringLiteral("/var/lib/flatpak")), QStringLiteral("org.example.Painter"),
                         QStringLiteral("Painter"), QStringLiteral("3.1"));
    // Flatpak keeps an application's data in a folder named by its ID, so the last part must equal
    // the ID given to makeFlatpak() above.
    const QString painterHome = tree.homePath(QStringLiteral(".var/app/org.example.Painter"));
    // A braced list is evaluated from left to right, which gives the order config, data, cache.
    // The sizes differ (19, 3000 and 5000 bytes, 8019 together), so a sum that misses one file
    // shows which.
    painterData = {
        tree.writeFile(painterHome + QStringLiteral("/config/painter.conf"), "[canvas]\nwidth=800\n"),
        tree.writeFile(painterHome + QStringLiteral("/data/brushes.dat"), QByteArray(3000, 'b')),
        tree.writeFile(painterHome + QStringLiteral("/cache/thumbnails.db"), QByteArray(5000, 't')),
    };

    // Notes, installed by the user alone.
    notesProgram = tree.writeFile(tree.homePath(QStringLiteral(".local/bin/notes-app")),
                                  "#!/bin/sh\n# Notes: a small note taker.\nexit 0\n");
    makeExecutable(notesProgram);
    // Exec holds the program's real path, fixture root included, so the program must be written
    // first. Sample Viewer's entry gives a bare name instead, which has to be searched for.
    notesEntry = tree.makeDesktopEntry(dataHome + QStringLiteral("/applications"), QStringLiteral("notes"),
                                       {{QStringLiteral("Type"), QStringLiteral("Application")},
                                        {QStringLiteral("Name"), QStringLiteral("Notes")},
                                        {QStringLiteral("Exec"), notesProgram + QStringLiteral(" %U")},
                                        {QStringLiteral("Icon"), QStringLiteral("accessories-text-editor")},
                                        {QStringLiteral("Categories"), QStringLiteral("Office;")}});

    // Sample Editor, an AppImage the desktop integrated, and what it left in the home.
    const FixtureTree::AppImage image = tree.makeAppImage(tree.homePath(QStringLiteral("Applications")),
                                                          QStringLiteral("Sample_Editor-2.1-x86_64"), false);
    editor = image.file;
    {
        // The squashfs payload after the runtime.
        QFile file(editor);
        // Append keeps what makeAppImage() wrote; WriteOnly alone would truncate it. The file
        // grows by 20000 bytes and is closed at the end of the block.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QByteArray(20000, 'p'));
    }
    // The hash is taken of the path's UTF-8 text, not of the file's content, so appending the
    // payload does not change it. It does change with the tree's location, which is why the names
    // below are computed and tests should read them from the members.
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(editor.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString iconName = QStringLiteral("appimagekit_") + md5 + QStringLiteral("_sample-editor");
    editorIcon = tree.writeFile(dataHome + QStringLiteral("/icons/hicolor/256x256/apps/") + iconName +
                                    QStringLiteral(".png"),
                                iconPng(256, QColor(200, 90, 40)));
    // Same name and colour as the larger icon, in another size folder: a lookup that stops at its
    // first hit finds only one of the two.
    editorSmallIcon = tree.writeFile(dataHome + QStringLiteral("/icons/hicolor/48x48/apps/") + iconName +
                                         QStringLiteral(".png"),
                                     iconPng(48, QColor(200, 90, 40)));
    // The entry's file name joins the hash with a hyphen where the icon name uses an underscore.
    // Exec and TryExec both hold the AppImage's full path, which is the text that was hashed.
    editorEntry =
        tree.makeDesktopEntry(dataHome + QStringLiteral("/applications"),
                              QStringLiteral("appimagekit_") + md5 + QStringLiteral("-Sample_Editor"),
                              {{QStringLiteral("Type"), QStringLiteral("Application")},
                               {QStringLiteral("Name"), QStringLiteral("Sample Editor")},
                               {QStringLiteral("Exec"), editor + QStringLiteral(" %U")},
                               {QStringLiteral("TryExec"), editor},
                               {QStringLiteral("Icon"), iconName},
                               {QStringLiteral("Categories"), QStringLiteral("Development;")},
                               {QStringLiteral("X-AppImage-Version"), QStringLiteral("2.1")}});
    // The names spell the application in different ways: sample-editor, sample_editor and
    // SampleEditor become equal only once case and separators are ignored. The writes below pick
    // the folders by index, so the order must stay; the last item is a file and needs no filling.
    editorLeftovers = {
        tree.mkdir(config + QStringLiteral("/sample-editor")),
        tree.mkdir(cache + QStringLiteral("/sample_editor")),
        tree.mkdir(dataHome + QStringLiteral("/SampleEditor")),
        tree.mkdir(state + QStringLiteral("/sample-editor")),
        tree.writeFile(tree.homePath(QStringLiteral(".sample-editor")), "first-run=done\n"),
    };
    tree.writeFile(editorLeftovers[0] + QStringLiteral("/settings.ini"), "[editor]\ntheme=light\n");
    tree.writeFile(editorLeftovers[1] + QStringLiteral("/index.cache"), QByteArray(8000, 'c'));
    tree.writeFile(editorLeftovers[2] + QStringLiteral("/snippets.db"), QByteArray(2000, 's'));
    tree.writeFile(editorLeftovers[3] + QStringLiteral("/session.json"), "{\"open\": []}\n");
    // Ignoring case and separators, this name also begins with sampleeditor, but it is the user's
    // document and stays out of editorLeftovers.
    editorDocument = tree.writeFile(tree.homePath(QStringLiteral("Documents/sample-editor-test.c")),
                                    "int main(void) { return 0; }\n");

    // Loomly Paint, the user's own program unpacked in ~/.local/opt, and what it left.
    paintFolder = tree.mkdir(tree.homePath(QStringLiteral(".local/opt/loomly-paint")));
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. The length 7 counts one byte for \x7f, three for ELF and three for
    // the escapes after it.
    paintProgram =
        tree.writeFile(paintFolder + QStringLiteral("/bin/loomly-paint"), QByteArray("\x7f"
                                                                                     "ELF\x02\x01\x01",
                                                                                     7) +
                                                                              QByteArray(6000, '\0'));
    makeExecutable(paintProgram);
    tree.writeFile(paintFolder + QStringLiteral("/lib/libloomly.so"), QByteArray(9000, 'l'));
    // This icon lies inside the program's own folder and the entry names it by full path, so no
    // icon theme is involved.
    const QString paintIcon = tree.writeFile(paintFolder + QStringLiteral("/share/loomly-paint.png"),
                                             iconPng(128, QColor(40, 140, 200)));
    paint = tree.makeDesktopEntry(dataHome + QStringLiteral("/applications"), QStringLiteral("loomly-paint"),
                                  {{QStringLiteral("Type"), QStringLiteral("Application")},
                                   {QStringLiteral("Name"), QStringLiteral("Loomly Paint")},
                                   {QStringLiteral("Exec"), paintProgram + QStringLiteral(" %F")},
                                   {QStringLiteral("Icon"), paintIcon},
                                   {QStringLiteral("StartupWMClass"), QStringLiteral("LoomlyPaint")},
                                   {QStringLiteral("Categories"), QStringLiteral("Graphics;")}});
    // The file name lp-tray does not contain the application's name; Exec, which runs
    // paintProgram, is the firm link between the two.
    paintAutostart =
        tree.makeDesktopEntry(config + QStringLiteral("/autostart"), QStringLiteral("lp-tray"),
                              {{QStringLiteral("Type"), QStringLiteral("Application")},
                               {QStringLiteral("Name"), QStringLiteral("Loomly Paint Tray")},
                               {QStringLiteral("Exec"), paintProgram + QStringLiteral(" --tray")}});
    // Each name folds to loomlypaint when case, spaces, hyphens and underscores are dropped. The
    // writes below rely on this order.
    paintLeftovers = {
        tree.mkdir(config + QStringLiteral("/LoomlyPaint")),
        tree.mkdir(cache + QStringLiteral("/loomly-paint")),
        tree.mkdir(dataHome + QStringLiteral("/Loomly Paint")),
        tree.mkdir(state + QStringLiteral("/loomly_paint")),
    };
    tree.writeFile(paintLeftovers[0] + QStringLiteral("/settings.ini"), "[canvas]\nlayers=4\n");
    tree.writeFile(paintLeftovers[1] + QStringLiteral("/thumbnails.db"), QByteArray(6000, 't'));
    tree.writeFile(paintLeftovers[2] + QStringLiteral("/palettes.json"), "{\"palettes\": []}\n");
    tree.writeFile(paintLeftovers[3] + QStringLiteral("/recent.json"), "{\"recent\": []}\n");
    paintDocument = tree.writeFile(tree.homePath(QStringLiteral("Documents/loomly-paint-test.c")),
                                   "int main(void) { return 1; }\n");
    // Folded, this name is loomlypaintworks: its first 11 letters match loomlypaint, but five more
    // follow. Matching by prefix would wrongly take the folder, while comparing whole names leaves
    // it alone.
    paintLookalike = tree.mkdir(config + QStringLiteral("/loomlypaintworks"));
    tree.writeFile(paintLookalike + QStringLiteral("/works.conf"), "[works]\nrun=1\n");

    // The package loomly-remote's entry, which the user hid from the menu.
    remoteEntry = tree.makeDesktopEntry(applications, QStringLiteral("loomly-paint-remote"),
                                        {{QStringLiteral("Type"), QStringLiteral("Application")},
                                         {QStringLiteral("Name"), QStringLiteral("Loomly Paint Remote")},
                                         {QStringLiteral("Exec"), QStringLiteral("loomly-paint-remote %U")}});
    // The package is called loomly-remote but its entry loomly-paint-remote, so the owner is found
    // through the file list, not by comparing names.
    tree.addDebPackage(QStringLiteral("loomly-remote"), QStringLiteral("0.9-1"), 40,
                       {QStringLiteral("/."), QStringLiteral("/usr"), QStringLiteral("/usr/share"),
                        QStringLiteral("/usr/share/applications"),
                        QStringLiteral("/usr/share/applications/loomly-paint-remote.desktop")});
    // An entry in the user's data folder takes precedence over the system's entry of the same file
    // name, and Hidden=true makes it count as deleted. The base name must therefore equal
    // remoteEntry's. The file has no Type, Name or Exec, so nothing in it but its file name tells
    // what it belongs to.
    remoteOverride = tree.writeFile(dataHome + QStringLiteral("/applications/loomly-paint-remote.desktop"),
                                    "[Desktop Entry]\nHidden=true\n");
}
