/*
 * Draws a text element and its spans. Parsing stores the font size, family and position; drawing
 * resolves colour and font into a cache, checks that the painter's transform gives glyphs of a
 * workable size, draws the element's own string, then passes the painter to the spans. Paint
 * references are looked up through the parent text if there is one, otherwise through the super
 * group. The text shares ownership of its spans, while their link back is a plain pointer that
 * must be cleared when the text goes away.
 */
#include "app/svg/SVGText.h"

#include "app/svg/SVGLinearGradient.h"
#include "app/svg/SVGPathClipping.h"
#include "app/svg/SVGRadialGradient.h"
#include "app/svg/SVGSolidColor.h"
#include "app/svg/SVGTextTSpan.h"

#include "platform/system/Fonts.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

SVGText::SVGText() = default;

SVGText::~SVGText()
{
    // A span held elsewhere can outlive this text. One that has since been attached to another
    // text keeps that link.
    for (const auto& span : std::as_const(m_tSpanObjects)) {
        if (span->super_SVGText() == this)
            span->setSuper_SVGText(nullptr);
    }
}

SVGText::SVGText(const SVGText& other)
    : SVGStandardElement(other), m_text(other.m_text), m_position(other.m_position),
      m_fontSize(other.m_fontSize), m_fontFamilyName(other.m_fontFamilyName)
{
    // Spans are copied too, not shared, because each has a single back link and it must point to
    // the new text.
    for (const auto& span : other.m_tSpanObjects)
        add_tSpan_object(std::static_pointer_cast<SVGTextTSpan>(span->copy()));
}

std::shared_ptr<SVGStandardElement> SVGText::copy() const
{
    return std::shared_ptr<SVGText>(new SVGText(*this));
}

bool SVGText::parseSVGElement(const SVGAttributeMap& attributes)
{
    // The cache holds a colour and a font built from the old values, so it has to be rebuilt after
    // a parse.
    m_cachedAttributes.reset();
    if (const auto size = SVGAttributes::presentNumber(attributes, QStringLiteral("font-size")))
        m_fontSize = *size;
    const auto family = attributes.constFind(QStringLiteral("font-family"));
    if (family != attributes.constEnd()) {
        // Single quotes are stripped from both ends, so 'Foo' gives Foo. A value made only of
        // quotes becomes empty, which later selects the system font.
        qsizetype start = 0;
        qsizetype end = family->size();
        while (start < end && family->at(start) == u'\'')
            ++start;
        while (end > start && family->at(end - 1) == u'\'')
            --end;
        m_fontFamilyName = family->sliced(start, end - start);
    }
    const auto x = SVGAttributes::presentNumber(attributes, QStringLiteral("x"));
    const auto y = SVGAttributes::presentNumber(attributes, QStringLiteral("y"));
    // The position changes only as a pair; x without y leaves the old one.
    if (x && y)
        m_position = QPointF(*x, *y);
    return SVGStandardElement::parseSVGElement(attributes);
}

void SVGText::add_tSpan_object(const std::shared_ptr<SVGTextTSpan>& span)
{
    if (!span)
        return;
    span->setSuper_SVGText(this);
    m_tSpanObjects.append(span);
}

SVGDefinition SVGText::defObjectForKey(const QString& identifier) const
{
    if (const SVGText* parent = parentText())
        return parent->defObjectForKey(identifier);
    return superGroup() ? superGroup()->defObjectForKey(identifier) : SVGDefinition();
}

std::optional<QColor> SVGText::colorForText() const
{
    if (fillForbidden())
        return std::nullopt;
    std::optional<QColor> color;
    const QString url = fillURL();
    // Text is drawn with one pen colour, so a gradient is represented by its first stop. A
    // reference that yields no colour falls back to the fill colour below.
    if (!url.isEmpty()) {
        const SVGDefinition server = defObjectForKey(url);
        if (const auto* linear = std::get_if<std::shared_ptr<SVGLinearGradient>>(&server); linear && *linear)
            color = (*linear)->colorForStopAtIndex(0);
        else if (const auto* radial = std::get_if<std::shared_ptr<SVGRadialGradient>>(&server);
                 radial && *radial)
            color = (*radial)->colorForStopAtIndex(0);
        else if (const auto* solid = std::get_if<std::shared_ptr<SVGSolidColor>>(&server); solid && *solid)
            color = (*solid)->color();
    }
    if (!color)
        color = fillColor();
    if (!color)
        return std::nullopt;
    // Unlike a shape's fill, an alpha of exactly 0 still gives a (transparent) colour.
    const double alpha = fillOpacity() * opacityToDraw();
    if (alpha == 0) {
        color->setAlphaF(0);
        return color;
    }
    return colorWithAlpha(*color, alpha);
}

const SVGText::TextAttributes& SVGText::attributesToDraw()
{
    if (!m_cachedAttributes) {
        TextAttributes attributes;
        attributes.foregroundColor = colorForText();
        std::optional<QFont> font;
        if (!m_fontFamilyName.isEmpty())
            font = platform::fontNamed(m_fontFamilyName, m_fontSize);
        attributes.font = font ? *font : platform::systemFont(m_fontSize);
        m_cachedAttributes = attributes;
    } else if (!fillURL().isEmpty()) {
        // The cached font is kept, but a referenced paint is looked up again on each call.
        if (const std::optional<QColor> color = colorForText())
            m_cachedAttributes->foregroundColor = color;
    }
    return *m_cachedAttributes;
}

bool SVGText::canDrawGlyphs(const QTransform& toDevice, int pixelSize)
{
    if (!isFinite(toDevice))
        return false;
    // The largest stretch, and the smallest as a share of it: |determinant| / largest².
    const double largest = SVGPathClipping::largestStretch(toDevice);
    const double determinant = std::abs(toDevice.m11() * toDevice.m22() - toDevice.m12() * toDevice.m21());
    if (!std::isfinite(largest) || !(largest > 0))
        return false;
    // Dividing the determinant by the largest stretch squared gives smallest over largest: scales
    // of 4 and 1 give 4 / 16 = 0.25. Nearly flat transforms are refused here.
    if (determinant < kMinTransformAspect * largest * largest)
        return false;
    // A pixel size below 1, as Qt reports for a font sized in points, counts as 1. Size 12
    // stretched 4 times is tested as 48.
    return double(std::max(pixelSize, 1)) * largest <= kMaxGlyphPixels;
}

void SVGText::drawInCGContext(QPainter& painter)
{
    const QTransform t = transform();
    if (!isFinite(t))
        return;
    painter.save();
    painter.setTransform(t, true);
    // Top alignment needs the upper corner, so y moves up by the font size: y 50 with size 12
    // starts at 38.
    const QPointF topLeft(m_position.x(), m_position.y() - m_fontSize);
    if (!m_text.isEmpty() && !fillForbidden() && std::isfinite(topLeft.y())) {
        const TextAttributes& attributes = attributesToDraw();
        if (canDrawGlyphs(painter.combinedTransform(), attributes.font.pixelSize())) {
            painter.setPen(attributes.foregroundColor.value_or(QColor(Qt::black)));
            painter.setFont(attributes.font);
            // The rectangle has no size and serves only as an anchor; without TextDontClip the
            // text would be clipped to it.
            painter.drawText(QRectF(topLeft, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                             m_text);
        }
    }
    // Spans are drawn even when the element's own text is skipped, and before the restore, so this
    // element's transform still applies to them.
    for (const auto& span : std::as_const(m_tSpanObjects))
        span->drawInCGContext(painter);
    painter.restore();
}
