// Group panes: their rows and the width of the list, members made, replaced with a slide
// and closed, items handed on, and the spinner of a busy member's row.
#include "tests/app/shell/GroupPaneTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneProgressTableCellView.h"
#include "app/shell/pane/VTRLPaneTableCellView.h"
#include "app/svg/SVGData.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSplitterHandle>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace GroupPaneFixtures;

namespace {

// A group of five members, two under a section title: "first" and "second" take items,
// "third" does not; "fourth" and "fifth" sit in the section.
VTRLPaneDescriptionGroupPtr fixtureGroup()
{
    // The pane lists these in order with the section title as a row of its own: first is row 0,
    // second 1, third 2, the title 3, fourth 4 and fifth 5. Tests that use bare row numbers depend
    // on this order.
    return group(
        QStringLiteral("tools"), QStringLiteral("Tools"),
        {member(QStringLiteral("first"), QStringLiteral("First"), QStringLiteral("FirstMember")),
         member(QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("SecondMember"),
                QStringLiteral("FontsPane.svg")),
         member(QStringLiteral("third"), QStringLiteral("Third"), QStringLiteral("ThirdMember"),
                QStringLiteral("WidgetsPane.svg")),
         group(QStringLiteral("section"), QStringLiteral("A Section"),
               {member(QStringLiteral("fourth"), QStringLiteral("Fourth"), QStringLiteral("FourthMember")),
                member(QStringLiteral("fifth"), QStringLiteral("Fifth"), QString())})},
        QStringLiteral("VTRLPaneHostingPaneController"));
}

// Searches the pane's flat member list, which already includes the members of sections, so
// "fourth" is found without descending into its group. An identifier the pane doesn't list gives
// null.
VTRLPaneDescriptionPtr memberNamed(const VTRLPaneHostingPaneController& pane, const QString& identifier)
{
    for (const VTRLPaneDescriptionPtr& description : pane.paneDescriptions()) {
        if (description->identifier() == identifier)
            return description;
    }
    return nullptr;
}

// Counts title rows too, so a row is not an index into paneDescriptions(): "fourth" is member 3
// but row 4. A title row yields no description and is passed over; -1 means no row matched.
int rowOf(const VTRLPaneHostingPaneController& pane, const QString& identifier)
{
    const QList<QVariant> rows = pane.items();
    for (int row = 0; row < rows.size(); ++row) {
        const VTRLPaneDescriptionPtr description = VTRLPaneTableCellView::descriptionOfValue(rows[row]);
        if (description && description->identifier() == identifier)
            return row;
    }
    return -1;
}

// A group pane in a shown window of 900 × 600.
struct ShownGroupPane
{
    // Declaration order matters: the bundle path is set before the window and pane exist, and is
    // withdrawn after both are gone.
    AppBundleScope bundle;
    QWidget window;
    std::unique_ptr<VTRLPaneHostingPaneController> pane;

    explicit ShownGroupPane(const VTRLPaneDescriptionPtr& description = fixtureGroup())
    {
        // Members are made by class name, so the classes must be registered before a member is
        // opened. The call also empties the shared log, which would otherwise still hold entries
        // from the test before.
        registerMemberClasses();
        window.resize(900, 600);
        pane = std::make_unique<VTRLPaneHostingPaneController>(&window, description);
        window.show();
        // Clicks and grabs need a window that is on screen and laid out, so construction waits for
        // that.
        EXPECT_TRUE(waitUntilExposed(&window));
    }
    ~ShownGroupPane()
    {
        // The pane goes first, while its member classes are still registered and the window
        // holding its views is alive. The delay is set through a static function and would outlast
        // this pane, so the 100 ms of the spinner test is dropped here.
        pane.reset();
        unregisterMemberClasses();
        VTRLPaneHostingPaneController::setProgressIndicatorDelay({});
    }
    VTRLTableView* table() const { return pane->selectionView(); }
    void click(int row) const
    {
        // The row's centre is taken in viewport coordinates, so the click goes to the viewport and
        // not to the table. The press and release are delivered before this returns, so callers
        // can check the selection at once.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->rectOfRow(row).center());
    }
    // A previous member exists only while a slide runs, so its absence means that the slide has
    // ended and the old member has been let go. It is also true before any member was opened.
    bool settled() const { return !pane->prevPaneController(); }
    // The member views in the right container.
    int memberViews() const
    {
        // Looks at direct children of the container by object name. ItemMember inherits its nib
        // name from RecordedMember, so views of both kinds count. A view that a finished slide
        // left behind would raise the number above one.
        int count = 0;
        for (QObject* child : pane->rightContainer()->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && widget->objectName() == "RecordedMember")
                ++count;
        }
        return count;
    }
    QWidget* shownView() const
    {
        return pane->activePaneController() ? pane->activePaneController()->view() : nullptr;
    }
};

} // namespace

