/*
 * Finds an image by name at a given size, and draws an image with a blurred shadow. A name is
 * tried as the application icon, then as a PNG in the bundle, then as an SVG from the shared
 * cache; a suffix in the name limits the search to its own format.
 */
#include "app/kit/drawing/KitImages.h"

#include "app/kit/drawing/VTRLGaussianBlurFilter.h"
#include "app/svg/SVGCache.h"
#include "app/svg/SVGData.h"
#include "platform/plist/Bundle.h"
#include "platform/system/WorkspaceIcons.h"

#include <QFileInfo>
#include <QImageReader>

#include <QPaintDevice>

#include <cmath>

namespace KitImages {

QImage imageNamed(const QString& name, const QSize& size)
{
    // QSize::isEmpty() is true when either side is 0 or less, so the scaling and the bitmap below
    // get a real size.
    if (name.isEmpty() || size.isEmpty())
        return {};
    const platform::Bundle bundle = platform::Bundle::main();
    if (name == QLatin1String(kApplicationIconName))
        return platform::WorkspaceIcons::bundleIcon(bundle.bundlePath(), size);
    const QFileInfo asked(name);
    const QString suffix = asked.suffix().toLower();
    // Only these two suffixes are cut off: "a.b.png" becomes "a.b", while "a.b" stays whole.
    const QString base =
        suffix == QLatin1String("png") || suffix == QLatin1String("svg") ? asked.completeBaseName() : name;
    if (suffix != QLatin1String("svg")) {
        const QString png = bundle.pathForResource(base, QStringLiteral("png"));
        if (!png.isEmpty()) {
            // Named, so that Qt's own reader reads it: a reader left to guess asks every
            // installed image plug-in, and loads them all.
            QImageReader reader(png, "png");
            reader.setAutoDetectImageFormat(false);
            QImage image = reader.read();
            // A PNG that cannot be read falls through, so a name without a suffix still gets its
            // SVG. One of another size is stretched to exactly the size asked for, proportions
            // aside.
            if (!image.isNull())
                return image.size() == size
                           ? image
                           : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    // A PNG asked for by suffix is not replaced by an SVG.
    if (suffix == QLatin1String("png"))
        return {};
    const std::shared_ptr<SVGData> document =
        SVGCache::sharedSVGCache().svgNamed(base + QStringLiteral(".svg"));
    if (!document)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSVGInBounds(painter, document.get(), QRectF(QPointF(0, 0), QSizeF(size)), true);
    return image;
}

void drawImageWithShadow(QPainter& painter, const QImage& image, const QRectF& rect, const QColor& color,
                         const QPointF& offset, qreal blurRadius)
{
    if (image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shape is drawn at the device's resolution with room for the blur to spread.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A radius of 4 gives 12 + 1 = 13 on each side, so a 20 by 20 rectangle needs 46 by 46, or 92
    // by 92 pixels at ratio 2. A negative radius counts as 0 here.
    const qreal margin = std::ceil(3 * std::max<qreal>(blurRadius, 0)) + 1;
    const QSizeF logical = rect.size() + QSizeF(2 * margin, 2 * margin);
    QImage shape((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The block ends this painter before the filter reads the shape.
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::SmoothPixmapTransform);
        shapePainter.scale(ratio, ratio);
        shapePainter.drawImage(QRectF(QPointF(margin, margin), rect.size()), image);
        // SourceIn keeps the colour only where the image has alpha, which turns it into a
        // one-colour silhouette.
        shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shapePainter.fillRect(QRectF(QPointF(0, 0), logical), color);
    }
    // The shape is in device pixels, so the radius is scaled as well: 4 at ratio 2 blurs by 8.
    QImage shadow = VTRLGaussianBlurFilter(blurRadius * ratio).apply(shape);
    shadow.setDevicePixelRatio(ratio);
    // Taking the margin off puts the silhouette back over the rectangle before the offset moves
    // it. With the rectangle at (100, 50), margin 13 and offset (0, 2), the bitmap goes to (87,
    // 39). The image is drawn afterwards, so it covers the shadow.
    painter.drawImage(rect.topLeft() - QPointF(margin, margin) + offset, shadow);
    painter.drawImage(rect, image);
    painter.restore();
}

} // namespace KitImages
