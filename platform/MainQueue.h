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
void sync(const std::function<void()>& work);

} // namespace platform::MainQueue
