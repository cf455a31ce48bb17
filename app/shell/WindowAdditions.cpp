/*
 * Derives the title bar's height from Qt's two geometries: a frame 630 high around a client area
 * 600 high gives 30.
 */
#include "app/shell/WindowAdditions.h"

#include <QWidget>

namespace WindowAdditions {

double toolbarHeight(const QWidget* window)
{
    if (!window)
        return 0.0;
    return double(window->frameGeometry().height() - window->geometry().height());
}

} // namespace WindowAdditions
