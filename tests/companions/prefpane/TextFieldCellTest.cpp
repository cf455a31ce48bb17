// The excluded list's row painter: where the icon, its shadow and the name go, and the
// name's colour by the row's state, probed at computed points.
#include "companions/prefpane/VTRLTextFieldCell.h"

#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

using prefpane::VTRLTextFieldCell;

const QRectF kFrame(10, 5, 200, 20);
const QColor kText(0, 0, 255);
const QColor kHighlightedText(0, 160, 0);

QStyleOptionViewItem rowOption(QStyle::State state)
{
    QStyleOptionViewItem option;
    option.font.setPixelSize(13);
    option.state = state;
    option.palette.setColor(QPalette::Text, kText);
    option.palette.setColor(QPalette::HighlightedText, kHighlightedText);
    option.textElideMode = Qt::ElideRight;
    return option;
}

QImage drawnRow(QStyle::State state, const QString& name = QStringLiteral("MMMM"))
{
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    VTRLTextFieldCell::drawWithFrame(painter, kFrame, icon, name, rowOption(state));
    painter.end();
    return image;
}

// The bounding box of the pixels right of the icon's square that are not white.
QRect inkRightOf(const QImage& image, int x0)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool onlyInk(const QImage& image, const QRect& box, const QColor& colour)
{
    // Antialiased edges blend towards white; the ink's own hue is all there is.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::white)
                continue;
            if ((colour == kText && c.blue() < c.green()) ||
                (colour == kHighlightedText && c.green() < c.blue()))
                return false;
        }
    return true;
}

} // namespace

TEST(TextFieldCell, TheIconFillsTheSquareAtTheOriginAndTheNameStartsTwoPointsRight)
{
    EXPECT_EQ(VTRLTextFieldCell::iconRect(kFrame), QRectF(10, 5, 20, 20));
    EXPECT_EQ(VTRLTextFieldCell::textRect(kFrame, 16), QRectF(32, 7, 178, 16));
    EXPECT_EQ(VTRLTextFieldCell::textRect(kFrame, 11), QRectF(32, 9.5, 178, 11));
    EXPECT_TRUE(VTRLTextFieldCell::expansionFrameWithFrame(kFrame).isNull());

    const QImage row = drawnRow(QStyle::State_Enabled);
    EXPECT_EQ(row.pixelColor(20, 15), QColor(Qt::red));
    EXPECT_EQ(row.pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(row.pixelColor(29, 24), QColor(Qt::red));
    // The shadow: one row below the icon, black at about half its opacity; nothing above
    // the icon nor further down.
    const int below = row.pixelColor(20, 25).red();
    EXPECT_GT(below, 255 * 0.4);
    EXPECT_LT(below, 255 * 0.7);
    EXPECT_EQ(row.pixelColor(20, 4), QColor(Qt::white));
    EXPECT_EQ(row.pixelColor(20, 28), QColor(Qt::white));
    EXPECT_EQ(row.pixelColor(31, 15), QColor(Qt::white)); // the gap before the name

    const QRect ink = inkRightOf(row, 31);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 32);
    EXPECT_LE(ink.left(), 34);
    // Centred: as much room above the name's ink as below it, give or take its descent.
    EXPECT_LE(std::abs((ink.top() - 5) - (25 - ink.bottom() - 1)), 5);
}

TEST(TextFieldCell, TheNameTakesTheHighlightColourOnlyWhenSelectedInAnActiveWindow)
{
    struct Case
    {
        QStyle::State state;
        QColor colour;
    };
    const Case cases[] = {
        {QStyle::State_Enabled, kText},
        {QStyle::State_Enabled | QStyle::State_Selected, kText},
        {QStyle::State_Enabled | QStyle::State_Active, kText},
        {QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active, kHighlightedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(VTRLTextFieldCell::textAttributes(rowOption(c.state)).color, c.colour);
        const QImage row = drawnRow(c.state);
        const QRect ink = inkRightOf(row, 31);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(onlyInk(row, ink, c.colour));
    }
    // A long name is cut off at the frame's end.
    const QImage cut = drawnRow(QStyle::State_Enabled, QString(200, u'M'));
    EXPECT_LE(inkRightOf(cut, 31).right(), 210);
}
