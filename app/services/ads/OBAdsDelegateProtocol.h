#pragma once

#include <QString>

class OBAds;

// What the campaign checker asks the application it runs in.
class OBAdsDelegateProtocol
{
public:
    virtual ~OBAdsDelegateProtocol() = default;
    virtual QString applicationIdentifierForAds(OBAds* ads) const = 0;
    virtual QString applicationVersionForAds(OBAds* ads) const = 0;
    // Null when there is no preferred language.
    virtual QString applicationLanguageIdentifierForAds(OBAds* ads) const = 0;
};
