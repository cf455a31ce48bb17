#pragma once

class VTRLLocationView;

// Told when the user asks a location view for another file (its select button). The
// delegate is a QObject that also derives from this class; the view holds it weakly.
class VTRLLocationViewDelegate
{
public:
    virtual ~VTRLLocationViewDelegate() = default;
    virtual void locationViewSelectFile(VTRLLocationView* view) = 0;
};
