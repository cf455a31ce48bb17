/*
 * Draws the pane rows with Cancel beneath them and turns mouse presses into calls to the delegate.
 * rowGeometries and cancelRect work out the places afresh from the descriptions and the current
 * width, and painting and hit testing both use them, so a press lands on what is drawn there.
 * sizeThatFits adds up the same measures to tell the owner how large the view should be. It
 * resizes nothing itself.
 */
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentViewDelegate.h"
#include "app/svg/SVGData.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Rows are measured in a large box when fitting the view, every other text in a smaller one.
constexpr qreal kFittingBox = 100000;
constexpr qreal kDrawingBox = 10000;

// Grows a rectangle outwards to whole coordinates: a span from 3.4 to 10.2 becomes 3 to 11, so no
// part of a text or row falls outside.
QRectF integral(const QRectF& rect)
{
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

QString cancelText()
{
    return KitStrings::localizedString(QStringLiteral("_CANCEL_"));
}

} // namespace

VTRLPaneSelectionDialogContentView::VTRLPaneSelectionDialogContentView(QWidget* parent)
    : QWidget(parent), m_labelFont(KitStyle::font(QStringLiteral("Helvetica Light"), 16)),
      m_infoFont(KitStyle::font(QStringLiteral("Helvetica Light"), 12)),
      m_labelColor(KitStyle::accentColor()), m_infoColor(KitStyle::textGreyColor())
{
    setObjectName(QStringLiteral("VTRLPaneSelectionDialogContentView"));
}

void VTRLPaneSelectionDialogContentView::setPaneDescriptions(
    const QList<VTRLPaneDescriptionPtr>& descriptions)
{
    m_paneDescriptions = descriptions;
    // Only a repaint is requested. The owner has to ask sizeThatFits again and set the geometry.
    update();
}

QString VTRLPaneSelectionDialogContentView::rowTitle(const VTRLPaneDescription& description)
{
    // The test is for null, not for empty: a dialog title that is empty but not null is used as it
    // is and does not fall back to title().
    return description.selectionDialogTitle().isNull() ? description.title()
                                                       : description.selectionDialogTitle();
}

QString VTRLPaneSelectionDialogContentView::rowDescription(const VTRLPaneDescription& description)
{
    return description.selectionDialogDescription();
}

QSizeF VTRLPaneSelectionDialogContentView::measure(const QString& text, const QFont& font, qreal box) const
{
    // An empty text takes no room, so a row without a description is as high as its title or its
    // icon, whichever is higher.
    if (text.isEmpty())
        return QSizeF(0, 0);
    return KitStyle::boundingSize(text, font, QSizeF(box, box), KitStyle::LineBreakMode::WordWrap);
}

QSizeF VTRLPaneSelectionDialogContentView::sizeThatFits() const
{
    qreal width = 0;
    qreal height = 0;
    for (int i = 0; i < m_paneDescriptions.size(); ++i) {
        const QSizeF title = measure(rowTitle(*m_paneDescriptions[i]), m_labelFont, kFittingBox);
        const QSizeF info = measure(rowDescription(*m_paneDescriptions[i]), m_infoFont, kFittingBox);
        // Both texts start at kTextX, so title and description widths of 120 and 200 need 200 + 40
        // = 240.
        width = std::max(width, std::max(title.width(), info.width()) + kTextX);
        // Heights of 20 and 15 make a row of 35, while a title of 20 alone is raised to the icon's
        // 32.
        height += std::max(kIconSide, title.height() + info.height());
        if (i > 0)
            height += kRowGap;
    }
    // Cancel adds one more gap and its own height: rows of 35 and 32 with a Cancel of 20 give 35 +
    // 16 + 32 + 16 + 20 = 119. An empty list reports 0 x 0.
    if (!m_paneDescriptions.isEmpty()) {
        const QSizeF cancel = measure(cancelText(), m_labelFont, kDrawingBox);
        width = std::max(width, cancel.width() + kTextX);
        height += kRowGap + cancel.height();
    }
    return QSizeF(std::ceil(width), std::ceil(height));
}

