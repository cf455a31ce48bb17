/*
 * Turns a location, one URL or a list of them, into a label and an icon, and paints these in a
 * strip with an optional button. setLocation() does the costly work once, sorting, naming and
 * reading the icon, and stores the results; paintEvent() then just measures and draws them. The
 * static rectangle functions hold the geometry, and painting and the press test share
 * editButtonRect(), so the button is hit where it is drawn. A press there goes to the delegate, if
 * it still exists.
 */
#include "app/kit/views/VTRLLocationView.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLLocationViewDelegate.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

constexpr qreal kMargin = 8.0;
constexpr qreal kIconTop = 4.0;
constexpr qreal kLabelX = kMargin + 24.0 + 4.0;
constexpr qreal kButtonSide = 24.0;
// Icons are read at twice their drawn size, so they stay sharp on dense screens.
constexpr QSize kIconReadSize{48, 48};
constexpr double kLabelPoints = 12.0;
// A set's label lists names only until it is longer than any view shows before its tail is
// cut: thousands of files make neither a label nor a repaint that long.
constexpr qsizetype kLongestSetLabel = 1000;

QFont labelFont()
{
    return KitStyle::font(QStringLiteral("Helvetica Light"), kLabelPoints);
}

// A folder's URL can end in a slash, and the section after it would be empty, so "/a/b/" is cut to
// "/a/b" and gives "b". The root "/" is left whole and gives an empty name.
QString lastPathComponent(const QUrl& url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.section(u'/', -1);
}

} // namespace

QRectF VTRLLocationView::iconRect()
{
    return QRectF(QPointF(kMargin, kIconTop), kIconSize);
}

QRectF VTRLLocationView::editButtonRect(const QRectF& bounds)
{
    const qreal x = bounds.x() + bounds.width() - kButtonSide - kMargin;
    // In bounds of 300 × 32 the button's top is 16 - 12 = 4 and its left edge 300 - 24 - 8 = 268.
    const qreal y = KitGeometry::roundedToNearest(bounds.y() + bounds.height() * 0.5 - kButtonSide * 0.5);
    return QRectF(x, y, kButtonSide, kButtonSide);
}

QRectF VTRLLocationView::labelRect(const QRectF& bounds, const QSizeF& labelSize, bool showsSelectButton)
{
    // With a button, a width of 300 leaves 300 - 8 - 32 - 36 = 224 for the label. In a very narrow
    // view the room is negative, which the maximum below turns into an empty width.
    const qreal room = bounds.width() - kMargin - (showsSelectButton ? kButtonSide + kMargin : 0.0) - kLabelX;
    const qreal width = std::min(labelSize.width(), room);
    return QRectF(kLabelX, (bounds.height() - labelSize.height()) * 0.5, std::max<qreal>(width, 0),
                  labelSize.height());
}

QList<QUrl> VTRLLocationView::sortedLocations(QList<QUrl> urls)
{
    // Thousands of files are sorted at once on the main thread: one collator and one name
    // per file for the whole sort.
    const QCollator collator = StringAdditions::localizedCaseInsensitiveCollator();
    struct Entry
    {
        QString name;
        QUrl url;
    };
    std::vector<Entry> entries;
    entries.reserve(urls.size());
    for (const QUrl& url : urls)
        entries.push_back({lastPathComponent(url), url});
    // Stable, so files of the same name from different folders keep the order they were given in.
    std::stable_sort(entries.begin(), entries.end(), [&collator](const Entry& a, const Entry& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    // The list is the function's own copy, so its slots can take the sorted URLs back without
    // touching the caller's list.
    for (qsizetype i = 0; i < urls.size(); ++i)
        urls[i] = std::move(entries[std::size_t(i)].url);
    return urls;
}

VTRLLocationView::VTRLLocationView(QWidget* parent) : QWidget(parent)
{
    m_buttonIcon = SVGData::svgNamed(QStringLiteral("EditIcon.svg"));
    if (m_buttonIcon)
        m_buttonIcon->setMainColor(KitStyle::textGreyColor());
}

VTRLLocationView::~VTRLLocationView() = default;

void VTRLLocationView::setLocation(const QVariant& location)
{
    // There is no early return for an equal value: setting the same location again reads its name
    // and icon afresh. Both are cleared first, so a value of another type leaves nothing of the
    // last one.
    m_location = location;
    m_icon = QImage();
    m_label.clear();
    VTRLFileManager* manager = VTRLFileManager::sharedInstance();
    // The types must match exactly; a string holding a path counts as neither a URL nor a list.
    if (location.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = location.toUrl();
        m_label = VTRLLanguageAuxiliaries::localizedLastPathComponent(url);
        m_icon = manager->iconForFileAtURL(url, kIconReadSize);
    } else if (location.metaType() == QMetaType::fromType<QList<QUrl>>()) {
        const QList<QUrl> urls = sortedLocations(location.value<QList<QUrl>>());
        for (const QUrl& url : urls) {
            // Tested before a name is added, so the label can pass the limit by one whole name.
            // The names left out are the last in sorted order.
            if (m_label.size() > kLongestSetLabel)
                break;
            if (!m_label.isEmpty())
                m_label += QStringLiteral(", ");
            m_label += VTRLLanguageAuxiliaries::localizedLastPathComponent(url);
        }
        m_icon = manager->iconForFilesAtURLs(urls, kIconSize);
    }
    update();
}

void VTRLLocationView::setShouldDrawSelectButton(bool draws)
{
    if (draws == m_shouldDrawSelectButton)
        return;
    m_shouldDrawSelectButton = draws;
    update();
}

void VTRLLocationView::setButtonIcon(const std::shared_ptr<SVGData>& icon)
{
    m_buttonIcon = icon;
    update();
}

QSize VTRLLocationView::sizeHint() const
{
    return QSize(300, 32);
}

void VTRLLocationView::mousePressEvent(QMouseEvent* event)
{
    if (m_shouldDrawSelectButton && editButtonRect(rect()).contains(event->position())) {
        // The delegate class is not a QObject, so the held QObject is cast across to it. A deleted
        // delegate or one of another class gives null, and the press tells nobody.
        if (auto* delegate = dynamic_cast<VTRLLocationViewDelegate*>(m_delegate.data()))
            delegate->locationViewSelectFile(this);
    }
    QWidget::mousePressEvent(event);
}

void VTRLLocationView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const QRectF bounds = rect();
    if (!m_icon.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(iconRect(), m_icon);
        painter.restore();
    }
    if (m_shouldDrawSelectButton && m_buttonIcon) {
        // The picture is shared and another holder may have recoloured it since the last paint.
        m_buttonIcon->setMainColor(KitStyle::textGreyColor());
        drawSVGInRect(painter, *m_buttonIcon, editButtonRect(bounds));
    }
    if (!m_label.isEmpty()) {
        const QFont font = labelFont();
        // Measured with practically no limit to get the label's natural size; labelRect() then
        // narrows it to the room, and drawing cuts the tail to fit.
        const QSizeF size = KitStyle::boundingSize(m_label, font, QSizeF(100000, 100000),
                                                   KitStyle::LineBreakMode::TruncateTail);
        KitStyle::drawString(painter, m_label, labelRect(bounds, size, m_shouldDrawSelectButton), font,
                             KitStyle::textGreyColor(), KitStyle::LineBreakMode::TruncateTail);
    }
    // The 1-pixel separator along the bottom edge (a stroke centred half a pixel up).
    painter.fillRect(QRectF(0, bounds.height() - 1, bounds.width(), 1), KitStyle::separatorColor());
}
