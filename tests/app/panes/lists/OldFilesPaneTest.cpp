// The old files pane and its filter: the query text for the settings (a fixed clock), what a
// fixture home of sparse files gives (the pane's clock set ahead, since birth times cannot be
// set back), the batches, cancellation by a filter change, Reload and closing, the filter
// popover, Reload's binding and Delete with its counter.
#include "tests/app/panes/lists/ListPaneFixtures.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/VTRLOldFilesFilterViewController.h"
#include "app/panes/lists/VTRLOldFilesPaneController.h"

#include "core/model/VTRLPath.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using ListPaneFixtures::ListPaneFixture;
using Filter = VTRLOldFilesFilterViewController;

namespace {

constexpr char kPanePath[] = "more.freeDiskSpace.oldFiles";
// 1,048,576 bytes, the same unit as the size setting: a minimum of 100 becomes 104857600 in the
// query.
constexpr qint64 kMegabyte = 1 << 20;

// ---- The query text ------------------------------------------------------------------------------

TEST(OldFilesFilter, QueryTextForTheSettings)
{
    // 01:30 at +02:00 is the evening before in UTC; the age is counted back from there.
    const QDateTime now(QDate(2026, 3, 31), QTime(1, 30), QTimeZone(7200));
    // The clock reads 23:30 UTC on 30 March. Thirty days back is 28 February at the same time,
    // since February 2026 has 28 days.
    const QString age30 = QStringLiteral("(kMDItemFSCreationDate <= $time.iso(2026-02-28 23:30:00 +0000))");
    const QString size100 = QStringLiteral("(kMDItemFSSize >= 104857600)");
    const QString data = QStringLiteral("(kMDItemContentTypeTree == 'public.data')");
    const auto is = [](const char* type) {
        return QStringLiteral("kMDItemContentTypeTree == '%1'").arg(type);
    };
    // "Other" has no type of its own. It is the negation of the seven types the other boxes stand
    // for, joined with && so that matching a single one of them rules a file out.
    const QString none = QStringLiteral(
        "(kMDItemContentTypeTree != 'com.apple.rtfd' && kMDItemContentTypeTree != "
        "'com.apple.iwork.pages.pages'"
        " && kMDItemContentTypeTree != 'org.openxmlformats.wordprocessingml.document'"
        " && kMDItemContentTypeTree != 'public.text' && kMDItemContentTypeTree != 'public.audio'"
        " && kMDItemContentTypeTree != 'public.image' && kMDItemContentTypeTree != 'public.movie')");
    struct Case
    {
        // Age is in days and size in megabytes. A zero drops the clause altogether instead of
        // comparing with zero.
        qint64 minAge;
        qint64 minSize;
        // Bits: 1 audio, 2 movie, 4 image, 8 the four text and document types, 16 everything else.
        unsigned mask;
        QString expected;
    };
    // The clauses come in a fixed order: size, age, types. Masks 0 and 31 both mean no restriction
    // by kind and give the plain public.data clause, while a partial mask joins its types with ||
    // in bit order.
    const QList<Case> cases = {
        {30, 100, 0, size100 + " && " + age30 + " && " + data},
        {30, 0, 0, age30 + " && " + data},
        {0, 100, 0, size100 + " && " + data},
        {0, 0, 31, data},
        {0, 0, 3, "(" + is("public.audio") + " || " + is("public.movie") + ")"},
        {0, 0, 16, "(" + none + ")"},
        {0, 0, 4 | 8,
         "(" + is("public.image") + " || " + is("com.apple.rtfd") + " || " +
             is("com.apple.iwork.pages.pages") + " || " + is("org.openxmlformats.wordprocessingml.document") +
             " || " + is("public.text") + ")"},
        {0, 0, 1 | 16, "(" + is("public.audio") + " || " + none + ")"},
        // The largest size the field takes still fits 64 bits.
        {0, Filter::kMaximumSize, 0,
         QStringLiteral("(kMDItemFSSize >= %1) && ").arg(quint64(Filter::kMaximumSize) << 20) + data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("age %1 size %2 mask %3").arg(c.minAge).arg(c.minSize).arg(c.mask).toStdString());
        // The clock is passed in, so the expected date does not depend on the day the test runs.
        EXPECT_EQ(Filter::queryString(c.minAge, c.minSize, c.mask, now), c.expected);
    }
}

TEST(OldFilesFilter, StoredValuesThatAreNotNumbersCountAsAbsentAndTheBoxesShowTheMask)
{
    // The settings in a home of the test's own.
    const FixtureTree fx;
    platform::UserDefaults::setStandardDomain(QStringLiteral("vantrel.test.oldFilesFilter"));
    // Declared after the fixture tree, so it runs first at the end of the scope, and also when a
    // check leaves the test early.
    const auto restore = qScopeGuard([] { platform::UserDefaults::setStandardDomain(QString()); });
    auto& defaults = platform::UserDefaults::standard();
    // Text that looks like a number is still not a number: the age read below is the default 30,
    // not 60. The list stored as the size falls back to 100 in the same way.
    defaults.setValue(QLatin1String(Filter::kMinAgeKey), QStringLiteral("60"));
    defaults.setValue(QLatin1String(Filter::kMinSizeKey), QVariantList{5});
    // 12 is 4 + 8, so the image and text boxes are the two that must be on.
    defaults.setValue(QLatin1String(Filter::kTypesKey), 12);
    EXPECT_EQ(Filter::minAge(), 30);
    EXPECT_EQ(Filter::minSize(), 100);
    EXPECT_EQ(Filter::typeIdentifiers(), 12u);

    Filter filter;
    EXPECT_EQ(filter.ageTextField()->text(), QStringLiteral("30"));
    EXPECT_EQ(filter.sizeTextField()->text(), QStringLiteral("100"));
    const QList<std::pair<VTRLButton*, bool>> boxes = {{filter.audioCheckBox(), false},
                                                       {filter.videoCheckBox(), false},
                                                       {filter.imageCheckBox(), true},
                                                       {filter.textCheckBox(), true},
                                                       {filter.otherCheckBox(), false}};
    for (const auto& [box, on] : boxes)
        EXPECT_EQ(box->state(), on ? 1 : 0) << box->cell()->title().toStdString();
    EXPECT_EQ(filter.imageCheckBox()->cell()->title(),
              KitStrings::localizedString(QStringLiteral("_OLD_FILES_PANE_IMAGE_CHECKBOX_LABEL_")));
    // Read back from the boxes, not from the settings, so this checks the way from box state to
    // mask.
    EXPECT_EQ(filter.selectedTypeIdentifiers(), 12u);

    // Whole numbers within the field's range only; a refused keystroke leaves the text.
    struct Typing
    {
        QLineEdit* field;
        const char* keys;
        const char* text;
    };
    // Refusal works by keystroke: "-1.5" loses the minus and the point and leaves 15, and "100001"
    // loses its last digit. 8796093022208 is 2^43, which in megabytes would be 2^63 bytes, one
    // more than a signed 64-bit number holds, so its final 8 is refused.
    for (const Typing& t :
         {Typing{filter.ageTextField(), "7x", "7"}, Typing{filter.ageTextField(), "-1.5", "15"},
          Typing{filter.ageTextField(), "100001", "10000"},
          Typing{filter.sizeTextField(), "8796093022208", "879609302220"}}) {
        // Keys are added to what the field already holds, so each row has to start from an empty
        // field.
        t.field->clear();
        QTest::keyClicks(t.field, QLatin1String(t.keys));
        EXPECT_EQ(t.field->text(), QLatin1String(t.text)) << t.keys;
    }
    // Typing alone has stored the values. What remains is the text of the last row for each field,
    // so 10000 for the age and not the 7 or 15 before it.
    EXPECT_EQ(defaults.value(QLatin1String(Filter::kMinAgeKey)).toLongLong(), 10000);
    EXPECT_EQ(defaults.value(QLatin1String(Filter::kMinSizeKey)).toLongLong(), 879609302220);
    EXPECT_TRUE(filter.changed());
}

// ---- The pane on a fixture home ------------------------------------------------------------------

// What one collection handed the list: the size of each batch and whether it held folders.
struct Batches
{
    // The two lists run in parallel: entry i of both describes the same insertion.
    QList<int> sizes;
    QList<bool> folders;
};

// Gives each test a pane on a home of its own. A test creates files, writes the settings, opens
// the pane and waits with finished() before it looks at the list. The pane's clock and its count
// of running collections are static, so they outlive a pane and have to be brought back to rest
// between tests.
class OldFilesPane : public testing::Test
{
protected:
    void SetUp() override { daysAhead(0); }
    // The order matters: closing the pane stops its query, the wait lets background collections
    // run out, and serving the queue delivers what they had already posted. Only then is the clock
    // reset, so nothing of this test runs on into the next one.
    void TearDown() override
    {
        f.close();
        EXPECT_TRUE(waitUntil([] { return VTRLOldFilesPaneController::collectionsInProgress() == 0; }));
        serveWhatIsQueued();
        VTRLOldFilesPaneController::setClock({});
    }

