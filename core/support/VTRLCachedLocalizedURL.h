#pragma once

#include <QUrl>

#include <memory>

class VTRLLocalizedPathComponent;

// A localized URL as an item keeps it. Most are a reference to the localized-path cache's
// node of their last component, whose chain of parents already holds every display name
// of the path, so an item keeps no URL text of its own (a search's results are mostly such
// items); the reference keeps the cache alive. Any other localized URL is kept as itself.
// url() gives the same URL either way.
//
// Nodes never change once made, so url() may run on any thread without the cache's lock.
class VTRLCachedLocalizedURL
{
public:
    // No localized URL.
    VTRLCachedLocalizedURL() = default;
    // A localized URL kept as itself.
    explicit VTRLCachedLocalizedURL(QUrl url) : m_url(std::move(url)) {}
    // The URL of a cache node: "/" followed by the display names from the root's (the
    // startup volume's) down to the node's, the root's left out when withoutVolumeName.
    VTRLCachedLocalizedURL(std::shared_ptr<const VTRLLocalizedPathComponent> node, bool withoutVolumeName)
        : m_node(std::move(node)), m_withoutVolumeName(withoutVolumeName)
    {}

    QUrl url() const;
    bool isEmpty() const { return !m_node && m_url.isEmpty(); }

private:
    QUrl m_url;
    std::shared_ptr<const VTRLLocalizedPathComponent> m_node;
    bool m_withoutVolumeName = false;
};
