// The logging service's pane drawn and laid out: the labels fitted to their texts and the
// switch's drawing.
#include "app/preferences/DaemonPaneLayout.h"
#include "app/preferences/VTRLDaemonStartButtonCell.h"
#include "app/svg/SVGData.h"
#include "platform/plist/Bundle.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using DaemonPaneLayout::Frames;

namespace {

// A frame changed: origin moved by dy (y-up), height by dh.
QRectF changed(const QRectF& frame, qreal dy, qreal dh)
{
    // With y pointing up, a dy of -d with a dh of d keeps the upper edge and grows downwards: y
    // 100, height 20 and d 17 give y 83, height 37, upper edge still 120. A dy of 0 keeps the
    // lower edge instead.
    return QRectF(frame.x(), frame.y() + dy, frame.width(), frame.height() + dh);
}

} // namespace

// Each step gets a growth alone and the whole set of frames is compared, so a frame that moves
// without being listed for its step fails too.
TEST(DaemonPaneLayout, EachLabelChangesItsRowOfFrames)
{
    const Frames nib = DaemonPaneLayout::nibFrames();
    struct Row
    {
        int step;
        // The frames that step changes: the expected frames for a growth of d.
        std::function<Frames(qreal)> expected;
    };
    const Row rows[] = {
        {0,
         [&nib](qreal d) {
             // Starting from a copy of the nib frames makes every frame not assigned below an
             // expected "unchanged".
             Frames f = nib;
             f.descriptionLabel = changed(nib.descriptionLabel, -d, d);
             f.pane = changed(nib.pane, 0, d);
             f.daemonBox = changed(nib.daemonBox, -d, 0);
             f.deletionSupportBox = changed(nib.deletionSupportBox, -d, 0);
             f.maintenanceBox = changed(nib.maintenanceBox, -d, 0);
             return f;
         }},
        {1,
         [&nib](qreal d) {
             Frames f = nib;
             // The label's frame is relative to its box. The box gets taller by the same d, so the
             // label keeps both its distance from the box's lower edge and its gap to the upper
             // one.
             f.daemonLabel = changed(nib.daemonLabel, 0, d);
             f.daemonBox = changed(nib.daemonBox, -d, d);
             f.deletionSupportBox = changed(nib.deletionSupportBox, -d, 0);
             return f;
         }},
        {2,
         [&nib](qreal d) {
             Frames f = nib;
             f.trashWindowBehaviourLabel = changed(nib.trashWindowBehaviourLabel, 0, d);
             f.deletionSupportBox = changed(nib.deletionSupportBox, -d, d);
             return f;
         }},
        {3,
         [&nib](qreal d) {
             Frames f = nib;
             f.installPrefPaneLabel = changed(nib.installPrefPaneLabel, 0, d);
             f.preferencePaneBox = changed(nib.preferencePaneBox, -d, d);
             f.pane = changed(nib.pane, 0, d);
             return f;
         }},
        {4,
         [&nib](qreal d) {
             Frames f = nib;
             // This label grows downwards, so the button moves down by d to make room. In step 5
             // the label keeps its origin and nothing else inside the box moves.
             f.repairDatabaseLabel = changed(nib.repairDatabaseLabel, -d, d);
             f.repairDatabaseButton = changed(nib.repairDatabaseButton, -d, 0);
             f.maintenanceBox = changed(nib.maintenanceBox, -d, d);
             f.pane = changed(nib.pane, 0, d);
             return f;
         }},
        {5,
         [&nib](qreal d) {
             Frames f = nib;
             f.createNewDatabaseLabel = changed(nib.createNewDatabaseLabel, 0, d);
             f.maintenanceBox = changed(nib.maintenanceBox, -d, d);
             f.pane = changed(nib.pane, 0, d);
             return f;
         }},
    };
    // A text needing more lines, and one needing fewer.
    for (const qreal d : {17.0, -9.0}) {
        for (const Row& row : rows) {
            DaemonPaneLayout::Growth growth{};
            // The other five growths are zero from the initialiser, so only this step acts.
            growth[row.step] = d;
            EXPECT_EQ(DaemonPaneLayout::fitLabels(nib, growth), row.expected(d))
                << "step " << row.step + 1 << ", d " << d;
        }
    }
    // All at once: the pane's height changes by d1 + d4 + d5 + d6.
    const Frames all = DaemonPaneLayout::fitLabels(nib, {1, 2, 4, 8, 16, 32});
    // The growths are powers of two, so a wrong sum shows which step was missed or counted twice.
    // Here the pane gains 57; steps 2 and 3 add nothing to it.
    EXPECT_EQ(all.pane.height(), nib.pane.height() + 1 + 8 + 16 + 32);
    // The description only pushes this box down, while its own two labels also make it taller: 49
    // lower, 48 taller.
    EXPECT_EQ(all.maintenanceBox, changed(nib.maintenanceBox, -1 - 16 - 32, 16 + 32));
    EXPECT_EQ(all.deletionSupportBox, changed(nib.deletionSupportBox, -1 - 2 - 4, 4));
}

