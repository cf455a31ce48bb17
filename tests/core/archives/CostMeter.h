#pragma once

#include <QtGlobal>

#include <functional>

// What one run of some work costs, for tests that bound how the cost of reading crafted
// input grows. Both figures are machine-independent enough to compare as ratios: the
// CPU time of the calling thread (a loaded machine stretches the wall clock, far less
// the time the work itself runs), and the most heap the work held at once beyond what
// was held before it (counted allocation by allocation, so it does not depend on load
// at all).
struct Cost
{
    double cpuSeconds = 0;
    qint64 peakHeapBytes = 0;
};

// Runs `work` once to warm up, then again until it has used enough CPU time for a
// stable figure; answers the least CPU time of one run and the heap peak of a run after
// the warm-up. `prepare` runs before every run and is not measured. The work runs on the
// calling thread.
Cost measureCost(const std::function<void()>& work, const std::function<void()>& prepare = {});

// True when the heap is counted in this build (it is in the plain and the sanitizer
// builds); tests skip their heap bounds otherwise.
bool heapIsCounted();