// Reads the rows twice, once as the values the pane supplies and once as the table shows them,
// then clicks a title and a member to see which of them can be selected.
TEST(GroupPaneRows, MembersAndSectionTitles)
{
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    const QList<QVariant> rows = pane.items();
    QStringList names;
    for (const QVariant& row : rows) {
        const VTRLPaneDescriptionPtr description = VTRLPaneTableCellView::descriptionOfValue(row);
        // A row without a description is a section title and holds its text. The prefix keeps such
        // a title from being mistaken for a member's identifier in the comparison below.
        names.append(description ? description->identifier() : QStringLiteral("title:") + row.toString());
    }
    EXPECT_EQ(names, QStringList({"first", "second", "third", "title:A Section", "fourth", "fifth"}));
    QStringList members;
    for (const VTRLPaneDescriptionPtr& description : pane.paneDescriptions())
        members.append(description->identifier());
    EXPECT_EQ(members, QStringList({"first", "second", "third", "fourth", "fifth"}))
        << "titles are no members";

    VTRLTableView* table = shown.table();
    ASSERT_EQ(table->numberOfRows(), 6);
    for (int row = 0; row < 6; ++row) {
        const bool title = row == 3;
        SCOPED_TRACE(row);
        EXPECT_EQ(table->rectOfRow(row).height(), title ? 29 : 46);
        EXPECT_EQ(pane.tableViewShouldSelectRow(table, row), !title);
        VTRLTableCellView* view = table->viewAtColumnRow(0, row, true);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->identifier(),
                  title ? QString("paneGroupTableCellView") : QString("paneTableCellView"));
    }
    EXPECT_EQ(pane.activePaneController(), nullptr) << "no member opens by itself";
    EXPECT_EQ(table->selectedRow(), -1);

    // A click on the title selects nothing; a click on a member opens it.
    shown.click(3);
    EXPECT_EQ(table->selectedRow(), -1);
    EXPECT_EQ(pane.activePaneController(), nullptr);
    shown.click(2);
    ASSERT_NE(pane.activePaneController(), nullptr);
    EXPECT_EQ(pane.activePaneController()->paneDescription()->identifier(), "third");
    EXPECT_EQ(shown.shownView()->parentWidget(), pane.rightContainer());
    // The first member has nothing to replace, so it fills the container at once and no wait is
    // needed here.
    EXPECT_EQ(shown.shownView()->geometry(), pane.rightContainer()->rect());
    EXPECT_EQ(RecordedMember::log(), QStringList({"made third"}));
}

