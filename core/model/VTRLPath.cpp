/*
 * Holds the values of one file-system item and describes them in one field table, from which key
 * lookup, copies and archives work. The setters hand their value to the table entry, which stores
 * it and announces it where the entry asks for that. setURL() first normalizes the URL and derives
 * the hash, because equality and set membership rest on both. Names and parent URLs are cut from
 * the stored URLs on each request, so they follow every change.
 */
#include "core/model/VTRLPath.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLModelField.h"

namespace {

// The last component of a URL's path ("/" for the root), null without a URL.
QString lastComponent(const QUrl& url)
{
    if (url.isEmpty())
        return {};
    const QString path = url.path();
    if (path == QLatin1String("/"))
        return path;
    return url.fileName();
}

QUrl withoutLastComponent(const QUrl& url)
{
    if (url.isEmpty())
        return {};
    return url.adjusted(QUrl::RemoveFilename);
}

// The localized URL appears and is archived as the URL it stands for, and read back as one.
struct LocalizedURLCodec
{
    using URLCodec = VTRLFieldCodec<QUrl>;
    static QVariant value(const VTRLCachedLocalizedURL& url) { return URLCodec::value(url.url()); }
    static QVariant encode(const VTRLCachedLocalizedURL& url) { return URLCodec::encode(url.url()); }
    // On failure out keeps what it held, so a fresh object stays without a localized URL.
    static bool decode(platform::KeyedUnarchiver& coder, const QString& key, VTRLCachedLocalizedURL& out)
    {
        QUrl url;
        if (!URLCodec::decode(coder, key, url))
            return false;
        out = VTRLCachedLocalizedURL(std::move(url));
        return true;
    }
};

} // namespace

struct VTRLPath::Fields
{
    // The URL's setter drops a trailing slash and keeps the hash; the search that makes a
    // path and the panes write the URLs, the annotations, the protection and the
    // selection, never at once (not locked).
    static constexpr VTRLField url{u"url", &VTRLPath::m_url, {.locked = false}, &VTRLPath::setURL};
    static constexpr VTRLField<VTRLPath, VTRLCachedLocalizedURL, LocalizedURLCodec> localizedURL{
        u"localizedURL", &VTRLPath::m_localizedURL, {.observed = false, .locked = false}};
    // The getters of this field and of those down to lastUsedDate read under the object's lock, so
    // a write has to go through the entry and not straight to the member.
    static constexpr VTRLField uti{u"uti", &VTRLPath::m_uti};
    static constexpr VTRLField filetype{u"filetype", &VTRLPath::m_filetype};
    static constexpr VTRLField localizedFiletype{u"localizedFiletype", &VTRLPath::m_localizedFiletype};
    static constexpr VTRLField filesize{u"filesize", &VTRLPath::m_filesize};
    static constexpr VTRLField modificationDate{u"modificationDate", &VTRLPath::m_modificationDate};
    static constexpr VTRLField creationDate{u"creationDate", &VTRLPath::m_creationDate};
    static constexpr VTRLField accessDate{u"accessDate", &VTRLPath::m_accessDate};
    static constexpr VTRLField lastUsedDate{u"lastUsedDate", &VTRLPath::m_lastUsedDate};
    static constexpr VTRLField<VTRLPath, std::shared_ptr<VTRLIcon>, VTRLStoredOnly> icon{
        u"icon", &VTRLPath::m_icon, {.archived = false, .keyed = false}};
    // Callers change the map in place through the reference from customAttributes(), so such a
    // change passes no setter, lock or notice.
    static constexpr VTRLField customAttributes{u"customAttributes",
                                                &VTRLPath::m_customAttributes,
                                                {.archived = false, .observed = false, .locked = false}};
    static constexpr VTRLField pathProtection{
        u"pathProtection", &VTRLPath::m_pathProtection, {.archived = false, .locked = false}};
    // Announced on every set, whatever the old value.
    static constexpr VTRLField selected{
        u"selected", &VTRLPath::m_selected, {.archived = false, .locked = false}};

    static constexpr VTRLDerivedKey<VTRLPath> hash{
        u"hash", [](const VTRLPath& path) { return QVariant(quint64(path.hash())); }};
    static constexpr VTRLDerivedKey<VTRLPath> parentDirectoryURL{u"parentDirectoryURL",
                                                                 VTRLAnswerOf<&VTRLPath::parentDirectoryURL>};
    static constexpr VTRLDerivedKey<VTRLPath> filename{u"filename", VTRLAnswerOf<&VTRLPath::filename>};
    static constexpr VTRLDerivedKey<VTRLPath> localizedParentDirectoryURL{
        u"localizedParentDirectoryURL", VTRLAnswerOf<&VTRLPath::localizedParentDirectoryURL>};
    static constexpr VTRLDerivedKey<VTRLPath> localizedFilename{u"localizedFilename",
                                                                VTRLAnswerOf<&VTRLPath::localizedFilename>};

