// The small views of the Applications list: the row's two transformers, its text colours
// and width, the icon view's placeholder, the filter bar's layout, the protected
// application's placeholder.
#include "app/kit/bindings/KitDates.h"
#include "app/kit/cells/VTRLTextCell.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/uninstall/VTRLAppIconImageView.h"
#include "app/panes/uninstall/VTRLApplicationMiscInfoValueTransformer.h"
#include "app/panes/uninstall/VTRLApplicationTableCellView.h"
#include "app/panes/uninstall/VTRLApplicationTitleValueTransformer.h"
#include "app/panes/uninstall/VTRLApplicationsFilterBar.h"
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "app/panes/uninstall/VTRLProtectedAppPlaceholderView.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// The application's string table and a fixed locale.
class ApplicationsListViews : public ::testing::Test
{
protected:
    // Both settings belong to the whole process, not to this fixture. They have to be in place
    // before a test builds a view or an expected text, because the tests compare against literal
    // English strings and a date in US form.
    void SetUp() override
    {
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Puts the process-wide settings back, so that a test running later in the same process does
    // not inherit the application's string table or the US locale.
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        platform::Bundle::setMainBundlePath(QString());
    }
};

// The two version arguments are both plain strings, so swapping them still compiles: the one shown
// to the user comes first, the build second. Left out, they are null strings. The name also forms
// the path, so "Editor" lives at /Applications/Editor.app, which the row colour test relies on.
VTRLApplicationBundlePtr application(const QString& name, const QString& versionsString = {},
                                     const QString& version = {})
{
    auto bundle = std::make_shared<VTRLApplicationBundle>();
    bundle->setURL(QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(name)));
    bundle->setDisplayName(name);
    bundle->setVersionsString(versionsString);
    bundle->setVersion(version);
    return bundle;
}

// The source is a set of bits; callers combine them, as in 1 | 2.
VTRLRelatedFilePtr relatedFile(const QString& path, qint64 source)
{
    auto file = std::make_shared<VTRLRelatedFile>();
    file->setURL(QUrl::fromLocalFile(path));
    file->setSource(source);
    return file;
}

} // namespace

