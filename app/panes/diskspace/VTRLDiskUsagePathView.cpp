/*
 * Draws a folder's path as a row of names that can be clicked, with a select button before it and
 * the folder's total size after it. setNode rebuilds the items from the parent chain, and
 * layoutItems decides which names fit and where they stand; painting and hit testing both read
 * that result. A mouse press remembers the element under it, and the release acts only on the same
 * one, by a menu or by a call to the delegate. Choosing a folder does not change the bar itself:
 * it changes when setNode is called. Items and menu entries hold plain pointers into the node
 * tree, so the bar must be given a new node, or null, before that tree goes.
 */
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsagePathViewDelegate.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <deque>

namespace {

// layoutItems and paintEvent each add these up for themselves, so a change in spacing has to keep
// the two in step.
constexpr qreal kArrowSize = 8;
constexpr qreal kButtonSize = 16;
constexpr qreal kMargin = 4;
// The room an arrow takes in the row of names: its width and a margin.
constexpr qreal kArrowRoom = kArrowSize + kMargin;
// Beside the separator's own width, the gap between two names.
constexpr qreal kSeparatorGap = 8;
// Large enough that a name is measured at its full width instead of being truncated.
const QSizeF kMeasuringBox(10000, 10000);

QSizeF labelSize(const QString& text)
{
    // Measures with the font and truncation mode the names are drawn with, so a rectangle of this
    // size holds its name whole.
    return KitStyle::boundingSize(text, VTRLDiskUsagePathView::labelFont(), kMeasuringBox,
                                  KitStyle::LineBreakMode::TruncateMiddle);
}

// A folder the arrows and the last name offer: one with something in it.
bool isOfferedFolder(const VTRLDiskUsageNode* node)
{
    // The size is tested as well as the children: a folder that holds only empty files has
    // children but nothing to show on the map.
    return node->type == DiskUsageType::Directory && !node->children.empty() && node->size != 0;
}

} // namespace

VTRLDiskUsagePathView::VTRLDiskUsagePathView(QWidget* parent)
    : QWidget(parent), m_selectButton(SVGData::svgNamed(QStringLiteral("EditIcon.svg")))
{
    // The icon may be missing; the button's square then stays blank but still answers clicks.
    if (m_selectButton)
        m_selectButton->setMainColor(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
}

VTRLDiskUsagePathView::~VTRLDiskUsagePathView() = default;

QFont VTRLDiskUsagePathView::labelFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), 12);
}

QColor VTRLDiskUsagePathView::labelColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f);
}

QColor VTRLDiskUsagePathView::totalColor()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

QString VTRLDiskUsagePathView::totalString() const
{
    return m_node ? VTRLLanguageAuxiliaries::localizedSizeString(m_node->size) : QString();
}

QRectF VTRLDiskUsagePathView::totalRect() const
{
    if (!m_node || m_items.empty())
        return QRectF();
    // A name the room left no width ends where it starts.
    const QRectF& last = m_items.back()->rect;
    // Leaves the right arrow's room and a gap after the last name: one that ends at x = 200 puts
    // the total at x = 220.
    const qreal x = std::max(last.left(), last.right()) + kArrowRoom + kSeparatorGap;
    const QSizeF size = labelSize(totalString());
    return QRectF(QPointF(x, height() / 2.0 - size.height() / 2), size);
}

QString VTRLDiskUsagePathView::separator()
{
    return KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_PATH_SEPARATOR_"));
}

