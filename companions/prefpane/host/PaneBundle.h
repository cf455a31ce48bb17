#pragma once

#include "platform/system/DomainFolders.h"

#include <QList>
#include <QString>

#include <optional>

// A preference pane bundle as the preferences host reads it: its folder and the facts of
// its Info.plist the host acts on.
struct PaneBundle
{
    QString path; // absolute, without a trailing separator
    QString identifier;
    QString executable; // CFBundleExecutable
    QString name;       // CFBundleName, else the folder's name without its extension
    qint64 version = 0; // CFBundleVersion as an integer; 0 when missing or not one
    QString iconFile;   // NSPrefPaneIconFile; may be empty
    QString principalClass;

    // The bundle's executable, Contents/MacOS/<executable>.
    QString executablePath() const;
    // The pane's icon file in Contents/Resources; empty when the bundle names none.
    QString iconPath() const;

    // The pane at the folder; none, with why, when the folder holds no Info.plist with a
    // CFBundleIdentifier and a CFBundleExecutable.
    static std::optional<PaneBundle> read(const QString& path, QString* error = nullptr);

    // A pane found in a PreferencePanes folder.
    struct Installed;
    // Every pane in the PreferencePanes folders of all domains (their immediate contents,
    // folders named "*.prefPane" that read as panes), sorted by path.
    static QList<Installed> installed();
    // Whether the path lies in (or is) one of those folders.
    static bool liesInPreferencePanesFolder(const QString& path);
    // "user", "local", "network" or "system".
    static QString domainName(platform::Domain domain);
};

struct PaneBundle::Installed
{
    PaneBundle pane;
    platform::Domain domain;
};
