#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

// The thin divider between the clean-up view's two halves: grey at its top edge fading to
// white at its bottom edge, and fading out towards both ends.
class VTRLAutoCleanUpPaneSplitter : public QWidget
{
    Q_OBJECT

public:
    // The grey at the top edge, white 196/255.
    static constexpr int kTopWhite = 196;

    explicit VTRLAutoCleanUpPaneSplitter(QWidget* parent = nullptr);

    // What the divider draws in bounds of that size (device pixel ratio 1): the vertical
    // gradient masked by the horizontal alpha ramp 0 → 1 → 0 at 0, 0.5 and 1; null for an
    // empty size.
    static QImage image(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
};
