/*
 * Draws a list of titled icons and handles clicks on it without child widgets: painting and hit
 * testing both derive positions from an entry's index. Entries are kept sorted by title as they
 * are added. One flag, m_containsPropertyListFilename, splits the behaviour: with it set, the view
 * paints grey titles, may add an explanatory note and offers a reveal menu; without it, each entry
 * gets an inspect button that reports to the delegate. While registered, the view also repaints
 * whenever the scroll area around it scrolls vertically.
 */
#include "app/panes/uninstall/VTRLRelicEntryView.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/uninstall/VTRLRelicEntryViewDelegate.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/icons/VTRLIcon.h"
#include "core/model/VTRLRelic.h"
#include "platform/widgets/Workspace.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Measured on one line, as wide as it is.
QSizeF oneLineSize(const QString& text, const QFont& font)
{
    // The box is far larger than a title needs, so neither wrapping nor clipping affects the
    // measure.
    return KitStyle::boundingSize(text, font, QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip);
}

// The document may be null if the name gives none; the result is then null too, and painting tests
// for it.
std::shared_ptr<SVGData> greyDocument(const QString& name)
{
    std::shared_ptr<SVGData> document = SVGData::svgNamed(name);
    if (document)
        document->setMainColor(KitStyle::textGreyColor());
    return document;
}

} // namespace

QRectF VTRLRelicEntryView::iconRect(int index)
{
    // Icons repeat at a fixed pitch below the top inset, so entry 2 lies two pitches under entry
    // 0.
    return QRectF(kIconX, kTopInset + kEntryPitch * index, kIconSide, kIconSide);
}

QRectF VTRLRelicEntryView::rectForEntriesInRange(qreal width, int location, int length)
{
    return QRectF(0, kEntryPitch * location, width, kEntryPitch * length);
}

QRectF VTRLRelicEntryView::inspectButtonRect(qreal width, int index)
{
    // The click area is as tall as the whole entry, while paintEvent draws the icon as a square
    // inside that column.
    const QRectF entry = rectForEntriesInRange(width, index, 1);
    return QRectF(entry.right() - kInspectSide - kInspectRightInset, entry.y(), kInspectSide, entry.height());
}

int VTRLRelicEntryView::indexOfEntryAtLocation(const QPointF& point, int count)
{
    if (count <= 0)
        return -1;
    // Rounded down, not cut towards zero: a point half a pitch above the first icon gives -1 and
    // misses, where a plain cast would give 0 and hit the first entry. The range is tested before
    // the conversion to int, so a far-off point cannot overflow it.
    const double index = std::floor((point.y() - kTopInset) / kEntryPitch);
    return index >= 0 && index < count ? int(index) : -1;
}

// Adds up icons, the gaps between them and an inset at both ends: three entries need three icon
// sides, two gaps and two insets. A note adds its own height and one more gap. An empty list needs
// nothing, not even the insets.
qreal VTRLRelicEntryView::requiredHeightFor(int count, std::optional<qreal> noteHeight)
{
    if (count <= 0)
        return 0;
    qreal height = kIconSide * count;
    if (noteHeight)
        height += *noteHeight + kTitleGap;
    return height + kTitleGap * (count - 1) + 2 * kTopInset;
}

QRectF VTRLRelicEntryView::titleRect(int index, const QSizeF& textSize, qreal width, bool relicFileColumn)
{
    const QRectF icon = iconRect(index);
    QRectF title(icon.right() + kTitleGap, 0, textSize.width(), textSize.height());
    // The relic-file column has no inspect button, so its titles may also use the space the button
    // takes in the other column.
    const qreal room = relicFileColumn ? width - kInspectRightInset - title.x() - kTitleGap
                                       : width - kInspectRightInset - title.x() - kInspectSide - kTitleGap;
    // A short title keeps its measured width, a long one is cut to the room, and a view too narrow
    // for either gives 0.
    title.setWidth(std::max<qreal>(0, std::min(title.width(), room)));
    // Moves the rectangle without resizing it, so the title's middle meets the icon's.
    title.moveTop(icon.y() + icon.height() / 2 - title.height() / 2);
    return title;
}

VTRLRelicEntryView::VTRLRelicEntryView(QWidget* parent)
    : QWidget(parent), m_font(KitStyle::font(QStringLiteral("Helvetica Light"), kFontPoints)),
      m_inspectButtonImage(greyDocument(QStringLiteral("RoundedDeleteIcon.svg"))),
      m_iconPlaceholderImage(greyDocument(QStringLiteral("AppIconPlaceholder.svg")))
{}

