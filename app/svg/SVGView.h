#pragma once

#include <QRectF>
#include <QWidget>

#include <memory>

class QPainter;
class SVGData;

// A view that shows one SVG document in its bounds; views with icons of their own
// subclass it. With useViewPortScale (the default of a view made in code) the document's
// view box is scaled to fit the bounds; without, it is drawn at its own size. Either way
// it is centred.
class SVGView : public QWidget
{
    Q_OBJECT

public:
    explicit SVGView(QWidget* parent = nullptr);
    ~SVGView() override;

    // The document shown, or null (then nothing is drawn). Setting it repaints the view.
    const std::shared_ptr<SVGData>& svgData() const { return m_svgData; }
    void setSvgData(const std::shared_ptr<SVGData>& document);

    bool useViewPortScale() const { return m_useViewPortScale; }
    // Repaints the view only when the flag changes.
    void setUseViewPortScale(bool useViewPortScale);

    // What the view draws, for painters that draw documents without a widget: the document
    // in the bounds, scaled to fit them when useViewPortScale is set, centred.
    static void drawDocument(QPainter& painter, const SVGData* document, const QRectF& bounds,
                             bool useViewPortScale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<SVGData> m_svgData;
    bool m_useViewPortScale = true;
};
