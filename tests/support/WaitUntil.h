#pragma once

#include <functional>

// Serves the event loop until the predicate holds or the time is up; answers the
// predicate's last value.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Serves the event loop for the given time.
void serveEvents(int ms);
