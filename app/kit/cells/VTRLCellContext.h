#pragma once

// What a cell learns from where it is drawn rather than from itself: whether its row is
// selected, whether its window is the active one, whether the pointer is over it.
struct VTRLCellContext
{
    bool rowSelected = false;
    bool windowActive = true;
    bool hovered = false;
};