void VTRLDiskUsagePathView::setNode(VTRLDiskUsageNode* node)
{
    // An open menu's entries point into the tree that may be about to go.
    for (QMenu* menu : findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        menu->close();
    // A null node is allowed and leaves the bar with the select button alone.
    m_node = node;
    updateItems();
    QWidget::update();
}

void VTRLDiskUsagePathView::updateItems()
{
    m_items.clear();
    // A press on an item that is gone names nothing any more.
    m_highlightedItem.reset();
    // Walks up from the node shown and inserts each parent at the front, so m_items runs from the
    // root to that node, which is last.
    for (VTRLDiskUsageNode* node = m_node; node; node = node->parent)
        m_items.insert(m_items.begin(), std::make_unique<VTRLDiskUsagePathViewItem>(node));
    layoutItems();
}

// Chooses the names from the last one backwards, so the visible ones are an unbroken run at the
// end of the path and the node shown is always among them. Say 200 is available, the separator is
// 6 wide (14 with its gap) and the names, root first, are 60, 80 and 70 wide. The 70 leaves 116,
// the 80 leaves 22, and the 60 does not fit. The left arrow takes 12 of the 22, so two names stay,
// at x = 36 and x = 130.
void VTRLDiskUsagePathView::layoutItems()
{
    const qreal separatorWidth = labelSize(separator()).width();
    qreal x = selectButtonRect().right() + kMargin;
    // The room from the first name to the right margin: the names start after the select
    // button, so its width is not theirs to take.
    qreal available = width() - x - kMargin;
    // The total takes its room after the right arrow's, which it keeps also without an arrow,
    // so that it stands in one place whatever the folder holds.
    if (m_node)
        available -= kArrowRoom + kSeparatorGap + labelSize(totalString()).width();

    std::deque<VTRLDiskUsagePathViewItem*> visible;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        VTRLDiskUsagePathViewItem* item = it->get();
        item->rect = QRectF(QPointF(), labelSize(item->label));
        // Only the name's own width is tested, since the gap to its right neighbour was taken off
        // together with that neighbour.
        if (item->rect.width() > available) {
            // Not even the node's own name fits. It is kept all the same and shortened below.
            if (visible.empty())
                visible.push_front(item);
            // Some names stay hidden, so the left arrow will be drawn and moves the row to the
            // right. A path of one name needs no arrow.
            if (visible.size() < m_items.size()) {
                x += kArrowRoom;
                available -= kArrowRoom;
                // The arrow itself may not fit beside the names counted so far. With 183 available
                // in the example above, 5 is left after two names and -7 after the arrow; dropping
                // the 80 gives back 94, which makes 87. The last name alone then has a room of 87
                // + 70 + 14 = 171 and stays whole.
                if (available < 0 && visible.size() >= 2) {
                    // The name dropped gives back the room it was counted with.
                    available += visible.front()->rect.width() + separatorWidth + kSeparatorGap;
                    visible.pop_front();
                }
            }
            if (visible.size() == 1) {
                // The room the one name has: what is left, plus what it took itself when it was
                // counted before this walk ended (its width and the gap after it, which one name
                // alone does not draw). Never below nothing.
                VTRLDiskUsagePathViewItem* only = visible.front();
                const qreal room = only == item
                                       ? available
                                       : available + only->rect.width() + separatorWidth + kSeparatorGap;
                if (only->rect.width() > room)
                    only->rect.setWidth(std::max<qreal>(0, room));
            }
            // Names nearer the root are not measured in this pass. They are marked hidden below,
            // and their rectangles must not be relied on.
            break;
        }
        visible.push_front(item);
        available -= item->rect.width();
        available -= separatorWidth + kSeparatorGap;
    }

    for (const auto& item : m_items)
        item->visible = std::find(visible.begin(), visible.end(), item.get()) != visible.end();
    const qreal midY = height() / 2.0;
    for (VTRLDiskUsagePathViewItem* item : visible) {
        // The step to the next name has to equal the one paintEvent takes when it places the
        // separators.
        item->rect.moveTo(x, midY - item->rect.height() / 2);
        x += item->rect.width() + kSeparatorGap + separatorWidth;
    }
}

// In path order, root side first. The pointers hold until updateItems next rebuilds the items.
std::vector<const VTRLDiskUsagePathViewItem*> VTRLDiskUsagePathView::visibleItems() const
{
    std::vector<const VTRLDiskUsagePathViewItem*> items;
    for (const auto& item : m_items)
        if (item->visible)
            items.push_back(item.get());
    return items;
}

// These are the names nearest the root, again in path order, as the visible ones are the end of
// the path.
std::vector<const VTRLDiskUsagePathViewItem*> VTRLDiskUsagePathView::hiddenItems() const
{
    std::vector<const VTRLDiskUsagePathViewItem*> items;
    for (const auto& item : m_items)
        if (!item->visible)
            items.push_back(item.get());
    return items;
}

bool VTRLDiskUsagePathView::shoulDrawLeftArrow() const
{
    return !m_items.empty() && visibleItems().size() < m_items.size();
}

bool VTRLDiskUsagePathView::shoulDrawRightArrow() const
{
    if (!m_node)
        return false;
    // The same test picks the entries of subfolderMenu, so an arrow is drawn only where its menu
    // has something to offer.
    return std::any_of(m_node->children.begin(), m_node->children.end(),
                       [](const auto& child) { return isOfferedFolder(child.get()); });
}

QRectF VTRLDiskUsagePathView::selectButtonRect() const
{
    return QRectF(kMargin, height() / 2.0 - kButtonSize / 2, kButtonSize, kButtonSize);
}