    static void daysAhead(int days)
    {
        // The offset is added at each call, so the clock keeps running and stays the given number
        // of days ahead.
        VTRLOldFilesPaneController::setClock(
            [days] { return QDateTime::currentDateTimeUtc().addDays(days); });
    }
    // Writing the settings starts no query here. They count for the next one, so call this before
    // open() or just before a restart.
    static void settings(qint64 minAge, qint64 minSize, unsigned mask)
    {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setValue(QLatin1String(Filter::kMinAgeKey), minAge);
        defaults.setValue(QLatin1String(Filter::kMinSizeKey), minSize);
        defaults.setValue(QLatin1String(Filter::kTypesKey), qint64(mask));
    }
    // A sparse file of that many megabytes.
    QString sparse(const QString& name, qint64 megabytes) const
    {
        const QString path = f.fx.homePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Resizing sets the length without writing data, so a file of 150 megabytes reports
        // 157286400 bytes yet takes up hardly any disk space where sparse files are supported.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(megabytes * kMegabyte));
        return path;
    }

    VTRLOldFilesPaneController* open()
    {
        // The cast gives null for a pane of another class, which is why callers assert the result
        // before using it.
        return dynamic_cast<VTRLOldFilesPaneController*>(f.open(QLatin1String(kPanePath)));
    }
    static bool finished(VTRLOldFilesPaneController* pane)
    {
        // A pane that reports no running operation is not enough, since a collection may still be
        // at work in the background. Both must have ended, and then the queue is served so that
        // results already posted reach the list.
        return waitUntil([pane] {
                   return !pane->operationRunning() &&
                          VTRLOldFilesPaneController::collectionsInProgress() == 0;
               }) &&
               serveWhatIsQueued();
    }
    QStringList names() const
    {
        QStringList listed = f.listedNames();
        // Sorted here so that the expected names do not depend on the order the table shows.
        listed.sort();
        return listed;
    }
    // Call it right after open(), before events are served: the count starts at zero and takes the
    // list to be empty. The batches are held by reference and must live as long as the list can
    // still change.
    static void record(VTRLOldFilesPaneController* pane, Batches& batches)
    {
        VTRLArrayController* list = pane->oldFilesController();
        QObject::connect(
            list, &VTRLArrayController::arrangedObjectsChanged, list,
            [list, &batches, count = qsizetype(0)](VTRLArrayController::ArrangementChange change) mutable {
                const QVariantList content = list->content();
                if (change == VTRLArrayController::ArrangementChange::Inserted) {
                    // The last object stands for the whole batch, which works because new objects
                    // go to the end of the content. An empty list gives an invalid value and then
                    // a null pointer, which counts as no folder.
                    const auto last = std::dynamic_pointer_cast<VTRLPath>(
                        VTRLModelObject::fromVariant(content.value(content.size() - 1)));
                    // The batch is the growth since the previous change: from 100 to 120 objects
                    // is a batch of 20.
                    batches.sizes << int(content.size() - count);
                    batches.folders << (last && QFileInfo(last->url().toLocalFile()).isDir());
                }
                // Updated after other kinds of change too, so that a removal does not distort the
                // size of the next batch.
                count = content.size();
            });
    }

