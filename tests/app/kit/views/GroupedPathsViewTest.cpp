// The grouped list of paths with reveal and delete buttons: layout, hit testing, the
// press-and-release tracking and its drawing.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLGroupedPathsView.h"
#include "app/kit/views/VTRLGroupedPathsViewDataSource.h"
#include "app/kit/views/VTRLGroupedPathsViewDelegate.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "platform/plist/Bundle.h"
#include "platform/system/WorkspaceIcons.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

using Metrics = VTRLGroupedPathsView::Metrics;

// Each call makes a new object, so two calls with one path give equal paths at different
// addresses. The localized URL has an extra leading folder, which keeps it distinct from the real
// one.
VTRLPathPtr pathAt(const QString& path)
{
    auto object = std::make_shared<VTRLPath>();
    object->setURL(QUrl::fromLocalFile(path));
    object->setLocalizedURL(QUrl::fromLocalFile(QStringLiteral("/Macintosh HD") + path));
    return object;
}

// The paths are appended straight to the list that paths() gives access to, so a group can also be
// changed later through the same call, as the tests below do when they clear it.
VTRLPathGroupPtr groupOf(const QString& label, const QStringList& paths)
{
    auto group = std::make_shared<VTRLPathGroup>();
    group->setLabel(label);
    for (const QString& path : paths)
        group->paths().append(pathAt(path));
    return group;
}

// One object serves as data source and delegate, so a test changes the groups and reads the
// resulting clicks in one place. The recorded clicks are never cleared, so the sizes a test
// expects add up from its start.
class Source : public QObject, public VTRLGroupedPathsViewDataSource, public VTRLGroupedPathsViewDelegate
{
public:
    quint64 numberOfGroupsInGroupedPathsView(VTRLGroupedPathsView*) override
    {
        return quint64(groups.size());
    }
    VTRLPathGroupPtr groupedPathsViewGroupAtIndex(VTRLGroupedPathsView*, quint64 index) override
    {
        // value() returns a default, here a null pointer, for an index out of range, so an
        // outdated index gets no group instead of an assertion.
        return groups.value(qsizetype(index));
    }
    void groupedPathsViewRevealPath(VTRLGroupedPathsView*, const VTRLPathPtr& path) override
    {
        revealed.append(path);
    }
    void groupedPathsViewDeletePathFromGroup(VTRLGroupedPathsView*, const VTRLPathPtr& path,
                                             const VTRLPathGroupPtr& group) override
    {
        // The group is recorded along with the path, so a test can check that the view named the
        // right pair.
        deleted.append({path, group});
    }

    // Tests change this list without telling the view and then call reload(), which makes the view
    // take up the change.
    QList<VTRLPathGroupPtr> groups;
    QList<VTRLPathPtr> revealed;
    QList<std::pair<VTRLPathPtr, VTRLPathGroupPtr>> deleted;
};

class GroupedPathsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main bundle path is global state. It is set before the view is made and emptied
        // again in TearDown, so that it does not carry over into other tests.
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        // Group 0 has two rows and group 1 has one; the group and row numbers used in the tests
        // rely on this.
        m_source.groups = {
            groupOf(
                QStringLiteral("Preferences"),
                {QStringLiteral("/Users/ann/Library/Preferences/com.example.editor.plist"),
                 QStringLiteral("/Users/ann/Library/Preferences/com.example.editor.LSSharedFileList.plist")}),
            groupOf(QStringLiteral("Caches"),
                    {QStringLiteral("/Users/ann/Library/Caches/com.example.editor")})};
        m_window.resize(320, 300);
        m_view = new VTRLGroupedPathsView(&m_window);
        m_view->setGeometry(0, 0, 320, 300);
        m_view->setDataSource(&m_source);
        m_view->setDelegate(&m_source);
    }
    void TearDown() override { platform::Bundle::setMainBundlePath({}); }

    void show()
    {
        m_window.show();
        ASSERT_TRUE(waitUntilExposed(&m_window));
    }

    // The buttons of a row, and the centre of one of them, in the view.
    VTRLGroupedPathsView::ButtonRects buttonsOf(int group, int row) const
    {
        // The position comes from the view's own static layout functions with default Metrics, so
        // it matches the drawn buttons only while the view uses the default metrics as well. The
        // group's top from groupRects is the starting y that contentRects needs.
        const Metrics metrics;
        const auto groups = VTRLGroupedPathsView::groupRects(metrics, m_view->width(), counts());
        const auto content =
            VTRLGroupedPathsView::contentRects(metrics, m_view->width(), counts()[group], groups[group].y());
        // Entry 0 of the content is the group's header, so row n is found at n + 1.
        return VTRLGroupedPathsView::buttonRects(metrics, content[row + 1]);
    }
    QPoint button(int group, int row, bool reveal) const
    {
        const auto buttons = buttonsOf(group, row);
        return (reveal ? buttons.reveal : buttons.remove).center().toPoint();
    }

    // Counts the source's groups as they are now, not as the view last loaded them. To click where
    // a row used to be, take the position before changing the groups. A null group must not be in
    // the list when this runs.
    QList<qsizetype> counts() const
    {
        QList<qsizetype> result;
        for (const auto& group : m_source.groups)
            result.append(group->paths().size());
        return result;
    }

    // Members are destroyed in reverse order, so m_window goes first and takes its child m_view
    // with it while m_source is still alive. Keep m_source declared before the window.
    Source m_source;
    QWidget m_window;
    VTRLGroupedPathsView* m_view = nullptr;
};

