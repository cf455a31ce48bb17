#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at path with the bytes: they are written to a temporary file in the
// same folder, flushed, and renamed over the old file. False on any failure, with the
// old file untouched. The folder must exist. Mode bits of an existing file are kept.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace platform
