#pragma once

#include <QWidget>

// The background of the preference panes' views: white.
class VTRLPreferencePaneBackground : public QWidget
{
    Q_OBJECT

public:
    explicit VTRLPreferencePaneBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
