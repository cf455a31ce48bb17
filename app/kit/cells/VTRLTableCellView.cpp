/*
 * Holds the elements of one table cell and paints them. The add functions append to one list whose
 * order is the paint order, and hit testing walks that list backwards so that the element drawn
 * last wins. Painting hands the object value to each element's bindings first. Text colours go by
 * a second list, filled once by mapTextFieldColors(), so text fields must be added before
 * awakeFromNib() to follow the selection. Set the row's selected flag before calling
 * setBackgroundStyle(), which reads it.
 */
#include "app/kit/cells/VTRLTableCellView.h"

VTRLTableCellView::VTRLTableCellView() = default;

VTRLTableCellView::~VTRLTableCellView() = default;

// Only stores the value: the elements see it at the next paint, and no repaint is asked for here.
void VTRLTableCellView::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
}

void VTRLTableCellView::setFrame(const QRectF& frame)
{
    // Compared before m_frame is overwritten. A mere move needs no layout, since the elements are
    // in the cell view's own coordinates.
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    if (resized)
        layoutElements(bounds());
}

void VTRLTableCellView::layoutElements(const QRectF&) {}

void VTRLTableCellView::setBackgroundStyle(BackgroundStyle)
{
    m_backgroundStyle = BackgroundStyle::Dark;
    // The raw pointers stay good while m_elements grows, because each element sits behind its own
    // unique_ptr.
    for (const auto& [field, colour] : m_textFieldColors)
        field->textCell()->setTextColor(m_rowSelected ? QColor(Qt::white) : colour);
}

// ---- Elements ----------------------------------------------------------------------------------

VTRLCellViewElement* VTRLTableCellView::addElement(std::unique_ptr<VTRLCellViewElement> element)
{
    // Null is refused here, so the loops over m_elements need no check of their own.
    if (!element)
        return nullptr;
    element->m_cellView = this;
    m_elements.push_back(std::move(element));
    return m_elements.back().get();
}

VTRLCellViewElement* VTRLTableCellView::addTextField(const QString& identifier, const QString& text)
{
    auto field = std::make_unique<VTRLCellViewElement>(VTRLCellViewElement::Kind::TextField, identifier);
    field->textCell()->setStringValue(text);
    return addElement(std::move(field));
}

VTRLCellViewElement* VTRLTableCellView::addImageView(const QString& identifier)
{
    return addElement(
        std::make_unique<VTRLCellViewElement>(VTRLCellViewElement::Kind::ImageView, identifier));
}

VTRLCellViewElement* VTRLTableCellView::addSVGView(const QString& identifier,
                                                   const std::shared_ptr<SVGData>& data)
{
    // addElement() answers null only for a null element, and make_unique never gives one, so the
    // result is used unchecked.
    VTRLCellViewElement* view =
        addElement(std::make_unique<VTRLCellViewElement>(VTRLCellViewElement::Kind::SVGView, identifier));
    view->setSvgData(data);
    return view;
}

VTRLCellViewElement* VTRLTableCellView::addButton(const QString& identifier,
                                                  std::unique_ptr<VTRLButtonCell> cell)
{
    auto button = std::make_unique<VTRLCellViewElement>(VTRLCellViewElement::Kind::Button, identifier);
    // A null cell is replaced by a default one, so the button gets a cell in either case.
    button->setButtonCell(cell ? std::move(cell) : std::make_unique<VTRLButtonCell>());
    return addElement(std::move(button));
}

VTRLCellViewElement* VTRLTableCellView::addSpinner(const QString& identifier)
{
    return addElement(std::make_unique<VTRLCellViewElement>(VTRLCellViewElement::Kind::Spinner, identifier));
}

QList<VTRLCellViewElement*> VTRLTableCellView::elements() const
{
    QList<VTRLCellViewElement*> all;
    for (const auto& element : m_elements)
        all.append(element.get());
    return all;
}

// A linear search in the order of adding: with duplicate identifiers the first one added is found.
VTRLCellViewElement* VTRLTableCellView::elementWithIdentifier(const QString& identifier) const
{
    for (const auto& element : m_elements) {
        if (element->identifier() == identifier)
            return element.get();
    }
    return nullptr;
}

VTRLCellViewElement* VTRLTableCellView::elementAtPoint(const QPointF& point) const
{
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
        if (!(*it)->isHidden() && (*it)->frame().contains(point))
            return it->get();
    }
    return nullptr;
}

// ---- Text colours ------------------------------------------------------------------------------

void VTRLTableCellView::mapTextFieldColors()
{
    // A second pass would add the fields twice and, in a selected row, record white as their own
    // colour.
    if (m_textFieldsMapped)
        return;
    m_textFieldsMapped = true;
    for (const auto& element : m_elements) {
        if (element->kind() == VTRLCellViewElement::Kind::TextField)
            m_textFieldColors.emplace_back(element.get(), element->textCell()->textColor());
    }
}

QList<VTRLCellViewElement*> VTRLTableCellView::textFields() const
{
    QList<VTRLCellViewElement*> fields;
    for (const auto& entry : m_textFieldColors)
        fields.append(entry.first);
    return fields;
}

// An override that neither calls this nor mapTextFieldColors() leaves the list empty, and the
// selection then recolours nothing.
void VTRLTableCellView::awakeFromNib()
{
    mapTextFieldColors();
}

// ---- Drawing -----------------------------------------------------------------------------------

void VTRLTableCellView::paint(QPainter& painter, const VTRLCellContext& context)
{
    painter.save();
    painter.translate(m_frame.topLeft());
    // Intersecting keeps any clip the caller has set, so the cell cannot draw outside it.
    painter.setClipRect(bounds(), Qt::IntersectClip);
    // Read once before the loop so that opacities do not pile up: with the painter at 0.5,
    // elements of alpha 0.5 and 0.8 are drawn at 0.25 and 0.4.
    const qreal opacity = painter.opacity();
    for (const auto& element : m_elements) {
        // Applied before the tests below, so that a binding which hides or shows the element
        // counts in this same paint.
        element->applyBindings(m_objectValue);
        if (element->isHidden() || element->alphaValue() <= 0)
            continue;
        painter.setOpacity(opacity * element->alphaValue());
        element->paint(painter, context);
    }
    painter.restore();
}

void VTRLTableCellView::setNeedsDisplay() const
{
    // The QPointer is null before a widget is set and after it is destroyed. toAlignedRect()
    // rounds outwards, so partly covered edge pixels are repainted too.
    if (m_controlView)
        m_controlView->update(m_frame.toAlignedRect());
}

// ---- The pointer and the window ----------------------------------------------------------------

void VTRLTableCellView::mouseEntered(const QPointF&) {}

void VTRLTableCellView::mouseMoved(const QPointF&) {}

void VTRLTableCellView::mouseExited() {}

void VTRLTableCellView::viewBoundsDidChange() {}

void VTRLTableCellView::windowDidResignKey() {}
