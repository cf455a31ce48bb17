#pragma once

class QWidget;

// What the shell asks of windows.
namespace WindowAdditions {

// The height of the window's title bar: its frame's height less its client area's; 0 for
// no window, and without a window manager (no frame).
double toolbarHeight(const QWidget* window);

} // namespace WindowAdditions
