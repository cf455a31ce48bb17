#include "core/support/VTRLURLLocalizationCache.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/system/DomainFolders.h"

#include <utility>

namespace {

std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<VTRLURLLocalizationCache>& sharedCache()
{
    static std::shared_ptr<VTRLURLLocalizationCache> cache;
    return cache;
}

QString displayNameOf(const QString& path)
{
    return VTRLLanguageAuxiliaries::localizedLastPathComponentOfPath(path);
}

// True when the path lies beneath the volumes folder, i.e. on another volume.
bool isOnAnotherVolume(const QString& path)
{
    const QString volumes = platform::volumesFolder();
    const QString prefix = volumes.endsWith(u'/') ? volumes : volumes + u'/';
    return path.startsWith(prefix) && path.size() > prefix.size();
}

} // namespace

std::shared_ptr<VTRLURLLocalizationCache> VTRLURLLocalizationCache::URLLocalizationCache()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedCache())
        sharedCache() = std::make_shared<VTRLURLLocalizationCache>();
    return sharedCache();
}

void VTRLURLLocalizationCache::destroyURLLocalizationCache()
{
    std::shared_ptr<VTRLURLLocalizationCache> old;
    {
        std::lock_guard lock(sharedMutex());
        old.swap(sharedCache());
    }
    // The tree is released here, or by the last holder, outside the shared lock.
}

void VTRLURLLocalizationCache::clean()
{
    bool shared;
    {
        std::lock_guard lock(sharedMutex());
        shared = sharedCache().get() == this;
    }
    if (shared)
        destroyURLLocalizationCache();
}

namespace {

// Paths that are relative or climb are shown as they are and never cached.
bool isCacheable(const QString& path)
{
    return path.startsWith(u'/') && !path.contains(QLatin1String("/../")) &&
           !path.endsWith(QLatin1String("/.."));
}

} // namespace

VTRLLocalizedPathComponent* VTRLURLLocalizationCache::nodeOf(const QString& path,
                                                             const QStringList& components)
{
    if (!m_rootComponent) {
        m_rootComponent = std::make_unique<VTRLLocalizedPathComponent>();
        m_rootComponent->setName(QStringLiteral("/"));
        m_rootComponent->setLocalizedName(displayNameOf(QStringLiteral("/")));
    }
    VTRLLocalizedPathComponent* node = m_rootComponent.get();
    // Each prefix is the one before it and a component, built in place: the cost of a
    // lookup grows with the path's length, not with its square.
    QString soFar;
    soFar.reserve(path.size());
    for (qsizetype i = 1; i < components.size(); ++i) {
        const QString& name = components.at(i);
        soFar += u'/';
        soFar += name;
        // Looked up through the reading accessor: a leaf makes no table of children.
        const VTRLLocalizedPathComponent::Children& children = std::as_const(*node).childs();
        auto found = children.find(name);
        if (found == children.end()) {
            auto child = std::make_unique<VTRLLocalizedPathComponent>();
            child->setName(name);
            // Most names are their own display names: the node then keeps one string, not two.
            const QString displayName = displayNameOf(soFar);
            child->setLocalizedName(displayName == name ? name : displayName);
            child->setParent(node);
            found = node->childs().emplace(name, std::move(child)).first;
        }
        node = found->second.get();
    }
    return node;
}

QStringList VTRLURLLocalizationCache::localizedPathComponents(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    const QStringList components = StringAdditions::pathComponents(path);
    if (!isCacheable(path))
        return components;

    std::lock_guard lock(m_lock);
    if (components.size() == 1) // the root itself
        return {QStringLiteral("/"), displayNameOf(QStringLiteral("/"))};

    const VTRLLocalizedPathComponent* node = nodeOf(path, components);
    QStringList result(components.size() + 1);
    for (qsizetype i = result.size() - 1; node; --i, node = node->parent())
        result[i] = node->localizedName();
    result[0] = QStringLiteral("/");
    if (isOnAnotherVolume(path))
        result.removeAt(1);
    return result;
}

VTRLCachedLocalizedURL VTRLURLLocalizationCache::localizedForm(const QUrl& url,
                                                               const std::shared_ptr<const void>& holder)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QStringList components = isCacheable(path) ? StringAdditions::pathComponents(path) : QStringList();
    if (components.size() < 2) {
        // Not in the tree (not a file's URL, relative, climbing, or the root itself): the
        // URL of its components. The root's "/" joined to the next component gives one
        // slash too many, taken off in place.
        const QStringList plain = localizedPathComponents(url);
        if (plain.isEmpty())
            return {};
        QString text = plain.join(u'/');
        if (plain.first() == QLatin1String("/") && plain.size() > 1)
            text.remove(0, 1);
        return VTRLCachedLocalizedURL(QUrl::fromLocalFile(text));
    }
    std::lock_guard lock(m_lock);
    const VTRLLocalizedPathComponent* node = nodeOf(path, components);
    return VTRLCachedLocalizedURL(std::shared_ptr<const VTRLLocalizedPathComponent>(holder, node),
                                  isOnAnotherVolume(path));
}

VTRLCachedLocalizedURL VTRLURLLocalizationCache::cachedLocalizedURL(const QUrl& url)
{
    const std::shared_ptr<VTRLURLLocalizationCache> self = weak_from_this().lock();
    if (!self)
        return VTRLCachedLocalizedURL(localizedURL(url).value_or(QUrl()));
    return localizedForm(url, self);
}

std::optional<QUrl> VTRLURLLocalizationCache::localizedURL(const QUrl& url)
{
    // The node is read while this cache lives: the form needs no holder.
    const VTRLCachedLocalizedURL localized = localizedForm(url, nullptr);
    if (localized.isEmpty())
        return std::nullopt;
    return localized.url();
}
