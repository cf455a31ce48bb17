#pragma once

#include "core/model/VTRLApplicationBundle.h"

#include <optional>

// An application found as related to a file, with the sources that named it and how
// surely it owns the file. Neither field is archived.
class VTRLRelatedApplication : public VTRLApplicationBundle
{
public:
    VTRLRelatedApplication() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // Bits of the sources that named the application (not locked).
    qint32 source() const { return m_source; }
    void setSource(qint32 source);
    // 0 to 1 (locked field); nullopt when not rated.
    std::optional<double> rating() const { return loadAtomic(m_rating); }
    void setRating(std::optional<double> rating);

private:
    struct Fields; // the field table

    qint32 m_source = 0;
    std::optional<double> m_rating;
};