TEST_F(ApplicationsListViews, TheTitleShowsTheVersionTheUserKnowsElseTheBuildElseTheNameAlone)
{
    struct Case
    {
        const char* what;
        QVariant value;
        QVariant expected;
    };
    // The build-only case passes an empty versions string and the "neither" case null ones, so
    // both count as missing. A value that is no application, even a path object, gives an invalid
    // variant rather than an empty title.
    const Case cases[] = {
        {"a versions string", VTRLModelObject::variant(application("Editor", "2.1", "210")), "Editor 2.1"},
        {"only a build version", VTRLModelObject::variant(application("Editor", "", "210")), "Editor 210"},
        {"neither", VTRLModelObject::variant(application("Editor")), "Editor"},
        {"not an application", VTRLModelObject::variant(std::make_shared<VTRLPath>()), QVariant()},
        {"nothing", QVariant(), QVariant()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLApplicationTitleValueTransformer::transformedValue(c.value), c.expected) << c.what;
    // Rows built by class name find the same transformers.
    VTRLApplicationsPaneController::registerValueTransformers();
    // Registration has to come before this lookup by name. The found transformer is run on the
    // first case, to show that the name leads to the same result as the direct call.
    EXPECT_EQ(
        ValueTransformers::named(QStringLiteral("VTRLApplicationTitleValueTransformer"))(cases[0].value),
        cases[0].expected);
    EXPECT_TRUE(ValueTransformers::named(QStringLiteral("VTRLApplicationMiscInfoValueTransformer")));
}

TEST_F(ApplicationsListViews, TheSecondLineShowsTheSizeOrThatItIsCalculatedAfterTheLastUse)
{
    const QDateTime used(QDate(2026, 3, 4), QTime(17, 5, 9));
    // The expected texts take their date from the same kind of helper as the size below, so the
    // cases check which parts appear and in what order, not how a date or size is written.
    const QString date = KitDates::string(used, KitDates::Style::Short, KitDates::Style::Medium);
    // Seconds are part of the time.
    ASSERT_TRUE(date.contains(QStringLiteral("5:09"))) << date.toStdString();
    // A raw byte count turned into the user's notation, reused in each case whose size is known.
    const QString size = VTRLLanguageAuxiliaries::localizedSizeString(123456789);
    struct Case
    {
        std::optional<quint64> filesize;
        QDateTime lastUsed;
        QString expected;
    };
    // The four combinations of size known or not and last use known or not. A missing size is
    // replaced by the calculating text, while a missing date drops the "Last used" part together
    // with its dash.
    const Case cases[] = {
        {123456789, used, QStringLiteral("Last used %1 – %2").arg(date, size)},
        {std::nullopt, used, QStringLiteral("Last used %1 – Calculating size…").arg(date)},
        {123456789, QDateTime(), size},
        {std::nullopt, QDateTime(), QStringLiteral("Calculating size…")},
    };
    for (const Case& c : cases) {
        const VTRLApplicationBundlePtr bundle = application("Editor");
        bundle->setFilesize(c.filesize);
        bundle->setLastUsedDate(c.lastUsed);
        EXPECT_EQ(VTRLApplicationMiscInfoValueTransformer::transformedValue(VTRLModelObject::variant(bundle)),
                  c.expected);
    }
    // Any path has a second line; anything else none.
    const auto path = std::make_shared<VTRLPath>();
    // Zero is a size that has been set, unlike the empty optional of the cases above. The object
    // is a plain path with no last use to show, and still gets a line.
    path->setFilesize(0);
    EXPECT_TRUE(
        VTRLApplicationMiscInfoValueTransformer::transformedValue(VTRLModelObject::variant(path)).isValid());
    EXPECT_FALSE(VTRLApplicationMiscInfoValueTransformer::transformedValue(QStringLiteral("x")).isValid());
}

TEST_F(ApplicationsListViews, RowTextsAreWhiteWhenSelectedAndLighterWhenTheSearchMissedTheApplicationItself)
{
    const QColor white(Qt::white);
    // Halves and quarters have no exact 8-bit channel value (127.5 and 63.75), hence the tolerance
    // of 1 in the comparison below.
    const QColor light = QColor::fromRgbF(0.5, 0.5, 0.5);
    const QColor dark = QColor::fromRgbF(0.25, 0.25, 0.25);
    struct Case
    {
        const char* what;
        bool selected;
        std::optional<VTRLApplicationBundle::RelatedFiles> relatedFiles;
        QColor expected;
    };
    // An empty optional means the search has not run and stays dark; an empty list means it ran
    // and found nothing, which is light. Among found files, the dark case has one with bit 1 set
    // (1 | 2) at the application's own path, while 2 | 4 lacks that bit. The selected row holds a
    // file that would make it light, so white must win over the search result.
    const Case cases[] = {
        {"not searched yet", false, std::nullopt, dark},
        {"searched, nothing found", false, VTRLApplicationBundle::RelatedFiles{}, light},
        {"found with the application itself", false,
         VTRLApplicationBundle::RelatedFiles{relatedFile("/Applications/Editor.app", 1 | 2),
                                             relatedFile("/Library/Caches/editor", 2)},
         dark},
        {"found without the application itself", false,
         VTRLApplicationBundle::RelatedFiles{relatedFile("/Library/Caches/editor", 2 | 4)}, light},
        {"selected", true, VTRLApplicationBundle::RelatedFiles{relatedFile("/Library/Caches/editor", 2)},
         white},
    };
    for (const Case& c : cases) {
        VTRLApplicationTableCellView view;
        view.awakeFromNib();
        const VTRLApplicationBundlePtr bundle = application("Editor", "1.0");
        bundle->setRelatedFiles(c.relatedFiles);
        view.setObjectValue(VTRLModelObject::variant(bundle));
        // No table drives this view, so the selection and the matching background style are both
        // set by hand before the colours are read.
        view.setRowSelected(c.selected);
        view.setBackgroundStyle(c.selected ? VTRLTableCellView::BackgroundStyle::Dark
                                           : VTRLTableCellView::BackgroundStyle::Light);
        for (VTRLCellViewElement* label : {view.displayNameLabel(), view.infoLabel()})
            EXPECT_TRUE(nearColor(label->textCell()->textColor(), c.expected, 1))
                << c.what << " " << colorText(label->textCell()->textColor());
    }
}

TEST_F(ApplicationsListViews, TheRowNeedsItsLabelMarginsAndItsWidestText)
{
    // Checks the width formula for one row and hands the width back, so that callers can compare
    // rows with each other.
    const auto widthFor = [](const VTRLApplicationBundlePtr& bundle, qreal rowWidth) {
        VTRLApplicationTableCellView view;
        view.setObjectValue(VTRLModelObject::variant(bundle));
        view.setFrame(QRectF(0, 0, rowWidth, VTRLApplicationTableCellView::kRowHeight));
        const double required = view.requiredWidth();
        // The label's left margin, the wider text, the margin right of the label.
        const QRectF measure(0, 0, 10000, view.displayNameLabel()->frame().height());
        // Measured in a space 10000 wide, so the row's width cannot limit the text. Whichever of
        // the two lines is wider decides.
        const qreal widest = std::max(view.displayNameLabel()->textCell()->cellSizeForBounds(measure).width(),
                                      view.infoLabel()->textCell()->cellSizeForBounds(measure).width());
        EXPECT_DOUBLE_EQ(required, VTRLApplicationTableCellView::kLabelX + widest +
                                       VTRLApplicationTableCellView::kRightMargin);
        return required;
    };
    const VTRLApplicationBundlePtr shortName = application("Ed", "1");
    // With a size and no last use, the second line is just the short size, the same for both rows,
    // so the long name makes the difference in width.
    shortName->setFilesize(1);
    const VTRLApplicationBundlePtr longName = application("An Editor With A Rather Long Name", "1");
    longName->setFilesize(1);
    // The row's own width does not matter, the texts do.
    EXPECT_DOUBLE_EQ(widthFor(shortName, 300), widthFor(shortName, 600));
    EXPECT_GT(widthFor(longName, 300), widthFor(shortName, 300) + 100);
}

TEST_F(ApplicationsListViews, AnIconViewWithoutAnImageDrawsThePlaceholderStretchedToItsFrame)
{
    // 64 × 32: stretched, the placeholder's frame line at x 6 of 64 runs down the left at
    // x 6; drawn proportionally it would start at x 19.
    VTRLAppIconImageView view;
    view.setFrame(QRectF(0, 0, 64, 32));
    QImage image = transparentImage(64, 32);
    {
        QPainter painter(&image);
        view.paint(painter, {});
    }
    image.save(paneReviewFolder() + "/app-icon-placeholder.png");
    // Columns 5 and 6 around mid-height, where the stretched line must fall; a proportional
    // drawing, starting at x 19, would leave them empty. The check further down wants columns 0 to
    // 2 clear, so the frame does not begin at the very edge.
    EXPECT_TRUE(anyInk(image, QRectF(5, 14, 2, 4)));
    EXPECT_TRUE(nearColor(image.pixelColor(6, 16), VTRLAppIconImageView::placeholderColor(), 40))
        << colorText(image.pixelColor(6, 16));
    EXPECT_FALSE(anyInk(image, QRectF(0, 14, 3, 4)));

    // With an image, the image alone.
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    view.setImage(icon);
    QImage withIcon = transparentImage(64, 32);
    {
        QPainter painter(&withIcon);
        view.paint(painter, {});
    }
    // Unlike the placeholder, the square icon must not be stretched. Fitted proportionally into 64
    // × 32 it would cover x 16 to 48, which makes the centre red and leaves the first 12 columns
    // empty; stretched, it would fill them.
    EXPECT_TRUE(nearColor(withIcon.pixelColor(32, 16), Qt::red));
    EXPECT_FALSE(anyInk(withIcon, QRectF(0, 0, 12, 32)));
}

TEST_F(ApplicationsListViews, TheSearchFieldTakesTheRoomRightOfThePopUpsAtMostTwoHundredWide)
{
    struct Case
    {
        int fieldRight;
        QRect expected;
    };
    // The pop-up reaching furthest right ends at 100 + 70 = 170, and 20 more gives 190 as the
    // leftmost start. With the right edge at 500 there is room for 310, so the width is cut to 200
    // and the field starts at 300. At 320 only 130 remain and the field takes them all.
    const Case cases[] = {
        {500, QRect(300, 10, 200, 22)},
        {320, QRect(190, 10, 130, 22)},
    };
    for (const Case& c : cases) {
        const QRect field(40, 10, c.fieldRight - 40, 22);
        EXPECT_EQ(
            VTRLApplicationsFilterBar::searchFieldFrame(field, QRect(8, 12, 142, 20), QRect(100, 12, 70, 20)),
            c.expected)
            << c.fieldRight;
    }

    // As built: the pop-ups side by side from the left, the field ending 8 before the edge.
    VTRLApplicationsFilterBar bar;
    bar.filterPopUp()->addItem(QStringLiteral("Third-Party Applications"));
    bar.sortingPopUp()->addItem(QStringLiteral("By Name"));
    bar.setFrame(QRect(0, 0, 700, 50));
    // The bar is not shown here, so a layout is run explicitly before the geometries are read.
    bar.layoutSubviews();
    const QRect filter = bar.filterPopUp()->geometry();
    const QRect sorting = bar.sortingPopUp()->geometry();
    const QRect field = bar.searchField()->geometry();
    EXPECT_EQ(filter.x(), 8);
    EXPECT_EQ(sorting.x(), filter.x() + filter.width() + 8);
    // Edges are computed as x plus width because QRect::right() is one less than that.
    EXPECT_EQ(field.x() + field.width(), 700 - 8);
    EXPECT_LE(field.width(), 200);
    // The same gap of 20 as in the cases above, now measured from the real width of the sorting
    // pop-up.
    EXPECT_GE(field.x(), sorting.x() + sorting.width() + 20);
    EXPECT_TRUE(bar.searchField()->isClearButtonEnabled());
}

TEST_F(ApplicationsListViews, TheProtectedApplicationPlaceholderShowsAShieldAndWhy)
{
    VTRLProtectedAppPlaceholderView view;
    view.resize(400, 400);
    view.layoutSubviews();
    // Stops the test here when there is no image, since the next line dereferences it.
    ASSERT_TRUE(view.image());
    // The shield is recognised by its view box; the drawing itself is not compared.
    EXPECT_EQ(view.image()->viewBox(), resourceIcon(QStringLiteral("Shield.svg"))->viewBox());
    EXPECT_EQ(view.info(), QStringLiteral("This application is part of the system and cannot be removed."));
    view.grab().save(paneReviewFolder() + "/protected-application-placeholder.png");
}
