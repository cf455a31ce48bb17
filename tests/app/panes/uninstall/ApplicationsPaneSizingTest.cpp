// The Applications pane feeds its sizing scheduler: the rows on screen are sized first, the
// phase follows the size reports of the applications search, a scroll and a search restart
// the order.
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/tables/VTRLTableView.h"

#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using Pane = VTRLApplicationsPaneController;
using Phase = VTRLApplicationsSizingScheduler::Phase;

// Gives the applications a size and reports it, as the search's size calculations do.
void reportSizes(FakeApplicationsSearch& search, const QList<VTRLApplicationBundlePtr>& applications)
{
    for (const VTRLApplicationBundlePtr& application : applications) {
        application->setFilesize(1000);
        search.updateResult(application);
    }
}

} // namespace

TEST(ApplicationsPaneSizing, TheSizingGoesFromTheRowsOnScreenToTheRestAsSizesArrive)
{
    ApplicationsPaneFixture f;
    QList<VTRLApplicationBundlePtr> installed;
    for (int i = 0; i < 60; ++i)
        installed.append(f.record(QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("org.%1").arg(i)));
    f.runSearch(installed);
    Pane* pane = f.open();
    pane->view()->resize(1000, 600);
    ASSERT_TRUE(serveWhatIsQueued());
    QScrollBar* scroller = pane->applicationsTable()->verticalScrollBar();
    scroller->setValue(scroller->minimum());
    pane->priorizeApps();
    const VTRLApplicationsSizingScheduler& sizing = pane->sizingScheduler();
    EXPECT_EQ(sizing.phase(), Phase::SizingVisible);
    ASSERT_FALSE(sizing.visibleApplications().empty());
    ASSERT_LT(sizing.visibleApplications().size(), installed.size());

    // The rows on screen sized: the others' turn.
    reportSizes(*f.search, VTRLSortedMembers(f.search->priorizedApplications()));
    ASSERT_TRUE(waitUntil([&] { return sizing.phase() == Phase::SizingRest; }));

    // A scroll to the end puts the unsized rows there first.
    scroller->setValue(scroller->maximum());
    EXPECT_EQ(sizing.phase(), Phase::SizingVisible);
    QStringList bottom;
    for (const VTRLApplicationBundlePtr& application : f.search->priorizedApplications())
        bottom.append(application->displayName());
    EXPECT_TRUE(bottom.contains(QStringLiteral("App 59"))) << bottom.join(u',').toStdString();

    QList<VTRLApplicationBundlePtr> unsized;
    for (const VTRLApplicationBundlePtr& application : installed) {
        if (!application->filesize())
            unsized.append(application);
    }
    reportSizes(*f.search, unsized);
    ASSERT_TRUE(waitUntil([&] { return sizing.phase() == Phase::Sized; }));
    EXPECT_TRUE(pane->listModel().isConsistent());

    // Search words that list nothing: nothing to size.
    pane->searchField()->setText(QStringLiteral("nothing like it"));
    pane->controlTextDidChange();
    EXPECT_EQ(sizing.phase(), Phase::Idle);
    EXPECT_TRUE(f.search->priorizedApplications().empty());
}
