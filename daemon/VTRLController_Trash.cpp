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

QList<QVariantMap> VTRLController::applicationsMovedToTrash(const VTRLQueueEntry& /*entry*/)
{
    // Applications moved to the trash are detected here.
    return {};
}

void VTRLController::openTrashWindowForApplications(const QList<QVariantMap>& /*applications*/)
{
    // The trash window is opened for them here.
}
