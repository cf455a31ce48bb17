#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

// The most memory an image read for a document (or shown in a preview) may take once
// decoded, and the largest file read for one.
constexpr qint64 kMaxSVGImageBytes = 64 * 1024 * 1024;

// An "image" element: a raster image stretched to its box.
class SVGImage : public SVGStandardElement
{
public:
    SVGImage();
    ~SVGImage() override;

    // The box ("x", "y" 0 and "width", "height" 100 when absent), the reference
    // "xlink:href" (null when absent), the document's URL as the base of relative
    // references, then the presentation attributes. Always true.
    bool parseSVGElement(const SVGAttributeMap& attributes, const QUrl& fileURL);
    using SVGStandardElement::parseSVGElement;
    // The attributes, box, reference and base; the image is loaded again by the copy.
    std::shared_ptr<SVGStandardElement> copy() const override;

    // The image once it has been read. A reference that begins with "http" is never
    // read (drawing makes no network request); "data:image/png;base64," is followed by a
    // PNG in Base64 (characters outside its alphabet skipped); "/" begins an absolute
    // path; anything else is relative to the document's folder. Files are read as JPEG,
    // else as PNG. Null when it cannot be read; the next call tries again.
    QImage imageToDraw();
    // Under the element's transform, the image stretched into its box; without one the box
    // filled with the element's fill. Never stroked; the opacities do not apply to the
    // image itself.
    void drawInCGContext(QPainter& painter) override;

    // Decodes image data in the first of the formats that reads it (any format the data
    // shows when none is given). Null when none does, or when the decoded image would take
    // more than kMaxSVGImageBytes.
    static QImage readImage(const QByteArray& bytes, const QList<QByteArray>& formats = {});
    // The same for a regular file of at most kMaxSVGImageBytes.
    static QImage readImageFile(const QString& path, const QList<QByteArray>& formats = {});

    double x() const { return m_x; }
    double y() const { return m_y; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setPrivateXValue(double x) { m_x = x; }
    void setPrivateYValue(double y) { m_y = y; }
    void setPrivateWidthValue(double width) { m_width = width; }
    void setPrivateHeightValue(double height) { m_height = height; }
    // Never set from a file: images are always stretched to their box.
    bool preserveAspectRatio() const { return m_preserveAspectRatio; }
    void setPrivatePreserveAspectRatio(bool preserve) { m_preserveAspectRatio = preserve; }
    QString xlink_href() const { return m_xlinkHref; }
    void setPrivateXlink_href(const QString& reference) { m_xlinkHref = reference; }
    QUrl originalURL() const { return m_originalURL; }
    void setPrivateOriginalURL(const QUrl& url) { m_originalURL = url; }

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
    bool m_preserveAspectRatio = false;
    QString m_xlinkHref;
    QUrl m_originalURL;
    QImage m_cachedImage;
};
