#pragma once

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What kind of store backs a cache table, and where it lives.
class VTRLCacheTableDescription
{
public:
    // Store type 1, no store URL.
    VTRLCacheTableDescription() = default;
    virtual ~VTRLCacheTableDescription() = default;

    // A new description of this class.
    static std::shared_ptr<VTRLCacheTableDescription> cacheTableDescription();

    // A description of the same class with the same store type and store URL.
    virtual std::shared_ptr<VTRLCacheTableDescription> copy() const;

    std::int32_t storeType() const { return m_storeType.load(); }
    void setStoreType(std::int32_t type) { m_storeType.store(type); }
    // Unused by the in-memory store. Safe to read and set from several threads.
    QUrl storeURL() const;
    void setStoreURL(const QUrl& url);

protected:
    VTRLCacheTableDescription(const VTRLCacheTableDescription& other);

private:
    std::atomic<std::int32_t> m_storeType{1};
    mutable std::mutex m_mutex;
    QUrl m_storeURL;
};
