#pragma once

#include "core/model/VTRLModelObject.h"
#include "core/model/VTRLPath.h"

#include <optional>

// One language offered for removal, with its localization packs (path objects), their
// total size and its selection. Its identity is its code: two entries with the same
// code are equal and hash alike; an entry without a code equals nothing.
//
// code, displayName, filesize and selected are locked fields; packs is not locked.
class VTRLLanguage : public VTRLModelObject
{
public:
    VTRLLanguage() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    QString code() const { return loadAtomic(m_code); }
    void setCode(const QString& code);
    QString displayName() const { return loadAtomic(m_displayName); }
    void setDisplayName(const QString& displayName);
    // The packs of this language.
    const VTRLPathSet& packs() const { return m_packs; }
    // Stores the set; announces "packs" and "languagePacks".
    void setPacks(const VTRLPathSet& packs);
    // Stores the packs and takes their total as its size (unknown sizes count 0): after a
    // deletion the list must not go on showing the bytes that are gone.
    void setPacksWithTheirSize(const VTRLPathSet& packs);
    // Total size of the packs; nullopt when unknown.
    std::optional<quint64> filesize() const { return loadAtomic(m_filesize); }
    void setFilesize(std::optional<quint64> filesize);
    // Marked for removal; nullopt when never set (a decoded entry).
    std::optional<bool> selected() const { return loadAtomic(m_selected); }
    void setSelected(std::optional<bool> selected);

    size_t hash() const override;
    QString sortKey() const override { return code(); }
    // Archives hold "code", "displayName", "packs", "filesize" (not the selection).

protected:
    bool isEqualToObject(const VTRLModelObject& other) const override;

private:
    struct Fields; // the field table

    QString m_code;
    QString m_displayName;
    VTRLPathSet m_packs;
    std::optional<quint64> m_filesize;
    std::optional<bool> m_selected;
};

using VTRLLanguagePtr = std::shared_ptr<VTRLLanguage>;
