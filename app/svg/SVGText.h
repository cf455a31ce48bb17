#pragma once

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGStandardElement.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

class SVGTextTSpan;

// A "text" element: one string at a position in one font, and the "tspan" elements
// inside it, which it owns.
class SVGText : public SVGStandardElement
{
public:
    static constexpr double kDefaultFontSize = 12.0;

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
};
