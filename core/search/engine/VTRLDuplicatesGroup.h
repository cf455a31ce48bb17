#pragma once

#include "core/model/VTRLDuplicate.h"
#include "core/model/VTRLModelObject.h"

#include "platform/system/TypeIdentifiers.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VTRLIcon;
class VTRLIconCache;

// Items with identical contents, as the duplicate-files search publishes them: the
// members (VTRLDuplicate, each pointing back at the group), sorted by their localized
// path without regard to case, with the size, type and icon they share, the selection
// the user edits and a preview image made on request.
//
// Members are made on the search's thread (addDuplicateWithURL()), but the member list
// changes only on the main thread: an addition is inserted there later, at the position
// found there and then, and removals are made there at once. So observers hear every
// change of "duplicates" and "selectedDuplicates" on the main thread, and a position is
// never taken from a list that changed since. Notices: "duplicates" and
// "selectedDuplicates" at every insertion and removal, "selectedDuplicates" when a
// member's "selected" changes, "duplicatesWereDeleted" and "viewed" when they change.
//
// Groups are equal only to themselves. duplicates(), the shared values and the preview
// may be read on any thread.
class VTRLDuplicatesGroup : public VTRLModelObject
{
public:
    using Duplicates = QList<std::shared_ptr<VTRLDuplicate>>;
    // The longest side of a preview image loaded from a member; larger images are scaled
    // down as they are read.
    static constexpr int kPreviewMaximumSide = 1024;
    // The size of the file browser's icon that stands in for a member that is no image.
    static constexpr int kPreviewIconSide = 512;

    VTRLDuplicatesGroup() = default;
    // Shows its members' icons from the cache, which it does not keep alive.
    explicit VTRLDuplicatesGroup(const std::shared_ptr<VTRLIconCache>& iconCache);
    ~VTRLDuplicatesGroup() override;

    // A new group with the cache that takes the other group's values and a copy of each of
    // its members, in order (each pointing back at the new group).
    static std::shared_ptr<VTRLDuplicatesGroup>
    groupWithIconCache(const std::shared_ptr<VTRLIconCache>& iconCache, const VTRLDuplicatesGroup& group);

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // Makes a member for the item at `url` and answers it; the first call also takes
    // the group's size, kind, type and icon from that item. The member joins the list on
    // the main thread, later (at once neither here nor when called there). Called on the
    // search's thread; the group must be held by a shared pointer.
    std::shared_ptr<VTRLDuplicate> addDuplicateWithURL(const QUrl& url);
    // The position at which the member belongs in the current list: the first whose
    // localized path is not ordered before the member's (so among equal texts it goes
    // first); 0 in an empty group. Main thread.
    qsizetype indexForDuplicate(const VTRLDuplicate& duplicate) const;
    // Removes the members on the main thread (waiting for that elsewhere); objects that are
    // not members are ignored. Once any was removed, duplicatesWereDeleted() is true.
    void removeDuplicate(const std::shared_ptr<VTRLDuplicate>& duplicate);
    void removeDuplicates(const Duplicates& duplicates);

    Duplicates duplicates() const { return loadAtomic(m_duplicates); }
    // The members whose "selected" is set, in member order.
    Duplicates selectedDuplicates() const;

    bool package() const { return loadAtomic(m_package); }
    std::optional<quint64> filesize() const { return loadAtomic(m_filesize); }
    QString filetype() const { return loadAtomic(m_filetype); }
    QString localizedFiletype() const { return loadAtomic(m_localizedFiletype); }
    QString uti() const { return loadAtomic(m_uti); }
    std::shared_ptr<VTRLIcon> icon() const { return loadAtomic(m_icon); }
    QImage previewImage() const { return loadAtomic(m_previewImage); }
    bool creatingPreviewImage() const;
    bool viewed() const { return loadAtomic(m_viewed); }
    void setViewed(bool viewed);
    bool duplicatesWereDeleted() const { return loadAtomic(m_duplicatesWereDeleted); }

    // Whether the shared type conforms to the identifier, or to one of the identifiers
    // (false for none).
    bool matchesUTI(const QString& uti) const;
    bool matchesUTIs(const QSet<QString>& utis) const;
    bool isImageType() const;

    // Makes the preview once: the image of the last member, scaled to at most
    // kPreviewMaximumSide, else that member's icon from the file browser's theme. It is
    // loaded on a pool thread; on the main thread it is then kept and handed to the block.
    // While one is being made, or once it is made, nothing happens and the block is not
    // called.
    void createPreviewImage(std::function<void(const QImage& image)> block);

    std::shared_ptr<VTRLIconCache> iconCache() const { return loadAtomic(m_iconCache).lock(); }
    void setIconCache(const std::shared_ptr<VTRLIconCache>& iconCache);

    // The URL of the first member the group was made with: a stable order of groups. The
    // group keeps the URL (its member's own, shared), not its text.
    QString sortKey() const override { return loadAtomic(m_firstURL).toString(); }

protected:
    // Copies are made through groupWithIconCache(), with the receiver's cache.
    void copyFieldsTo(VTRLModelObject& copy) const override;

private:
    struct Fields; // the field table

    // Main thread: puts a member made by addDuplicateWithURL() into the list.
    void insertDuplicate(const std::shared_ptr<VTRLDuplicate>& duplicate);
    // A member's "selected" is passed on as "selectedDuplicates" from here on.
    static void observe(const std::shared_ptr<VTRLDuplicate>& duplicate);
    // What a member in the list calls when its "selected" changed.
    friend class VTRLDuplicate;
    void memberSelectionDidChange() { didChangeValueForKey(QStringLiteral("selectedDuplicates")); }
    void setDuplicatesWereDeleted(bool deleted);

    Duplicates m_duplicates;
    bool m_package = false;
    std::optional<quint64> m_filesize;
    QString m_filetype;
    QString m_localizedFiletype;
    QString m_uti;
    std::shared_ptr<VTRLIcon> m_icon;
    QImage m_previewImage;
    std::weak_ptr<VTRLIconCache> m_iconCache;
    mutable std::mutex m_previewLock; // guards m_creatingPreviewImage
    bool m_creatingPreviewImage = false;
    bool m_viewed = false;
    bool m_duplicatesWereDeleted = false;
    QUrl m_firstURL;
    // Whether the shared values were taken (by the first addition or from another group).
    bool m_hasValues = false;
    // What the members' contents said when they were typed (additions only).
    platform::TypeIdentifiers::SharedContents m_sharedContents;
};

using VTRLDuplicatesGroupPtr = std::shared_ptr<VTRLDuplicatesGroup>;
