// Pictures of the cells for a person to look at, with a few checks that each drew.
#include "KitCellFixtures.h"

#include "app/kit/VTRLButton.h"
#include "app/kit/VTRLLightButtonCell.h"
#include "app/kit/VTRLProgressIndicatingButtonCell.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

// Paints all cells onto one image and saves it. The assertions cover the loading of the icons and
// the saving of the sheet; how the cells look is left to the person viewing the picture.
TEST(CellReview, SheetOfButtonsInEveryState)
{
    QImage sheet(560, 330, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it needs a background before anything is painted.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const VTRLCellContext context;

    // Flat icon buttons: normal, highlighted, disabled, and a spinner.
    const char* icons[] = {"AddIcon.svg", "RemoveIcon.svg", "EditIcon.svg", "ReloadIcon.svg"};
    struct State
    {
        bool enabled;
        bool highlighted;
    };
    const State states[] = {{true, false}, {true, true}, {false, false}};
    // Four icons at a step of 44 plus a gap of 8 make 184 per state, so the groups start at 10,
    // 194 and 378. The last icon ends at 550, inside the sheet's 560.
    int x = 10;
    for (const State& state : states) {
        for (const char* name : icons) {
            // Takes the title from the file name up to its first capital I: "AddIcon.svg" gives
            // "Add" and "ReloadIcon.svg" gives "Reload".
            VTRLSVGButtonCell cell(QString::fromLatin1(name).section(QLatin1Char('I'), 0, 0));
            cell.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
            cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
            cell.setSvgData(resourceIcon(QString::fromLatin1(name)));
            ASSERT_TRUE(cell.svgData()) << name;
            cell.setEnabled(state.enabled);
            cell.setHighlighted(state.highlighted);
            cell.drawWithFrame(painter, QRectF(x, 10, 40, 60), context);
            x += 44;
        }
        x += 8;
    }
    VTRLProgressIndicatingButtonCell spinner(QStringLiteral("Clean"));
    spinner.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
    spinner.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
    spinner.setIndicatesProgress(true);
    // A fixed angle, so that the still picture shows the spinner at the same turn each time.
    spinner.setRotation(120);
    spinner.drawWithFrame(painter, QRectF(10, 90, 40, 60), context);
    spinner.setIndicatesProgress(false);

    // Light buttons: blue and red, enabled and disabled.
    int y = 90;
    // The plain style is drawn in the row at y 90 and the alternate one at 134, each with the
    // enabled button first.
    for (bool alternate : {false, true}) {
        x = 70;
        for (bool enabled : {true, false}) {
            VTRLLightButtonCell cell(alternate ? QStringLiteral("Remove All")
                                               : QStringLiteral("Show Application"));
            cell.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 13));
            cell.setAlternateStyle(alternate);
            cell.setEnabled(enabled);
            // The width depends on the title, so the cell is asked for its size, and the next
            // button starts 16 after this one ends.
            const QSizeF size = cell.cellSize();
            cell.drawWithFrame(painter, QRectF(QPointF(x, y), size), context);
            x += size.width() + 16;
        }
        y += 44;
    }
    // A light button narrower than its title.
    VTRLLightButtonCell narrow(QStringLiteral("Show Application"));
    // The frame is set by hand to 70 wide instead of coming from the cell's own size.
    narrow.drawWithFrame(painter, QRectF(380, 90, 70, 30), context);

    // The style's check box in three states, enabled and disabled.
    y = 190;
    // The enabled check boxes go in the row at y 190 and the disabled ones at 220, with the three
    // states 120 apart.
    for (bool enabled : {true, false}) {
        x = 10;
        for (int state : {VTRLButtonCell::kOffState, VTRLButtonCell::kOnState, VTRLButtonCell::kMixedState}) {
            VTRLButtonCell cell(state == VTRLButtonCell::kOnState    ? QStringLiteral("On")
                                : state == VTRLButtonCell::kOffState ? QStringLiteral("Off")
                                                                     : QStringLiteral("Mixed"));
            cell.setButtonType(VTRLButtonCell::ButtonType::Switch);
            cell.setState(state);
            cell.setEnabled(enabled);
            cell.drawWithFrame(painter, QRectF(QPointF(x, y), cell.cellSize()), context);
            x += 120;
        }
        y += 30;
    }
    // Buttons with a picture beside, above and below the title.
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(13, 139, 248));
    x = 10;
    for (auto position :
         {VTRLButtonCell::ImagePosition::ImageLeft, VTRLButtonCell::ImagePosition::ImageRight,
          VTRLButtonCell::ImagePosition::ImageAbove, VTRLButtonCell::ImagePosition::ImageBelow}) {
        VTRLButtonCell cell(QStringLiteral("Title"));
        cell.setImage(picture);
        cell.setImagePosition(position);
        // Taken after the picture and its position are set, so that the size can allow for both.
        const QRectF frame(QPointF(x, 260), cell.cellSize());
        // A light grey outline of the frame goes under the cell, so that a viewer can see how the
        // content sits within it.
        painter.setPen(QColor(220, 220, 220));
        painter.drawRect(frame);
        cell.drawWithFrame(painter, frame, context);
        x += 110;
    }
    // Painting ends before the image is saved; the painter's destructor would run only after that.
    painter.end();
    ASSERT_TRUE(sheet.save(reviewFolder() + QStringLiteral("/button-cells.png")));
}
