#pragma once

#include <QtGlobal>

class QLabel;

// What a dialog's label measures with its own font and text, as the label draws it.
namespace DialogTextMetrics {

// The width of the label's text on one line.
qreal oneLineWidth(const QLabel* label);
// The height of the label's text wrapped at the width, laid out in a box of that height limit.
qreal heightForWidth(const QLabel* label, qreal width, qreal limit);

} // namespace DialogTextMetrics
