#pragma once

#include "core/archives/VTRLPathEntry.h"

// A file read from an archive; its data stay in the archive until it is restored.
class VTRLFileEntry : public VTRLPathEntry
{
public:
    // Archive position of the file's data stream block; 0 in a new entry.
    quint64 chunkOffset() const { return m_chunkOffset; }
    void setChunkOffset(quint64 offset) { m_chunkOffset = offset; }

private:
    quint64 m_chunkOffset = 0;
};
