#pragma once

#include "companions/prefpane/host/PaneBundle.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Installs a pane for the user when it is opened from outside every PreferencePanes folder:
// a copy of the same identifier and at least its version in any of those folders serves as
// it is; otherwise the pane is copied into the user's folder of the program's own data
// ($XDG_DATA_HOME/vantrel/PreferencePanes), whole or not at all, after the user's older
// copies (there or in ~/Library/PreferencePanes, which is read but never written) have gone
// to the user's Trash. The copies of the other domains are root's and are left alone. A copy
// made is announced to the desktop by a desktop entry that opens it with the host again.
class PaneInstaller
{
public:
    struct Result
    {
        QString path;        // the pane to open
        bool copied = false; // whether this run copied it there
    };

    // The pane the host opens for the one given; none, with why, when the copy failed
    // (then no part of it is left in the user's folder). `hostProgram` is the host's own
    // absolute path, for the desktop entry.
    static std::optional<Result> install(const PaneBundle& pane, const QString& hostProgram, QString* error);

    // "$XDG_DATA_HOME/vantrel/PreferencePanes", where panes are installed for the user.
    static QString userFolder();
    // "$XDG_DATA_HOME/applications/<identifier>.desktop".
    static QString desktopEntryPath(const PaneBundle& pane);
    // The desktop entry that opens the installed pane with the host.
    static QByteArray desktopEntry(const PaneBundle& installed, const QString& hostProgram);
    // An argument of the entry's Exec key: double-quoted, with '"', '`', '$' and '\'
    // escaped, '%' doubled, then escaped as a string value is.
    static QString execArgument(const QString& argument);
};
