#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The whole contents of a file that holds at most maxBytes; nullopt when it cannot be
// opened or read, or holds more. The buffer is sized to what the file holds, never to
// the bound, so many small reads cost only their own bytes. A file that grows while it
// is read is refused once it passes the bound; one whose size the system does not know
// in advance (under /proc) is read in steps.
std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes);

} // namespace platform
