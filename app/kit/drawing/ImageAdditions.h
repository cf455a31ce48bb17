#pragma once

#include "app/kit/drawing/VTRLImageFilter.h"

#include <QImage>
#include <QUrl>

// Images passed through filters and drawn into bitmaps, as the blurred overlay makes its
// textures. Results are ARGB32 premultiplied.
namespace ImageAdditions {

// The image's pixels through the filter, as a new bitmap of the image's pixel size; null
// for a null image.
QImage newCGImageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter);
// The same bitmap as an image of that size in pixels (device pixel ratio 1).
QImage NSImageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter);
QImage imageByApplyingFilter(const QImage& image, const VTRLImageFilter& filter);
// The image drawn into a bitmap of its size (VTRLCoreGraphicsAuxiliaries, scale 1).
QImage newCGImage(const QImage& image);
// The image in the file, read with the image reader's size and memory limits; null when
// it cannot be read or the URL is not a local file.
QImage imageWithContentsOfURL(const QUrl& url);

} // namespace ImageAdditions
