#pragma once

class VTRLTabView;

// Told when a tab view selects a tab: its first tab when added, then each tab the user
// presses. The delegate is a QObject that also derives from this class; the view holds it
// weakly.
class VTRLTabViewDelegate
{
public:
    virtual ~VTRLTabViewDelegate() = default;
    virtual void tabViewDidSelectTabAtIndex(VTRLTabView* view, int index) = 0;
};
