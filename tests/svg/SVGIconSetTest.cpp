// The application's icons, as the built bundle holds them.
#include "tests/svg/ReferenceRendering.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGCache.h"
#include "app/svg/SVGData.h"

#include "platform/plist/Bundle.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Every icon the application asks for by name.
const char* const kIcons[] = {
    "AddIcon.svg",
    "AlternateDeamonStartButtonOffButton.svg",
    "AlternateDeamonStartButtonOnButton.svg",
    "AppDataPane.svg",
    "AppIconPlaceholder.svg",
    "ApplicationSupportContainerType.svg",
    "ApplicationsPaneIcon.svg",
    "ArchiveConverterPane.svg",
    "BackIcon.svg",
    "CleanUpPane.svg",
    "DeamonStartButtonOffButton.svg",
    "DeamonStartButtonOnButton.svg",
    "DeleteIcon.svg",
    "DirectoriesIcon.svg",
    "DiskUsagePane.svg",
    "DocumentsContainerType.svg",
    "DuplicateFilesPane.svg",
    "DuplicatesGroupViewed.svg",
    "EditIcon.svg",
    "EmptyFoldersPane.svg",
    "ExtractIcon.svg",
    "FilesystemPane.svg",
    "FilterIcon.svg",
    "FinderIcon.svg",
    "FontsPane.svg",
    "FurtherContainerTpye.svg",
    "InternetPluginsPane.svg",
    "KernelExtensionsPane.svg",
    "LanguagesPane.svg",
    "ListIcon.svg",
    "LogFilesPane.svg",
    "Magnet.svg",
    "MaintainceScriptsPane.svg",
    "MobileDeviceBackupsPane.svg",
    "MobileDeviceFirmwarePane.svg",
    "MorePaneGroup.svg",
    "OldFilesPane.svg",
    "PermissionsPane.svg",
    "PreferenceFilesContainerType.svg",
    "PreferencePanesPane.svg",
    "QuickTimeComponentsPane.svg",
    "RebuildIcon.svg",
    "RelatedApplicationsPane.svg",
    "RelicsPane.svg",
    "ReloadIcon.svg",
    "RemoveIcon.svg",
    "RepairIcon.svg",
    "RoundedDeleteIcon.svg",
    "RoundedMagnifierIcon.svg",
    "SavedApplicationStateContainerType.svg",
    "ScreenSaversPane.svg",
    "Shield.svg",
    "SortIcon.svg",
    "SpotlightPane.svg",
    "SystemMaintenancePane.svg",
    "TemporaryFilesContainerType.svg",
    "TemporaryFilesPane.svg",
    "TrimIcon.svg",
    "UniversalBinariesPane.svg",
    "Vacuum.svg",
    "VerifyIcon.svg",
    "Warning.svg",
    "WidgetsPane.svg",
};

// The start button's states are chosen per state and carry colours of their own.
bool isStartButtonState(const QString& name)
{
    // Searched for anywhere in the name, since the Alternate variants carry it in the middle.
    return name.contains(QLatin1String("DeamonStartButton"));
}

const QColor kGrey = QColor::fromRgbF(0.25, 0.25, 0.25);
const QColor kAccentBlue(13, 139, 248);

// Points the main bundle at the built application and collects what is written to the system log
// while a test runs. Bundle path, log sink and icon cache are shared by the whole process, so
// TearDown resets them for whichever test comes next.
class SVGIconSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        platform::setSystemLogSink([this](const QString& line) { m_log.append(line); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, which is destroyed right after TearDown, so it
        // has to be taken out here.
        platform::setSystemLogSink({});
        SVGCache::sharedSVGCache().cleanCacheHardcore();
        platform::Bundle::setMainBundlePath({});
    }

    static QString resourcePath(const QString& name)
    {
        return platform::Bundle::main().resourcePath() + u'/' + name;
    }

    QStringList m_log;
};

} // namespace

// The lists are compared element by element, so kIcons must stay in the order QDir sorts by name,
// with capitals before small letters: ApplicationSupportContainerType.svg comes before
// ApplicationsPaneIcon.svg. An icon added to the bundle or removed from it needs the same change
// in kIcons.
TEST_F(SVGIconSetTest, EveryIconIsThereAndNothingElse)
{
    QStringList expected;
    for (const char* name : kIcons)
        expected.append(QString::fromUtf8(name));
    const QStringList present = QDir(platform::Bundle::main().resourcePath())
                                    .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    EXPECT_EQ(present, expected);
}

