/*
 * Builds and maintains a set of files with equal contents as an observable model object. An
 * addition fills the shared values from the first item, makes a member on the calling thread and
 * queues its insertion, which finds the sorted position on the main thread. Every change to the
 * list reads the current list, edits that copy and stores it whole, so readers on other threads
 * hold complete snapshots. The field table ties the stored members to their keys and steers
 * copying, where members need twins of their own. Previews are decoded on a pool thread and
 * published on the main thread, with a locked flag that admits one job at a time.
 */
#include "core/search/engine/VTRLDuplicatesGroup.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLModelField.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/ThreadSanitizer.h"
#include "platform/system/TypeIdentifiers.h"
#include "platform/system/WorkspaceIcons.h"

#include <QImageReader>
#include <QThreadPool>

#include <algorithm>

namespace {

// Stands for the global pool's queue in hand-overs (ThreadSanitizer.h).
const char kPreviewChannel = 0;

QVariant selectedDuplicatesOf(const VTRLDuplicatesGroup& group)
{
    return VTRLModelObject::variants(group.selectedDuplicates());
}

// The image of the file, scaled down to fit the preview; null when it is none.
QImage previewOfFile(const QString& path)
{
    // The size is asked for before decoding, so a large image can be scaled while it is read: 4000
    // x 3000 becomes 1024 x 768. An image of 800 x 600, or one whose size the reader can't tell
    // beforehand, is read as it is. The bounds are square, so a rotation by setAutoTransform()
    // can't push a side past the limit.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > VTRLDuplicatesGroup::kPreviewMaximumSide)
        reader.setScaledSize(size.scaled(VTRLDuplicatesGroup::kPreviewMaximumSide,
                                         VTRLDuplicatesGroup::kPreviewMaximumSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

// Nested in the class so that it can take pointers to the private members. A field takes part in
// the model class only through the table at the end, so a new one must be added there as well as
// declared.
struct VTRLDuplicatesGroup::Fields
{
    static constexpr VTRLFieldOptions kShown{.archived = false};
    // Copies take copies of the members (copyFieldsTo()).
    static constexpr VTRLField duplicates{
        u"duplicates", &VTRLDuplicatesGroup::m_duplicates, {.archived = false, .copied = false}};
    static constexpr VTRLField package{u"package", &VTRLDuplicatesGroup::m_package, kShown};
    static constexpr VTRLField filesize{u"filesize", &VTRLDuplicatesGroup::m_filesize, kShown};
    static constexpr VTRLField filetype{u"filetype", &VTRLDuplicatesGroup::m_filetype, kShown};
    static constexpr VTRLField localizedFiletype{u"localizedFiletype",
                                                 &VTRLDuplicatesGroup::m_localizedFiletype, kShown};
    static constexpr VTRLField<VTRLDuplicatesGroup, std::shared_ptr<VTRLIcon>, VTRLStoredOnly> icon{
        u"icon", &VTRLDuplicatesGroup::m_icon, {.archived = false, .keyed = false}};
    static constexpr VTRLField<VTRLDuplicatesGroup, QImage, VTRLStoredOnly> previewImage{
        u"previewImage", &VTRLDuplicatesGroup::m_previewImage, {.archived = false, .keyed = false}};
    static constexpr VTRLField viewed{u"viewed", &VTRLDuplicatesGroup::m_viewed, kShown};
    static constexpr VTRLField duplicatesWereDeleted{u"duplicatesWereDeleted",
                                                     &VTRLDuplicatesGroup::m_duplicatesWereDeleted, kShown};
    static constexpr VTRLField uti{u"uti", &VTRLDuplicatesGroup::m_uti, kShown};
    // The two derived keys have no storage: their values are computed from the list and the type
    // when asked for. Changes to the selection must therefore be announced by hand, as the methods
    // below do with didChangeValueForKey().
    static constexpr VTRLDerivedKey<VTRLDuplicatesGroup> selectedDuplicates{u"selectedDuplicates",
                                                                            &selectedDuplicatesOf};
    static constexpr VTRLDerivedKey<VTRLDuplicatesGroup> isImageType{
        u"isImageType", VTRLAnswerOf<&VTRLDuplicatesGroup::isImageType>};
    static constexpr auto table =
        VTRLFieldTable(&duplicates, &package, &filesize, &filetype, &localizedFiletype, &icon, &previewImage,
                       &viewed, &duplicatesWereDeleted, &uti, &selectedDuplicates, &isImageType);
};

namespace {
// Calls staticModelClass() during static initialization, so that the class object is made without
// waiting for the first group.
[[maybe_unused]] const VTRLModelClass& registered = VTRLDuplicatesGroup::staticModelClass();
} // namespace

const VTRLModelClass& VTRLDuplicatesGroup::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLDuplicatesGroup"), nullptr,
                                    &VTRLModelClass::make<VTRLDuplicatesGroup>, Fields::table);
    return cls;
}

VTRLDuplicatesGroup::VTRLDuplicatesGroup(const std::shared_ptr<VTRLIconCache>& iconCache)
    : m_iconCache(iconCache)
{}

VTRLDuplicatesGroup::~VTRLDuplicatesGroup() = default;

std::shared_ptr<VTRLDuplicatesGroup>
VTRLDuplicatesGroup::groupWithIconCache(const std::shared_ptr<VTRLIconCache>& iconCache,
                                        const VTRLDuplicatesGroup& group)
{
    auto copy = std::make_shared<VTRLDuplicatesGroup>(iconCache);
    group.copyFieldsTo(*copy);
    // Must follow copyFieldsTo(), which gives the copy the source group's cache; this replaces it
    // with the one asked for.
    copy->setIconCache(iconCache);
    return copy;
}

// The base copies what the table lets it; the cache, the first URL and the members are carried
// over here. The target must be a group already owned by a shared pointer, since sharedSelf() is
// needed for the members' back pointers.
void VTRLDuplicatesGroup::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLModelObject::copyFieldsTo(copy);
    auto& group = static_cast<VTRLDuplicatesGroup&>(copy);
    group.setIconCache(iconCache());
    group.storeAtomic(group.m_firstURL, loadAtomic(m_firstURL));
    // Makes a later addDuplicateWithURL() on the copy treat its values as taken, instead of
    // replacing them and the sort key with those of the item added.
    group.m_hasValues = true;
    const std::shared_ptr<VTRLDuplicatesGroup> self = group.sharedSelf<VTRLDuplicatesGroup>();
    Duplicates members;
    for (const std::shared_ptr<VTRLDuplicate>& member : duplicates()) {
        // The source's members can't be shared: each points back at one group, and selecting one
        // would then be announced to the wrong group.
        const std::shared_ptr<VTRLDuplicate> twin = VTRLCopyOf(*member);
        twin->setGroup(self);
        members.append(twin);
    }
    // The order of the source is kept, so the list stays sorted as indexForDuplicate() requires
    // without sorting again.
    group.storeAtomic(group.m_duplicates, members);
    for (const std::shared_ptr<VTRLDuplicate>& member : members)
        group.observe(member);
    group.didChangeValueForKey(QStringLiteral("selectedDuplicates"));
}

std::shared_ptr<VTRLDuplicate> VTRLDuplicatesGroup::addDuplicateWithURL(const QUrl& url)
{
    // Typing an item can mean reading it: the first member's type serves the group too,
    // and what its contents said serves the members after it (they hold the same bytes).
    QString type;
    // Only the first addition gets here. The flag is set by the call itself, not by the insertion,
    // because the list may still be empty when the second addition comes.
    if (!m_hasValues) {
        m_hasValues = true;
        storeAtomic(m_firstURL, url);
        Fields::filesize.set(*this, URLAdditions::filesize(url));
        Fields::package.set(*this, URLAdditions::isPackage(url));
        if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
            Fields::icon.set(*this, cache->iconForFileAtURL(url));
        const QString localizedType =
            VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(url, &type, &m_sharedContents);
        Fields::filetype.set(*this, type);
        Fields::localizedFiletype.set(*this, localizedType);
        Fields::uti.set(*this, type);
    } else {
        // Unlike the first branch this asks for the type alone; the localized type name is the
        // group's and is not looked up again.
        type = URLAdditions::typeIdentifier(url, &m_sharedContents);
        // Copies are nearly always of one type: the member then keeps the group's text.
        if (const QString groupType = Fields::uti.get(*this); type == groupType)
            type = groupType;
    }
    const std::shared_ptr<VTRLDuplicatesGroup> self = sharedSelf<VTRLDuplicatesGroup>();
    auto member = std::make_shared<VTRLDuplicate>(self);
    member->setURL(url);
    member->setLocalizedURL(
        VTRLLanguageAuxiliaries::cachedLocalizedFileURL(url).value_or(VTRLCachedLocalizedURL(url)));
    // Taken from the group instead of the disk, as members hold the same bytes.
    member->setFilesize(filesize());
    member->setModificationDate(URLAdditions::modificationDate(url).value_or(QDateTime()));
    member->setUTI(type);
    // The position is found on the main thread, against the list as it is then.
    platform::MainQueue::async([weak = std::weak_ptr<VTRLDuplicatesGroup>(self), member] {
        // The queued call holds the group weakly, so a group dropped before the main thread gets
        // here is not kept alive for the insertion, which is then skipped.
        if (const std::shared_ptr<VTRLDuplicatesGroup> group = weak.lock())
            group->insertDuplicate(member);
    });
    // The caller gets the member before it is in duplicates(); until the insertion has run, its
    // selection is not passed on to the group either.
    return member;
}

qsizetype VTRLDuplicatesGroup::indexForDuplicate(const VTRLDuplicate& duplicate) const
{
    // The members are in that order already (every one was placed by this), so the first
    // one not ordered before the new one is found by halving: a group of thousands of copies
    // is filled in n log n comparisons, not n squared.
    const Duplicates members = duplicates();
    const QUrl place = duplicate.localizedURL();
    // With members a, c, c, e a new c gets position 1, before its equals, and f gets 4, the end.
    // The comparison must be the one the list was sorted by, or the halving would land in the
    // wrong place.
    const auto position = std::lower_bound(members.cbegin(), members.cend(), place,
                                           [](const std::shared_ptr<VTRLDuplicate>& member, const QUrl& url) {
                                               return URLAdditions::localizedCaseInsensitiveCompare(
                                                          member->localizedURL(), url) < 0;
                                           });
    return position - members.cbegin();
}

// Finding the position and storing the list form one step on the main thread, so no other
// insertion or removal can come between them. The member may already be selected, hence the notice
// for the selection.
void VTRLDuplicatesGroup::insertDuplicate(const std::shared_ptr<VTRLDuplicate>& duplicate)
{
    Duplicates members = duplicates();
    members.insert(indexForDuplicate(*duplicate), duplicate);
    Fields::duplicates.set(*this, members);
    observe(duplicate);
    didChangeValueForKey(QStringLiteral("selectedDuplicates"));
}

void VTRLDuplicatesGroup::observe(const std::shared_ptr<VTRLDuplicate>& duplicate)
{
    duplicate->setAnnouncesSelectionToGroup(true);
}

void VTRLDuplicatesGroup::removeDuplicate(const std::shared_ptr<VTRLDuplicate>& duplicate)
{
    removeDuplicates({duplicate});
}

void VTRLDuplicatesGroup::removeDuplicates(const Duplicates& duplicates)
{
    // The lambda may capture by reference because sync() returns only after it has run. Inside,
    // the parameter hides the method of the same name, so the current list is read through this->.
    platform::MainQueue::sync([&] {
        Duplicates members = this->duplicates();
        const qsizetype before = members.size();
        members.removeIf([&](const std::shared_ptr<VTRLDuplicate>& member) {
            if (!duplicates.contains(member))
                return false;
            // A removed member may live on elsewhere; from here on its selection no longer raises
            // notices from this group.
            member->setAnnouncesSelectionToGroup(false);
            return true;
        });
        // Nothing matched: the list is not stored again, no notice goes out and the deletion flag
        // stays as it was.
        if (members.size() == before)
            return;
        Fields::duplicates.set(*this, members);
        setDuplicatesWereDeleted(true);
        didChangeValueForKey(QStringLiteral("selectedDuplicates"));
    });
}

VTRLDuplicatesGroup::Duplicates VTRLDuplicatesGroup::selectedDuplicates() const
{
    Duplicates selected = duplicates();
    selected.removeIf([](const std::shared_ptr<VTRLDuplicate>& member) { return !member->selected(); });
    return selected;
}

void VTRLDuplicatesGroup::setViewed(bool viewed)
{
    Fields::viewed.set(*this, viewed);
}

void VTRLDuplicatesGroup::setDuplicatesWereDeleted(bool deleted)
{
    Fields::duplicatesWereDeleted.set(*this, deleted);
}

void VTRLDuplicatesGroup::setIconCache(const std::shared_ptr<VTRLIconCache>& iconCache)
{
    // Held weakly, so iconCache() answers null once the cache's owners have let go of it, and
    // callers must check.
    storeAtomic(m_iconCache, std::weak_ptr<VTRLIconCache>(iconCache));
}

bool VTRLDuplicatesGroup::matchesUTI(const QString& uti) const
{
    return matchesUTIs({uti});
}

bool VTRLDuplicatesGroup::matchesUTIs(const QSet<QString>& utis) const
{
    // Read once, so that all identifiers are tested against the same type even if another thread
    // stores a new one meanwhile.
    const QString mine = uti();
    return std::any_of(utis.cbegin(), utis.cend(), [&](const QString& other) {
        return platform::TypeIdentifiers::conformsTo(mine, other);
    });
}

bool VTRLDuplicatesGroup::isImageType() const
{
    return matchesUTI(QStringLiteral("public.image"));
}

bool VTRLDuplicatesGroup::creatingPreviewImage() const
{
    const std::lock_guard lock(m_previewLock);
    return m_creatingPreviewImage;
}

// Returns at once; the block runs later on the main thread, or not at all when the call is turned
// away.
void VTRLDuplicatesGroup::createPreviewImage(std::function<void(const QImage& image)> block)
{
    const Duplicates members = duplicates();
    {
        const std::lock_guard lock(m_previewLock);
        // Test and set happen under one lock, so of two threads asking together just one starts a
        // job. An empty group is turned away too, since last() needs a member.
        if (m_creatingPreviewImage || !previewImage().isNull() || members.isEmpty())
            return;
        m_creatingPreviewImage = true;
    }
    const QString path = members.last()->url().toLocalFile();
    // The job owns the group until the main thread is done with it, so the group can't go away in
    // between. The path is copied out here, so later changes to the list don't affect the job.
    auto load = [self = sharedSelf<VTRLDuplicatesGroup>(), path, block = std::move(block)] {
        platform::ThreadSanitizer::takeOver(&kPreviewChannel);
        QImage image = previewOfFile(path);
        if (image.isNull())
            image = platform::WorkspaceIcons::iconForFile(path, QSize(kPreviewIconSide, kPreviewIconSide));
        platform::MainQueue::async([self, image, block] {
            // The image is stored before the flag is cleared, so a caller in between is stopped by
            // one or the other. The block runs without the lock and with the flag still set: it
            // may call back into the group, but a new request from it is ignored. If no image came
            // of it, a later call can try again.
            Fields::previewImage.set(*self, image);
            if (block)
                block(image);
            const std::lock_guard lock(self->m_previewLock);
            self->m_creatingPreviewImage = false;
        });
    };
    // Must come before start(), as the matching takeOver() is the first thing the job does.
    platform::ThreadSanitizer::handOver(&kPreviewChannel);
    QThreadPool::globalInstance()->start(std::move(load));
}
