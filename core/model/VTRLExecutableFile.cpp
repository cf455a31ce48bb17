/*
 * Adds two sets of architecture names to the file model, one for what the file holds and one for
 * what may be removed. Both are described in one field table, and the setters store through its
 * entries.
 */
#include "core/model/VTRLExecutableFile.h"

#include "core/model/VTRLModelField.h"

struct VTRLExecutableFile::Fields
{
    static constexpr VTRLField architectures{u"architectures", &VTRLExecutableFile::m_architectures};
    static constexpr VTRLField deletableArchitectures{u"deletableArchitectures",
                                                      &VTRLExecutableFile::m_deletableArchitectures};
    static constexpr auto table = VTRLFieldTable(&architectures, &deletableArchitectures);
};

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLExecutableFile::staticModelClass();
} // namespace

const VTRLModelClass& VTRLExecutableFile::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLExecutableFile"), &VTRLFile::staticModelClass(),
                                    &VTRLModelClass::make<VTRLExecutableFile>, Fields::table);
    return cls;
}

void VTRLExecutableFile::setArchitectures(const QSet<QString>& architectures)
{
    Fields::architectures.set(*this, architectures);
}

// The two sets are stored independently: replacing one leaves the other as it was, so the caller
// must keep this one a subset of architectures().
void VTRLExecutableFile::setDeletableArchitectures(const QSet<QString>& architectures)
{
    Fields::deletableArchitectures.set(*this, architectures);
}
