#pragma once

#include "app/kit/cells/VTRLSVGButtonCell.h"

#include <QList>
#include <QPolygonF>

#include <memory>

class QTimer;

// One bar of the spinner: its outline in the control's coordinates and its opacity.
struct VTRLSpinnerBar
{
    QPolygonF polygon;
    qreal alpha = 1.0;
};

// A flat SVG button that can show a spinner in place of its icon while work runs. The
// spinner turns by 12 degrees every 1/30 s; its timer exists exactly while the cell
// indicates progress.
class VTRLProgressIndicatingButtonCell : public VTRLSVGButtonCell
{
public:
    // The spinner's step, in degrees, and its frame interval.
    static constexpr double kRotationStep = 12.0;
    static constexpr int kFrameIntervalMs = 1000 / 30;

    explicit VTRLProgressIndicatingButtonCell(const QString& title = QString());
    ~VTRLProgressIndicatingButtonCell() override;
    // A copy shares the icon and shows the same flag and angle, with a timer of its own.
    VTRLProgressIndicatingButtonCell(const VTRLProgressIndicatingButtonCell& other);
    VTRLProgressIndicatingButtonCell& operator=(const VTRLProgressIndicatingButtonCell&) = delete;

    bool indicatesProgress() const { return m_indicatesProgress; }
    // No effect when unchanged; otherwise the angle starts again from 0 and the timer runs
    // while the flag is on.
    void setIndicatesProgress(bool indicates);
    // Degrees, 0 to 360.
    double rotation() const { return m_rotation; }
    void setRotation(double rotation) { m_rotation = rotation; }
    // Whether the spinner's timer runs.
    bool isAnimating() const;

    // One frame: 12 degrees back, below 0 wrapping to 360 (360, 348, …, 12, 0, 360, …).
    void animate();

    // The ten bars about the centre at the angle: each 2 wide, from 4 to 8 away from the
    // centre, bar i turned by 2π − (rotation − i · 36°) and drawn at alpha 1 − 0.05 i; at
    // rotation 0 the first bar points straight down (y grows downward).
    static QList<VTRLSpinnerBar> spinnerBars(const QPointF& centre, double rotation);

    void drawWithFrame(QPainter& painter, const QRectF& frame, const VTRLCellContext& context) override;

protected:
    // The spinner about the centre of imageRectForBounds() of the frame, in dark grey.
    void drawProgressIndicatorWithFrame(QPainter& painter, const QRectF& frame);

private:
    void startAnimationTimer();
    void stopAnimationTimer();

    bool m_indicatesProgress = false;
    double m_rotation = 0.0;
    std::unique_ptr<QTimer> m_animationTimer;
};
