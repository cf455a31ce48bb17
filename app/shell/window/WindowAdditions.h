#pragma once

#include <functional>

class QWidget;

// What the shell asks of windows.
namespace WindowAdditions {

// The height of the window's title bar: its frame's height less its client area's; 0 for
// no window, and without a window manager (no frame).
double toolbarHeight(const QWidget* window);

// Runs the work once the window has shown its first picture: on the event loop's next pass
// after the window was first painted, so that start-up work nobody sees yet does not delay
// that picture. A window shown minimized, or minimized before its first paint, is not
// painted until it is restored: its work runs on the pass after that show or change. For a
// window not shown yet; at once when there is no window or it shows already. Never when the
// window goes before it is painted.
void afterFirstPicture(QWidget* window, std::function<void()> work);

// Runs at once, in order, the work still waiting for the window's first picture, for a
// caller that needs its result before then (the preferences opened, or the application
// quit, before the window was painted). Later pictures run nothing of it again.
void runFirstPictureWorkNow(QWidget* window);

} // namespace WindowAdditions