// Takes each icon through reading, drawing, comparison with Qt's module and recolouring. An icon
// that cannot be read ends the test, since the later steps need its view box; the other checks
// only record a failure and let the remaining icons run.
TEST_F(SVGIconSetTest, EachIconReadsDrawsAndMatchesQtSvg)
{
    for (const char* icon : kIcons) {
        const QString name = QString::fromUtf8(icon);
        // Emptied for each icon, so that a log line is blamed on the icon that caused it.
        m_log.clear();
        const std::shared_ptr<SVGData> document = SVGData::svgNamed(name);
        ASSERT_TRUE(document) << icon;
        EXPECT_EQ(m_log, QStringList()) << icon << ": read without a log line";
        const QRectF viewBox = document->viewBox();
        EXPECT_TRUE(viewBox.width() > 0 && viewBox.height() > 0) << icon;

        const QImage small = drawnByRenderer(resourcePath(name), QSize(48, 48));
        // Counts pixels with any ink at all. 48 of the 2304 pixels is about 2 %, so a blank or
        // nearly blank drawing fails, and so does a null picture, for which the loops never run.
        qsizetype inked = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x)
                inked += qAlpha(small.pixel(x, y)) > 0;
        }
        EXPECT_GT(inked, 48) << icon << ": draws at 48 × 48";

        // Compared at the view box's own proportions, so that fitting does not place it.
        const QSize size = viewBox.width() > viewBox.height() ? QSize(256, 128) : QSize(256, 256);
        // The budget is in per cent: of 256 × 256 = 65536 pixels, 327 may differ and 328 fail; at
        // 256 × 128 the last accepted count is 163.
        expectWithinBudget(resourcePath(name), drawnByRenderer(resourcePath(name), size),
                           drawnByQtSvg(resourcePath(name), size), QStringLiteral("qtsvg"), 0.5,
                           QStringLiteral("svg-icons"));

        if (!isStartButtonState(name)) {
            // Every shape is painted through the solid colours, so a recoloured icon has no
            // other colour.
            const QImage red = drawnByRenderer(resourcePath(name), QSize(96, 96), QColor(Qt::red));
            // Only fully opaque pixels are judged. An antialiased edge holds premultiplied red,
            // such as 128 at alpha 128, which would never equal pure red although its colour is
            // right.
            qsizetype otherColours = 0;
            for (int y = 0; y < red.height(); ++y) {
                for (int x = 0; x < red.width(); ++x) {
                    const QRgb pixel = red.pixel(x, y);
                    otherColours += qAlpha(pixel) == 255 && pixel != qRgb(255, 0, 0);
                }
            }
            EXPECT_EQ(otherColours, 0) << icon << ": recoloured red";
        }
    }
}

// A contact sheet of every icon at 48 × 48, grey on white above and white on the accent blue
// below, for review: <build>/Testing/Temporary/svg-icons/contact-sheet.png.
TEST_F(SVGIconSetTest, WritesAContactSheet)
{
    constexpr int kCell = 64;
    constexpr int kIcon = 48;
    constexpr int kColumns = 8;
    const int count = int(std::size(kIcons));
    // Rounded up, so that a last row that is not full still gets its place: 9 icons need (9 + 7) /
    // 8 = 2 rows.
    const int rows = (count + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kCell, 2 * rows * kCell, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    // The two fills together cover the whole sheet, so none of its uninitialised memory shows
    // through.
    painter.fillRect(QRect(0, 0, sheet.width(), rows * kCell), Qt::white);
    painter.fillRect(QRect(0, rows * kCell, sheet.width(), rows * kCell), kAccentBlue);
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(kIcons[i]);
            const std::shared_ptr<SVGData> document = SVGData::svgNamed(name);
            ASSERT_TRUE(document) << kIcons[i];
            // Set again in each half, because the same icon is drawn grey above and white below.
            // The start button's states keep their own colours in both.
            if (!isStartButtonState(name))
                document->setMainColor(half == 0 ? kGrey : QColor(Qt::white));
            // Integer division gives the row and the remainder the column. With 8 rows to a half,
            // icon 10 in the lower half lands in column 2 and row 8 + 1 = 9, at (128, 576).
            const QRectF cell((i % kColumns) * kCell, (half * rows + i / kColumns) * kCell, kCell, kCell);
            const QRectF bounds(0, 0, kIcon, kIcon);
            // Saved and restored around each icon, as the translations would otherwise add up from
            // cell to cell.
            painter.save();
            // Lines up the two centres, which leaves (64 - 48) / 2 = 8 pixels free on each side of
            // the icon.
            painter.translate(cell.center() - bounds.center());
            drawSVGInBounds(painter, document.get(), bounds, true);
            painter.restore();
        }
    }
    // Ended by hand, so that the drawing is complete and the sheet no longer in use by a painter
    // when it is saved.
    painter.end();
    const QString path = reviewFolder(QStringLiteral("svg-icons")) + QStringLiteral("/contact-sheet.png");
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
}
