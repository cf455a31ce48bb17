#pragma once

#include <memory>

class OBAdsCampaign;
class OBAdsQuery;

// What a campaign query reports, once, on the main thread. The receiver may destroy the
// query from either message.
class OBAdsQueryDelegateProtocol
{
public:
    virtual ~OBAdsQueryDelegateProtocol() = default;
    virtual void adsQueryDidFindActiveCampaign(OBAdsQuery* query,
                                               std::shared_ptr<OBAdsCampaign> campaign) = 0;
    virtual void adsQueryDidNotFindActiveCampaign(OBAdsQuery* query) = 0;
};
