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

    // White 178/255, opaque.
    static QColor dividerColor();
    // 1.
    static int dividerThickness();

protected:
    QSplitterHandle* createHandle() override;
};
