#pragma once

#include <functional>

// Serves the event loop until the predicate holds or the time is up; answers the
// predicate's last value. The default is generous because it only matters when a test
// fails: a loaded CI machine running sanitizer builds can be many times slower.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000);

// Serves the event loop until everything queued for this thread so far has run: what a
// worker handed over before the call has then arrived. False when that took longer than
// the time-out.
bool serveWhatIsQueued(int timeoutMs = 30000);

// Serves the event loop for the given time.
void serveEvents(int ms);

// Runs the work on another thread while this one serves events (so what the work posts
// to this thread reaches its observers meanwhile). False when it did not end in time; the
// work is waited for all the same, since it may refer to the caller's locals.
bool runOffMainThread(const std::function<void()>& work, int timeoutMs = 60000);
