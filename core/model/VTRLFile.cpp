/*
 * Adds a digest text to the path model, with one table entry serving both the class description
 * and the setter. No digest is computed here; the caller supplies it.
 */
#include "core/model/VTRLFile.h"

#include "core/model/VTRLModelField.h"

struct VTRLFile::Fields
{
    static constexpr VTRLField md5Hash{u"md5Hash", &VTRLFile::m_md5Hash};
    static constexpr auto table = VTRLFieldTable(&md5Hash);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLFile::staticModelClass();
} // namespace

const VTRLModelClass& VTRLFile::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLFile"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLFile>, Fields::table);
    return cls;
}

void VTRLFile::setMD5Hash(const QString& md5Hash)
{
    Fields::md5Hash.set(*this, md5Hash);
}
