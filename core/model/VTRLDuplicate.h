#pragma once

#include "core/model/VTRLPath.h"

#include <atomic>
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

    // Whether a change of "selected" is announced by the group as one of its
    // "selectedDuplicates": set by the group while the member is in its list. A group of
    // thousands of members would otherwise hold an observer of each.
    void setAnnouncesSelectionToGroup(bool announces) { m_announcesSelection = announces; }

protected:
    void valueDidChange(const QString& key) override;

private:
    std::weak_ptr<VTRLDuplicatesGroup> m_group;
    std::atomic<bool> m_announcesSelection{false};
};