QColor grey(qreal white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

} // namespace

TEST(GroupedPathsLayout, GroupsRowsButtonsAndHeight)
{
    const Metrics metrics;
    // The header is 20 high, spans the full width and starts at the given y. Rows are 28 high and
    // inset by 4 on both sides, so a width of 300 leaves 292.
    const QList<QRectF> content = VTRLGroupedPathsView::contentRects(metrics, 300, 2, 0);
    EXPECT_EQ(content,
              (QList<QRectF>{QRectF(0, 0, 300, 20), QRectF(4, 20, 292, 28), QRectF(4, 48, 292, 28)}));
    EXPECT_EQ(VTRLGroupedPathsView::contentRects(metrics, 300, 0, 92), QList<QRectF>{QRectF(0, 92, 300, 20)});

    struct Case
    {
        const char* name;
        QList<qsizetype> counts;
        QList<QRectF> groups;
        qreal required;
    };
    // Two rows make 20 + 2 × 28 = 76. Groups are 16 apart, so the next one starts at 92; being
    // empty it is just its header and ends at 112, and the third starts at 128. The total is 76 +
    // 16 + 20 + 16 + 48 = 176, with no spacing after the last group.
    const Case cases[] = {
        {"no groups", {}, {}, 0},
        {"one group of two paths", {2}, {QRectF(4, 0, 292, 76)}, 76},
        {"a group without paths takes its header and the spacing",
         {2, 0, 1},
         {QRectF(4, 0, 292, 76), QRectF(4, 92, 292, 20), QRectF(4, 128, 292, 48)},
         176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VTRLGroupedPathsView::groupRects(metrics, 300, c.counts), c.groups);
        EXPECT_EQ(VTRLGroupedPathsView::requiredHeight(metrics, c.counts), c.required);
    }

    // The buttons are 18 square and sit 1 in from the row's top and right edge: 296 - 1 - 18 =
    // 277. With 2 between them the delete button starts at 277 - 2 - 18 = 257.
    const QRectF row(4, 20, 292, 28);
    const auto buttons = VTRLGroupedPathsView::buttonRects(metrics, row);
    EXPECT_EQ(buttons.reveal, QRectF(277, 21, 18, 18)) << "at the row's top right";
    EXPECT_EQ(buttons.remove, QRectF(257, 21, 18, 18)) << "left of it";
    EXPECT_EQ(VTRLGroupedPathsView::iconRect(row), QRectF(5, 21, 26, 26));
    // The text runs from 31 + 4 = 35 to 257 - 4 = 253, which is 218 wide. A text height of 15 in a
    // row of 28 gives y = 20 + (28 - 15) / 2 = 26.5.
    EXPECT_EQ(VTRLGroupedPathsView::textRect(row, buttons, 15), QRectF(35, 26.5, 218, 15))
        << "4 after the icon to 4 before the buttons, centred across";
}

