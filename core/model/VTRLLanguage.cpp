#include "model/VTRLLanguage.h"

#include "model/VTRLModelArchiving.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLLanguage::staticModelClass();
const QString kCode = QStringLiteral("code");
const QString kDisplayName = QStringLiteral("displayName");
const QString kPacks = QStringLiteral("packs");
const QString kFilesize = QStringLiteral("filesize");
const QString kSelected = QStringLiteral("selected");
} // namespace

const VTRLModelClass& VTRLLanguage::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLLanguage"), nullptr, &VTRLModelClass::make<VTRLLanguage>);
    return cls;
}

void VTRLLanguage::setCode(const QString& code)
{
    storeAtomic(m_code, code);
    didChangeValueForKey(kCode);
}

void VTRLLanguage::setDisplayName(const QString& displayName)
{
    storeAtomic(m_displayName, displayName);
    didChangeValueForKey(kDisplayName);
}

void VTRLLanguage::setPacks(const VTRLPathSet& packs)
{
    m_packs = packs;
    didChangeValueForKey(kPacks);
    didChangeValueForKey(QStringLiteral("languagePacks"));
}

void VTRLLanguage::setFilesize(std::optional<quint64> filesize)
{
    storeAtomic(m_filesize, filesize);
    didChangeValueForKey(kFilesize);
}

void VTRLLanguage::setSelected(std::optional<bool> selected)
{
    storeAtomic(m_selected, selected);
    didChangeValueForKey(kSelected);
}

size_t VTRLLanguage::hash() const
{
    const QString c = code();
    return c.isNull() ? 0 : size_t(qHash(c, 0));
}

bool VTRLLanguage::isEqualToObject(const VTRLModelObject& other) const
{
    if (!other.isKindOfClass(staticModelClass()))
        return false;
    const QString mine = code();
    return !mine.isNull() && mine == static_cast<const VTRLLanguage&>(other).code();
}

QVariant VTRLLanguage::value(const QString& key) const
{
    if (key == kCode)
        return nullable(code());
    if (key == kDisplayName)
        return nullable(displayName());
    if (key == kPacks)
        return variants(VTRLSortedMembers(m_packs));
    if (key == kFilesize)
        return nullable(filesize());
    if (key == kSelected)
        return nullable(selected());
    return VTRLModelObject::value(key);
}

void VTRLLanguage::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    coder.encodeObject(code(), kCode);
    coder.encodeObject(displayName(), kDisplayName);
    coder.encodeObject(VTRLModelArchiving::modelSet(m_packs), kPacks);
    coder.encodeObject(nullable(filesize()), kFilesize);
}

void VTRLLanguage::initWithCoder(platform::KeyedUnarchiver& coder)
{
    setCode(coder.decodeString(kCode));
    setDisplayName(coder.decodeString(kDisplayName));
    setPacks(VTRLModelArchiving::decodeSet<VTRLPath>(coder, kPacks));
    setFilesize(VTRLModelArchiving::decodeSize(coder, kFilesize));
}

void VTRLLanguage::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLModelObject::copyFieldsTo(copy);
    auto& c = static_cast<VTRLLanguage&>(copy);
    c.setCode(code());
    c.setDisplayName(displayName());
    c.setPacks(m_packs);
    c.setFilesize(filesize());
    c.setSelected(selected());
}
