#pragma once

#include <memory>

class OBAdsDelegateProtocol;

// The campaign checker: shows the maker's current notice, if any, once.
class OBAds
{
public:
    OBAds() = default;
    virtual ~OBAds() = default;

    // The shared checker; null until one is installed (none is made yet).
    static OBAds* sharedOBAds();
    // Installs the shared checker (null removes it).
    static void setSharedOBAds(std::shared_ptr<OBAds> ads);

    // The delegate is asked during the call only.
    virtual void checkAndShowAdsWithDelegate(OBAdsDelegateProtocol* delegate);
};
