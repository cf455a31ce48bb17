#pragma once

#include <QString>

// The programs the desktop starts when the user logs in: XDG autostart entries,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
namespace platform {

// Where the login item of that identifier has its entry.
QString loginItemPath(const QString& identifier);

// Tells the desktop to start the login item no more: its entry, when there is one, gets
// Hidden=true in its "[Desktop Entry]" group, the file replaced atomically. When there is
// none nothing is written. False when an existing entry could not be read or rewritten.
bool disableLoginItem(const QString& identifier);

} // namespace platform
