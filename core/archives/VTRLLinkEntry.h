#pragma once

#include "core/archives/VTRLPathEntry.h"

// An alias or a symbolic link read from an archive.
class VTRLLinkEntry : public VTRLPathEntry
{
public:
    static constexpr qint32 kAliasType = 1;
    static constexpr qint32 kSymbolicLinkType = 2;

    // The absolute path the link resolved to when archived; empty when it did not resolve.
    QUrl destinationURL() const { return m_destinationURL; }
    void setDestinationURL(const QUrl& url) { m_destinationURL = url; }
    // kAliasType or kSymbolicLinkType; 0 in a new entry.
    qint32 type() const { return m_type; }
    void setType(qint32 type) { m_type = type; }

private:
    QUrl m_destinationURL;
    qint32 m_type = 0;
};
