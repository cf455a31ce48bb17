#pragma once

#if defined(VANTREL_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

// Qt is not built with ThreadSanitizer, so the locks inside Qt (a thread's event queue, a
// thread pool's queue) are invisible to it: work handed to another thread through Qt
// would look as if it raced with what the handing thread did before. handOver() before
// the hand-over and takeOver() first thing in the work tell it about the edge. The
// channel is the address of a variable of the calling file that stands for the queue,
// never something the work has to read first (its own captures are part of what is
// handed over). They do nothing in other builds.
namespace platform::ThreadSanitizer {

inline void handOver([[maybe_unused]] const void* channel)
{
#if defined(VANTREL_TSAN)
    __tsan_release(const_cast<void*>(channel));
#endif
}

inline void takeOver([[maybe_unused]] const void* channel)
{
#if defined(VANTREL_TSAN)
    __tsan_acquire(const_cast<void*>(channel));
#endif
}

} // namespace platform::ThreadSanitizer