// Works out the expected width from the titles alone and compares it with the divider, the list
// side and the column, then tries to change the list width by resizing the window and by dragging.
TEST(GroupPaneWidth, WidestRowPlusSpacingAndOneAndAFixedDivider)
{
    // Titles of different lengths in members and sections: the widest decides.
    const QString longMember = QStringLiteral("A member with a rather long title");
    const QString longSection = QStringLiteral("A section title that is longer than every member title here");
    struct Case
    {
        const char* name;
        VTRLPaneDescriptionGroupPtr group;
    };
    const Case cases[] = {
        {"a member is widest", group(QStringLiteral("g"), QStringLiteral("G"),
                                     {member(QStringLiteral("a"), longMember, QString()),
                                      member(QStringLiteral("b"), "B", QString()),
                                      group(QStringLiteral("s"), QStringLiteral("Short"),
                                            {member(QStringLiteral("c"), "C", QString())})})},
        {"a section title is widest",
         group(QStringLiteral("g"), QStringLiteral("G"),
               {member(QStringLiteral("a"), longMember, QString()),
                group(QStringLiteral("s"), longSection, {member(QStringLiteral("c"), "C", QString())})})},
    };
    // Measures the text in bounds 100000 wide, so that the limit doesn't cut the title short and
    // the result is its full width in the given size.
    const auto natural = [](const QString& text, double points) {
        VTRLTextCell cell(text);
        cell.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), points));
        return cell.cellSizeForBounds(QRectF(0, 0, 100000, 100)).width();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownGroupPane shown(c.group);
        // A member's title runs from 48 to 8 before the edge, a section's from 8 to 8.
        float widest = 0;
        for (const VTRLPaneDescriptionPtr& entry : c.group->paneDescriptions()) {
            // Entries are members or sections, told apart by the cast. A section adds its own
            // title, at 12 points, as well as its members' titles, at 14 points and with the wider
            // inset.
            if (auto* section = dynamic_cast<VTRLPaneDescriptionGroup*>(entry.get())) {
                // Each sum is rounded to float before it is compared. EXPECT_DOUBLE_EQ below
                // allows a difference of just 4 units in the last place of a double, so a sum kept
                // in double precision could miss the pane's value.
                widest = std::max(widest, float(8 + natural(section->title(), 12) + 8));
                for (const VTRLPaneDescriptionPtr& inner : section->paneDescriptions())
                    widest = std::max(widest, float(48 + natural(inner->title(), 14) + 8));
            } else {
                widest = std::max(widest, float(48 + natural(entry->title(), 14) + 8));
            }
        }
        // If the widest title measures 200 and belongs to a member, its row needs 48 + 200 + 8 =
        // 256, and the divider is expected at 256 + 3 + 1 = 260.
        const double expected = double(widest) + 3 + 1;
        EXPECT_DOUBLE_EQ(shown.pane->splitterPosition(), expected);
        // The list side: that width, and room for a vertical scroll bar beside the rows.
        const int left = int(std::ceil(expected)) + shown.table()->style()->pixelMetric(
                                                        QStyle::PM_ScrollBarExtent, nullptr, shown.table());
        // The container has whole pixels, so the position is rounded up before the scroll bar is
        // added: a position of 260.4 and a scroll bar of 15 give 261 + 15 = 276.
        EXPECT_EQ(shown.pane->leftContainer()->width(), left);
        EXPECT_EQ(shown.table()->tableColumns().first()->width(), shown.table()->viewport()->width())
            << "the column fills the list";

        // The window grows: only the pane side widens.
        const int right = shown.pane->rightContainer()->width();
        shown.window.resize(1100, 600);
        // The window grows from 900 to 1100, so the right side must gain exactly those 200.
        // Waiting lets the layout catch up before the left side is checked.
        ASSERT_TRUE(waitUntil([&] { return shown.pane->rightContainer()->width() == right + 200; }));
        EXPECT_EQ(shown.pane->leftContainer()->width(), left);

        // A drag on the divider moves nothing.
        QSplitterHandle* handle = shown.pane->splitView()->handle(1);
        // QSplitter numbers a handle by the widget to its right, so handle 1 is the divider
        // between the two sides; handle 0 stays hidden.
        ASSERT_NE(handle, nullptr);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + QPoint(120, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(120, 0));
        EXPECT_EQ(shown.pane->leftContainer()->width(), left);
    }
}