TEST(GroupedPathsLayout, HitTestingAndButtonColours)
{
    const Metrics metrics;
    const QList<qsizetype> counts = {2, 0, 1};
    struct Case
    {
        const char* name;
        QPointF point;
        VTRLEventTarget target;
    };
    // The second row of group 0 covers y 48 to 76 and its buttons 49 to 67, so y 57 hits one. The
    // row of group 2 covers 148 to 176, so (265, 157) falls in its delete button, x 257 to 275.
    // The other points expect a default target, even where x lies in the button column, as at
    // (290, 100) in a header.
    const Case cases[] = {
        {"reveal of the second row", QPointF(285, 57), {0, 1, VTRLEventTarget::kReveal, true}},
        {"delete in the last group", QPointF(265, 157), {2, 0, VTRLEventTarget::kDelete, true}},
        {"a row's text", QPointF(100, 30), {}},
        {"a row's icon", QPointF(15, 30), {}},
        {"a header", QPointF(150, 10), {}},
        {"between groups", QPointF(150, 84), {}},
        {"the header of the empty group", QPointF(290, 100), {}},
        {"below everything", QPointF(285, 400), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VTRLGroupedPathsView::targetAt(metrics, 300, counts, c.point), c.target);
    }

    using Whites = std::pair<qreal, qreal>; // reveal, delete
    const VTRLEventTarget reveal{0, 1, VTRLEventTarget::kReveal, true};
    const VTRLEventTarget remove{0, 1, VTRLEventTarget::kDelete, true};
    // A button lightens to 0.5 only when the target has its group, row and kind and also has
    // mouseOver set; otherwise it stays at 0.25.
    EXPECT_EQ(VTRLGroupedPathsView::buttonWhites(reveal, 0, 1), Whites(0.5, 0.25));
    EXPECT_EQ(VTRLGroupedPathsView::buttonWhites(remove, 0, 1), Whites(0.25, 0.5));
    EXPECT_EQ(VTRLGroupedPathsView::buttonWhites(remove, 0, 0), Whites(0.25, 0.25)) << "another row";
    EXPECT_EQ(VTRLGroupedPathsView::buttonWhites(remove, 1, 1), Whites(0.25, 0.25)) << "another group";
    VTRLEventTarget left = remove;
    left.mouseOver = false;
    EXPECT_EQ(VTRLGroupedPathsView::buttonWhites(left, 0, 1), Whites(0.25, 0.25)) << "the pointer left";

    EXPECT_TRUE(reveal.isSameButton(VTRLEventTarget{0, 1, VTRLEventTarget::kReveal, false}))
        << "mouseOver does not count";
    EXPECT_FALSE(reveal.isSameButton(remove));
    // Two default targets do not count as the same button, so a press and a release that both miss
    // the buttons are no match.
    EXPECT_FALSE(VTRLEventTarget().isSameButton(VTRLEventTarget()));
}

TEST_F(GroupedPathsViewTest, ClicksAreAPressAndAReleaseOnTheSameButton)
{
    show();
    // Kept to check that the delegate receives the source's own object, since comparing these
    // pointers compares addresses and not paths.
    const VTRLPathPtr first = m_source.groups[0]->paths()[0];
    struct Step
    {
        const char* name;
        QPoint press;
        QList<QPoint> moves;
        QPoint release;
        int revealed;
        int deleted;
    };
    // The last two numbers are running totals over the steps, so the final step still expects the
    // one reveal from the step before it. Leaving the button and coming back does not spoil a
    // click.
    const Step steps[] = {
        {"press delete, release on reveal", button(0, 0, false), {}, button(0, 0, true), 0, 0},
        {"press on one row, release on the same button of another",
         button(0, 0, true),
         {},
         button(0, 1, true),
         0,
         0},
        {"press on a row's text", QPoint(100, 34), {}, QPoint(100, 34), 0, 0},
        {"press, leave, come back, release",
         button(0, 0, true),
         {QPoint(100, 34), button(0, 0, true)},
         button(0, 0, true),
         1,
         0},
        {"delete clicked", button(0, 0, false), {}, button(0, 0, false), 1, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::mousePress(m_view, Qt::LeftButton, {}, step.press);
        for (const QPoint& at : step.moves)
            QTest::mouseMove(m_view, at);
        // The first two steps send no move between press and release, so the view has to judge by
        // the release position itself and cannot rely on what the last move found.
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, step.release);
        EXPECT_EQ(m_source.revealed.size(), step.revealed);
        EXPECT_EQ(m_source.deleted.size(), step.deleted);
        EXPECT_EQ(m_view->eventTarget(), VTRLEventTarget()) << "forgotten after every release";
    }
    ASSERT_EQ(m_source.revealed.size(), 1);
    EXPECT_EQ(m_source.revealed[0], first);
    ASSERT_EQ(m_source.deleted.size(), 1);
    EXPECT_EQ(m_source.deleted[0].first, first);
    EXPECT_EQ(m_source.deleted[0].second, m_source.groups[0]);

    // The pointer over the pressed button, away, and back.
    QTest::mousePress(m_view, Qt::LeftButton, {}, button(1, 0, true));
    EXPECT_EQ(m_view->eventTarget(), (VTRLEventTarget{1, 0, VTRLEventTarget::kReveal, true}));
    QTest::mouseMove(m_view, button(1, 0, false));
    EXPECT_FALSE(m_view->eventTarget().mouseOver) << "the other button of the row is not the pressed one";
    QTest::mouseMove(m_view, button(1, 0, true));
    EXPECT_TRUE(m_view->eventTarget().mouseOver);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, button(1, 0, true));
    // Leaving the button did not drop the press: the pointer came back, the release counted, and
    // this is the second reveal after the one from the steps.
    EXPECT_EQ(m_source.revealed.size(), 2);
}

