#include "model/VTRLPath.h"

#include "Classes/Additions/URLAdditions.h"
#include "model/VTRLModelArchiving.h"

namespace {

[[maybe_unused]] const VTRLModelClass& registered = VTRLPath::staticModelClass();

const QString kUrl = QStringLiteral("url");
const QString kLocalizedURL = QStringLiteral("localizedURL");
const QString kUti = QStringLiteral("uti");
const QString kFiletype = QStringLiteral("filetype");
const QString kLocalizedFiletype = QStringLiteral("localizedFiletype");
const QString kFilesize = QStringLiteral("filesize");
const QString kModificationDate = QStringLiteral("modificationDate");
const QString kCreationDate = QStringLiteral("creationDate");
const QString kAccessDate = QStringLiteral("accessDate");
const QString kLastUsedDate = QStringLiteral("lastUsedDate");
const QString kSelected = QStringLiteral("selected");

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

} // namespace

const VTRLModelClass& VTRLPath::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLPath"), nullptr, &VTRLModelClass::make<VTRLPath>);
    return cls;
}

VTRLPath::VTRLPath() = default;

VTRLPath::~VTRLPath() = default;

void VTRLPath::setURL(const QUrl& url)
{
    QUrl stored = url;
    if (!url.isEmpty()) {
        const QString text = url.toString(QUrl::FullyEncoded);
        if (!text.isEmpty() && text != QLatin1String("file:///") && text != QLatin1String("file://localhost/") &&
            text.endsWith(QLatin1Char('/')))
            stored = QUrl(text.chopped(1));
    }
    m_url = stored;
    m_hash = stored.isEmpty() ? 0 : size_t(qHash(stored, 0));
    didChangeValueForKey(kUrl);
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
    return withoutLastComponent(m_localizedURL);
}

QString VTRLPath::localizedFilename() const
{
    return lastComponent(m_localizedURL);
}

void VTRLPath::setSelected(bool selected)
{
    m_selected = selected;
    didChangeValueForKey(kSelected);
}

void VTRLPath::setUTI(const QString& uti)
{
    storeAtomic(m_uti, uti);
    didChangeValueForKey(kUti);
}

void VTRLPath::setFiletype(const QString& filetype)
{
    storeAtomic(m_filetype, filetype);
    didChangeValueForKey(kFiletype);
}

void VTRLPath::setLocalizedFiletype(const QString& localizedFiletype)
{
    storeAtomic(m_localizedFiletype, localizedFiletype);
    didChangeValueForKey(kLocalizedFiletype);
}

void VTRLPath::setIcon(std::shared_ptr<VTRLIcon> icon)
{
    storeAtomic(m_icon, std::move(icon));
    didChangeValueForKey(QStringLiteral("icon"));
}

void VTRLPath::setFilesize(std::optional<quint64> filesize)
{
    storeAtomic(m_filesize, filesize);
    didChangeValueForKey(kFilesize);
}

void VTRLPath::setModificationDate(const QDateTime& date)
{
    storeAtomic(m_modificationDate, date);
    didChangeValueForKey(kModificationDate);
}

void VTRLPath::setCreationDate(const QDateTime& date)
{
    storeAtomic(m_creationDate, date);
    didChangeValueForKey(kCreationDate);
}

void VTRLPath::setAccessDate(const QDateTime& date)
{
    storeAtomic(m_accessDate, date);
    didChangeValueForKey(kAccessDate);
}

void VTRLPath::setLastUsedDate(const QDateTime& date)
{
    storeAtomic(m_lastUsedDate, date);
    didChangeValueForKey(kLastUsedDate);
}

void VTRLPath::setPathProtection(qint32 protection)
{
    m_pathProtection = protection;
    didChangeValueForKey(QStringLiteral("pathProtection"));
}

int VTRLPath::compare(const VTRLPath& other) const
{
    return URLAdditions::compare(m_url, other.m_url);
}

