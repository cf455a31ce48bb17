#pragma once

#include "core/model/VTRLBundle.h"

#include <optional>

// A loaded kernel extension with its load index and the extensions that depend on it.
class VTRLKernelExtension : public VTRLBundle
{
public:
    using Children = VTRLObjectSet<VTRLKernelExtension>;

    VTRLKernelExtension() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The kernel's load index (locked field); nullopt when unknown.
    std::optional<qint64> index() const { return loadAtomic(m_index); }
    void setIndex(std::optional<qint64> index);
    // The loaded extensions that depend on this one; a set of the object's own, changed
    // in place (not locked).
    Children& children() { return m_children; }
    const Children& children() const { return m_children; }

    // Archives hold the keys of VTRLBundle, then "index", "children"; reading puts the
    // members into the object's own children set. A copy holds the same child objects in
    // a set of its own.

private:
    struct Fields; // the field table

    std::optional<qint64> m_index;
    Children m_children;
};
