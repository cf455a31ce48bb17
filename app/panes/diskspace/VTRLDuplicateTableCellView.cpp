/*
 * Shows one file as a check box with its path beside it. The constructor builds both elements and
 * binds them to functions that find the file in the object they are handed, so the cell keeps no
 * file itself and a tick is written straight to the model. Layout then places the box first and
 * gives the path the width left over.
 */
#include "app/panes/diskspace/VTRLDuplicateTableCellView.h"

#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/drawing/KitStyle.h"

#include "core/model/VTRLDuplicate.h"

#include "platform/system/TildePaths.h"

#include <QDir>
#include <QFontMetricsF>

namespace {

constexpr qreal kMargin = 4;

// Null when the object holds anything but a duplicate, so callers test the result before using it.
std::shared_ptr<VTRLDuplicate> duplicateOf(const QVariant& object)
{
    return std::dynamic_pointer_cast<VTRLDuplicate>(VTRLModelObject::fromVariant(object));
}

// The whole path, the home written "~": the part that tells copies apart keeps the room.
QVariant pathOfDuplicate(const QVariant& object)
{
    const auto file = duplicateOf(object);
    return file ? QVariant(QDir::toNativeSeparators(
                      platform::abbreviatingWithTildeInPath(file->url().toLocalFile())))
                : QVariant();
}

} // namespace

VTRLDuplicateTableCellView::VTRLDuplicateTableCellView()
{
    setIdentifier(QLatin1String(kIdentifier));
    auto box = std::make_unique<VTRLCheckBoxCell>(QString());
    box->setButtonType(VTRLButtonCell::ButtonType::Switch);
    m_checkBox = addButton(QStringLiteral("checkBox"), std::move(box));
    // Without a file the box reads as unchecked and a click changes nothing.
    m_checkBox->bindState(
        [](const QVariant& object) {
            const auto file = duplicateOf(object);
            return file && file->selected();
        },
        [](const QVariant& object, bool on) {
            if (const auto file = duplicateOf(object))
                file->setSelected(on);
        });
    m_path = addTextField(QStringLiteral("path"));
    m_path->textCell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), 12));
    m_path->textCell()->setTextColor(KitStyle::textGreyColor());
    // Copies differ in the folders nearest to them: a path too long loses its start.
    m_path->textCell()->setLineBreakMode(KitStyle::LineBreakMode::TruncateHead);
    m_path->bindValue(QStringLiteral("self"), &pathOfDuplicate);
}

void VTRLDuplicateTableCellView::layoutElements(const QRectF& bounds)
{
    m_checkBox->setFrame(
        QRectF(bounds.x() + kMargin, bounds.center().y() - kCheckBoxSide / 2, kCheckBoxSide, kCheckBoxSide));
    // Taken from the box's frame, which must therefore be set first.
    const qreal x = m_checkBox->frame().right() + kMargin;
    const qreal height = QFontMetricsF(m_path->textCell()->font()).height();
    // With a right edge of 200 and x at 30 the path gets 200 - 4 - 30 = 166; in a very narrow cell
    // the width stops at 0 instead of going negative.
    m_path->setFrame(QRectF(x, bounds.center().y() - height / 2,
                            std::max<qreal>(0, bounds.right() - kMargin - x), height));
}
