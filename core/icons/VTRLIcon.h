#pragma once

#include <QImage>
#include <QString>

#include <memory>

class VTRLIconCache;

// The icon of an item: a handle that names an entry of an icon cache. The image behind
// it is made when it is first read, may be dropped when the cache passes its memory cap,
// and is made again on the next read. The handle keeps its cache alive.
class VTRLIcon
{
public:
    // No identifier, no cache: image() answers null.
    VTRLIcon() = default;
    VTRLIcon(const QString& identifier, std::shared_ptr<VTRLIconCache> cache);
    static std::shared_ptr<VTRLIcon> iconWithIdentifier(const QString& identifier,
                                                        std::shared_ptr<VTRLIconCache> cache);

    // The entry's image, through the cache at every read (loading it when needed); null
    // without identifier or cache, and while a load with a handler is under way.
    QImage image() const;
    // Starts loading the entry's image.
    void load() const;
    QString identifier() const { return m_identifier; }
    std::shared_ptr<VTRLIconCache> cache() const { return m_cache; }

private:
    QString m_identifier;
    std::shared_ptr<VTRLIconCache> m_cache;
};