VTRLRelicEntryView::~VTRLRelicEntryView()
{
    // Ends the scroll connection before the view's members go away.
    unregisterNotificationForScrollUpdate();
}

void VTRLRelicEntryView::addEntryWithTitle(const QString& title, const std::shared_ptr<VTRLIcon>& icon,
                                           const VTRLModelObjectPtr& representedObject,
                                           const std::optional<QUrl>& url)
{
    m_entries.append(Entry{title, icon, representedObject, url});
    // Sorting on each addition means that an entry's index can change with the next one, so
    // indexes are not to be kept across calls.
    sortEntries();
}

void VTRLRelicEntryView::removeAllEntries()
{
    m_entries.clear();
}

void VTRLRelicEntryView::sortEntries()
{
    // Stable, so titles that compare equal, for instance differing in case alone, stay in the
    // order they were added.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return StringAdditions::localizedCaseInsensitiveCompare(a.title, b.title) < 0;
    });
}

QColor VTRLRelicEntryView::titleColor() const
{
    return m_containsPropertyListFilename ? KitStyle::textGreyColor() : KitStyle::textColor();
}

qreal VTRLRelicEntryView::requiredWidth() const
{
    if (m_entries.isEmpty())
        return 0;
    // Measures each title in full, so the result is the width at which none has to be truncated,
    // plus a fixed extra for the other parts.
    qreal widest = 0;
    for (const Entry& entry : m_entries)
        widest = std::max(widest, oneLineSize(entry.title, m_font).width());
    return widest + kRequiredWidthExtra;
}

std::optional<QString> VTRLRelicEntryView::possibleRelicDescription() const
{
    // There is a note just for the relic-file column, and then only if its last entry stands for a
    // possible relic. The other cases return nothing, and both the height and the painting leave
    // the note out.
    if (!m_containsPropertyListFilename || m_entries.isEmpty())
        return std::nullopt;
    const Entry& last = m_entries.last();
    const auto relic = std::dynamic_pointer_cast<VTRLRelic>(last.representedObject);
    if (!relic || !relic->isPossibleRelic())
        return std::nullopt;
    return KitStrings::localizedFormat(QStringLiteral("_RELICS_PANE_POSSIBLE_RELIC_DESCRIPTION_"),
                                       {last.title});
}

qreal VTRLRelicEntryView::noteHeight(const QString& note, qreal width) const
{
    // Wrapped to the given width, with a height limit large enough not to matter for a short note.
    // A negative width, from a very narrow view, is measured as 0.
    return KitStyle::boundingSize(note, m_font, QSizeF(std::max<qreal>(0, width), 10000),
                                  KitStyle::LineBreakMode::WordWrap)
        .height();
}

qreal VTRLRelicEntryView::requiredHeight() const
{
    std::optional<qreal> note;
    // The note wraps, so the height depends on the view's present width. Set the width before
    // asking, or the answer belongs to the old one.
    if (const std::optional<QString> text = possibleRelicDescription())
        note = noteHeight(*text, width() - (kIconSide + kTitleGap + kIconSide));
    return requiredHeightFor(int(m_entries.size()), note);
}

QRectF VTRLRelicEntryView::rectForEntryAtIndex(int index) const
{
    return rectForEntriesInRange(width(), index, 1);
}

QRectF VTRLRelicEntryView::inspectButtonRectForEntryAtIndex(int index) const
{
    return inspectButtonRect(width(), index);
}

int VTRLRelicEntryView::indexOfEntryAtLocation(const QPointF& point) const
{
    return indexOfEntryAtLocation(point, int(m_entries.size()));
}

