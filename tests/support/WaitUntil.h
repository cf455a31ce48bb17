#pragma once

#include <functional>

// Serves the event loop until the predicate holds or the time is up; answers the
// predicate's last value. The default is generous because it only matters when a test
// fails: a loaded CI machine running sanitizer builds can be many times slower.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000);

// Serves the event loop for the given time.
void serveEvents(int ms);
