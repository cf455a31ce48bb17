#pragma once

#include <QImage>
#include <QString>

// A filter that images pass through (the blurred overlay, icon shadows). Stateless
// while applied: apply() may run on any thread, several at once.
class VTRLImageFilter
{
public:
    virtual ~VTRLImageFilter() = default;
    // The filtered image, of the input's size.
    virtual QImage apply(const QImage& image) const = 0;
    virtual QString name() const = 0;
};
