/*
 * Keeps a shared document and a scale flag, and paints them through the same static routine that
 * painters without a widget use.
 */
#include "app/svg/SVGView.h"

#include "app/svg/SVGData.h"

#include <QPainter>

SVGView::SVGView(QWidget* parent) : QWidget(parent) {}

SVGView::~SVGView() = default;

void SVGView::setSvgData(const std::shared_ptr<SVGData>& document)
{
    // Setting the same document again still repaints, so one that was changed in place can be
    // shown anew.
    m_svgData = document;
    update();
}

void SVGView::setUseViewPortScale(bool useViewPortScale)
{
    if (m_useViewPortScale == useViewPortScale)
        return;
    m_useViewPortScale = useViewPortScale;
    update();
}

void SVGView::drawDocument(QPainter& painter, const SVGData* document, const QRectF& bounds,
                           bool useViewPortScale)
{
    drawSVGInBounds(painter, document, bounds, useViewPortScale);
}

void SVGView::paintEvent(QPaintEvent*)
{
    if (!m_svgData)
        return;
    QPainter painter(this);
    drawDocument(painter, m_svgData.get(), QRectF(rect()), m_useViewPortScale);
}
