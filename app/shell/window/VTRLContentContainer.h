#pragma once

#include <QWidget>

// The container in which the shown top-level pane puts its view. Panes sliding in or out
// are clipped to it (as every child widget is).
class VTRLContentContainer : public QWidget
{
    Q_OBJECT

public:
    explicit VTRLContentContainer(QWidget* parent = nullptr);
    ~VTRLContentContainer() override;
};