TEST(GroupPaneMembers, ItemsGoToNewMembersOrThroughUpdateItem)
{
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    const QVariant item = QUrl::fromLocalFile(QStringLiteral("/Applications/One.app"));
    const QVariant other = QUrl::fromLocalFile(QStringLiteral("/Applications/Two.app"));
    const VTRLPaneDescriptionPtr first = memberNamed(pane, "first");
    const VTRLPaneDescriptionPtr third = memberNamed(pane, "third");

    // Nothing is shown yet, so this makes the member directly with the item, through the
    // constructor that takes one, and without a slide to wait for.
    pane.selectPaneWithDescription(first, item);
    EXPECT_EQ(shown.table()->selectedRow(), 0);
    EXPECT_EQ(RecordedMember::log(), QStringList({"made first with /Applications/One.app"}));
    EXPECT_FALSE(pane.passedItem().isValid()) << "handed on, not kept";

    struct Step
    {
        const char* name;
        VTRLPaneDescriptionPtr description;
        QVariant item;
        QStringList log;
    };
    // The steps build on each other and must stay in this order: "first" is still shown during the
    // first two, the third replaces it, and the fourth needs "third" to be the shown member.
    const Step steps[] = {
        {"the shown member takes the next item itself", first, other, {"update first /Applications/Two.app"}},
        {"without an item nothing happens to the shown member", first, QVariant(), {}},
        {"a member without an item initialiser is made plainly, the item dropped",
         third,
         item,
         {"made third"}},
        {"the shown member cannot take items: the item is dropped", third, other, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        RecordedMember::log().clear();
        pane.selectPaneWithDescription(step.description, step.item);
        // The third step starts a slide, and its end must come before the next step, which expects
        // a settled pane. The other steps pass straight through.
        ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
        // The filter drops "closed first", which the end of the third step's slide adds, so that
        // each step lists just what was made or updated.
        EXPECT_EQ(RecordedMember::log().filter(QRegularExpression("^(made|update)")), step.log);
        EXPECT_EQ(pane.activePaneController()->paneDescription(), step.description);
        EXPECT_FALSE(pane.passedItem().isValid()) << "no item waits for a later member";
    }

    // A member not among the rows changes nothing and keeps no item either.
    RecordedMember::log().clear();
    // The class "OtherMember" is registered, so the pane can't be refusing for want of a class;
    // what is missing is a row for the description.
    pane.selectPaneWithDescription(member("elsewhere", "Elsewhere", "OtherMember"), item);
    EXPECT_TRUE(RecordedMember::log().isEmpty());
    EXPECT_FALSE(pane.passedItem().isValid());
    shown.click(rowOf(pane, "second"));
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    // "second" can be made with an item, so a kept one would show up here as "made second with
    // /Applications/One.app". The filter leaves out the closing of "third".
    EXPECT_EQ(RecordedMember::log().filter("made"), QStringList({"made second"}));
}

// Follows one replacement from the click to the end of the slide: both animations while it runs,
// the refusal of further clicks, and what remains afterwards.
TEST(GroupPaneMembers, AnotherMemberSlidesInFromTheLeftAndTheOldOneIsClosedAtTheEnd)
{
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    shown.click(rowOf(pane, "first"));
    QWidget* oldView = shown.shownView();
    ASSERT_NE(oldView, nullptr);
    // The first member is placed without a slide, so this is already the resting frame; the
    // positions below are worked out from it.
    const QRect frame = oldView->geometry();
    RecordedMember::log().clear();

    shown.click(rowOf(pane, "third"));
    // The click returns with the slide just begun. Nothing between here and the wait below runs
    // the event loop for the slide's 250 ms, so its starting state can be examined.
    ASSERT_NE(pane.prevPaneController(), nullptr) << "a slide runs";
    QWidget* newView = shown.shownView();
    ASSERT_NE(newView, nullptr);
    EXPECT_EQ(RecordedMember::log(), QStringList({"made third"})) << "the old member is not closed yet";
    const QParallelAnimationGroup* slide = pane.slideAnimation();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->duration(), 250);
    ASSERT_EQ(slide->animationCount(), 2);
    struct Expected
    {
        QWidget* view;
        QRect from;
        QRect to;
    };
    // The new view is animation 0 and the old one animation 1. With a frame 600 wide at x = 0, the
    // new view goes from -600 to 0 and the old one from 0 to 600; equal distances on the same
    // curve keep them edge to edge.
    const Expected expected[] = {{newView, frame.translated(-frame.width(), 0), frame},
                                 {oldView, frame, frame.translated(frame.width(), 0)}};
    for (int i = 0; i < 2; ++i) {
        auto* animation = qobject_cast<QPropertyAnimation*>(slide->animationAt(i));
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->targetObject(), expected[i].view);
        EXPECT_EQ(animation->propertyName(), "geometry");
        EXPECT_EQ(animation->startValue().toRect(), expected[i].from);
        EXPECT_EQ(animation->endValue().toRect(), expected[i].to);
        EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InQuad);
    }
    // The InQuad curve starts slowly: 25 ms into the 250, a tenth of the time, the views have
    // covered 0.1 × 0.1, or one hundredth of the way. The new view is therefore still well to the
    // left.
    EXPECT_LT(newView->x(), 0) << "the new member starts left of the old one";
    EXPECT_GE(oldView->x(), 0);

    // Clicks during the slide are refused.
    const int selected = shown.table()->selectedRow();
    shown.click(rowOf(pane, "second"));
    EXPECT_EQ(shown.table()->selectedRow(), selected);
    EXPECT_FALSE(pane.tableViewShouldSelectRow(shown.table(), rowOf(pane, "second")));

    // The guarded pointer turns null when the view is destroyed. After the wait, the raw oldView
    // must not be used again.
    QPointer<QWidget> leaving = oldView;
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    EXPECT_EQ(RecordedMember::log(), QStringList({"made third", "closed first"}));
    EXPECT_TRUE(leaving.isNull()) << "the old member and its view are gone";
    EXPECT_EQ(newView->geometry(), frame);
    // "closed first" in the log shows just that the member was told; the live count shows that it
    // was destroyed as well.
    EXPECT_EQ(RecordedMember::liveCount(), 1);
    EXPECT_EQ(shown.memberViews(), 1);
    EXPECT_TRUE(pane.tableViewShouldSelectRow(shown.table(), rowOf(pane, "second")));
}

