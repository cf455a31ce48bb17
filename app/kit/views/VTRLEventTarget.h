#pragma once

#include <QtGlobal>

// The button of a grouped paths view that a press hit: its group, its row within the
// group and which button, and whether the pointer is still over it. Group and row are -1
// and the button kNone for no button.
struct VTRLEventTarget
{
    enum Button : qint32
    {
        kNone = 0,
        kDelete = 1,
        kReveal = 2,
    };

    qint64 groupIndex = -1;
    qint64 pathIndex = -1;
    qint32 button = kNone;
    bool mouseOver = false;

    // The same button of the same row of the same group, and a button at all; whether the
    // pointer is over it does not count.
    bool isSameButton(const VTRLEventTarget& other) const
    {
        return pathIndex >= 0 && pathIndex == other.pathIndex && groupIndex >= 0 &&
               groupIndex == other.groupIndex && button != kNone && button == other.button;
    }

    bool operator==(const VTRLEventTarget& other) const = default;
};
