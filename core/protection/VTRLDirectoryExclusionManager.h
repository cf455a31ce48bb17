#pragma once

#include <QSet>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

// The folders the user told the system to leave alone: nothing inside them is ever
// offered for removal. The set is replaced from the main thread and tested from every
// thread; a test works on the set it found when it began.
class VTRLDirectoryExclusionManager
{
public:
    // Posted on the default centre by the manager (as the object) on the thread that set
    // a new set; user information "excludedDirectories": the new URLs, sorted.
    static constexpr const char* kExcludedDirectoriesDidChangeNotification = "excludedDirectoriesDidChange";
    static constexpr const char* kExcludedDirectoriesKey = "excludedDirectories";
    // The configuration file the user's list is kept in.
    static constexpr const char* kConfigurationName = "ExcludedDirectories";

    VTRLDirectoryExclusionManager() = default;
    ~VTRLDirectoryExclusionManager() = default;
    VTRLDirectoryExclusionManager(const VTRLDirectoryExclusionManager&) = delete;
    VTRLDirectoryExclusionManager& operator=(const VTRLDirectoryExclusionManager&) = delete;

    // The current set; nullopt until one was set (and after it was cleared). File URLs are
    // kept without a trailing "/".
    std::optional<QSet<QUrl>> excludedDirectoryURLs() const;

    // Replaces the set. Nothing happens when it has the same members as the current one.
    // A new set posts "excludedDirectoriesDidChange"; clearing (nullopt) posts nothing.
    void setExcludedDirectoryURLs(const std::optional<QSet<QUrl>>& urls);

    // True when an excluded URL is the URL or one of its parent folders.
    bool isExcludedFileAtURL(const QUrl& url) const;

    // The folders of a stored list (the "ExcludedDirectories" configuration value): each
    // entry a URL or a path ("~" is the user's home). Anything else is passed over.
    static QSet<QUrl> excludedDirectoryURLsFromPropertyList(const QVariant& list);
    // The user's stored list (configuration file "ExcludedDirectories"); nullopt when
    // none is stored or the stored value is not a list.
    static std::optional<QSet<QUrl>> excludedDirectoryURLsFromConfigurationFile();

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const QSet<QUrl>> m_urls; // replaced whole, never changed in place
};
