// Thousands of applications arriving in the Applications pane's list while the main thread
// goes on serving the window: the search publishes them from its worker, then reports sizes
// one at a time, and the list takes them all in without a long step and without reading the
// user's language setting over and over.
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "platform/system/Languages.h"
#include "tests/app/fixtures/ApplicationsListFixtures.h"
#include "tests/app/fixtures/HandOverFixtures.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// How long the main thread may work between two ticks of a 10 ms timer while the results
// and their sizes arrive, in the thread's processor time (what a loaded machine does not
// stretch). The sanitizers slow the thread's own work many times over. The fault this guards
// against re-sorted the whole list, comparing names through the file system, at every
// result: a thousand rows kept the window from repainting for minutes. A step takes about
// 35 ms on a quiet machine; with every core busy the thread's own time still grows (caches
// and interrupts shared with the other work), and 50 ms was crossed at 51 and 56 ms, so the
// bound sits well above that and still far below the fault.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VANTREL_TSAN)
constexpr qint64 kLongestWorkMs = 1000;
#else
constexpr qint64 kLongestWorkMs = 250;
#endif

} // namespace

TEST(ApplicationsListLoad, FiveThousandResultsAndTheirSizesArriveWhileTheWindowKeepsRepainting)
{
    constexpr int kApplications = 5'000;
    ApplicationsListScene scene(kApplications);
    ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
    const quint64 languageReads = platform::preferredLanguagesReadCount();

    TickProbe probe;
    scene.publish();
    ASSERT_TRUE(waitUntil([&] { return scene.everyRecordListed(); }, 300'000));
    const qint64 listingWorkMs = probe.longestWorkMs();
    ASSERT_TRUE(scene.reportSizes());
    ASSERT_TRUE(waitUntil([&] { return scene.listedBySize(); }, 300'000));

    // The figures themselves, for comparing builds and machines.
    RecordProperty("listingLongestWorkMs", int(listingWorkMs));
    RecordProperty("longestWorkMs", int(probe.longestWorkMs()));
    EXPECT_LT(probe.longestWorkMs(), kLongestWorkMs);
    // Asked for at every change of the list, read at most once: the setting did not change.
    EXPECT_LE(platform::preferredLanguagesReadCount() - languageReads, 1u);
    EXPECT_GT(scene.pane()->requiredWidth(), 0);
}
