#pragma once

#include <QtGlobal>

class QLabel;
class QWidget;

// The dialogs' labels: how they are made, and what one measures with its own font and
// text, as the label draws it.
namespace DialogTextMetrics {

// The width of the label's text on one line.
qreal oneLineWidth(const QLabel* label);
// The height of the label's text wrapped at the width, laid out in a box of that height limit.
qreal heightForWidth(const QLabel* label, qreal width, qreal limit);

// A label of the dialogs: "Helvetica Light" at the size in the grey of their texts, its
// text from the top left, wrapping when asked.
QLabel* makeLabel(QWidget* parent, double points, bool wraps);

} // namespace DialogTextMetrics
