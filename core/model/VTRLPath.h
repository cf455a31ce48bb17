#pragma once

#include "core/model/VTRLModelObject.h"
#include "core/support/VTRLCachedLocalizedURL.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class VTRLIcon;

// One file-system item as every search publishes it and every pane shows it: its URL
// and display form, type, size, dates, icon, protection bits, selection and free
// annotations. A path derives nothing from the file system by itself: whoever makes it
// fills the stored values; each stays null until set.
//
// An empty QUrl stands for "no URL". Thread-safety: uti, filetype, localizedFiletype,
// icon, filesize and the four dates are read and written whole under the object's
// lock; url, localizedURL, selected, pathProtection and customAttributes are not locked,
// so their writers (the search that makes the path, the panes on the main thread) must
// not overlap with other access.
class VTRLPath : public VTRLModelObject
{
public:
    // No URL, no values, an empty annotation dictionary, not selected, protection 0.
    VTRLPath();
    // Does not announce "selected": a dying object is never handed to observers.
    ~VTRLPath() override;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The location. setURL() drops one trailing "/" of the URL's text (unless the text is
    // exactly "file:///" or "file://localhost/") and recomputes hash().
    QUrl url() const { return m_url; }
    void setURL(const QUrl& url);
    // url() without its last component, and that component; null without a URL.
    QUrl parentDirectoryURL() const;
    QString filename() const;

    // The location with each component replaced by its display name. Kept as a reference
    // into the localized-path cache where it was made there.
    QUrl localizedURL() const { return m_localizedURL.url(); }
    void setLocalizedURL(const QUrl& url);
    void setLocalizedURL(VTRLCachedLocalizedURL url);
    QUrl localizedParentDirectoryURL() const;
    QString localizedFilename() const;

    // The panes' selection; setSelected() announces "selected" whatever the old value.
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    QString uti() const { return loadAtomic(m_uti); }
    void setUTI(const QString& uti);
    QString filetype() const { return loadAtomic(m_filetype); }
    void setFiletype(const QString& filetype);
    QString localizedFiletype() const { return loadAtomic(m_localizedFiletype); }
    void setLocalizedFiletype(const QString& localizedFiletype);
    // The icon handle from the icon cache; may be null.
    std::shared_ptr<VTRLIcon> icon() const { return loadAtomic(m_icon); }
    void setIcon(std::shared_ptr<VTRLIcon> icon);
    // Size in bytes; nullopt when unknown.
    std::optional<quint64> filesize() const { return loadAtomic(m_filesize); }
    void setFilesize(std::optional<quint64> filesize);
    // Dates; invalid when unknown.
    QDateTime modificationDate() const { return loadAtomic(m_modificationDate); }
    void setModificationDate(const QDateTime& date);
    QDateTime creationDate() const { return loadAtomic(m_creationDate); }
    void setCreationDate(const QDateTime& date);
    QDateTime accessDate() const { return loadAtomic(m_accessDate); }
    void setAccessDate(const QDateTime& date);
    QDateTime lastUsedDate() const { return loadAtomic(m_lastUsedDate); }
    void setLastUsedDate(const QDateTime& date);

    // Free annotations ("linkURL", "cachedTooltip"), changed in place.
    QVariantMap& customAttributes() { return m_customAttributes; }
    const QVariantMap& customAttributes() const { return m_customAttributes; }

    // Protection bits: 1 user-excluded, 2 blacklisted, 4 protected system path, 8 code-signed
    // package, 16 App Store package; 0 when unprotected.
    qint32 pathProtection() const { return m_pathProtection; }
    void setPathProtection(qint32 protection);

    // The hash of url() (0 without a URL), kept up to date by setURL().
    size_t hash() const override { return m_hash; }

    // Orders by the path texts of the URLs, case-sensitive: <0, 0, >0.
    int compare(const VTRLPath& other) const;

    QString sortKey() const override { return m_url.toString(); }

    // value() answers the field names but the icon's, and "parentDirectoryURL", "filename",
    // "localizedParentDirectoryURL", "localizedFilename" and "hash". Archives hold "url",
    // "localizedURL", "uti", "filetype", "localizedFiletype", "filesize",
    // "modificationDate", "creationDate", "accessDate", "lastUsedDate"; the icon, the
    // annotations, the protection and the selection are not archived. A copy carries
    // every field (the annotations in a dictionary of its own).

protected:
    // Equal when other is of this object's class (or a subclass) and has the same URL.
    bool isEqualToObject(const VTRLModelObject& other) const override;

private:
    struct Fields; // the field table

    QUrl m_url;
    VTRLCachedLocalizedURL m_localizedURL;
    QString m_uti;
    QString m_filetype;
    QString m_localizedFiletype;
    std::shared_ptr<VTRLIcon> m_icon;
    std::optional<quint64> m_filesize;
    QDateTime m_modificationDate;
    QDateTime m_creationDate;
    QDateTime m_accessDate;
    QDateTime m_lastUsedDate;
    QVariantMap m_customAttributes;
    size_t m_hash = 0;
    qint32 m_pathProtection = 0;
    bool m_selected = false;
};

using VTRLPathPtr = std::shared_ptr<VTRLPath>;
using VTRLPathSet = VTRLObjectSet<VTRLPath>;
