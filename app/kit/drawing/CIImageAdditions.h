#pragma once

#include "app/kit/drawing/VTRLImageFilter.h"

#include <QImage>
#include <QList>

#include <memory>

// Images passing through filters, and rendered into bitmaps of their extent (ARGB32
// premultiplied).
namespace CIImageAdditions {

// The image through the filter.
QImage imageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter);
// The image through each filter in order, each taking the one before's result; the image
// itself without filters. Null entries are passed over.
QImage imageByApplyingFilters(const QImage& image, const QList<std::shared_ptr<VTRLImageFilter>>& filters);
// A new bitmap of the image's pixel size holding the image; null for a null image.
QImage newCGImage(const QImage& image);

} // namespace CIImageAdditions
