#include "app/services/ads/OBAds.h"

namespace {

std::shared_ptr<OBAds>& sharedAds()
{
    static std::shared_ptr<OBAds> ads;
    return ads;
}

} // namespace

OBAds* OBAds::sharedOBAds()
{
    return sharedAds().get();
}

void OBAds::setSharedOBAds(std::shared_ptr<OBAds> ads)
{
    sharedAds() = std::move(ads);
}

void OBAds::checkAndShowAdsWithDelegate(OBAdsDelegateProtocol* delegate)
{
    (void)delegate;
}