QList<VTRLPaneSelectionDialogContentView::RowGeometry>
VTRLPaneSelectionDialogContentView::rowGeometries() const
{
    QList<RowGeometry> rows;
    qreal y = 0;
    for (const VTRLPaneDescriptionPtr& description : m_paneDescriptions) {
        const QSizeF title = measure(rowTitle(*description), m_labelFont, kDrawingBox);
        const QSizeF info = measure(rowDescription(*description), m_infoFont, kDrawingBox);
        const qreal rowHeight = std::max(kIconSide, title.height() + info.height());
        // The values follow the field order of RowGeometry. The row spans the whole view, so a
        // press to the right of the texts still counts, and the icon keeps the exact y, which
        // cancelRect reads back.
        rows.append({integral(QRectF(0, y, width(), rowHeight)), QRectF(0, y, kIconSide, kIconSide),
                     integral(QRectF(QPointF(kTextX, y), title)),
                     integral(QRectF(QPointF(kTextX, y + title.height()), info))});
        y += rowHeight + kRowGap;
    }
    return rows;
}

QRectF VTRLPaneSelectionDialogContentView::cancelRect() const
{
    qreal y = 0;
    // Each pass overwrites y, so the last row decides: at y = 51 and 32 high, it puts Cancel at 51
    // + 32 + 16 = 99.
    for (const RowGeometry& row : rowGeometries())
        y = row.icon.top() + row.row.height() + kRowGap;
    const QSizeF cancel = measure(cancelText(), m_labelFont, kDrawingBox);
    // Rounded so that the text starts on a whole coordinate: in a width of 300, a text 51 wide
    // starts at 125, not 124.5.
    const qreal x = std::round(width() / 2.0 - cancel.width() / 2.0);
    return QRectF(x, y, cancel.width(), cancel.height());
}

void VTRLPaneSelectionDialogContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<RowGeometry> rows = rowGeometries();
    for (int i = 0; i < rows.size(); ++i) {
        const VTRLPaneDescription& description = *m_paneDescriptions[i];
        if (!description.iconName().isEmpty()) {
            // When no image comes back for the name, the row is drawn with its texts only.
            if (std::shared_ptr<SVGData> icon = SVGData::svgNamed(description.iconName())) {
                icon->setMainColor(m_infoColor);
                // Saved and restored so that painter state changed for the icon does not carry
                // over to the texts.
                painter.save();
                drawSVGInRect(painter, *icon, rows[i].icon);
                painter.restore();
            }
        }
        KitStyle::drawString(painter, rowTitle(description), rows[i].title, m_labelFont, m_labelColor,
                             KitStyle::LineBreakMode::WordWrap);
        KitStyle::drawString(painter, rowDescription(description), rows[i].description, m_infoFont,
                             m_infoColor, KitStyle::LineBreakMode::WordWrap);
    }
    KitStyle::drawString(painter, cancelText(), cancelRect(), m_labelFont, m_labelColor,
                         KitStyle::LineBreakMode::WordWrap);
}

void VTRLPaneSelectionDialogContentView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    const QList<RowGeometry> rows = rowGeometries();
    for (int i = 0; i < rows.size(); ++i) {
        // The gaps between rows belong to no row, so a press there goes on to the Cancel check and
        // selects nothing.
        if (rows[i].row.contains(point)) {
            if (m_delegate)
                m_delegate->paneSelectionDialogContentViewDidSelectPaneWithDescription(this,
                                                                                       m_paneDescriptions[i]);
            // The view is still used after the delegate returns, so the delegate must not delete
            // it during the call.
            QWidget::mousePressEvent(event);
            return;
        }
    }
    if (!m_paneDescriptions.isEmpty() && cancelRect().contains(point) && m_delegate)
        m_delegate->paneSelectionDialogContentViewDidSelectPaneWithDescription(this, nullptr);
    QWidget::mousePressEvent(event);
}
