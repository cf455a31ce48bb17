#pragma once

#include "core/model/VTRLPath.h"

// A plain file, with the digest of its contents once somebody computed it. Archives hold
// the keys of VTRLPath, then "md5Hash".
class VTRLFile : public VTRLPath
{
public:
    VTRLFile() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // MD5 digest text of the contents (locked field); null until set.
    QString md5Hash() const { return loadAtomic(m_md5Hash); }
    void setMD5Hash(const QString& md5Hash);

private:
    struct Fields; // the field table

    QString m_md5Hash;
};
