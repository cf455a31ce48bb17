/*
 * Shows an application as an icon with two lines of text beside it, each element bound to the
 * whole row object through a static transformer. Layout depends on the fonts and the row's bounds,
 * not on the current texts, so it can run before the bindings are applied. Measuring the required
 * width reads the frames that layout set, so layoutElements() has to run first. The text colour
 * starts as a fixed grey and is replaced whenever the background style is set.
 */
#include "app/panes/uninstall/VTRLApplicationTableCellView.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLDeviceColor.h"
#include "app/kit/drawing/VTRLIconValueTransformer.h"
#include "app/panes/uninstall/VTRLAppIconImageView.h"
#include "app/panes/uninstall/VTRLApplicationMiscInfoValueTransformer.h"
#include "app/panes/uninstall/VTRLApplicationTitleValueTransformer.h"
#include "app/panes/uninstall/VTRLRelicApplicationTableCellView.h"
#include "core/model/VTRLApplicationBundle.h"

#include <algorithm>

VTRLApplicationTableCellView::VTRLApplicationTableCellView()
{
    // The cast holds because the element handed over on this line is of that type.
    m_iconView = static_cast<VTRLAppIconImageView*>(addElement(std::make_unique<VTRLAppIconImageView>()));
    m_iconView->bindValue(QStringLiteral("self"), &VTRLIconValueTransformer::transformedValue);
    m_displayNameLabel = addTextField(QStringLiteral("displayNameLabel"));
    m_displayNameLabel->bindValue(QStringLiteral("self"),
                                  &VTRLApplicationTitleValueTransformer::transformedValue);
    m_infoLabel = addTextField(QStringLiteral("infoLabel"));
    m_infoLabel->bindValue(QStringLiteral("self"),
                           &VTRLApplicationMiscInfoValueTransformer::transformedValue);
    for (VTRLCellViewElement* label : {m_displayNameLabel, m_infoLabel}) {
        VTRLTextCell* cell = label->textCell();
        cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"),
                                     label == m_displayNameLabel ? kTitlePoints : kInfoPoints));
        cell->setTextColor(VTRLDeviceColor::gray(0.25).toQColor());
        cell->setLineBreakMode(KitStyle::LineBreakMode::TruncateTail);
    }
}

VTRLApplicationTableCellView::~VTRLApplicationTableCellView() = default;

void VTRLApplicationTableCellView::layoutElements(const QRectF& bounds)
{
    m_iconView->setFrame(QRectF(kIconX, (bounds.height() - kIconSide) / 2, kIconSide, kIconSide));
    // A line of the label's font, whatever the text is now (the bindings fill it in later).
    const auto lineHeight = [](VTRLCellViewElement* label) {
        // Works on a copy of the cell, so the sample text never reaches the label while its font
        // and line break mode still count.
        VTRLTextCell line(*label->textCell());
        line.setStringValue(QStringLiteral("Xg"));
        return line.cellSizeForBounds(QRectF(0, 0, 10000, 10000)).height();
    };
    const qreal titleHeight = lineHeight(m_displayNameLabel);
    const qreal infoHeight = lineHeight(m_infoLabel);
    // Both lines are centred as one block: in a row 44 high, lines of 17 and 14 start at 6.5 and
    // 23.5. Lines taller than the row make this negative and stick out equally above and below.
    const qreal top = (bounds.height() - titleHeight - infoHeight) / 2;
    const qreal width = std::max<qreal>(0, bounds.width() - kRightMargin - kLabelX);
    m_displayNameLabel->setFrame(QRectF(kLabelX, top, width, titleHeight));
    m_infoLabel->setFrame(QRectF(kLabelX, top + titleHeight, width, infoHeight));
}

// Filling in the texts changes the labels themselves, not just the measurement.
double VTRLApplicationTableCellView::requiredWidth()
{
    // The texts as the row's application gives them now.
    for (VTRLCellViewElement* label : {m_displayNameLabel, m_infoLabel})
        label->applyBindings(objectValue());
    // Wide enough that the current column width does not limit the result; both labels are
    // measured with the title's height.
    const QRectF measure(0, 0, 10000, m_displayNameLabel->frame().height());
    qreal widest = 0;
    for (VTRLCellViewElement* label : {m_displayNameLabel, m_infoLabel})
        widest = std::max(widest, std::max<qreal>(0, label->textCell()->cellSizeForBounds(measure).width()));
    const QRectF title = m_displayNameLabel->frame();
    // Keeps the present space on both sides of the title: with x 60, width 200, bounds 270 and a
    // widest text of 240, the result is 60 + 240 + 10 = 310.
    return title.x() + widest + (bounds().width() - (title.x() + title.width()));
}

// Gives the colour for a row that is not selected; setBackgroundStyle() passes the actual
// selection to the same function.
QColor VTRLApplicationTableCellView::textColorForApplication(const QVariant& value)
{
    // The relic rows follow the same rule.
    return VTRLRelicApplicationTableCellView::textColorFor(value, false);
}

void VTRLApplicationTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    VTRLTableCellView::setBackgroundStyle(style);
    // Taken from the row's object and selection as they are now; the text fields keep this colour
    // until it is set again.
    const QColor color = VTRLRelicApplicationTableCellView::textColorFor(objectValue(), isRowSelected());
    for (VTRLCellViewElement* field : textFields())
        field->textCell()->setTextColor(color);
}
