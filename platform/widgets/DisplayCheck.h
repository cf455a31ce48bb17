#pragma once

// Whether a GUI program has somewhere to show its windows, checked before any Qt object
// exists: Qt aborts when its platform plug-in finds no display, with a message that does
// not say how to run the program anyway.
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

// Checks this process's environment; without a display it prints the message (after the
// program's name) to standard error and answers false. Uses no Qt object.
bool checkDisplay(const char* programName);

} // namespace platform::DisplayCheck
