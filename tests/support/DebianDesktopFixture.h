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
//   ~/.local/share/SampleEditor, ~/.local/state/sample-editor and ~/.sample-editor.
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
    QString editorIcon;
    // The folders ~/.config/sample-editor, ~/.cache/sample_editor, ~/.local/share/SampleEditor,
    // ~/.local/state/sample-editor, then the file ~/.sample-editor.
    QStringList editorLeftovers;
};
