/*
 * Reads the root's size and view box and settles the paint that elements below it fall back on:
 * black for fills, nothing for strokes. The getters of the elements climb towards the root, so
 * what is decided here reaches those that find no paint on the way.
 */
#include "app/svg/SVGRootGroup.h"

SVGRootGroup::SVGRootGroup() = default;

SVGRootGroup::~SVGRootGroup() = default;

std::shared_ptr<SVGStandardElement> SVGRootGroup::copy() const
{
    // The copy constructor is protected, out of reach of std::make_shared.
    return std::shared_ptr<SVGRootGroup>(new SVGRootGroup(*this));
}

bool SVGRootGroup::parseSVGElement(const SVGAttributeMap& attributes)
{
    m_width = SVGAttributes::number(attributes.value(QStringLiteral("width")));
    m_height = SVGAttributes::number(attributes.value(QStringLiteral("height")));
    const auto viewBox = attributes.constFind(QStringLiteral("viewBox"));
    if (viewBox != attributes.constEnd()) {
        m_viewBox = QRectF();
        const QList<QStringView> pieces = SVGAttributes::splitAtCommasAndSpaces(*viewBox);
        if (pieces.size() == 4) {
            m_viewBox = QRectF(SVGAttributes::number(pieces[0]), SVGAttributes::number(pieces[1]),
                               SVGAttributes::number(pieces[2]), SVGAttributes::number(pieces[3]));
        }
    }
    SVGGroup::parseSVGElement(attributes);
    // Has to follow the group's parsing, which reads the "fill" tested here.
    if (!m_fillForbidden && !m_fillColor)
        m_fillColor = SVGCreateDeviceRGBColor(0, 0, 0, 1);
    return true;
}

bool SVGRootGroup::strokeForbidden() const
{
    return m_strokeForbidden || !m_strokeColor;
}
