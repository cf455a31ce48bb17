#pragma once

#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLPath.h"

// A leftover file of applications that are no longer installed. Its fields are locked
// fields and are not archived; a copy carries the path's fields and both of its own.
class VTRLRelic : public VTRLPath
{
public:
    using Applications = VTRLObjectSet<VTRLApplicationBundle>;

    VTRLRelic() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The removed applications the file belonged to (each marked as relic).
    Applications applications() const { return loadAtomic(m_applications); }
    void setApplications(const Applications& applications);
    // The file is only possibly a leftover.
    bool isPossibleRelic() const { return loadAtomic(m_isPossibleRelic); }
    void setIsPossibleRelic(bool isPossibleRelic);

private:
    struct Fields; // the field table

    Applications m_applications;
    bool m_isPossibleRelic = false;
};
