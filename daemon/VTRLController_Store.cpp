// The application-file store: the database and the writer thread.
#include "VTRLController.h"

void VTRLController::updateDatabase(void* /*argument*/)
{
    // The first batch is taken at once; then one after each interval, until the stop sets
    // the event. What was queued during the last wait is not committed.
    for (;;) {
        std::vector<std::shared_ptr<VTRLQueueEntry>> batch;
        {
            const std::lock_guard lock(entriesQueueLock);
            batch.swap(entriesQueue);
        }
        // The batch is committed here.
        m_writerWaiting.store(true);
        updateDatabaseWaitEvent->wait(updateDatabaseInterval().count());
        m_writerWaiting.store(false);
        if (m_writerStopping.load())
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
