#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QRectF>
#include <QString>
#include <QUrl>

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
};
