#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <chrono>

class QPainter;
class QTimer;

// The spinner a pane shows over its table while its search runs: ten bars around the
// centre, the brightest turning one bar clockwise every 50 ms, with an optional text under
// it. It animates exactly while it has a parent.
class VTRLLoadingIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAnimationInterval{50};
    static constexpr int kNumberOfSteps = 10;

    // One bar of the spinner as drawn: its outline in the view and its alpha.
    struct Bar
    {
        QPolygonF polygon;
        qreal alpha = 1.0;
    };
    // The ten bars for a view of these bounds at a step (0 to 9): bar i is 5 wide, from 10
    // to 20 from the centre, at alpha 1 - 0.08 i, bar 0 straight up at step 0; each step
    // turns the pattern one bar (36 degrees) clockwise.
    static QList<Bar> bars(const QRectF& bounds, int step);
    // Draws the bars for the bounds at a step, in the kit's dark grey at their alphas.
    static void drawBars(QPainter& painter, const QRectF& bounds, int step);
    // Where a text of that size is drawn: no wider than the bounds, centred across, its
    // top 30 below the centre.
    static QRectF textRect(const QRectF& bounds, const QSizeF& textSize);

    explicit VTRLLoadingIndicator(QWidget* parent = nullptr);
    ~VTRLLoadingIndicator() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Whether the bounds are painted white first; off at first.
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);

    // The current step, 0 to 9.
    int rotation() const { return m_rotation; }
    // The running timer, or none.
    QTimer* animationTimer() const { return m_animationTimer; }

    // Stops the animation and takes the view out of its parent.
    void removeFromSuperview();
    // One step on, from 9 back to 0, and a repaint.
    void animate();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startAnimation();
    void stopAnimation();

    QTimer* m_animationTimer = nullptr;
    int m_rotation = 0;
    QString m_text;
    bool m_drawsBackground = false;
};
