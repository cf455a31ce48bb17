#pragma once

#include "core/support/VTRLCachedLocalizedURL.h"
#include "core/support/VTRLLocalizedPathComponent.h"

#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

// The display names of path components, asked of the file system once per folder and
// process and kept in a tree. Every published item's location is shown through it.
//
// Nodes are never updated or dropped while the cache lives: a folder renamed after it
// was cached keeps its old display name until the cache is destroyed, and the tree grows
// with every distinct folder looked up. Each lookup is one critical section (display
// names are read inside it), so the cache may be used from any thread.
class VTRLURLLocalizationCache : public std::enable_shared_from_this<VTRLURLLocalizationCache>
{
public:
    // The shared cache, created on the first call. Holders keep it alive even when it is
    // destroyed meanwhile.
    static std::shared_ptr<VTRLURLLocalizationCache> URLLocalizationCache();
    // Forgets the shared cache; the next URLLocalizationCache() makes a new, empty one.
    static void destroyURLLocalizationCache();

    VTRLURLLocalizationCache() = default;
    VTRLURLLocalizationCache(const VTRLURLLocalizationCache&) = delete;
    VTRLURLLocalizationCache& operator=(const VTRLURLLocalizationCache&) = delete;

    // When this is the shared cache, destroyURLLocalizationCache(); otherwise nothing.
    void clean();

    // The localized components of a file URL's path: "/", the startup volume's display
    // name, then the display name of each component. For a path beneath the volumes
    // folder the startup volume's name is left out (the item is on another volume). A
    // path that is relative or has ".." steps gives its plain components, uncached.
    // Empty for a URL that is not a file URL.
    QStringList localizedPathComponents(const QUrl& url);

    // A file URL made from localizedPathComponents(); nullopt when those are empty.
    std::optional<QUrl> localizedURL(const QUrl& url);
    // localizedURL() as an item keeps it: the node of the path's last component (which
    // holds this cache alive) where the path is cached; else the URL itself, empty where
    // localizedURL() gives nullopt. A cache not held by a shared pointer gives URLs only.
    VTRLCachedLocalizedURL cachedLocalizedURL(const QUrl& url);

    // The root node; null before the first lookup. For inspection while no lookup runs.
    const VTRLLocalizedPathComponent* rootComponent() const { return m_rootComponent.get(); }

private:
    // The node of an absolute path of two components or more, made with every missing
    // node above it. Called under m_lock.
    VTRLLocalizedPathComponent* nodeOf(const QString& path, const QStringList& components);
    // localizedURL() as the node of the path's last component, which `holder` keeps alive
    // (none: read only while this cache lives), or as the URL itself where the path is not
    // in the tree; empty for a URL that is not a file's.
    VTRLCachedLocalizedURL localizedForm(const QUrl& url, const std::shared_ptr<const void>& holder);

    std::mutex m_lock;
    std::unique_ptr<VTRLLocalizedPathComponent> m_rootComponent;
};
