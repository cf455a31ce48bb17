#pragma once

#include "app/kit/views/VTRLView.h"

#include <QPointer>

// Holds the view the blurred overlay shows, filling its bounds, and cuts the view's corners
// round: the clip view's mask is a rounded rectangle of radius 9 over its bounds.
class VTRLBlurredOverlayClipyView : public VTRLView
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 9.0;

    VTRLBlurredOverlayClipyView(const QRect& frame, QWidget* view, QWidget* parent);
    ~VTRLBlurredOverlayClipyView() override;

    QWidget* view() const { return m_view; }
    // The mask's region for a size: the rounded rectangle filling it.
    static QRegion maskRegion(const QSize& size);

    // Stored and answered; nothing sets it.
    bool animating() const { return m_animating; }
    void setAnimating(bool animating) { m_animating = animating; }

    void layoutSubviews() override;

private:
    QPointer<QWidget> m_view;
    bool m_animating = false;
};
