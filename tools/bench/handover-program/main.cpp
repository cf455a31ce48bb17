// vantrel-handover-bench [FILES]: hands FILES files (default 30,000) to a main window at once,
// as the hand-over test does (tests/app/fixtures/HandOverFixtures.h): routed to the Related
// applications pane and searched by the real reverse search. Prints one line: the longest
// stretch between two ticks of a 10 ms timer on the main thread, in the thread's processor time
// (the work that kept it from the window, which the test bounds) and on the wall clock (what a
// person sees on this machine, as loaded as it is), and the whole hand-over's time from the
// call to the search's end, both ways:
//   {"files":30000,"longestWorkMs":120,"longestGapMs":180,"searchCpuMs":2100,"searchMs":5400}
#include "tests/app/fixtures/HandOverFixtures.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"
#include "platform/proc/RuntimeFolder.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareRuntimeFolder();
    QApplication app(argc, argv);
    bool ok = true;
    const int files = app.arguments().size() > 1 ? app.arguments().at(1).toInt(&ok) : 30'000;
    if (!ok || files < 2) {
        std::fprintf(stderr, "usage: vantrel-handover-bench [FILES]   (at least 2)\n");
        return 2;
    }
    // A search of more files may take this long on a busy machine.
    constexpr int kSearchTimeoutMs = 3'600'000;
    HandOverScene scene(files);
    if (!scene.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(scene.failure()));
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadProcessorMs();
    TickProbe probe;
    VTRLRelatedApplicationsPaneController* pane = scene.handOver();
    if (!pane || !waitUntil([&] { return !pane->loadingIndicator(); }, kSearchTimeoutMs)) {
        std::fprintf(stderr, "the search did not end\n");
        return 1;
    }
    std::printf("{\"files\":%d,\"longestWorkMs\":%lld,\"longestGapMs\":%lld,\"searchCpuMs\":%lld,"
                "\"searchMs\":%lld}\n",
                files, static_cast<long long>(probe.longestWorkMs()),
                static_cast<long long>(probe.longestGapMs()),
                static_cast<long long>(threadProcessorMs() - cpu), static_cast<long long>(wall.elapsed()));
    return 0;
}