// Opens a third member while the second is still sliding in, so that two replacements overlap and
// each leaving member must still be closed once.
TEST(GroupPaneMembers, APathOpenedDuringASlideFinishesItFirst)
{
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    shown.click(rowOf(pane, "first"));
    shown.click(rowOf(pane, "third"));
    ASSERT_NE(pane.prevPaneController(), nullptr);
    RecordedMember::log().clear();

    // Opened by the program, which the row refusal does not stop.
    pane.selectPaneWithDescription(memberNamed(pane, "second"), QUrl::fromLocalFile("/x"));
    // No wait stands between the call and this check, so the first slide must have been brought to
    // its end inside selectPaneWithDescription.
    EXPECT_EQ(RecordedMember::log().first(), "closed first")
        << "the first slide ended before the next member";
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    // Let any late call of the first slide run.
    ASSERT_TRUE(serveWhatIsQueued());
    // The whole log is compared, so a second "closed first" from a late end of the first slide
    // would fail here, as would "third" being closed before "second" is made.
    EXPECT_EQ(RecordedMember::log(), QStringList({"closed first", "made second with /x", "closed third"}));
    EXPECT_EQ(RecordedMember::liveCount(), 1);
    EXPECT_EQ(shown.memberViews(), 1);
    EXPECT_EQ(shown.shownView()->geometry(), pane.rightContainer()->rect());
}

// Closes the group at its busiest, with one member leaving, one shown and a spinner still waiting
// for its delay.
TEST(GroupPaneMembers, ClosingTheGroupClosesItsMemberOnceAndStopsPendingSpinners)
{
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    shown.click(rowOf(pane, "first"));
    shown.click(rowOf(pane, "fourth"));
    ASSERT_NE(pane.prevPaneController(), nullptr) << "closed while a member still slides out";
    pane.showProgressIndicatorForPaneWithDescription(memberNamed(pane, "fourth"));
    ASSERT_TRUE(pane.hasPendingProgressIndicator("fourth"));
    RecordedMember::log().clear();

    pane.willBeClosed();
    EXPECT_FALSE(pane.hasPendingProgressIndicator("fourth"));
    ASSERT_TRUE(serveWhatIsQueued());
    // The leaving member is closed before the shown one. Serving the queue first gives the
    // interrupted slide a chance to report its end, which must not close "first" again.
    EXPECT_EQ(RecordedMember::log(), QStringList({"closed first", "closed fourth"}));
    EXPECT_TRUE(pane.identifiers().isEmpty());
}

// Takes two members through showing and hiding: a hide within the delay, a delay that runs out,
// repeated requests, and the change to another member. identifiers() tells whose spinner is
// showing, hasPendingProgressIndicator() whose is still waiting.
TEST(GroupPaneSpinner, OnlyALoadLongerThanTheDelayShowsTheSpinnerCell)
{
    // A short delay keeps the test quick. ShownGroupPane's destructor resets it, so later tests
    // don't inherit it.
    VTRLPaneHostingPaneController::setProgressIndicatorDelay(std::chrono::milliseconds(100));
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    VTRLTableView* table = shown.table();
    const VTRLPaneDescriptionPtr first = memberNamed(pane, "first");
    const VTRLPaneDescriptionPtr second = memberNamed(pane, "second");
    const int firstRow = rowOf(pane, "first");
    const int secondRow = rowOf(pane, "second");
    // The identifier of a row's view tells which kind of cell it shows. An empty string stands for
    // no view.
    const auto cellOf = [&](int row) {
        VTRLTableCellView* view = table->viewAtColumnRow(0, row, true);
        return view ? view->identifier() : QString();
    };

    // Shown and hidden within the delay: the timer goes with the hide, no spinner ever.
    pane.showProgressIndicatorForPaneWithDescription(first);
    EXPECT_TRUE(pane.hasPendingProgressIndicator("first"));
    pane.hideProgressIndicatorForPaneWithDescription(first);
    EXPECT_FALSE(pane.hasPendingProgressIndicator("first"));
    // Another member's spinner comes after a full delay; by then the first would have too.
    pane.showProgressIndicatorForPaneWithDescription(second);
    ASSERT_TRUE(waitUntil([&] { return pane.identifiers().contains("second"); }));
    EXPECT_FALSE(pane.identifiers().contains("first"));
    EXPECT_EQ(cellOf(firstRow), "paneTableCellView");
    EXPECT_EQ(cellOf(secondRow), "paneProgressTableCellView");
    auto* spinning =
        dynamic_cast<VTRLPaneProgressTableCellView*>(table->viewAtColumnRow(0, secondRow, false));
    ASSERT_NE(spinning, nullptr);
    EXPECT_TRUE(spinning->indicator()->isAnimating()) << "turning from the moment it is made";

    // A second show while one shows, or while one is pending, changes nothing.
    const int timers = pane.findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size();
    pane.showProgressIndicatorForPaneWithDescription(second);
    EXPECT_FALSE(pane.hasPendingProgressIndicator("second"));
    pane.showProgressIndicatorForPaneWithDescription(first);
    pane.showProgressIndicatorForPaneWithDescription(first);
    EXPECT_EQ(pane.findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), timers + 1);

    // Hidden: the plain cell again.
    pane.hideProgressIndicatorForPaneWithDescription(second);
    EXPECT_EQ(cellOf(secondRow), "paneTableCellView");
    // The request for "first" was still waiting when the spinner of "second" was hidden; that it
    // appears now shows that hiding one member leaves another's timer alone.
    ASSERT_TRUE(waitUntil([&] { return pane.identifiers().contains("first"); }));
    EXPECT_EQ(cellOf(firstRow), "paneProgressTableCellView");

    // Choosing another member hides the spinner of the one shown.
    shown.click(firstRow);
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    EXPECT_TRUE(pane.identifiers().contains("first")) << "the member shown now keeps its spinner";
    shown.click(secondRow);
    // Checked without waiting for the slide: the spinner goes when the other member is chosen, not
    // when the old one is closed.
    EXPECT_FALSE(pane.identifiers().contains("first"));
    EXPECT_EQ(cellOf(firstRow), "paneTableCellView");
}