QRectF VTRLDiskUsagePathView::leftArrowRect() const
{
    if (m_items.empty())
        return QRectF();
    // The square starts where the first name would stand without an arrow; layoutItems moves the
    // names on by kArrowRoom to make place for it.
    return QRectF(selectButtonRect().right() + kMargin, height() / 2.0 - kArrowSize / 2, kArrowSize,
                  kArrowSize);
}

QRectF VTRLDiskUsagePathView::rightArrowRect() const
{
    if (m_items.empty())
        return QRectF();
    return QRectF(m_items.back()->rect.right() + kMargin, height() / 2.0 - kArrowSize / 2, kArrowSize,
                  kArrowSize);
}

// Gives nothing for a point on a separator, on the total or on empty ground. Hidden names are
// passed over, as their rectangles may be out of date.
std::optional<VTRLDiskUsagePathView::Element>
VTRLDiskUsagePathView::itemAtLocation(const QPointF& point) const
{
    // An arrow answers only where it is drawn: without a left arrow the first name starts
    // where its square would be.
    if (shoulDrawLeftArrow() && leftArrowRect().contains(point))
        return Element(kLeftArrow);
    if (shoulDrawRightArrow() && rightArrowRect().contains(point))
        return Element(kRightArrow);
    if (selectButtonRect().contains(point))
        return Element(kSelectButton);
    for (const auto& item : m_items)
        if (item->visible && item->rect.contains(point))
            return Element(static_cast<const VTRLDiskUsagePathViewItem*>(item.get()));
    return std::nullopt;
}

void VTRLDiskUsagePathView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), Qt::white);
    if (m_selectButton)
        drawSVGInRect(painter, *m_selectButton, selectButtonRect());

    const QFont font = labelFont();
    const QString separatorText = separator();
    const QSizeF separatorSize = labelSize(separatorText);
    const qreal midY = height() / 2.0;
    // The same start as in layoutItems: margin, button and margin make 4 + 16 + 4 = 24 there,
    // button and gap 16 + 8 = 24 here. The names have stored rectangles; x is followed only to
    // place the separators between them.
    qreal x = kButtonSize + kSeparatorGap;
    if (shoulDrawLeftArrow()) {
        drawArrowInRect(painter, leftArrowRect(), 0);
        x += kArrowRoom;
    }
    const std::vector<const VTRLDiskUsagePathViewItem*> visible = visibleItems();
    for (size_t i = 0; i < visible.size(); ++i) {
        const VTRLDiskUsagePathViewItem* item = visible[i];
        // A name the room left gave no width shows nothing.
        if (item->rect.width() > 0)
            KitStyle::drawString(painter, item->label, item->rect, font, labelColor(),
                                 KitStyle::LineBreakMode::TruncateMiddle);
        x += item->rect.width() + kMargin;
        if (i + 1 < visible.size()) {
            const QRectF separatorRect(QPointF(x, midY - separatorSize.height() / 2 - 1), separatorSize);
            KitStyle::drawString(painter, separatorText, separatorRect, font, labelColor(),
                                 KitStyle::LineBreakMode::TruncateMiddle);
            // Name, margin, separator and margin add up to the step layoutItems uses, with its gap
            // of 8 split into two margins of 4.
            x += separatorSize.width() + kMargin;
        }
    }
    if (shoulDrawRightArrow())
        drawArrowInRect(painter, rightArrowRect(), 1);
    const QRectF total = totalRect();
    if (!total.isEmpty())
        KitStyle::drawString(painter, totalString(), total, font, totalColor(),
                             KitStyle::LineBreakMode::Clip);
}

void VTRLDiskUsagePathView::drawArrowInRect(QPainter& painter, const QRectF& rect, int direction) const
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    QPainterPath triangle;
    // The triangle is drawn about the origin with its tip up, as y grows downward. Turning it by
    // -90 degrees points it left for direction 0, by 90 degrees right for other values.
    triangle.moveTo(-w / 2, h / 2);
    triangle.lineTo(w / 2, h / 2);
    triangle.lineTo(0, -h / 2);
    triangle.closeSubpath();
    painter.save();
    painter.translate(rect.center() + QPointF(0, 1));
    painter.rotate(direction == 0 ? -90 : 90);
    painter.fillPath(triangle, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    painter.restore();
}

void VTRLDiskUsagePathView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only positions and visibility are worked out again. The items stay, so a press waiting for
    // its release still points to a living one.
    layoutItems();
}

void VTRLDiskUsagePathView::mousePressEvent(QMouseEvent* event)
{
    m_highlightedItem = itemAtLocation(event->position());
}

