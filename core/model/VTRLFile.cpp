#include "model/VTRLFile.h"

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLFile::staticModelClass();
const QString kMd5Hash = QStringLiteral("md5Hash");
} // namespace

const VTRLModelClass& VTRLFile::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLFile"), &VTRLPath::staticModelClass(),
                                    &VTRLModelClass::make<VTRLFile>);
    return cls;
}

void VTRLFile::setMD5Hash(const QString& md5Hash)
{
    storeAtomic(m_md5Hash, md5Hash);
    didChangeValueForKey(kMd5Hash);
}

QVariant VTRLFile::value(const QString& key) const
{
    if (key == kMd5Hash)
        return nullable(md5Hash());
    return VTRLPath::value(key);
}

void VTRLFile::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLPath::encodeWithCoder(coder);
    coder.encodeObject(md5Hash(), kMd5Hash);
}

void VTRLFile::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLPath::initWithCoder(coder);
    setMD5Hash(coder.decodeString(kMd5Hash));
}

void VTRLFile::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLPath::copyFieldsTo(copy);
    static_cast<VTRLFile&>(copy).setMD5Hash(md5Hash());
}
