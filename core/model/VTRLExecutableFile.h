#pragma once

#include "core/model/VTRLFile.h"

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

    // value() answers the sets as sorted string lists. Archives hold the keys of VTRLFile,
    // then "architectures", "deletableArchitectures" (sets of strings, nil when empty).

private:
    struct Fields; // the field table

    QSet<QString> m_architectures;
    QSet<QString> m_deletableArchitectures;
};
