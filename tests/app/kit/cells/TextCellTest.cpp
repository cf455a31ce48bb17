// The text cell and the non-editable text field over it.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/views/VTRLTextField.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

// The cell is measured on its own first, then the same text goes through a field, so a difference
// in the last checks comes from the field and not from the cell's wrapping.
TEST(TextCell, GeometryAndSizes)
{
    VTRLTextCell cell(QStringLiteral("A rather long line of text that wraps"));
    // The title is inset by 2 at the left and right: x 10 becomes 12 and width 100 becomes 96,
    // while y and height stay.
    EXPECT_EQ(cell.titleRectForBounds(QRectF(10, 5, 100, 20)), QRectF(12, 5, 96, 20));
    const QSizeF one = cell.cellSize();
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 80, 20)), one) << "a one-line mode keeps its line whole";
    cell.setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    const QSizeF wrapped = cell.cellSizeForBounds(QRectF(0, 0, 80, 20));
    EXPECT_GT(wrapped.height(), one.height());
    EXPECT_LE(wrapped.width(), 80);

    VTRLTextField field(QStringLiteral("Short"));
    EXPECT_EQ(field.sizeHint(), field.cell()->cellSize().toSize());
    EXPECT_FALSE(field.hasHeightForWidth());
    field.cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    field.setStringValue(QStringLiteral("A rather long line of text that wraps"));
    EXPECT_TRUE(field.hasHeightForWidth());
    // The cast drops any fraction, so the field has to cut the height down to a whole number in
    // the same way. The text and the width of 80 match the cell measured above.
    EXPECT_EQ(field.heightForWidth(80), static_cast<int>(wrapped.height()));
}

TEST(TextCell, ColoursAndBackground)
{
    struct Case
    {
        const char* name;
        bool selected;
        bool enabled;
        QColor expected;
    };
    // Each row changes one thing from the plain case: selection replaces the cell's own colour
    // with white, and disabling keeps the colour but halves its alpha.
    const Case cases[] = {
        {"plain", false, true, QColor::fromRgbF(0.25f, 0.25f, 0.25f)},
        {"selected row", true, true, Qt::white},
        {"disabled", false, false, QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLTextCell cell(QStringLiteral("Text"));
        cell.setTextColor(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
        cell.setEnabled(c.enabled);
        VTRLCellContext context;
        context.rowSelected = c.selected;
        EXPECT_EQ(cell.drawnTextColor(context), c.expected);
    }
    VTRLTextField field(QStringLiteral("Text"));
    field.cell()->setDrawsBackground(true);
    field.cell()->setBackgroundColor(QColor(255, 240, 200));
    field.resize(60, 20);
    const QImage image = field.grab().toImage();
    // Pixel (58, 18) is one step in from the last column and row of the 60 x 20 field, away from
    // the short text, so it shows the background alone.
    EXPECT_EQ(image.pixelColor(58, 18), QColor(255, 240, 200));
}
