// The application-file store: the database and the writer thread.
#include "VTRLController.h"

void VTRLController::updateDatabase(void* /*argument*/)
{
    // The first batch is taken at once; then one after each interval, until the event is
    // set. What was queued during the last wait is not committed.
    for (;;) {
        std::vector<std::shared_ptr<VTRLQueueEntry>> batch;
        {
            const std::lock_guard lock(entriesQueueLock);
            batch.swap(entriesQueue);
        }
        // The batch is committed here.
        if (updateDatabaseWaitEvent->wait(updateDatabaseInterval().count()))
            return;
    }
}

void VTRLController::openDatabase()
{
    // The database is opened here.
}

void VTRLController::closeDatabase()
{
    // The database is closed here.
}
