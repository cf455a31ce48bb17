#pragma once

// The application's side of the usage statistics: what the collector asks the
// application about its run.
class VTRLOrbeckStatsDelegate
{
public:
    VTRLOrbeckStatsDelegate() = default;
    virtual ~VTRLOrbeckStatsDelegate() = default;
};
