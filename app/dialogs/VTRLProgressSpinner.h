#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning indicator drawn like the loading indicator's bars, scaled to the
// view's square.
class VTRLProgressSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit VTRLProgressSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
