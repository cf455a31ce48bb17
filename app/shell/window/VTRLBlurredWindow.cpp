/*
 * Gives the window a plain white background by changing its palette's Window colour and having Qt
 * fill it.
 */
#include "app/shell/window/VTRLBlurredWindow.h"

VTRLBlurredWindow::VTRLBlurredWindow(QWidget* parent) : QMainWindow(parent)
{
    setup();
}

VTRLBlurredWindow::~VTRLBlurredWindow() = default;

void VTRLBlurredWindow::setup()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
}
