#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class VTRLDirectoryEntry;

// One item read from a vxa archive: where it was, who owned it, its mode, attributes and
// icon, and where its stored resource fork lies in the archive file. Entries belong to
// their archive: the archive's top-level list owns the top-level entries, a directory
// entry owns its children, and `parent` is a back reference that never owns.
class VTRLPathEntry
{
public:
    // The ID of an entry that was not read from a file.
    static constexpr quint32 kNoChunkID = 0xFFFFFFFFu;

    VTRLPathEntry() = default;
    virtual ~VTRLPathEntry() = default;
    VTRLPathEntry(const VTRLPathEntry&) = delete;
    VTRLPathEntry& operator=(const VTRLPathEntry&) = delete;

    quint32 chunkID() const { return m_chunkID; }
    void setChunkID(quint32 chunkID) { m_chunkID = chunkID; }
    // Last component of url().
    QString filename() const { return m_filename; }
    void setFilename(const QString& filename) { m_filename = filename; }
    // The item's location when it was archived.
    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    QString localizedFilename() const { return m_localizedFilename; }
    void setLocalizedFilename(const QString& name) { m_localizedFilename = name; }
    // url() with every component replaced by its localized name.
    QUrl localizedURL() const { return m_localizedURL; }
    void setLocalizedURL(const QUrl& url) { m_localizedURL = url; }
    // Bytes: a file's stored size, a folder's sum over its children, 0 for a link.
    quint64 size() const { return m_size; }
    void setSize(quint64 size) { m_size = size; }
    // The owner's name on the archiving machine; null when it had none.
    QString userName() const { return m_userName; }
    void setUserName(const QString& name) { m_userName = name; }
    quint32 userID() const { return m_userID; }
    void setUserID(quint32 uid) { m_userID = uid; }
    QString groupName() const { return m_groupName; }
    void setGroupName(const QString& name) { m_groupName = name; }
    quint32 groupID() const { return m_groupID; }
    void setGroupID(quint32 gid) { m_groupID = gid; }
    // The stored icon; null when none was stored (every entry below the top level).
    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon) { m_icon = icon; }
    // Attribute name -> QByteArray value, or a null QVariant holding nullptr for an
    // attribute stored without a value. nullopt when the archive held no dictionary.
    std::optional<QVariantMap> extendedAttributes() const { return m_extendedAttributes; }
    void setExtendedAttributes(const std::optional<QVariantMap>& attributes)
    {
        m_extendedAttributes = attributes;
    }
    // Archive position of the entry's resource-fork stream block.
    quint64 resourceForkChunkOffset() const { return m_resourceForkChunkOffset; }
    void setResourceForkChunkOffset(quint64 offset) { m_resourceForkChunkOffset = offset; }
    // The whole mode word, type bits included.
    quint16 mode() const { return m_mode; }
    void setMode(quint16 mode) { m_mode = mode; }
    // The directory entry that holds this one; null at the top level or once the
    // directory is gone.
    std::shared_ptr<VTRLDirectoryEntry> parent() const { return m_parent.lock(); }
    void setParent(const std::shared_ptr<VTRLDirectoryEntry>& parent) { m_parent = parent; }

private:
    quint32 m_chunkID = kNoChunkID;
    QString m_filename;
    QUrl m_url;
    QString m_localizedFilename;
    QUrl m_localizedURL;
    quint64 m_size = 0;
    QString m_userName;
    quint32 m_userID = 0;
    QString m_groupName;
    quint32 m_groupID = 0;
    QImage m_icon;
    std::optional<QVariantMap> m_extendedAttributes;
    quint64 m_resourceForkChunkOffset = 0;
    quint16 m_mode = 0;
    std::weak_ptr<VTRLDirectoryEntry> m_parent;
};
