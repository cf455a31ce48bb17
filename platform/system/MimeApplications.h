#pragma once

#include <QString>
#include <QStringList>

// Which installed applications open files of a MIME type, as the desktop's own opener
// finds them (the freedesktop MIME applications associations): the "mimeapps.list" files
// of the user's and the system's configuration and data folders (desktop-specific ones
// first, named after XDG_CURRENT_DESKTOP), and the desktop entries of the applications
// folders whose MimeType names the type.
namespace platform {

// The largest "mimeapps.list" read; a larger one is taken as empty.
constexpr qint64 kMaxMimeAppsListBytes = 1024 * 1024;

// The desktop file IDs ("org.example.Viewer.desktop") of the applications for the type, each
// once: the defaults first, then the added associations, then the entries that name the
// type, in the order of their folders. An application counts only while its entry is in
// an applications folder, is an application (Type=Application), is not hidden and has a
// command, and no list removes it for the type. Types are compared without regard to case.
QStringList applicationsForMimeType(const QString& mimeType);

} // namespace platform
