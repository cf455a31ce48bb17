/*
 * Models a language entry whose code decides equality and hash, and whose packs and size are
 * stored separately. setPacks() leaves the size alone; setPacksWithTheirSize() updates both.
 */
#include "core/model/VTRLLanguage.h"

#include "core/model/VTRLModelField.h"

struct VTRLLanguage::Fields
{
    static constexpr VTRLField code{u"code", &VTRLLanguage::m_code};
    static constexpr VTRLField displayName{u"displayName", &VTRLLanguage::m_displayName};
    // Its setter announces "languagePacks" too.
    static constexpr VTRLField packs{
        u"packs", &VTRLLanguage::m_packs, {.locked = false}, &VTRLLanguage::setPacks};
    static constexpr VTRLField filesize{u"filesize", &VTRLLanguage::m_filesize};
    static constexpr VTRLField selected{u"selected", &VTRLLanguage::m_selected, {.archived = false}};
    static constexpr auto table = VTRLFieldTable(&code, &displayName, &packs, &filesize, &selected);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLLanguage::staticModelClass();
} // namespace

const VTRLModelClass& VTRLLanguage::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLLanguage"), nullptr,
                                    &VTRLModelClass::make<VTRLLanguage>, Fields::table);
    return cls;
}

void VTRLLanguage::setCode(const QString& code)
{
    Fields::code.set(*this, code);
}

void VTRLLanguage::setDisplayName(const QString& displayName)
{
    Fields::displayName.set(*this, displayName);
}

void VTRLLanguage::setPacks(const VTRLPathSet& packs)
{
    Fields::packs.set(*this, packs);
    didChangeValueForKey(QStringLiteral("languagePacks"));
}

void VTRLLanguage::setPacksWithTheirSize(const VTRLPathSet& packs)
{
    quint64 total = 0;
    // Packs of 5, unknown and 3 bytes total 8. Entries must not be null, as they are dereferenced
    // unchecked.
    for (const VTRLPathPtr& pack : packs)
        total += pack->filesize().value_or(0);
    // The packs go first, so whoever reacts to the new size already finds the set it belongs to.
    setPacks(packs);
    setFilesize(total);
}

void VTRLLanguage::setFilesize(std::optional<quint64> filesize)
{
    Fields::filesize.set(*this, filesize);
}

void VTRLLanguage::setSelected(std::optional<bool> selected)
{
    Fields::selected.set(*this, selected);
}

size_t VTRLLanguage::hash() const
{
    // One read into a local makes the null test and the hash see the same string. The code must
    // not change while the entry sits in a hash-based set, or lookups will miss it.
    const QString c = code();
    return c.isNull() ? 0 : size_t(qHash(c, 0));
}

bool VTRLLanguage::isEqualToObject(const VTRLModelObject& other) const
{
    // This test must precede the cast below, which is unchecked.
    if (!other.isKindOfClass(staticModelClass()))
        return false;
    const QString mine = code();
    // Two null strings compare equal in Qt, so without the null test entries lacking a code would
    // count as the same language.
    return !mine.isNull() && mine == static_cast<const VTRLLanguage&>(other).code();
}
