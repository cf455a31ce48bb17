#include "app/svg/SVGText.h"

#include "app/svg/SVGTextTSpan.h"

SVGText::SVGText() = default;

SVGText::~SVGText()
{
    for (const auto& span : std::as_const(m_tSpanObjects)) {
        if (span->super_SVGText() == this)
            span->setSuper_SVGText(nullptr);
    }
}

SVGText::SVGText(const SVGText& other)
    : SVGStandardElement(other), m_text(other.m_text), m_position(other.m_position),
      m_fontSize(other.m_fontSize), m_fontFamilyName(other.m_fontFamilyName)
{
    for (const auto& span : other.m_tSpanObjects)
        add_tSpan_object(std::static_pointer_cast<SVGTextTSpan>(span->copy()));
}

std::shared_ptr<SVGStandardElement> SVGText::copy() const
{
    return std::shared_ptr<SVGText>(new SVGText(*this));
}

bool SVGText::parseSVGElement(const SVGAttributeMap& attributes)
{
    if (const auto size = SVGAttributes::presentNumber(attributes, QStringLiteral("font-size")))
        m_fontSize = *size;
    const auto family = attributes.constFind(QStringLiteral("font-family"));
    if (family != attributes.constEnd()) {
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
