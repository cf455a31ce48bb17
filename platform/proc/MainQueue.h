#pragma once

#include <functional>

// The main thread's queue: work handed to the Qt event loop of the application object.
namespace platform::MainQueue {

// True on the thread of the application object (or when there is none yet).
bool isMainThread();

// Runs the work later on the main thread. Dropped when there is no application object.
void async(std::function<void()> work);

// Runs the work on the main thread and waits for it. On the main thread it is called
// directly. A main thread that is itself waiting serves the call from its local loop.
// A worker must never call it while the main thread may be waiting for that worker
// outside such a loop.
void sync(const std::function<void()>& work);

// Runs work that blocks (a process, a bus call, a password prompt) and waits for it. On
// the main thread the work runs on a thread of its own while the main thread waits in a
// local loop that serves its events other than user input (Latch), so timers, queued
// calls and bus messages keep flowing and work that needs the main thread still gets it;
// on any other thread the work simply runs there. The work must end by itself (give
// whatever it waits for a time-out).
void runOffMainThread(const std::function<void()>& work);

} // namespace platform::MainQueue
