#pragma once

#include "model/VTRLFile.h"

#include <QSet>
#include <QString>

// An executable file with the processor architectures it holds. An empty set stands
// for "none known".
class VTRLExecutableFile : public VTRLFile
{
public:
    VTRLExecutableFile() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // Architecture names in the file (locked field).
    QSet<QString> architectures() const { return loadAtomic(m_architectures); }
    void setArchitectures(const QSet<QString>& architectures);
    // The subset that may be removed (locked field).
    QSet<QString> deletableArchitectures() const { return loadAtomic(m_deletableArchitectures); }
    void setDeletableArchitectures(const QSet<QString>& architectures);

    // The sets come as sorted string lists.
    QVariant value(const QString& key) const override;
    // Writes the keys of VTRLFile, then "architectures", "deletableArchitectures" (sets of
    // strings, nil when empty).
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder) override;

protected:
    void copyFieldsTo(VTRLModelObject& copy) const override;

private:
    QSet<QString> m_architectures;
    QSet<QString> m_deletableArchitectures;
};
