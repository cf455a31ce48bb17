// The trash hand-over.
#include "VTRLController.h"

#include "platform/bus/DistributedNotificationCenter.h"

void VTRLController::trashWindowDidStart(const platform::DistributedNotification& /*notification*/)
{
    // Trashed applications waiting for the trash window are handed to it here.
}

void VTRLController::trashWindowDidTerminate(const platform::DistributedNotification& /*notification*/)
{
    // The trash window's end is noted here.
}
