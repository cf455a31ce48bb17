#include "app/kit/drawing/VTRLGaussianBlurFilter.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kPasses = 3;
// A radius whose boxes would pass this many pixels is no more visible than this one and
// would only cost memory for the margin.
constexpr qreal kLargestRadius = 500.0;

// The half-widths of three boxes whose repeated average has the standard deviation
// sigma (the variance of a box of width w is (w*w - 1) / 12).
std::array<int, kPasses> boxRadii(qreal sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m =
        (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
        (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, kPasses> radii{};
    for (int i = 0; i < kPasses; ++i)
        radii[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of `count` pixels, `stride` floats apart, 4 channels each:
// each pixel becomes the mean of the 2r + 1 around it, pixels past the ends counting as 0.
void boxLine(const float* in, float* out, int count, qsizetype stride, int r)
{
    const float scale = 1.0f / float(2 * r + 1);
    std::array<double, 4> sum{};
    // The window of the first pixel: pixels 0..r.
    for (int i = 0; i <= r && i < count; ++i)
        for (int c = 0; c < 4; ++c)
            sum[c] += in[i * stride + c];
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c)
            out[i * stride + c] = float(sum[c]) * scale;
        const int entering = i + r + 1;
        const int leaving = i - r;
        for (int c = 0; c < 4; ++c) {
            if (entering < count)
                sum[c] += in[entering * stride + c];
            if (leaving >= 0)
                sum[c] -= in[leaving * stride + c];
        }
    }
}

} // namespace

VTRLGaussianBlurFilter::VTRLGaussianBlurFilter(qreal inputRadius) : m_inputRadius(inputRadius) {}

QString VTRLGaussianBlurFilter::name() const
{
    return QStringLiteral("GaussianBlur");
}

QImage VTRLGaussianBlurFilter::apply(const QImage& image) const
{
    if (!(m_inputRadius > 0) || image.isNull())
        return image;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::array<int, kPasses> radii = boxRadii(std::min(m_inputRadius, kLargestRadius));
    int margin = 0;
    for (int r : radii)
        margin += r;
    if (margin == 0)
        return source;

    // The image with a transparent margin as wide as the blur reaches, so what spreads
    // out of the image and back in is not lost to the edge.
    const int width = source.width() + 2 * margin;
    const int height = source.height() + 2 * margin;
    std::vector<float> a(size_t(width) * size_t(height) * 4, 0.0f);
    std::vector<float> b(a.size(), 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* row = a.data() + (size_t(y + margin) * size_t(width) + size_t(margin)) * 4;
        for (int x = 0; x < source.width(); ++x) {
            row[x * 4 + 0] = float(qAlpha(line[x]));
            row[x * 4 + 1] = float(qRed(line[x]));
            row[x * 4 + 2] = float(qGreen(line[x]));
            row[x * 4 + 3] = float(qBlue(line[x]));
        }
    }
    const qsizetype rowStride = qsizetype(width) * 4;
    for (int r : radii) {
        if (r == 0)
            continue;
        for (int y = 0; y < height; ++y)
            boxLine(a.data() + y * rowStride, b.data() + y * rowStride, width, 4, r);
        for (int x = 0; x < width; ++x)
            boxLine(b.data() + x * 4, a.data() + x * 4, height, rowStride, r);
    }

    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    const auto channel = [](float value) { return int(std::clamp(std::lround(value), 0L, 255L)); };
    for (int y = 0; y < result.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* row = a.data() + (size_t(y + margin) * size_t(width) + size_t(margin)) * 4;
        for (int x = 0; x < result.width(); ++x) {
            const int alpha = channel(row[x * 4 + 0]);
            // Premultiplied colour never exceeds its alpha.
            line[x] =
                qRgba(std::min(channel(row[x * 4 + 1]), alpha), std::min(channel(row[x * 4 + 2]), alpha),
                      std::min(channel(row[x * 4 + 3]), alpha), alpha);
        }
    }
    return result;
}
