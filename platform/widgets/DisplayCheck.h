#pragma once

#include <string>

// Whether a GUI program has somewhere to show its windows, checked before any Qt object
// exists: Qt aborts when its platform plug-in finds no display or cannot open the one
// named, with a message that does not say how to run the program anyway.
namespace platform::DisplayCheck {

// True when QT_QPA_PLATFORM is set (the caller chose a platform, "offscreen" among them)
// or DISPLAY or WAYLAND_DISPLAY is set and not empty. Pure: the arguments are the three
// variables' values, null when unset.
bool hasDisplay(const char* qpaPlatform, const char* display, const char* waylandDisplay);

// The same for this process's environment.
bool hasDisplay();

// The message printed without a display: that there is none and the two ways to run
// the program without one.
const char* noDisplayMessage();

// Why the platform Qt would pick from this process's environment cannot open, empty when
// one of the platforms it would try can: QT_QPA_PLATFORM (a ';'-separated list of
// "name:options") must name a platform plug-in that is installed, and "xcb" needs an X
// server that takes connections at DISPLAY, "wayland…" a compositor at WAYLAND_DISPLAY
// (under XDG_RUNTIME_DIR unless absolute). Without QT_QPA_PLATFORM the candidates are
// Wayland when WAYLAND_DISPLAY is set and X when DISPLAY is. Uses no Qt object.
std::string platformProblem();

// Checks this process's environment; without a display, or with one that cannot open, it
// prints why and how to run anyway (after the program's name) to standard error and
// answers false. Uses no Qt object.
bool checkDisplay(const char* programName);

} // namespace platform::DisplayCheck

namespace platform::widgets {

// Whether the running application's screen composites translucent windows, so that a
// window may draw a soft shadow into a clear margin around itself: true on Wayland, false
// on X (a plain X server fills the clear margin with black; whether a compositing manager
// runs is not asked), offscreen and the other platforms. Needs the application object.
bool screenCompositesTranslucentWindows();

} // namespace platform::widgets