void VTRLRelicEntryView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (m_entries.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Worked out once for the whole pass, as it does not depend on the entry being drawn.
    const std::optional<QString> note = possibleRelicDescription();
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        const QRectF icon = iconRect(i);
        // An entry without an icon and one whose icon has no image are treated alike: both get the
        // placeholder, if that was loaded.
        const QImage image = entry.icon ? entry.icon->image() : QImage();
        if (!image.isNull())
            painter.drawImage(icon, image);
        else if (m_iconPlaceholderImage)
            drawSVGInRect(painter, *m_iconPlaceholderImage, icon);

        // Uses the same flag as the button below, so the title leaves room for the button exactly
        // when the column may draw one.
        const QRectF title =
            titleRect(i, oneLineSize(entry.title, m_font), width(), m_containsPropertyListFilename);
        KitStyle::drawString(painter, entry.title, title, m_font, titleColor(),
                             KitStyle::LineBreakMode::TruncateTail);

        if (!m_containsPropertyListFilename && m_inspectButtonImage) {
            // Centred on the icon's middle, like the title, so the three line up.
            const QRectF button(width() - kInspectSide - kInspectRightInset,
                                icon.y() + icon.height() / 2 - kInspectSide / 2, kInspectSide, kInspectSide);
            drawSVGInRect(painter, *m_inspectButtonImage, button);
        }
        if (note) {
            // The relic-file column holds the one relic, so the note sits under it.
            const QString& text = *note;
            const qreal noteX = icon.right() + kTitleGap;
            const qreal noteWidth = width() - noteX - kTitleGap;
            const QRectF noteRect(noteX, title.bottom() + kTitleGap, noteWidth, noteHeight(text, noteWidth));
            KitStyle::drawString(painter, text, noteRect, m_font, KitStyle::textGreyColor(),
                                 KitStyle::LineBreakMode::WordWrap);
        }
    }
}

void VTRLRelicEntryView::mousePressEvent(QMouseEvent* event)
{
    if (!m_containsPropertyListFilename && event->button() == Qt::LeftButton) {
        const QPointF point = event->position();
        const int index = indexOfEntryAtLocation(point);
        // The index test comes first because -1 would be out of range for the two lookups after
        // it. A click on the title or icon hits an entry but not its button, and reports nothing.
        if (index >= 0 && inspectButtonRectForEntryAtIndex(index).contains(point) && m_delegate)
            m_delegate->relicEntryViewInspectEntry(this, m_entries.at(index).representedObject);
    }
    // The event goes on to the base class whether or not the delegate was told.
    QWidget::mousePressEvent(event);
}

QMenu* VTRLRelicEntryView::menuForLocation(const QPointF& point)
{
    const int index = indexOfEntryAtLocation(point);
    // No menu for a point outside the entries, in the column of applications, or for an entry
    // added without a URL.
    if (index < 0 || !m_containsPropertyListFilename || !m_entries.at(index).url)
        return nullptr;
    // The view is the parent, so a menu that is not deleted earlier goes when the view does.
    auto* menu = new QMenu(this);
    const QUrl url = *m_entries.at(index).url;
    QAction* item = menu->addAction(KitStrings::localizedString(QStringLiteral("_REVEAL_IN_FINDER_")));
    // The URL is captured by value, so the action does not depend on the entry still being there
    // when the item is chosen.
    connect(item, &QAction::triggered, this, [this, url] { reveal(url); });
    // Once the menu is gone the entries are drawn again, on the next pass of the event loop.
    connect(menu, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, qOverload<>(&QWidget::update)); });
    return menu;
}

void VTRLRelicEntryView::reveal(const QUrl& url)
{
    platform::Workspace::selectFile(url.toLocalFile());
}

void VTRLRelicEntryView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForLocation(event->pos());
    if (!menu) {
        // Ignoring the event lets the parent widget offer a menu of its own.
        event->ignore();
        return;
    }
    // Each request builds a new menu; without this they would pile up as children until the view
    // is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once while the menu stays open, which is why it is a heap object and not a local
    // one.
    menu->popup(event->globalPos());
    event->accept();
}

QAbstractScrollArea* VTRLRelicEntryView::clipView() const
{
    // Starts at the parent and climbs, so with nested scroll areas the nearest one is followed.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor))
            return area;
    return nullptr;
}

void VTRLRelicEntryView::registerNotificationForScrollUpdate()
{
    // Drops an earlier connection first, so registering twice does not repaint twice per step, and
    // a view moved to another scroll area stops following the old one.
    unregisterNotificationForScrollUpdate();
    // Outside a scroll area nothing is connected, and the call has to be repeated once the view is
    // inside one.
    if (QAbstractScrollArea* area = clipView())
        m_scrollConnection = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                     qOverload<>(&QWidget::update));
}

void VTRLRelicEntryView::unregisterNotificationForScrollUpdate()
{
    // Disconnecting an empty connection does nothing, so this may be called before any
    // registration and again from the destructor.
    disconnect(m_scrollConnection);
    m_scrollConnection = {};
}