    ListPaneFixture f{QStringLiteral("vantrel.test.oldFilesPane")};
};

TEST_F(OldFilesPane, OpensWithItsBarAndListsLargeOldFilesOfTheChosenKinds)
{
    sparse(QStringLiteral("Documents/big.blob"), 150);
    sparse(QStringLiteral("Documents/small.blob"), 50);
    sparse(QStringLiteral("Documents/notes.txt"), 150);
    struct Case
    {
        int daysAhead;
        unsigned mask;
        QStringList listed;
    };
    // The files are created now, so a clock 40 days ahead makes them older than the 30 days asked
    // for and one 10 days ahead does not. small.blob stays below 100 megabytes throughout, and the
    // last case drops notes.txt as text.
    const QList<Case> cases = {
        {40, 0, {QStringLiteral("big.blob"), QStringLiteral("notes.txt")}},
        {10, 0, {}},
        {40, Filter::Other, {QStringLiteral("big.blob")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 days ahead, mask %2").arg(c.daysAhead).arg(c.mask).toStdString());
        daysAhead(c.daysAhead);
        settings(30, 100, c.mask);
        VTRLOldFilesPaneController* pane = open();
        ASSERT_TRUE(pane) << "registered under its class name";
        // The query exists from the opening: Reload is off and the indicator shows.
        EXPECT_TRUE(pane->operationRunning());
        // The same state read by key, where it has to arrive as the number 1 or 0.
        EXPECT_EQ(pane->valueForKey(QStringLiteral("operationRunning")), QVariant(1));
        EXPECT_FALSE(pane->reloadButton()->isEnabled());
        EXPECT_TRUE(pane->loadingIndicator());
        ASSERT_TRUE(finished(pane));
        EXPECT_EQ(names(), c.listed);
        EXPECT_TRUE(pane->reloadButton()->isEnabled());
        EXPECT_EQ(pane->valueForKey(QStringLiteral("operationRunning")), QVariant(0));
        EXPECT_FALSE(pane->loadingIndicator());
        // The placeholder is in the view exactly when the list came out empty, as in the case with
        // 10 days.
        EXPECT_EQ(pane->placeholderView()->parentWidget() != nullptr, c.listed.isEmpty());
        f.close();
    }

    // Reload on the left, Delete in the centre, Filter and the sort on the right; the sort
    // offers name, creation date and size.
    VTRLOldFilesPaneController* pane = open();
    ASSERT_TRUE(pane);
    const QList<VTRLButtonBarButton*> buttons = pane->buttonBar()->buttons();
    // Three of the four are compared by position below; the remaining one belongs to the sort.
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons.at(0), pane->reloadButton());
    EXPECT_EQ(buttons.at(1), pane->deleteButton());
    EXPECT_EQ(buttons.at(2), pane->filterButton());
    EXPECT_EQ(pane->deleteButton()->buttonAlignment(), 0);
    EXPECT_EQ(pane->reloadButton()->buttonAlignment(), -1);
    EXPECT_EQ(pane->filterButton()->buttonAlignment(), 1);
    EXPECT_EQ(pane->filterButton()->toolTip(),
              KitStrings::localizedString(QStringLiteral("_TOOLTIP_FILTER_")));
    EXPECT_EQ(pane->sortController()->options().keys(),
              (QStringList{QStringLiteral("creationDate"), QStringLiteral("filesize"),
                           QStringLiteral("localizedFilename")}));
    EXPECT_EQ(pane->sortController()->autosaveName(), QStringLiteral("OldFilesSorting"));
    EXPECT_EQ(pane->oldFIlesTable()->objectName(), QStringLiteral("oldFIlesTable"));
    ASSERT_TRUE(finished(pane));

    // Closing during a query stops it and empties the bar.
    pane->reload();
    EXPECT_TRUE(pane->operationRunning());
    // No events are served between this call and the checks, so the query has to stop within the
    // call itself.
    pane->willBeClosed();
    EXPECT_FALSE(pane->operationRunning());
    EXPECT_FALSE(pane->loadingIndicator());
    EXPECT_TRUE(pane->buttonBar()->buttons().isEmpty());
    f.close();
}

TEST_F(OldFilesPane, FilesArriveInBatchesOfFiftyBeforeAnyFolder)
{
    // Padded to three digits, f000 to f119. The byte array is given its length because the literal
    // starts with a zero byte and would otherwise be read as empty.
    for (int i = 0; i < 120; ++i)
        f.fx.writeFile(f.fx.homePath(QStringLiteral("Old/f%1").arg(i, 3, 10, QLatin1Char('0'))),
                       QByteArray("\0\1\2", 3));
    for (const char* folder : {"Old/A", "Old/B"})
        QDir().mkpath(f.fx.homePath(QLatin1String(folder)));
    // The folder Old makes the third.
    settings(0, 0, Filter::Other);
    Batches batches;
    VTRLOldFilesPaneController* pane = open();
    ASSERT_TRUE(pane);
    // The first query is already running, but its batches arrive through the event loop, which has
    // not turned since open(). The recorder therefore misses none.
    record(pane, batches);
    ASSERT_TRUE(finished(pane));
    // 120 files make 50 + 50 + 20. The three folders would still fit beside the last 20, but they
    // come as a batch of their own.
    EXPECT_EQ(batches.sizes, (QList<int>{50, 50, 20, 3}));
    EXPECT_EQ(batches.folders, (QList<bool>{false, false, false, true}));
    EXPECT_TRUE(pane->runningQueryString().isEmpty());
}

TEST_F(OldFilesPane, ARestartOrClosingDuringTheCollectionAddsNothingOfTheOldQuery)
{
    // More files than two batches hold, so the old query still has 70 to deliver when the step is
    // taken after its first 50.
    for (int i = 0; i < 120; ++i)
        f.fx.writeFile(f.fx.homePath(QStringLiteral("Old/f%1").arg(i, 3, 10, QLatin1Char('0'))),
                       QByteArray("\0\1\2", 3));
    // The first query asks for the other kinds and leaves these two out; the query after the
    // restart asks for text and finds just them.
    f.fx.writeFile(f.fx.homePath(QStringLiteral("Notes/a.txt")), "text");
    f.fx.writeFile(f.fx.homePath(QStringLiteral("Notes/b.txt")), "text");
    enum class Step
    {
        FilterChange,
        Reload,
        Close,
        CloseAndDestroy,
    };
    for (const Step step : {Step::FilterChange, Step::Reload, Step::Close, Step::CloseAndDestroy}) {
        SCOPED_TRACE(int(step));
        settings(0, 0, Filter::Other);
        VTRLOldFilesPaneController* pane = open();
        ASSERT_TRUE(pane);
        // At the old query's first batch, the step: queued, so that it runs before the
        // collection's next hand-over reaches the main thread.
        bool stepped = false;
        bool restarted = false;
        QList<int> afterStep;
        // The list's size whenever the query ended after the restart.
        QList<int> ends;
        // The pane is the context object, so the connection ends with it when the last step
        // destroys it.
        QObject::connect(pane->oldFilesController(), &VTRLArrayController::arrangedObjectsChanged, pane,
                         [&, pane](VTRLArrayController::ArrangementChange change) {
                             if (change != VTRLArrayController::ArrangementChange::Inserted)
                                 return;
                             if (stepped) {
                                 // This is the size of the whole list, not of the batch. Were the
                                 // old 50 files still there, a restart would show 52 instead of 2.
                                 afterStep << int(pane->oldFilesController()->content().size());
                                 return;
                             }
                             // Set before the step is queued, so that later insertions are
                             // recorded and do not queue it again.
                             stepped = true;
                             // Queued on the container, not on the pane: the step may destroy the pane.
                             QMetaObject::invokeMethod(
                                 &f.container,
                                 [&, pane] {
                                     settings(0, 0, Filter::Text);
                                     if (step == Step::FilterChange)
                                         pane->oldFilesFilterViewControllerFilterDidChange(
                                             pane->filterViewController());
                                     else if (step == Step::Reload)
                                         pane->reload();
                                     else if (step == Step::Close)
                                         pane->willBeClosed();
                                     else
                                         f.close();
                                     // Set after the step, so that the old query's end, reported
                                     // while the step itself runs, is not counted among the ends.
                                     restarted = true;
                                 },
                                 Qt::QueuedConnection);
                         });
        QObject::connect(pane, &VTRLObservable::valueChanged, pane, [&, pane](const QString& key) {
            if (key == QLatin1String("operationRunning") && restarted && !pane->operationRunning())
                ends << int(pane->oldFilesController()->content().size());
        });
        ASSERT_TRUE(waitUntil([&] { return stepped; }));
        ASSERT_TRUE(waitUntil([] { return VTRLOldFilesPaneController::collectionsInProgress() == 0; }));
        // The queued step and the connections refer to variables of this round of the loop, so the
        // queue is emptied before the round can end.
        ASSERT_TRUE(serveWhatIsQueued());
        if (step == Step::CloseAndDestroy) {
            // The pane pointer may no longer be used here, so the fixture is asked instead.
            EXPECT_FALSE(f.pane());
            continue;
        }
        if (step == Step::Close) {
            EXPECT_TRUE(afterStep.isEmpty()) << "no batch after closing";
            // Closing stops further batches but does not clear the list: the first 50 stay.
            EXPECT_EQ(f.listedNames().size(), 50);
            EXPECT_FALSE(pane->operationRunning());
            f.close();
            continue;
        }
        // Only the new query's two text files, in one batch; its run ended once, by itself.
        EXPECT_EQ(afterStep, QList<int>{2});
        EXPECT_EQ(names(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        // One entry means the restarted query ended once, and its value that both files were
        // already in the list by then.
        EXPECT_EQ(ends, QList<int>{2});
        EXPECT_FALSE(pane->operationRunning());
        f.close();
    }
}

TEST_F(OldFilesPane, TheFilterPopoverRestartsTheQueryOnceWhenItClosesAfterAChange)
{
    // Platform plug-in glyphs and the application's icons, for the picture.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    const auto restore = qScopeGuard([] { platform::Bundle::setMainBundlePath(QString()); });
    sparse(QStringLiteral("Music/long.mp3"), 2);
    sparse(QStringLiteral("Documents/report.txt"), 3);
    settings(0, 1, 0);
    VTRLOldFilesPaneController* pane = open();
    ASSERT_TRUE(pane);
    int starts = 0;
    // Counts changes from idle to running. It starts out as running because the pane opens with a
    // query under way, so that first query is not counted.
    QObject::connect(pane, &VTRLObservable::valueChanged, pane,
                     [&, pane, running = true](const QString& key) mutable {
                         if (key != QLatin1String("operationRunning"))
                             return;
                         if (pane->operationRunning() && !running)
                             ++starts;
                         running = pane->operationRunning();
                     });
    ASSERT_TRUE(finished(pane));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("long.mp3"), QStringLiteral("report.txt")}));

    VTRLPopover* popover = pane->filterPopover();
    // An open popover takes the mouse, so the press goes to the grabber, or to the popover if
    // there is none. The point lies near the pane's corner but is given in the popover's
    // coordinates. The result tells whether the popover went away.
    const auto pressOutside = [&] {
        QWidget* grabber = QWidget::mouseGrabber();
        const QPoint outside = popover->mapFromGlobal(pane->view()->mapToGlobal(QPoint(20, 20)));
        QTest::mousePress(grabber ? grabber : popover, Qt::LeftButton, {}, outside);
        QTest::mouseRelease(pane->view(), Qt::LeftButton, {}, QPoint(20, 20));
        return waitUntil([&] { return !popover->isShown(); });
    };

    // Opened above the Filter button and closed without a change: no query.
    QTest::mouseClick(pane->filterButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return popover->isShown(); }));
    const QRect button(pane->filterButton()->mapToGlobal(QPoint(0, 0)), pane->filterButton()->size());
    // Global coordinates grow downwards, so a bottom edge no greater than the button's top means
    // the popover sits above it.
    EXPECT_LE(popover->geometry().bottom(), button.top()) << "above the button";
    EXPECT_TRUE(popover->geometry().left() <= button.center().x() &&
                button.center().x() <= popover->geometry().right());
    QPixmap picture = pane->view()->grab();
    {
        // The popover is not part of the pane's own picture and is painted in at its place on
        // screen. The inner scope ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.drawPixmap(pane->view()->mapFromGlobal(popover->mapToGlobal(QPoint(0, 0))), popover->grab());
    }
    EXPECT_TRUE(
        picture.save(ListPaneFixtures::reviewFolder() + QStringLiteral("/old-files-filter-popover.png")));
    ASSERT_TRUE(pressOutside());
    // A restart that was merely queued would run now and show up in the count.
    serveWhatIsQueued();
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(pane->operationRunning());

    // Two changes, one restart, at the closing; the settings hold them.
    pane->showFilterSettings();
    ASSERT_TRUE(waitUntil([&] { return popover->isShown(); }));
    Filter* filter = pane->filterViewController();
    QTest::mouseClick(filter->audioCheckBox(), Qt::LeftButton);
    // With the old text selected the 2 replaces it; otherwise it would be added to the 1 already
    // there.
    filter->sizeTextField()->selectAll();
    QTest::keyClicks(filter->sizeTextField(), QStringLiteral("2"));
    EXPECT_EQ(starts, 0) << "nothing while the popover is open";
    ASSERT_TRUE(pressOutside());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Filter::typeIdentifiers(), unsigned(Filter::Audio));
    EXPECT_EQ(Filter::minSize(), 2);
    EXPECT_TRUE(pane->runningQueryString().contains(QStringLiteral("'public.audio'")));
    ASSERT_TRUE(finished(pane));
    // long.mp3 is exactly 2 megabytes and passes, as the limit is inclusive. report.txt is large
    // enough at 3 but is not audio.
    EXPECT_EQ(names(), QStringList{QStringLiteral("long.mp3")});
    EXPECT_EQ(starts, 1);
}

