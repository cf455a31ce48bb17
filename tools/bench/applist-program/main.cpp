// vantrel-applist-bench [APPLICATIONS]: publishes APPLICATIONS applications (default 5,000) to
// the Applications pane's list from the search's worker, then reports sizes one at a time, as the
// list's load test does (tests/app/fixtures/ApplicationsListFixtures.h). Prints one line: the
// longest stretch between two ticks of a 10 ms timer on the main thread while the results came
// and while the sizes came, in the thread's processor time (the work that kept it from the
// window, which the test bounds) and on the wall clock (what a person sees on this machine, as
// loaded as it is); the time until every row was listed, both ways; and how often the user's
// language setting was read:
//   {"applications":5000,"listingWorkMs":30,"listingGapMs":45,"sizingWorkMs":3,"sizingGapMs":12,
//    "listedCpuMs":400,"listedMs":900,"languageReads":1}
#include "tests/app/fixtures/ApplicationsListFixtures.h"
#include "tests/app/fixtures/HandOverFixtures.h"
#include "tests/support/WaitUntil.h"

#include "platform/proc/RuntimeFolder.h"
#include "platform/system/Languages.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareRuntimeFolder();
    QApplication app(argc, argv);
    bool ok = true;
    const int applications = app.arguments().size() > 1 ? app.arguments().at(1).toInt(&ok) : 5'000;
    if (!ok || applications < 1) {
        std::fprintf(stderr, "usage: vantrel-applist-bench [APPLICATIONS]   (at least 1)\n");
        return 2;
    }
    // A list of many more applications may take this long on a busy machine.
    constexpr int kTimeoutMs = 3'600'000;
    ApplicationsListScene scene(applications);
    if (!scene.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(scene.failure()));
        return 1;
    }
    const quint64 languageReads = platform::preferredLanguagesReadCount();
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadProcessorMs();
    std::optional<TickProbe> listing(std::in_place);
    scene.publish();
    if (!waitUntil([&] { return scene.everyRecordListed(); }, kTimeoutMs)) {
        std::fprintf(stderr, "the applications were not listed\n");
        return 1;
    }
    const qint64 listedMs = wall.elapsed();
    const qint64 listedCpuMs = threadProcessorMs() - cpu;
    const qint64 listingWorkMs = listing->longestWorkMs();
    const qint64 listingGapMs = listing->longestGapMs();
    listing.reset();
    TickProbe sizing;
    if (!scene.reportSizes() || !waitUntil([&] { return scene.listedBySize(); }, kTimeoutMs)) {
        std::fprintf(stderr, "the sizes were not listed\n");
        return 1;
    }
    std::printf("{\"applications\":%d,\"listingWorkMs\":%lld,\"listingGapMs\":%lld,\"sizingWorkMs\":%lld,"
                "\"sizingGapMs\":%lld,\"listedCpuMs\":%lld,\"listedMs\":%lld,\"languageReads\":%llu}\n",
                applications, static_cast<long long>(listingWorkMs), static_cast<long long>(listingGapMs),
                static_cast<long long>(sizing.longestWorkMs()), static_cast<long long>(sizing.longestGapMs()),
                static_cast<long long>(listedCpuMs), static_cast<long long>(listedMs),
                static_cast<unsigned long long>(platform::preferredLanguagesReadCount() - languageReads));
    return 0;
}
