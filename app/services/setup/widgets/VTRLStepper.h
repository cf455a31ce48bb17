#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The step dots under the assistant's pages: one 8 × 8 circle per step in a centred row,
// the current one filled.
class VTRLStepper : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kDotSide = 8;
    static constexpr qreal kDotSpacing = 4;
    static QColor accentColor();
    // The dots' rectangles (top-left coordinates) for bounds of that size.
    static QList<QRectF> dotRects(const QSizeF& bounds, quint64 numberOfSteps);

    explicit VTRLStepper(QWidget* parent = nullptr);

    quint64 numberOfSteps() const { return m_numberOfSteps; }
    // Resets the current step to 0 when it is not below the new count.
    void setNumberOfSteps(quint64 numberOfSteps);
    quint64 currentStep() const { return m_currentStep; }
    // Ignores a step that is not below the count.
    void setCurrentStep(quint64 currentStep);
    // Stop at the last step and at 0.
    void nextStep();
    void previousStep();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint64 m_numberOfSteps = 3;
    quint64 m_currentStep = 0;
};
