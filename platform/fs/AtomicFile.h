#pragma once

#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace platform {

// Replaces the file at path with the bytes: they are written to a temporary file in the
// same folder, flushed, and renamed over the old file. False on any failure, with the
// old file untouched. The folder must exist. Mode bits of an existing file are kept; a new
// file gets newFileMode when given, else 0666 less the umask. A link at path is written
// through: its target is the file replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         std::optional<mode_t> newFileMode = std::nullopt);

// A file that takes the place of its target whole or not at all, for writers that
// stream what they write (archives).
//
// open() creates a working file in the target's folder, without a name where the file
// system allows, else under a fresh hidden name (WorkingItems); commit() flushes it to
// the disk, names it and renames it over the target in one step. Until then the target
// is untouched, and a working file that is not committed is removed, at the latest when
// the object goes away: a failed or abandoned write leaves the old file as it was and
// nothing beside it. A writer killed before it could remove its working file leaves at
// most a named one, which the next open() in that folder removes. One thread at a time.
class AtomicFile
{
public:
    // Nothing is created yet. The path's last component must be a plain name.
    explicit AtomicFile(const QString& path);
    // The file `name` (a plain name) in a folder the caller has opened itself, so that
    // nothing is reached by path again: neither the folder nor, as always, a link at the
    // file's place, which the new file replaces without following.
    AtomicFile(ConfinedFolder folder, const QByteArray& name);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The mode the file gets whatever the umask and whatever it replaces; set before
    // open().
    void setMode(mode_t mode) { m_mode = mode; }

    // Creates the working file, open for reading and writing: a new file gets mode 0666
    // less the umask, a replacement the mode bits of the file it replaces, unless
    // setMode() said otherwise. Answers 0 or the errno of the failure (EINVAL for a path
    // without a plain last name).
    int open();
    // The working file's descriptor while it is open, else -1. Owned by this object.
    int fd() const { return m_file.get(); }
    // Flushes the working file to the disk and renames it over the target. Answers 0
    // or the errno of the failure; the working file is gone afterwards either way.
    int commit();
    // Removes the working file, if any.
    void discard();

private:
    QString m_path; // empty when the folder was given
    ConfinedFolder m_folder;
    QByteArray m_name;
    std::optional<mode_t> m_mode;
    QByteArray m_workingName;
    FileDescriptor m_file;
};

} // namespace platform
