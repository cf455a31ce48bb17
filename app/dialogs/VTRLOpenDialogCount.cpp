/*
 * Keeps one process-wide count and signals only when a decrement takes it from one to zero.
 */
#include "app/dialogs/VTRLOpenDialogCount.h"

VTRLOpenDialogCount* VTRLOpenDialogCount::shared()
{
    static VTRLOpenDialogCount* counter = new VTRLOpenDialogCount;
    return counter;
}

void VTRLOpenDialogCount::increment()
{
    ++m_count;
}

void VTRLOpenDialogCount::decrement()
{
    // An unmatched call changes nothing and emits nothing.
    if (m_count == 0)
        return;
    if (--m_count == 0)
        emit droppedToZero();
}
