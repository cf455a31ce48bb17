/*
 * Checks the setup decisions as plain input and output pairs, without opening a window. One table
 * covers which pages appear and in what order, the next test compares version numbers of installed
 * pane copies with the shipped one, and the last computes the main window's frame from a screen
 * area. The tests share no state and can run in any order.
 */
#include "app/services/setup/SetupRules.h"

#include <gtest/gtest.h>

using SetupRules::Page;

namespace {

// On a first run the pane page depends on copies alone: the second row has an outdated copy and
// still gets no pane page. Later runs go by the two outdated flags.
struct PagesCase
{
    const char* name;
    bool initialSetup;
    bool copies;
    bool daemonOutdated;
    bool paneOutdated;
    QList<Page> pages;
};

TEST(SetupRulesTest, PagesFollowTheDecisionTable)
{
    const PagesCase cases[] = {
        {"first run without a pane",
         true,
         false,
         true,
         false,
         {Page::LoggingService, Page::Trash, Page::PreferencePane, Page::Community}},
        {"first run with an older pane",
         true,
         true,
         false,
         true,
         {Page::LoggingService, Page::Trash, Page::Community}},
        {"daemon and pane outdated", false, true, true, true, {Page::LoggingService, Page::PreferencePane}},
        {"daemon outdated", false, false, true, false, {Page::LoggingService}},
        {"pane outdated", false, true, false, true, {Page::PreferencePane}},
        {"nothing to do", false, true, false, false, {}},
    };
    for (const PagesCase& c : cases)
        EXPECT_EQ(SetupRules::pages(c.initialSetup, c.copies, c.daemonOutdated, c.paneOutdated), c.pages)
            << c.name;
}

TEST(SetupRulesTest, PaneIsOutdatedOnlyWhenEveryCopyIsOlder)
{
    EXPECT_FALSE(SetupRules::paneNeedsUpdate(5, {})) << "no copies";
    EXPECT_TRUE(SetupRules::paneNeedsUpdate(5, {4, 1}));
    EXPECT_FALSE(SetupRules::paneNeedsUpdate(5, {4, 5})) << "one copy as new as the shipped one";
    EXPECT_FALSE(SetupRules::paneNeedsUpdate(5, {7}));
}

TEST(SetupRulesTest, MainWindowTakesItsSizeWhereTheScreenHoldsItElseItsMinimumCentred)
{
    const QSize minimum(900, 600);
    // 1024 x 700 is too low for the usual 1024 x 768, so the minimum is centred: (1024 - 900) / 2
    // = 62 and (700 - 600) / 2 = 50.
    EXPECT_EQ(SetupRules::mainWindowFrame(QRect(0, 0, 1024, 700), minimum), QRect(62, 50, 900, 600));
    EXPECT_EQ(SetupRules::mainWindowFrame(QRect(0, 0, 1920, 1080), minimum), QRect(448, 156, 1024, 768));
    EXPECT_EQ(SetupRules::mainWindowFrame(QRect(100, 30, 1024, 768), minimum), QRect(100, 30, 1024, 768))
        << "an offset available area";
}

} // namespace
