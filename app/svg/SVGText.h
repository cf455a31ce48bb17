#pragma once

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGStandardElement.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class SVGTextTSpan;

// A "text" element: one string at a position in one font, and the "tspan" elements
// inside it, which it owns.
class SVGText : public SVGStandardElement
{
public:
    static constexpr double kDefaultFontSize = 12.0;
    // Text whose transform onto the device shrinks one direction below this share of the
    // other is not drawn: it would be a line at most, while the drawing library rasterises
    // each of its glyphs whole, at its size along the stretched direction (a flattened
    // transform made gigabytes of glyph images from a few letters).
    static constexpr double kMinTransformAspect = 1e-3;
    // Nor is text whose glyphs would be larger than this on the device (in pixels, the font's
    // pixel size times the transform's largest stretch): none is meant to be seen at that
    // size, and it bounds what one glyph can cost.
    static constexpr double kMaxGlyphPixels = 4096;

    // What the text is drawn with.
    struct TextAttributes
    {
        std::optional<QColor> foregroundColor; // none: the default text colour, black
        QFont font;
    };

    SVGText();
    ~SVGText() override;

    // From the element's own attributes (not its "style"): "font-size"; "font-family"
    // with apostrophes trimmed from both ends; the position when both "x" and "y" are
    // given. Then the presentation attributes. Always true.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    // The attributes, text, position, font and a copy of every span.
    std::shared_ptr<SVGStandardElement> copy() const override;

    // Appends the span and makes this text its parent; null is ignored.
    void add_tSpan_object(const std::shared_ptr<SVGTextTSpan>& span);
    const QList<std::shared_ptr<SVGTextTSpan>>& tSpanObjects() const { return m_tSpanObjects; }

    // The paint server under the identifier, as the text's parent text (for a span) or
    // else its group sees it.
    SVGDefinition defObjectForKey(const QString& identifier) const;

    // The colour of the text: nothing when its fill is "none"; the first stop's colour of
    // a gradient its fill refers to, or the colour of a solid colour; else its fill
    // colour. The alpha is the fill opacity times the opacity: the colour as it is at 1 or
    // more, with that alpha from 0 to 1, nothing below 0.
    std::optional<QColor> colorForText() const;
    // The colour and the font, made at the first call: the font of the family name at the
    // font size, else the system font at that size. Later calls recompute only the colour,
    // and only when the fill refers to a paint server, so that a recoloured solid colour
    // shows while a plain colour and the font stay as they were first made.
    const TextAttributes& attributesToDraw();
    // Under the element's transform: the text, unless its fill is "none", with the top left
    // of its first line at (x, y - font size), each line break starting a new line; then
    // each span, inside that transform. The text itself is left out (its spans are not) when
    // the painter's whole transform is too flat or its glyphs too large to draw (see
    // canDrawGlyphs).
    void drawInCGContext(QPainter& painter) override;
    // Whether glyphs of the pixel size can be drawn under the transform onto the device: it
    // is finite, shrinks no direction below kMinTransformAspect of the other, and makes
    // them at most kMaxGlyphPixels large.
    static bool canDrawGlyphs(const QTransform& toDevice, int pixelSize);

    // The character data, white space included; null while there is none.
    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    QPointF position() const { return m_position; }
    void setPrivatePosition(QPointF position) { m_position = position; }
    double font_size() const { return m_fontSize; }
    void setPrivateFontSize(double size) { m_fontSize = size; }
    // Null when none was given.
    QString font_family_name() const { return m_fontFamilyName; }
    void setPrivateFontName(const QString& name) { m_fontFamilyName = name; }

protected:
    SVGText(const SVGText& other);

    // The text that holds this one; only spans have one.
    virtual const SVGText* parentText() const { return nullptr; }

private:
    QString m_text;
    QPointF m_position;
    double m_fontSize = kDefaultFontSize;
    QString m_fontFamilyName;
    QList<std::shared_ptr<SVGTextTSpan>> m_tSpanObjects;
    std::optional<TextAttributes> m_cachedAttributes;
};
