#pragma once

#include "app/svg/SVGGroup.h"

#include <QRectF>

// The "svg" element: the root of a document's element tree.
class SVGRootGroup : public SVGGroup
{
public:
    SVGRootGroup();
    ~SVGRootGroup() override;

    // width and height; the view box; the presentation attributes; and, unless the root's
    // fill is "none", an opaque black fill when it has no fill colour of its own. Always
    // true.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    std::shared_ptr<SVGStandardElement> copy() const override;

    // True also when the root has no stroke colour of its own: without a "stroke" on the
    // root nothing is stroked that has no stroke paint of its own or from a group.
    bool strokeForbidden() const override;

    // The "width" and "height" attributes as numbers, 0 when absent; not used to draw.
    double width() const { return m_width; }
    double height() const { return m_height; }
    // "x y width height", split at every comma and space into exactly four pieces; the
    // zero rectangle otherwise.
    QRectF viewBox() const { return m_viewBox; }

    void setPrivateWidth(double width) { m_width = width; }
    void setPrivateHeight(double height) { m_height = height; }
    void setPrivateViewBox(const QRectF& viewBox) { m_viewBox = viewBox; }

protected:
    SVGRootGroup(const SVGRootGroup& other) = default;

private:
    double m_width = 0;
    double m_height = 0;
    QRectF m_viewBox;
};
