// Pictures of the cells for a person to look at, with a few checks that each drew.
#include "tests/app/fixtures/KitCellFixtures.h"

#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLFilenameTextFieldCell.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/cells/VTRLPatchedDefaultCheckBoxCell.h"
#include "app/kit/cells/VTRLPathCell.h"
#include "app/kit/cells/VTRLProgressIndicatingButtonCell.h"
#include "app/kit/cells/VTRLTextFieldCell.h"
#include "app/kit/views/VTRLButton.h"
#include "core/model/VTRLContainer.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

// How the cells look is left to the viewer. The test itself fails only if an icon cannot be loaded
// or the sheet cannot be saved.
TEST(CellReview, SheetOfButtonsInEveryState)
{
    QImage sheet(560, 400, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be filled before anything is drawn on it.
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
    int x = 10;
    for (const State& state : states) {
        for (const char* name : icons) {
            // The title is the file name up to the first capital I: "AddIcon.svg" gives "Add". The
            // split is case-sensitive, so the small i in "EditIcon.svg" does no harm.
            VTRLSVGButtonCell cell(QString::fromLatin1(name).section(QLatin1Char('I'), 0, 0));
            cell.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
            cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
            cell.setSvgData(resourceIcon(QString::fromLatin1(name)));
            // Stops at a missing icon by name; otherwise it would just be a gap in the picture
            // that is easy to overlook.
            ASSERT_TRUE(cell.svgData()) << name;
            cell.setEnabled(state.enabled);
            cell.setHighlighted(state.highlighted);
            cell.drawWithFrame(painter, QRectF(x, 10, 40, 60), context);
            // 40 for the frame and 4 for the gap. Three groups of four, with 8 more between
            // groups, end at x = 550, inside the 560 of the sheet.
            x += 44;
        }
        x += 8;
    }
    VTRLProgressIndicatingButtonCell spinner(QStringLiteral("Clean"));
    spinner.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12));
    spinner.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
    spinner.setIndicatesProgress(true);
    // A fixed angle makes the sheet look the same on each run; no event loop runs here to turn it
    // further.
    spinner.setRotation(120);
    spinner.drawWithFrame(painter, QRectF(10, 90, 40, 60), context);
    // Stops the animation as soon as the picture is taken, which also sets the angle back to 0.
    spinner.setIndicatesProgress(false);

    // Light buttons: blue and red, enabled and disabled.
    int y = 90;
    for (bool alternate : {false, true}) {
        // Each row starts at 70, to the right of the spinner, which takes up x from 10 to 50.
        x = 70;
        for (bool enabled : {true, false}) {
            VTRLLightButtonCell cell(alternate ? QStringLiteral("Remove All")
                                               : QStringLiteral("Show Application"));
            cell.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), 13));
            cell.setAlternateStyle(alternate);
            cell.setEnabled(enabled);
            const QSizeF size = cell.cellSize();
            cell.drawWithFrame(painter, QRectF(QPointF(x, y), size), context);
            // The width follows from the title, so the next button is placed by the measured size
            // and not by a fixed step.
            x += size.width() + 16;
        }
        y += 44;
    }
    // A light button narrower than its title.
    VTRLLightButtonCell narrow(QStringLiteral("Show Application"));
    // The frame is set by hand to 70 wide instead of using cellSize(), which would make room for
    // the whole title.
    narrow.drawWithFrame(painter, QRectF(380, 90, 70, 30), context);

    // The style's check box in three states, enabled and disabled, and the same with its
    // title raised by 2.
    const int checkBoxStates[] = {VTRLButtonCell::kOffState, VTRLButtonCell::kOnState,
                                  VTRLButtonCell::kMixedState};
    y = 190;
    for (bool enabled : {true, false}) {
        x = 10;
        for (int state : checkBoxStates) {
            const QString title = state == VTRLButtonCell::kOnState    ? QStringLiteral("On")
                                  : state == VTRLButtonCell::kOffState ? QStringLiteral("Off")
                                                                       : QStringLiteral("Mixed");
            VTRLButtonCell cell(title);
            cell.setButtonType(VTRLButtonCell::ButtonType::Switch);
            VTRLPatchedDefaultCheckBoxCell patched(title + QStringLiteral(" (raised)"));
            // The cast gives both list entries the same pointer type, which the loop needs. Going
            // through the base class ensures that the two cells get identical settings.
            for (VTRLButtonCell* each : {&cell, static_cast<VTRLButtonCell*>(&patched)}) {
                each->setState(state);
                each->setEnabled(enabled);
                each->drawWithFrame(painter, QRectF(QPointF(x, y), each->cellSize()), context);
                // The raised cell has the longer title and gets more room. A pair takes 180, so
                // three pairs starting at 10 end at 550 and still fit.
                x += each == &cell ? 70 : 110;
            }
        }
        y += 30;
    }

    // The kit's check box in 24-pixel frames: three states enabled, disabled, in a
    // selected row, and with the spinner in place of the box.
    y = 260;
    x = 10;
    for (bool enabled : {true, false}) {
        for (int state : checkBoxStates) {
            VTRLCheckBoxCell cell;
            cell.setState(state);
            cell.setEnabled(enabled);
            cell.drawWithFrame(painter, QRectF(x, y, 24, 24), context);
            x += 30;
        }
        x += 20;
    }
    // Painted before the cells so that it lies behind them. x is 230 here, so the band runs from
    // 224 to 320, and the last box ends at 314: a margin of 6 on both sides.
    painter.fillRect(QRectF(x - 6, y - 6, 3 * 30 + 6, 36), KitStyle::accentColor());
    VTRLCellContext selectedRow;
    // The cell learns of the selection only through the context; the background of the row is
    // painted by the test.
    selectedRow.rowSelected = true;
    for (int state : checkBoxStates) {
        VTRLCheckBoxCell cell;
        cell.setState(state);
        cell.drawWithFrame(painter, QRectF(x, y, 24, 24), selectedRow);
        x += 30;
    }
    x += 20;
    VTRLCheckBoxCell busy;
    busy.setIndicatesProgress(true);
    busy.setRotation(60);
    busy.drawWithFrame(painter, QRectF(x, y, 24, 24), context);
    busy.setIndicatesProgress(false);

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
        // The frame is exactly the size the cell asks for, and its outline makes it visible if the
        // picture or title spills over.
        const QRectF frame(QPointF(x, 330), cell.cellSize());
        painter.setPen(QColor(220, 220, 220));
        painter.drawRect(frame);
        cell.drawWithFrame(painter, frame, context);
        x += 110;
    }
    painter.end();
    // save() returns false if the folder is missing or cannot be written to, and then the test
    // fails.
    ASSERT_TRUE(sheet.save(reviewFolder() + QStringLiteral("/button-cells.png")));
}