TEST_F(GroupedPathsViewTest, GroupsChangingUnderAPressClickNothing)
{
    show();
    // The pressed row goes before the release.
    const QPoint lastRow = button(1, 0, false);
    QTest::mousePress(m_view, Qt::LeftButton, {}, lastRow);
    // The group stays and keeps its header, but loses its only row. lastRow was worked out
    // beforehand, because buttonsOf would now index past the content.
    m_source.groups[1]->paths().clear();
    m_view->reload();
    // The release is at the very point that was pressed, so the position alone would still make it
    // a click; the row behind it is what has gone.
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, lastRow);
    EXPECT_TRUE(m_source.deleted.isEmpty());

    // The whole group goes.
    const QPoint secondRow = button(0, 1, true);
    QTest::mousePress(m_view, Qt::LeftButton, {}, secondRow);
    // Here even the group index remembered from the press leads nowhere, not just the row.
    m_source.groups.clear();
    m_view->reload();
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, secondRow);
    EXPECT_TRUE(m_source.revealed.isEmpty());

    // A delegate that went away, or none: the click reaches nobody.
    m_source.groups = {groupOf(QStringLiteral("Logs"), {QStringLiteral("/var/log/editor.log")})};
    m_view->reload();
    m_view->setDelegate(nullptr);
    // The position is worked out from the new groups, which the view has reloaded, so the click
    // does hit a reveal button and only the lack of a delegate keeps the list empty.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, button(0, 0, true));
    EXPECT_TRUE(m_source.revealed.isEmpty());

    // A data source that lies about its groups (null groups, fewer paths than drawn).
    m_source.groups = {nullptr, groupOf(QString(), {})};
    m_view->reload();
    // The null group and the group without paths both count as a bare header of 20, with the usual
    // 16 between them.
    EXPECT_EQ(m_view->requiredHeight(), 20 + 16 + 20);
    // repaint() draws at once instead of on a later event, so the null group is met inside this
    // test. Getting through the call is the whole check.
    m_view->repaint();
}

TEST_F(GroupedPathsViewTest, LookupsOfPathsAndGroups)
{
    const VTRLPathPtr second = m_source.groups[0]->paths()[1];
    // A second object for the same file, so the lookups can only succeed by comparing what the
    // paths hold and not their addresses.
    const VTRLPathPtr equal = pathAt(second->url().path());
    EXPECT_EQ(m_view->numberOfPathGroups(), 2u);
    EXPECT_EQ(m_view->pathGroupOfPath(equal), m_source.groups[0]) << "equal paths count";
    EXPECT_EQ(m_view->indexOfPathInGroup(equal), 1);
    // This form searches the named group alone, so a path that lives in group 0 is not found in
    // group 1.
    EXPECT_EQ(VTRLGroupedPathsView::indexOfPathInGroup(equal, m_source.groups[1]),
              VTRLGroupedPathsView::kNotFound);
    EXPECT_EQ(m_view->indexOfPathInGroup(pathAt(QStringLiteral("/nowhere"))),
              VTRLGroupedPathsView::kNotFound);
    EXPECT_EQ(m_view->pathGroupOfPath(pathAt(QStringLiteral("/nowhere"))), nullptr);
    EXPECT_EQ(m_view->pathsHeightOfGroup(m_source.groups[0]), 52);
    // Index 5 is past the two paths of the group and gives null.
    EXPECT_EQ(VTRLGroupedPathsView::pathAtIndexInGroup(5, m_source.groups[0]), nullptr);
    EXPECT_EQ(m_view->requiredHeight(), 76 + 16 + 48);
}

