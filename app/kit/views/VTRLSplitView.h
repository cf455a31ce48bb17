#pragma once

#include <QColor>
#include <QSplitter>

// A split view whose divider is a one-pixel line in the separator grey.
class VTRLSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit VTRLSplitView(QWidget* parent = nullptr);
    explicit VTRLSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~VTRLSplitView() override;

    // The divider's colour: an opaque grey, white at 178 of 255.
    static QColor dividerColor();
    // The divider's thickness: one pixel.
    static int dividerThickness();

protected:
    QSplitterHandle* createHandle() override;
};