namespace {

// A document icon: a white page with a folded corner and a blue band, on transparency.
QImage documentIcon()
{
    QImage icon = transparentImage(64, 64);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Five corners instead of four: the edge from (42, 4) to (54, 16) cuts off the top right
    // corner by 12 each way.
    const QPolygonF page({QPointF(12, 4), QPointF(42, 4), QPointF(54, 16), QPointF(54, 60), QPointF(12, 60)});
    painter.setPen(QPen(QColor(150, 150, 150), 1.5));
    painter.setBrush(Qt::white);
    painter.drawPolygon(page);
    // fillRect() ignores the current pen, so the bands get no grey outline like that of the page.
    painter.fillRect(QRectF(18, 28, 30, 8), KitStyle::accentColor());
    painter.fillRect(QRectF(18, 40, 24, 4), QColor(190, 190, 190));
    painter.fillRect(QRectF(18, 48, 28, 4), QColor(190, 190, 190));
    return icon;
}

} // namespace

TEST(CellReview, SheetOfTableCells)
{
    QImage sheet(560, 330, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const QImage icon = documentIcon();
    VTRLCellContext plain;
    VTRLCellContext selected;
    selected.rowSelected = true;

    // Path rows, 40 high: with the size line, a size not known yet, a container, a name
    // too long for its column, and a selected row.
    auto path = [&](const QString& name, std::optional<quint64> size) {
        auto object = std::make_shared<VTRLPath>();
        fillPath(*object, name, size, icon);
        return VTRLModelObject::variant(object);
    };
    auto container = std::make_shared<VTRLContainer>();
    fillPath(*container, QStringLiteral("com.example.notes"), 52'428'800, icon);
    // The name differs from the one given to fillPath, so the picture tells which of the two the
    // cell shows for a container.
    container->setName(QStringLiteral("Notes"));
    struct PathRow
    {
        QVariant value;
        int supplementInfo;
        qreal width;
        bool selected;
    };
    const PathRow pathRows[] = {
        {path(QStringLiteral("Annual Report.pdf"), 1'482'113), VTRLPathCell::kFilesizeSupplement, 270, false},
        {path(QStringLiteral("Download in progress.part"), std::nullopt), VTRLPathCell::kFilesizeSupplement,
         270, false},
        {VTRLModelObject::variant(container), VTRLPathCell::kFilesizeSupplement, 270, true},
        {path(QStringLiteral("A file name far too long for the narrow column.txt"), 4096),
         VTRLPathCell::kFilesizeSupplement, 200, false},
        {path(QStringLiteral("Notes.txt"), 4096), VTRLPathCell::kNoSupplement, 270, false},
    };
    qreal y = 10;
    for (const PathRow& row : pathRows) {
        const QRectF frame(10, y, row.width, 40);
        if (row.selected)
            painter.fillRect(frame, KitStyle::accentColor());
        // A new cell for each row, so that no value or supplement setting carries over from the
        // row before.
        VTRLPathCell cell;
        cell.setSupplementInfo(row.supplementInfo);
        cell.setObjectValue(row.value);
        cell.drawWithFrame(painter, frame, row.selected ? selected : plain);
        painter.setPen(QColor(230, 230, 230));
        // The line falls in the gap of 2 between rows, and the half pixel centres it on one row of
        // pixels. It spans the full 270 even under the narrow row, which makes the shorter column
        // easy to see.
        painter.drawLine(QPointF(10, y + 40.5), QPointF(280, y + 40.5));
        y += 42;
    }

    // File-name rows, 20 high, and a selected one.
    y = 10;
    for (bool isSelected : {false, false, true}) {
        const QRectF frame(300, y, 250, 20);
        if (isSelected)
            painter.fillRect(frame, KitStyle::accentColor());
        VTRLFilenameTextFieldCell cell;
        // This cell takes a map with a name and an icon as its value, where the path cell takes a
        // model object.
        cell.setObjectValue(
            QVariantMap{{QStringLiteral("localizedFilename"),
                         isSelected ? QStringLiteral("Selected.app") : QStringLiteral("Text Editor.app")},
                        {QStringLiteral("icon"), icon}});
        cell.drawWithFrame(painter, frame, isSelected ? selected : plain);
        // Three rows of 20 in steps of 24 end at y = 78, clear of the text cells that start at
        // 100.
        y += 24;
    }

    // Grey text cells: one line centred in a tall frame, a cut line, and a wrapping text
    // from the top.
    y = 100;
    struct TextRow
    {
        QString text;
        KitStyle::LineBreakMode mode;
        qreal width;
        qreal height;
    };
    const TextRow textRows[] = {
        {QStringLiteral("Centred on one line"), KitStyle::LineBreakMode::TruncateTail, 250, 30},
        {QStringLiteral("A line too long for this frame is cut at its end"),
         KitStyle::LineBreakMode::TruncateTail, 200, 30},
        {QStringLiteral("A wrapping text starts at the top of its frame and breaks between words."),
         KitStyle::LineBreakMode::WordWrap, 250, 50},
    };
    for (const TextRow& row : textRows) {
        const QRectF frame(300, y, row.width, row.height);
        painter.setPen(QColor(220, 220, 220));
        // Moved out by half a pixel, the one-pixel outline lies just outside the frame and cannot
        // cover the edge of the text.
        painter.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
        VTRLTextFieldCell cell(row.text);
        cell.setFont(KitStyle::font(QStringLiteral("Helvetica"), 13));
        cell.setLineBreakMode(row.mode);
        cell.drawWithFrame(painter, frame, plain);
        // The frames differ in height, so the step follows the row: they start at 100, 140 and
        // 180, and the last ends at 230.
        y += row.height + 10;
    }
    // Painting is finished before the image is written to disk.
    painter.end();
    ASSERT_TRUE(sheet.save(reviewFolder() + QStringLiteral("/table-cells.png")));
}
