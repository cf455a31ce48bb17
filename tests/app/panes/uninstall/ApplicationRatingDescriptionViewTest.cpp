// The rating legend of the applications pane: the gauge beside its explanation.
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLRatingIndicator.h"
#include "app/panes/uninstall/VTRLApplicationRatingDescriptionView.h"
#include "platform/plist/Bundle.h"
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"
#include "tests/support/WaitUntil.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// While it lives, the main bundle is the application's (its string table).
class ApplicationStrings
{
public:
    ApplicationStrings() { platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE)); }
    ~ApplicationStrings() { platform::Bundle::setMainBundlePath(QString()); }
    ApplicationStrings(const ApplicationStrings&) = delete;
    ApplicationStrings& operator=(const ApplicationStrings&) = delete;
};

} // namespace

namespace {

// Counts the layouts that run, and the calls its own frame change makes from inside one.
class CountingLegend : public VTRLApplicationRatingDescriptionView
{
public:
    using VTRLApplicationRatingDescriptionView::VTRLApplicationRatingDescriptionView;
    void layoutSubviews() override
    {
        ++(disableLayout() ? reentered : layouts);
        VTRLApplicationRatingDescriptionView::layoutSubviews();
    }
    int layouts = 0;
    int reentered = 0;
};

} // namespace

TEST(ApplicationRatingDescriptionView, TakesItsParentsWidthAndTheHeightItsTextNeeds)
{
    const ApplicationStrings strings;
    for (int width : {400, 200, 1200}) {
        QWidget parent;
        parent.resize(width, 500);
        auto* legend = new VTRLApplicationRatingDescriptionView(&parent);
        parent.show();
        ASSERT_TRUE(waitUntil([&] { return legend->isVisible(); }));
        EXPECT_EQ(legend->indicator()->rating(), 0.75);
        EXPECT_EQ(legend->indicator()->size(), QSize(32, 32));
        EXPECT_FALSE(legend->label()->stringValue().isEmpty());

        const qreal labelWidth = width - 40 - 8 - 32;
        const qreal labelHeight =
            legend->label()->cell()->cellSizeForBounds(QRectF(0, 0, labelWidth, 10000)).height();
        const int height = int(std::ceil(std::max(32.0 + 40, labelHeight + 40)));
        EXPECT_EQ(legend->geometry(), QRect(0, 0, width, height)) << width;
        const QRect label = legend->label()->geometry();
        EXPECT_EQ(label.x(), legend->indicator()->geometry().right() + 1 + 8) << width;
        EXPECT_EQ(label.width(), int(labelWidth)) << width;
        EXPECT_EQ(label.height(), int(labelHeight)) << width;
        // Centred vertically, like the gauge.
        EXPECT_LE(std::abs(label.center().y() - height / 2), 1) << width;
        EXPECT_LE(std::abs(legend->indicator()->geometry().center().y() - height / 2), 1) << width;
        if (width == 400)
            parent.grab(QRect(0, 0, width, height)).save(paneReviewFolder() + "/rating-legend-400.png");
    }
}

TEST(ApplicationRatingDescriptionView, SettingItsFrameLaysItOutOnce)
{
    const ApplicationStrings strings;
    QWidget parent;
    parent.resize(400, 500);
    auto* legend = new CountingLegend(&parent);
    parent.show();
    ASSERT_TRUE(waitUntil([&] { return legend->isVisible(); }));
    const QRect laidOut = legend->geometry();

    // A frame change lays it out once; the frame it gives itself from inside does not again.
    legend->layouts = legend->reentered = 0;
    legend->setFrame(QRect(0, 0, 400, 10));
    EXPECT_EQ(legend->layouts, 1);
    EXPECT_EQ(legend->reentered, 1);
    EXPECT_EQ(legend->geometry(), laidOut);
    EXPECT_FALSE(legend->disableLayout());

    // A narrower parent: the next frame change takes its width.
    parent.resize(250, 500);
    legend->layouts = legend->reentered = 0;
    legend->setFrame(QRect(0, 0, 250, 10));
    EXPECT_EQ(legend->layouts, 1);
    EXPECT_EQ(legend->width(), 250);
    EXPECT_GT(legend->height(), laidOut.height());
}
