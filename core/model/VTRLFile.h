#pragma once

#include "model/VTRLPath.h"

// A plain file, with the digest of its contents once somebody computed it.
class VTRLFile : public VTRLPath
{
public:
    VTRLFile() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // MD5 digest text of the contents (locked field); null until set.
    QString md5Hash() const { return loadAtomic(m_md5Hash); }
    void setMD5Hash(const QString& md5Hash);

    QVariant value(const QString& key) const override;
    // Writes the keys of VTRLPath, then "md5Hash".
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder) override;

protected:
    void copyFieldsTo(VTRLModelObject& copy) const override;

private:
    QString m_md5Hash;
};
