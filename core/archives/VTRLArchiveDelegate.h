#pragma once

#include <QtGlobal>

class VTRLArchive;

// Receives an archive's progress. Messages arrive synchronously on the main thread, so
// work with a delegate must not run there. Both have empty defaults: a delegate answers
// what it cares about.
class VTRLArchiveDelegate
{
public:
    virtual ~VTRLArchiveDelegate() = default;
    // While writing: `entry` of `of` files and links are in the archive.
    virtual void archiveDidcompressEntry(VTRLArchive* archive, quint64 entry, quint64 of)
    {
        Q_UNUSED(archive)
        Q_UNUSED(entry)
        Q_UNUSED(of)
    }
    // While extracting: `entry` of `of` files and links are restored.
    virtual void archiveDidUncompressEntry(VTRLArchive* archive, quint64 entry, quint64 of)
    {
        Q_UNUSED(archive)
        Q_UNUSED(entry)
        Q_UNUSED(of)
    }
};
