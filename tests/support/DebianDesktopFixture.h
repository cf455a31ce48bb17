#pragma once

#include <QString>
#include <QStringList>

class FixtureTree;

// The applications of a stock Debian desktop and the files they left in the home, written
// into a fixture tree (all paths below are real paths in that tree):
// - Sample Viewer: the package sample-viewer 1:2.4-1 (Installed-Size 1200 KiB) owns
//   /usr/share/applications/org.example.SampleViewer.desktop, /usr/bin/sample-viewer and
//   its SVG icon in the hicolor theme; its settings folder ~/.config/sample-viewer.
// - helper.desktop in /usr/share/applications: NoDisplay, owned by no package.
// - Painter: the system Flatpak org.example.Painter (metainfo release 3.1) with its data in
//   ~/.var/app/org.example.Painter/{config,data,cache}, one file in each.
// - Notes: the user's entry ~/.local/share/applications/notes.desktop (Name=Notes,
//   Exec=<home>/.local/bin/notes-app %U, a theme icon) and that program, executable.
// - Sample Editor: the AppImage ~/Applications/Sample_Editor-2.1-x86_64.AppImage, its
//   integration entry appimagekit_<md5>-Sample_Editor.desktop in ~/.local/share/applications
//   (Name=Sample Editor, Icon=appimagekit_<md5>_sample-editor; <md5> the hex MD5 of the
//   AppImage's path) with that PNG icon in ~/.local/share/icons/hicolor/256x256/apps, and
//   five leftovers, each holding a file: ~/.config/sample-editor, ~/.cache/sample_editor,
//   ~/.local/share/SampleEditor, ~/.local/state/sample-editor and ~/.sample-editor. The
//   integration drew its icon once more, 48 pixels wide, in hicolor/48x48/apps under the same
//   name. The user's ~/Documents/sample-editor-test.c names it.
// - Loomly Paint: the user's own program unpacked in ~/.local/opt/loomly-paint (bin/loomly-paint,
//   lib/libloomly.so, share/loomly-paint.png), its entry ~/.local/share/applications/
//   loomly-paint.desktop (Name=Loomly Paint, Exec=<that program> %F, Icon=<that PNG>,
//   StartupWMClass=LoomlyPaint) and ~/.config/autostart/lp-tray.desktop running the program
//   with --tray; four leftovers named exactly like it, each holding a file:
//   ~/.config/LoomlyPaint, ~/.cache/loomly-paint, "~/.local/share/Loomly Paint" and
//   ~/.local/state/loomly_paint. Beside them what only looks like it: the user's
//   ~/Documents/loomly-paint-test.c, another program's ~/.config/loomlypaintworks (holding a
//   file), and the user's override ~/.local/share/applications/loomly-paint-remote.desktop
//   (Hidden=true) of the entry of that name the package loomly-remote 0.9-1 installed in
//   /usr/share/applications.
// The XDG folders are the tree's defaults (FixtureTree sets them).
struct DebianDesktopFixture
{
    explicit DebianDesktopFixture(const FixtureTree& tree);

    static constexpr qint64 kViewerInstalledKiB = 1200;

    QString viewerEntry;
    QString viewerProgram;
    QString viewerIcon;
    QString viewerSettings; // the folder

    QString helperEntry;

    QString painter;         // <root>/var/lib/flatpak/app/org.example.Painter
    QStringList painterData; // the file in config, data and cache, in that order

    QString notesEntry;
    QString notesProgram;

    QString editor; // the AppImage
    QString editorEntry;
    QString editorIcon;      // 256 pixels
    QString editorSmallIcon; // 48 pixels, the same name
    // The folders ~/.config/sample-editor, ~/.cache/sample_editor, ~/.local/share/SampleEditor,
    // ~/.local/state/sample-editor, then the file ~/.sample-editor.
    QStringList editorLeftovers;
    QString editorDocument; // ~/Documents/sample-editor-test.c

    QString paint; // the entry
    QString paintFolder;
    QString paintProgram;
    QString paintAutostart;
    // The folders ~/.config/LoomlyPaint, ~/.cache/loomly-paint, ~/.local/share/Loomly Paint,
    // ~/.local/state/loomly_paint.
    QStringList paintLeftovers;
    QString paintDocument;  // ~/Documents/loomly-paint-test.c
    QString paintLookalike; // ~/.config/loomlypaintworks
    QString remoteOverride; // ~/.local/share/applications/loomly-paint-remote.desktop
    QString remoteEntry;    // /usr/share/applications/loomly-paint-remote.desktop
};
