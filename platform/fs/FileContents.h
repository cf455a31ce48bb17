#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Opens a file for reading, following links, and answers it only when it is a regular
// file. Anything else is refused before it is opened (opening a device may act on it);
// the open itself does not wait, and the open descriptor is examined again, so an item
// swapped for a named pipe or a device in between is never read and never blocks.
// Invalid otherwise, errno telling why: the system's own error, EISDIR for a folder,
// EOPNOTSUPP for anything else that is not a regular file.
FileDescriptor openRegularFile(const QByteArray& nativePath);

// The whole contents of a regular file (opened with openRegularFile()) that holds at
// most maxBytes; nullopt when it cannot be opened or read, is not a regular file, or
// holds more. The buffer is sized to what the file holds, never to the bound, so many
// small reads cost only their own bytes. A file that grows while it is read is refused
// once it passes the bound; one whose size the system does not know in advance (under
// /proc) is read in steps. On nullopt errno tells why: openRegularFile()'s reasons, a read
// error, or EFBIG for a file that holds more.
std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes);

} // namespace platform