    // The class object gets just this list: an entry declared above but left out here would take
    // no part in key lookup, copies or archives.
    static constexpr auto table = VTRLFieldTable(
        &url, &localizedURL, &uti, &filetype, &localizedFiletype, &filesize, &modificationDate, &creationDate,
        &accessDate, &lastUsedDate, &icon, &customAttributes, &pathProtection, &selected, &hash,
        &parentDirectoryURL, &filename, &localizedParentDirectoryURL, &localizedFilename);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLPath::staticModelClass();
} // namespace

const VTRLModelClass& VTRLPath::staticModelClass()
{
    // A local static is made on the first call, so a subclass that names this class as its parent
    // gets a finished object whichever file is initialized first.
    static const VTRLModelClass cls(QStringLiteral("VTRLPath"), nullptr, &VTRLModelClass::make<VTRLPath>,
                                    Fields::table);
    return cls;
}

VTRLPath::VTRLPath() = default;

VTRLPath::~VTRLPath() = default;

// The hash changes with the URL, so a path must not get a new URL while it is a member of a
// VTRLPathSet: the set would look for it in the wrong bucket.
void VTRLPath::setURL(const QUrl& url)
{
    QUrl stored = url;
    if (!url.isEmpty()) {
        const QString text = url.toString(QUrl::FullyEncoded);
        if (!text.isEmpty() && text != QLatin1String("file:///") &&
            text != QLatin1String("file://localhost/") && text.endsWith(QLatin1Char('/')))
            stored = QUrl(text.chopped(1));
    }
    m_hash = stored.isEmpty() ? 0 : size_t(qHash(stored, 0));
    Fields::url.set(*this, stored);
}

QUrl VTRLPath::parentDirectoryURL() const
{
    return withoutLastComponent(m_url);
}

QString VTRLPath::filename() const
{
    return lastComponent(m_url);
}

QUrl VTRLPath::localizedParentDirectoryURL() const
{
    return withoutLastComponent(localizedURL());
}

QString VTRLPath::localizedFilename() const
{
    return lastComponent(localizedURL());
}

void VTRLPath::setLocalizedURL(const QUrl& url)
{
    Fields::localizedURL.set(*this, VTRLCachedLocalizedURL(url));
}

void VTRLPath::setLocalizedURL(VTRLCachedLocalizedURL url)
{
    Fields::localizedURL.set(*this, std::move(url));
}

void VTRLPath::setSelected(bool selected)
{
    Fields::selected.set(*this, selected);
}

void VTRLPath::setUTI(const QString& uti)
{
    Fields::uti.set(*this, uti);
}

void VTRLPath::setFiletype(const QString& filetype)
{
    Fields::filetype.set(*this, filetype);
}

void VTRLPath::setLocalizedFiletype(const QString& localizedFiletype)
{
    Fields::localizedFiletype.set(*this, localizedFiletype);
}

void VTRLPath::setIcon(std::shared_ptr<VTRLIcon> icon)
{
    Fields::icon.set(*this, std::move(icon));
}

void VTRLPath::setFilesize(std::optional<quint64> filesize)
{
    Fields::filesize.set(*this, filesize);
}

void VTRLPath::setModificationDate(const QDateTime& date)
{
    Fields::modificationDate.set(*this, date);
}

void VTRLPath::setCreationDate(const QDateTime& date)
{
    Fields::creationDate.set(*this, date);
}

void VTRLPath::setAccessDate(const QDateTime& date)
{
    Fields::accessDate.set(*this, date);
}

void VTRLPath::setLastUsedDate(const QDateTime& date)
{
    Fields::lastUsedDate.set(*this, date);
}

void VTRLPath::setPathProtection(qint32 protection)
{
    Fields::pathProtection.set(*this, protection);
}

int VTRLPath::compare(const VTRLPath& other) const
{
    return URLAdditions::compare(m_url, other.m_url);
}

// The receiver's own class decides, which makes the answer depend on the side that asks. The
// static_cast relies on that class check. Paths without a URL equal nothing, not even themselves,
// so a set can hold several of them although they all hash to 0.
bool VTRLPath::isEqualToObject(const VTRLModelObject& other) const
{
    if (!other.isKindOfClass(modelClass()))
        return false;
    const auto& path = static_cast<const VTRLPath&>(other);
    return !m_url.isEmpty() && m_url == path.m_url;
}
