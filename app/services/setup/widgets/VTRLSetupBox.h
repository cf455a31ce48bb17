#pragma once

#include <QWidget>

// The translucent box behind a page of the assistant.
class VTRLSetupBox : public QWidget
{
    Q_OBJECT
public:
    explicit VTRLSetupBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
