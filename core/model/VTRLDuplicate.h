#pragma once

#include "core/model/VTRLPath.h"

#include <memory>

class VTRLDuplicatesGroup;

// A file that has identical copies, with a back reference to its group. The group owns
// its duplicates; the reference turns null when the group goes away. A copy has no group.
class VTRLDuplicate : public VTRLPath
{
public:
    VTRLDuplicate() = default;
    explicit VTRLDuplicate(const std::shared_ptr<VTRLDuplicatesGroup>& group) : m_group(group) {}

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The group; null when none is set or it has gone away.
    std::shared_ptr<VTRLDuplicatesGroup> group() const { return m_group.lock(); }
    void setGroup(const std::shared_ptr<VTRLDuplicatesGroup>& group) { m_group = group; }

private:
    std::weak_ptr<VTRLDuplicatesGroup> m_group;
};
