#include "platform/widgets/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>

namespace platform::DisplayCheck {

namespace {

bool isSet(const char* value)
{
    return value && *value;
}

} // namespace

bool hasDisplay(const char* qpaPlatform, const char* display, const char* waylandDisplay)
{
    return isSet(qpaPlatform) || isSet(display) || isSet(waylandDisplay);
}

bool hasDisplay()
{
    return hasDisplay(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

const char* noDisplayMessage()
{
    return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
           "To run without one, either draw offscreen:  QT_QPA_PLATFORM=offscreen <program>\n"
           "or start a virtual display for it:          xvfb-run -a <program>\n";
}

bool checkDisplay(const char* programName)
{
    if (hasDisplay())
        return true;
    std::fprintf(stderr, "%s: %s", programName ? programName : "", noDisplayMessage());
    return false;
}

} // namespace platform::DisplayCheck
