#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// What the blurred overlay shows while it zooms: a widget covering the overlay that paints
// three still images, the container as it is (background), the container blurred with the
// overlay's texts on it (blur, at an animated opacity), and the inlay (at an animated
// opacity, in an animated rectangle). It swallows no events: presses pass to the overlay,
// which ignores them while it animates.
class VTRLBlurredOverlayAnimationView : public QWidget
{
    Q_OBJECT

public:
    VTRLBlurredOverlayAnimationView(const QImage& background, const QImage& blur, const QImage& inlay,
                                    QWidget* parent);
    ~VTRLBlurredOverlayAnimationView() override;

    qreal blurOpacity() const { return m_blurOpacity; }
    void setBlurOpacity(qreal opacity);
    qreal inlayOpacity() const { return m_inlayOpacity; }
    void setInlayOpacity(qreal opacity);
    QRectF inlayRect() const { return m_inlayRect; }
    void setInlayRect(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_background;
    QImage m_blur;
    QImage m_inlay;
    qreal m_blurOpacity = 0.0;
    qreal m_inlayOpacity = 0.0;
    QRectF m_inlayRect;
};
