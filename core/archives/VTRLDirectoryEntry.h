#pragma once

#include "core/archives/VTRLPathEntry.h"

#include <QList>

// A folder read from an archive, with the entries inside it.
class VTRLDirectoryEntry : public VTRLPathEntry
{
public:
    // The children's IDs as the archive lists them, in listing order; filled while
    // loading and consumed when the hierarchy is built.
    QList<quint32>& childIDs() { return m_childIDs; }
    const QList<quint32>& childIDs() const { return m_childIDs; }
    // The child entries in listing order, once the hierarchy is built; owned here.
    QList<std::shared_ptr<VTRLPathEntry>>& children() { return m_children; }
    const QList<std::shared_ptr<VTRLPathEntry>>& children() const { return m_children; }

private:
    QList<quint32> m_childIDs;
    QList<std::shared_ptr<VTRLPathEntry>> m_children;
};