// Flipping turns y-up frames into top-down ones, each measured within its own parent: the
// description against the pane's height, the daemon label against its box's height.
TEST(DaemonPaneLayout, FlippedFramesKeepThePanesTopAndTheBoxesContents)
{
    const Frames nib = DaemonPaneLayout::nibFrames();
    const qreal height = nib.pane.height();
    const Frames unchanged = DaemonPaneLayout::flipped(nib, height);
    EXPECT_EQ(unchanged.pane, QRectF(0, 0, nib.pane.width(), height));
    // QRectF::bottom() is y plus height, which in y-up frames is the upper edge, so the distance
    // from the top is the parent's height minus it.
    EXPECT_EQ(unchanged.descriptionLabel.top(), height - nib.descriptionLabel.bottom());
    EXPECT_EQ(unchanged.daemonLabel.top(), nib.daemonBox.height() - nib.daemonLabel.bottom());

    // The description needs 10 more: it keeps its top, the boxes under it come 10 lower, the
    // pane is 10 taller.
    const Frames grown =
        DaemonPaneLayout::flipped(DaemonPaneLayout::fitLabels(nib, {10, 0, 0, 0, 0, 0}), height);
    // The height handed to flipped stays the nib's even though the pane has grown. Passing the
    // grown height would put the description 10 lower instead of keeping its top.
    EXPECT_EQ(grown.pane.height(), height + 10);
    EXPECT_EQ(grown.descriptionLabel, unchanged.descriptionLabel.adjusted(0, 0, 0, 10));
    EXPECT_EQ(grown.daemonBox, unchanged.daemonBox.translated(0, 10));
    // The box moved without changing size, so frames inside it stay as they were.
    EXPECT_EQ(grown.daemonLabel, unchanged.daemonLabel);
    // The daemon label needs 6 more: it grows down inside its box, the switch comes lower.
    const Frames label =
        DaemonPaneLayout::flipped(DaemonPaneLayout::fitLabels(nib, {0, 6, 0, 0, 0, 0}), height);
    EXPECT_EQ(label.daemonLabel, unchanged.daemonLabel.adjusted(0, 0, 0, 6));
    // The switch keeps its y-up origin while its box gets 6 taller, and so ends up 6 further from
    // the box's top.
    EXPECT_EQ(label.toggleDaemonStateButton, unchanged.toggleDaemonStateButton.translated(0, 6));
    EXPECT_EQ(label.deletionSupportBox, unchanged.deletionSupportBox.translated(0, 6));
}

TEST(DaemonStartButtonCell, TheDrawingFollowsStateAndHighlight)
{
    // Set before the first drawing is asked for and emptied at the end, because the path is set
    // through a static call and would otherwise outlast this test.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    struct Case
    {
        int state;
        bool highlighted;
        const char* drawing;
    };
    const Case cases[] = {
        {VTRLButtonCell::kOnState, true, "AlternateDeamonStartButtonOnButton.svg"},
        {VTRLButtonCell::kOnState, false, "DeamonStartButtonOnButton.svg"},
        {VTRLButtonCell::kOffState, true, "AlternateDeamonStartButtonOffButton.svg"},
        {VTRLButtonCell::kOffState, false, "DeamonStartButtonOffButton.svg"},
    };
    // One cell goes through all the cases, so a drawing kept from an earlier state or highlight
    // would show up as a mismatch.
    VTRLDaemonStartButtonCell cell;
    for (const Case& c : cases) {
        cell.setState(c.state);
        cell.setHighlighted(c.highlighted);
        EXPECT_EQ(VTRLDaemonStartButtonCell::iconName(c.state == VTRLButtonCell::kOnState, c.highlighted),
                  QString::fromLatin1(c.drawing));
        const std::shared_ptr<SVGData> icon = cell.icon();
        // The pointers are dereferenced below, so a missing drawing has to end the test here.
        ASSERT_NE(icon, nullptr) << c.drawing;
        const std::shared_ptr<SVGData> expected = SVGData::svgNamed(QString::fromLatin1(c.drawing));
        ASSERT_NE(expected, nullptr) << c.drawing;
        // The drawings are compared by view box and title, not by pointer, so two separately
        // loaded copies count as equal.
        EXPECT_EQ(icon->viewBox(), expected->viewBox()) << c.drawing;
        EXPECT_EQ(icon->title(), expected->title()) << c.drawing;
    }
    platform::Bundle::setMainBundlePath({});
}

// Each axis is scaled on its own, frame size over view box size, without keeping proportions:
// 30/60 gives 0.5 across and 90/30 gives 3 down.
TEST(DaemonStartButtonCell, TheDrawingIsStretchedOverTheFrame)
{
    struct Case
    {
        QRectF frame;
        QRectF viewBox;
        qreal sx;
        qreal sy;
    };
    const Case cases[] = {
        {QRectF(0, 0, 64, 36), QRectF(0, 0, 32, 36), 2, 1},
        {QRectF(10, 20, 30, 90), QRectF(5, 5, 60, 30), 0.5, 3},
    };
    for (const Case& c : cases) {
        const QTransform t = VTRLDaemonStartButtonCell::iconTransform(c.frame, c.viewBox);
        EXPECT_EQ(t, QTransform::fromScale(c.sx, c.sy));
        // The second case has a frame at (10, 20) and a view box at (5, 5), yet no offset is
        // expected: the transform carries scale only, and neither origin enters it.
        EXPECT_EQ(t.dx(), 0);
        EXPECT_EQ(t.dy(), 0);
    }
}
