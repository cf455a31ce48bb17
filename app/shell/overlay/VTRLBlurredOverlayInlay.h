#pragma once

#include "app/kit/views/VTRLView.h"

class VTRLBlurredOverlayClipyView;

// The rounded frame around the view the blurred overlay shows: a light grey rounded
// rectangle, with the view 1 pt inside it in a clip view that rounds its corners.
class VTRLBlurredOverlayInlay : public VTRLView
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 12.0;

    // The inlay takes the view into its clip view (as a child; it does not own it beyond
    // Qt's parenting, see VTRLBlurredOverlayView).
    VTRLBlurredOverlayInlay(const QRect& frame, QWidget* view, QWidget* parent);
    ~VTRLBlurredOverlayInlay() override;

    VTRLBlurredOverlayClipyView* clipView() const { return m_clipView; }
    // The bounds inset by 1 on every side.
    QRect clipViewFrame() const;
    // The fill: white 178/255.
    static QColor fillColor();

    // Stored and answered (passed through to the clip view); nothing sets them.
    bool animating() const;
    void setAnimating(bool animating);

    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VTRLBlurredOverlayClipyView* m_clipView = nullptr;
};
