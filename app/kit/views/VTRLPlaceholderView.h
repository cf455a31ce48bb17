#pragma once

#include "app/kit/views/VTRLView.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class SVGData;
class SVGView;
class VTRLTextField;

// What stands in for an empty table: a picture (128 × 128, centred) with a short text 20
// under it. Where the height is short, the picture shrinks, and where even that leaves no
// room, it goes and the text is centred. Subclasses give the picture and the text through
// image() and info(). Presses on it reach nothing beneath.
class VTRLPlaceholderView : public VTRLView
{
    Q_OBJECT

public:
    static constexpr qreal kPictureSide = 128.0;
    static constexpr qreal kLabelGap = 20.0;
    static constexpr qreal kLabelMargin = 20.0;
    static constexpr qreal kMaximumShrink = 32.0;

    // Where picture and label go in bounds of that size, in the view's coordinates.
    struct Layout
    {
        QRectF picture;
        bool showsPicture = true;
        bool showsLabel = false;
        QRectF label;
    };
    // labelSize answers the label's size for a width (the bounds' width less 40); it is
    // asked only when there is a text.
    static Layout layout(const QSizeF& bounds, bool hasInfo, const std::function<QSizeF(qreal)>& labelSize);

    explicit VTRLPlaceholderView(QWidget* parent = nullptr);
    ~VTRLPlaceholderView() override;

    // The picture; none here.
    virtual std::shared_ptr<SVGData> image() const;
    // The text; none here.
    virtual QString info() const;

    void layoutSubviews() override;

    SVGView* pictureView() const { return m_view.get(); }
    VTRLTextField* infoLabel() const { return m_infoLabel.get(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Children come and go as the room allows; the view keeps them while they are away.
    std::unique_ptr<SVGView> m_view;
    std::unique_ptr<VTRLTextField> m_infoLabel;
};