TEST_F(OldFilesPane, DeleteHandsTheSelectionToTheTrashCountsOnceAndTakesWhatWentOutOfTheList)
{
    sparse(QStringLiteral("Documents/one.blob"), 1);
    sparse(QStringLiteral("Documents/two.blob"), 1);
    // Both files are exactly 1 megabyte, which the inclusive limit lets through.
    settings(0, 1, 0);
    VTRLOldFilesPaneController* pane = open();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(finished(pane));
    ASSERT_EQ(names(), (QStringList{QStringLiteral("one.blob"), QStringLiteral("two.blob")}));

    // Cancelled: nothing counted, nothing taken.
    f.select({QStringLiteral("one.blob")});
    // The button follows the selection with a delay, and clicking it while it is still disabled
    // would do nothing.
    ASSERT_TRUE(waitUntil([&] { return pane->deleteButton()->isEnabled(); }));
    f.seams.answerDialogs(PaneTestSeams::Button::Deny);
    pane->deleteButton()->click();
    ASSERT_EQ(f.seams.batches().size(), 1);
    EXPECT_EQ(f.seams.batches().at(0).operation, VTRLPathOperationController::kMoveToTrashOperation);
    // The batch was handed over, but after the refusal there is nothing left to complete, so this
    // returns false and the counter stays at 0.
    EXPECT_FALSE(f.seams.completeLastBatchWithAll());
    EXPECT_EQ(f.counter(QStringLiteral("oldFilesDeleteCount")), 0);

    // Nothing went: counted, the list kept.
    f.seams.answerDialogs(PaneTestSeams::Button::Confirm);
    pane->deleteButton()->click();
    // Completed with an empty list of paths: the operation ran and is counted, but no file went,
    // so both rows stay.
    ASSERT_TRUE(f.seams.completeLastBatch({}));
    EXPECT_EQ(f.counter(QStringLiteral("oldFilesDeleteCount")), 1);
    EXPECT_EQ(names().size(), 2);

    pane->deleteButton()->click();
    ASSERT_EQ(f.seams.batches().size(), 3);
    // The selection was made once, before the first click, and has survived a refusal and a run
    // that removed nothing.
    EXPECT_EQ(f.seams.batches().at(2).paths(),
              QStringList{f.fx.homePath(QStringLiteral("Documents/one.blob"))});
    ASSERT_TRUE(f.seams.completeLastBatchWithAll());
    EXPECT_EQ(f.counter(QStringLiteral("oldFilesDeleteCount")), 2);
    // Three batches but two counts, since the cancelled one does not add to the counter.
    EXPECT_EQ(f.seams.countedKeys().size(), 2);
    EXPECT_EQ(names(), QStringList{QStringLiteral("two.blob")});
}

} // namespace
