#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <atomic>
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

// Reads from the descriptor until the buffer is full or the file ends (a read cut short
// by a signal is tried again); the count read, or -1 on a read error.
qint64 readFully(int fd, char* buffer, qint64 length);

// Whether two regular files (opened with openRegularFile()) hold the same bytes, read
// side by side in blocks; `cancel` (may be null) is tested before each block. False when
// either cannot be opened or read to its end, when they differ in length or in any byte,
// and when cancelled: only a comparison that ran to the end of both says "equal".
bool haveSameContents(const QByteArray& nativePathA, const QByteArray& nativePathB,
                      const std::atomic<bool>* cancel = nullptr);

} // namespace platform
