#pragma once

#include <QWidget>

// The translucent strip under a list that holds its button bar: white at alpha 0.95 with a
// 1-pixel separator line along its top edge.
class VTRLBarView : public QWidget
{
    Q_OBJECT

public:
    explicit VTRLBarView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