void VTRLDiskUsagePathView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken out of the member before anything is done, because the action can lead to setNode,
    // which rebuilds the items.
    const std::optional<Element> pressed = std::exchange(m_highlightedItem, std::nullopt);
    // Letting go over another element, or over none, drops the click. Names are compared by item
    // pointer, so two folders with the same label are told apart.
    if (!pressed || itemAtLocation(event->position()) != pressed)
        return;
    const QPointF at = event->globalPosition();
    if (std::holds_alternative<int>(*pressed)) {
        switch (std::get<int>(*pressed)) {
        case kLeftArrow: {
            // Made at the first hidden name, so that no menu is left over when none is hidden;
            // popUp ignores a null one.
            QMenu* menu = nullptr;
            for (const auto& item : m_items) {
                if (item->visible)
                    continue;
                if (!menu)
                    menu = newMenu();
                addEntry(menu, item->label, item->node);
            }
            popUp(menu, at);
            break;
        }
        case kRightArrow:
            popUp(subfolderMenu(m_node), at);
            break;
        case kSelectButton:
            if (auto* delegate = dynamic_cast<VTRLDiskUsagePathViewDelegate*>(m_delegate.data()))
                delegate->diskUsagePathViewSelectDirectories(this);
            break;
        }
        return;
    }
    const VTRLDiskUsagePathViewItem* item = std::get<const VTRLDiskUsagePathViewItem*>(*pressed);
    // The last item is the folder already shown, so a click on it offers a choice instead of
    // selecting it. At the root, which has no parent, the click does nothing.
    if (item == m_items.back().get()) {
        // The node shown: its sibling folders, itself among them.
        if (m_node && m_node->parent)
            popUp(subfolderMenu(m_node->parent), at);
        return;
    }
    // The delegate sets the bar's node anew, which frees the item.
    selectNode(item->node);
}

QMenu* VTRLDiskUsagePathView::subfolderMenu(const VTRLDiskUsageNode* node)
{
    if (!node)
        return nullptr;
    // The entries are gathered before a menu is made. A menu deletes itself on hiding, so an empty
    // one that was never shown would stay with the bar.
    std::vector<std::pair<QString, VTRLDiskUsageNode*>> entries;
    for (const auto& child : node->children) {
        if (!isOfferedFolder(child.get()))
            continue;
        const std::optional<QUrl> url = diskUsageNodeURL(child.get());
        entries.emplace_back(url ? VTRLLanguageAuxiliaries::localizedLastPathComponent(*url) : QString(),
                             child.get());
    }
    if (entries.empty())
        return nullptr;
    const QCollator collator = StringAdditions::localizedCaseInsensitiveCollator();
    // Sorted by the title as shown, ignoring case. The stable sort leaves folders whose titles
    // compare equal in child order.
    std::stable_sort(entries.begin(), entries.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    QMenu* menu = newMenu();
    for (const auto& [title, child] : entries)
        addEntry(menu, title, child);
    return menu;
}

QMenu* VTRLDiskUsagePathView::newMenu()
{
    // The bar is the parent, which is how setNode finds the menus that are still open and closes
    // them.
    auto* menu = new QMenu(this);
    // The bar keeps a menu it made until it has closed; a chosen entry's signal comes
    // before the deletion.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(menu, &QMenu::triggered, this, &VTRLDiskUsagePathView::open);
    return menu;
}

void VTRLDiskUsagePathView::addEntry(QMenu* menu, const QString& title, VTRLDiskUsageNode* node)
{
    QAction* entry = menu->addAction(title);
    // The entry carries the bare node pointer and does not own it; open casts it back to the same
    // type.
    entry->setData(QVariant::fromValue(static_cast<void*>(node)));
}

void VTRLDiskUsagePathView::popUp(QMenu* menu, const QPointF& globalPosition)
{
    // popup returns at once, unlike exec, so the node can change while the menu is still open.
    if (menu)
        menu->popup(globalPosition.toPoint());
}

void VTRLDiskUsagePathView::open(QAction* entry)
{
    // Works only for entries made by addEntry, whose data is a node pointer.
    selectNode(static_cast<VTRLDiskUsageNode*>(entry->data().value<void*>()));
}

void VTRLDiskUsagePathView::selectNode(VTRLDiskUsageNode* node)
{
    // Without a delegate, or with one that does not implement the interface, the choice has no
    // effect.
    if (auto* delegate = dynamic_cast<VTRLDiskUsagePathViewDelegate*>(m_delegate.data()))
        delegate->diskUsagePathViewDidSelectNode(this, node);
}