TEST_F(GroupedPathsViewTest, WithoutADataSourceWhiteAndAsHighAsTheViewport)
{
    VTRLGroupedPathsView view;
    view.resize(200, 100);
    EXPECT_EQ(view.requiredHeight(), 0);
    // The image starts out transparent, so the white found below must come from rendering the
    // view.
    QImage image = transparentImage(200, 100);
    view.render(&image);
    EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));

    QScrollArea area;
    area.resize(300, 250);
    auto* document = new VTRLGroupedPathsView;
    document->resize(280, 10);
    // The scroll area takes ownership of document. As a local it is destroyed before the fixture's
    // m_source, so document never outlives the data source it is given below.
    area.setWidget(document);
    area.show();
    ASSERT_TRUE(waitUntilExposed(&area));
    document->reload();
    EXPECT_EQ(document->height(), area.viewport()->height());
    EXPECT_EQ(document->width(), 280) << "the width is kept";

    document->setDataSource(&m_source);
    // The fixture's groups need 140, and each added group another 16 + 76 = 92, so the height
    // becomes 140 + 5 × 92 = 600, well above an area only 250 high.
    for (int i = 0; i < 5; ++i)
        m_source.groups.append(
            groupOf(QStringLiteral("More"), {QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    document->reload();
    EXPECT_EQ(document->height(), int(document->requiredHeight())) << "taller than the viewport";
    EXPECT_GT(document->height(), area.viewport()->height());
}

TEST_F(GroupedPathsViewTest, ButtonsLightenWhilePressedAndTheReviewPicture)
{
    // Icons of their own, so the rows show something in every environment.
    QImage icon =
        platform::WorkspaceIcons::drawnIcon(platform::WorkspaceIcons::Kind::Document, QSize(32, 32));
    auto cache = std::make_shared<VTRLIconCache>();
    // The icons are put on the path objects that the source shares with the view, before the
    // window is shown, so the first painting has them.
    for (const auto& group : m_source.groups) {
        for (const auto& path : group->paths())
            path->setIcon(cache->iconWithImage(icon, path->url()));
    }
    show();
    // Points on each icon's outline stroke: the ring's left edge, the cross's centre.
    const auto revealProbe = [](const QRectF& r) { return QPoint(int(r.x() + 2.25), int(r.y() + 9)); };
    const auto deleteProbe = [](const QRectF& r) { return QPoint(int(r.x() + 9), int(r.y() + 9)); };
    // In a view 320 wide this row ends at 316, so reveal starts at x 297 and delete at 277, both
    // at y 49.
    const auto buttons = buttonsOf(0, 1);

    // A grab is a snapshot, so it is taken again after each mouse event whose effect on the
    // colours is checked.
    QImage image = m_view->grab().toImage();
    EXPECT_TRUE(nearColor(image.pixelColor(revealProbe(buttons.reveal)), grey(0.25), 3))
        << image.pixelColor(revealProbe(buttons.reveal)).name().toStdString();
    EXPECT_TRUE(nearColor(image.pixelColor(deleteProbe(buttons.remove)), grey(0.25), 3));

    // The mouse button stays down from here to the release at the end, so the pictures in between
    // show the press still going on.
    QTest::mousePress(m_view, Qt::LeftButton, {}, buttons.remove.center().toPoint());
    image = m_view->grab().toImage();
    EXPECT_TRUE(nearColor(image.pixelColor(deleteProbe(buttons.remove)), grey(0.5), 3))
        << "pressed, the pointer over it: "
        << image.pixelColor(deleteProbe(buttons.remove)).name().toStdString();
    EXPECT_TRUE(nearColor(image.pixelColor(revealProbe(buttons.reveal)), grey(0.25), 3))
        << "the other button";
    const auto otherRow = buttonsOf(0, 0);
    EXPECT_TRUE(nearColor(image.pixelColor(deleteProbe(otherRow.remove)), grey(0.25), 3)) << "another row";
    EXPECT_TRUE(image.save(reviewFolder() + QStringLiteral("/grouped-paths-view.png")));

    // The point is still in the pressed row, which covers y 48 to 76, but over its text. The press
    // goes on with the pointer off the button, and releasing there deletes nothing.
    QTest::mouseMove(m_view, QPoint(100, 60));
    image = m_view->grab().toImage();
    EXPECT_TRUE(nearColor(image.pixelColor(deleteProbe(buttons.remove)), grey(0.25), 3))
        << "the pointer left";
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_TRUE(m_source.deleted.isEmpty());
}