bool VTRLPath::isEqualToObject(const VTRLModelObject& other) const
{
    if (!other.isKindOfClass(modelClass()))
        return false;
    const auto& path = static_cast<const VTRLPath&>(other);
    return !m_url.isEmpty() && m_url == path.m_url;
}

void VTRLPath::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLModelObject::copyFieldsTo(copy);
    auto& c = static_cast<VTRLPath&>(copy);
    c.m_customAttributes = m_customAttributes; // a dictionary of its own; the values are shared
    c.setURL(m_url);
    c.setLocalizedURL(m_localizedURL);
    c.setUTI(uti());
    c.setFiletype(filetype());
    c.setLocalizedFiletype(localizedFiletype());
    c.setIcon(icon());
    c.setFilesize(filesize());
    c.setModificationDate(modificationDate());
    c.setCreationDate(creationDate());
    c.setAccessDate(accessDate());
    c.setPathProtection(m_pathProtection);
    c.setSelected(m_selected);
    c.setLastUsedDate(lastUsedDate());
}

QVariant VTRLPath::value(const QString& key) const
{
    if (key == kUrl)
        return nullable(m_url);
    if (key == kLocalizedURL)
        return nullable(m_localizedURL);
    if (key == kUti)
        return nullable(uti());
    if (key == kFiletype)
        return nullable(filetype());
    if (key == kLocalizedFiletype)
        return nullable(localizedFiletype());
    if (key == kFilesize)
        return nullable(filesize());
    if (key == kModificationDate)
        return nullable(modificationDate());
    if (key == kCreationDate)
        return nullable(creationDate());
    if (key == kAccessDate)
        return nullable(accessDate());
    if (key == kLastUsedDate)
        return nullable(lastUsedDate());
    if (key == kSelected)
        return m_selected;
    if (key == QLatin1String("pathProtection"))
        return m_pathProtection;
    if (key == QLatin1String("customAttributes"))
        return m_customAttributes;
    if (key == QLatin1String("hash"))
        return quint64(m_hash);
    if (key == QLatin1String("parentDirectoryURL"))
        return nullable(parentDirectoryURL());
    if (key == QLatin1String("filename"))
        return nullable(filename());
    if (key == QLatin1String("localizedParentDirectoryURL"))
        return nullable(localizedParentDirectoryURL());
    if (key == QLatin1String("localizedFilename"))
        return nullable(localizedFilename());
    return VTRLModelObject::value(key);
}

void VTRLPath::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLModelObject::encodeWithCoder(coder);
    coder.encodeObject(m_url, kUrl);
    coder.encodeObject(m_localizedURL, kLocalizedURL);
    coder.encodeObject(uti(), kUti);
    coder.encodeObject(filetype(), kFiletype);
    coder.encodeObject(localizedFiletype(), kLocalizedFiletype);
    coder.encodeObject(nullable(filesize()), kFilesize);
    coder.encodeObject(modificationDate(), kModificationDate);
    coder.encodeObject(creationDate(), kCreationDate);
    coder.encodeObject(accessDate(), kAccessDate);
    coder.encodeObject(lastUsedDate(), kLastUsedDate);
}

void VTRLPath::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLModelObject::initWithCoder(coder);
    setURL(coder.decodeUrl(kUrl));
    setLocalizedURL(coder.decodeUrl(kLocalizedURL));
    setUTI(coder.decodeString(kUti));
    setFiletype(coder.decodeString(kFiletype));
    setLocalizedFiletype(coder.decodeString(kLocalizedFiletype));
    setFilesize(VTRLModelArchiving::decodeSize(coder, kFilesize));
    setModificationDate(coder.decodeDate(kModificationDate));
    setCreationDate(coder.decodeDate(kCreationDate));
    setAccessDate(coder.decodeDate(kAccessDate));
    setLastUsedDate(coder.decodeDate(kLastUsedDate));
}
