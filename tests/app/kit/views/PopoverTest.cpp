// The popover tells the controller of its content of each showing and each closing, once,
// whatever closed it.
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLPopover.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Recorder : VTRLPopover::ContentViewController
{
    QStringList heard;
    // Whether the popover was shown when the controller was told.
    QList<bool> shown;
    VTRLPopover* popover = nullptr;

    void viewWillAppear() override
    {
        heard << QStringLiteral("appear");
        shown << popover->isVisible();
    }
    void viewWillDisappear() override
    {
        heard << QStringLiteral("disappear");
        shown << popover->isVisible();
    }
};

TEST(Popover, TellsItsContentOncePerShowingAndOncePerClosing)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    const QRect anchor(180, 250, 40, 30);

    VTRLPopover popover;
    popover.setContentView(new QLabel(QStringLiteral("content")));
    Recorder recorder;
    recorder.popover = &popover;
    popover.setContentViewController(&recorder);

    // A press outside closes it; showing again while shown tells nothing.
    popover.showRelativeToRect(anchor, &window, VTRLPopover::Edge::MinY);
    ASSERT_TRUE(waitUntil([&] { return popover.isShown(); }));
    popover.showRelativeToRect(anchor, &window, VTRLPopover::Edge::MinY);
    QWidget* grabber = QWidget::mouseGrabber();
    const QPoint outside = popover.mapFromGlobal(window.mapToGlobal(QPoint(10, 10)));
    QTest::mousePress(grabber ? grabber : &popover, Qt::LeftButton, {}, outside);
    ASSERT_TRUE(waitUntil([&] { return !popover.isShown(); }));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(recorder.heard, (QStringList{"appear", "disappear"}));
    EXPECT_EQ(recorder.shown, (QList<bool>{false, true})) << "told before it shows and before it hides";

    // close(), then a hide while hidden.
    popover.showRelativeToRect(anchor, &window, VTRLPopover::Edge::MinY);
    ASSERT_TRUE(waitUntil([&] { return popover.isShown(); }));
    popover.close();
    popover.hide();
    EXPECT_EQ(recorder.heard, (QStringList{"appear", "disappear", "appear", "disappear"}));

    // Destroyed while shown: nothing told (its owner is going away with the content).
    Recorder told;
    {
        VTRLPopover shown;
        told.popover = &shown;
        shown.setContentViewController(&told);
        shown.showRelativeToRect(anchor, &window, VTRLPopover::Edge::MinY);
        ASSERT_TRUE(waitUntil([&] { return shown.isShown(); }));
    }
    EXPECT_EQ(told.heard, QStringList{"appear"});
}

} // namespace