// Checks the icon's colour both as set on the SVG data and as drawn, by counting pixels in a
// picture of the list before and after the row is selected.
TEST(GroupPaneCells, IconGreyAndWhiteOnTheSelectedRow)
{
    ShownGroupPane shown;
    VTRLPaneHostingPaneController& pane = *shown.pane;
    VTRLTableView* table = shown.table();
    const int row = rowOf(pane, "first");
    // The icon is 32 square, 8 from the left and centred in height: in a row 46 high it starts (46
    // - 32) / 2 = 7 below the top. The rectangle also serves as image coordinates, which needs a
    // device pixel ratio of 1.
    const auto iconRect = [&] {
        const QRect rect = table->rectOfRow(row);
        return QRect(rect.x() + 8, rect.y() + (rect.height() - 32) / 2, 32, 32);
    };
    // Allows a difference of 2 in each channel, so rounding in drawing doesn't matter: grey, 64 in
    // each channel, matches 62 to 66. Blended edge pixels further off are not counted.
    const auto count = [&](const QImage& image, const QColor& color) {
        int found = 0;
        const QRect area = iconRect();
        // QRect's bottom() and right() are the last row and column inside the rectangle, so both
        // loops include them.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - color.red()) <= 2 &&
                    std::abs(pixel.green() - color.green()) <= 2 &&
                    std::abs(pixel.blue() - color.blue()) <= 2)
                    ++found;
            }
        }
        return found;
    };
    // Built from fractions on purpose: QColor compares 16-bit channels, and 0.25 is stored as
    // 16384, while an 8-bit 64 would be stored as 16448 and be unequal to it.
    const QColor grey = QColor::fromRgbF(0.25f, 0.25f, 0.25f);
    const QColor white(Qt::white);

    QImage image = table->viewport()->grab().toImage();
    auto* cell = dynamic_cast<VTRLPaneTableCellView*>(table->viewAtColumnRow(0, row, false));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->svgView()->svgData()->mainColor(), grey);
    // 20 of the 1024 pixels are enough to prove that the icon was drawn, without tying the test to
    // its exact shape.
    EXPECT_GT(count(image, grey), 20) << "the icon drawn grey";

    shown.click(row);
    image = table->viewport()->grab().toImage();
    EXPECT_EQ(cell->svgView()->svgData()->mainColor(), white);
    EXPECT_EQ(count(image, grey), 0) << "no grey left on the selected row";
    EXPECT_GT(count(image, white), 20) << "the icon drawn white";
    // White pixels alone could come from a plain row background; the accent colour in the same
    // area shows that the selection lies behind the icon.
    EXPECT_GT(count(image, KitStyle::accentColor()), 20) << "on the accent blue of the selection";
}
