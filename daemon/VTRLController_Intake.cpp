// Event intake: the reader thread and the caches it keeps.
#include "VTRLController.h"

#include <cerrno>

#include <poll.h>

void VTRLController::monitorFileSystemEvents(void* /*argument*/)
{
    // The event stream is opened here.
    for (;;) {
        // A negative descriptor (no stream) is left out of the wait.
        pollfd waits[2] = {{eventsStreamFileDescriptor, POLLIN, 0}, {m_readerWake.get(), POLLIN, 0}};
        m_readerWaiting.store(true);
        const int ready = ::poll(waits, 2, -1);
        m_readerWaiting.store(false);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || waits[1].revents != 0)
            return;
        if (waits[0].revents != 0) {
            // The stream's records are read, parsed and queued here.
        }
    }
}

void VTRLController::cleanParentPIDsCache()
{
    // The parent-process cache is pruned here.
}
