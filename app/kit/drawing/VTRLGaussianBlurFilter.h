#pragma once

#include "app/kit/drawing/VTRLImageFilter.h"

// A Gaussian blur whose standard deviation is inputRadius, in pixels. Outside the image
// counts as transparent, so edges fade; the result has the input's size, in ARGB32
// premultiplied. Three box passes per axis approximate the Gaussian in time linear in the
// number of pixels, whatever the radius. A radius of 0 (or less) gives the image back
// unchanged.
class VTRLGaussianBlurFilter : public VTRLImageFilter
{
public:
    explicit VTRLGaussianBlurFilter(qreal inputRadius = 10.0);

    qreal inputRadius() const { return m_inputRadius; }
    void setInputRadius(qreal radius) { m_inputRadius = radius; }

    QImage apply(const QImage& image) const override;
    QString name() const override;

private:
    qreal m_inputRadius;
};
