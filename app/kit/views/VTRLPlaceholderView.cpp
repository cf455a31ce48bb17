/*
 * Fills a white view with a picture, a text, or both, fitted to the height at hand.
 * layoutSubviews() drives it: it fetches image() and info() from the subclass, hands them to the
 * two child widgets, asks layout() for the places and then attaches or detaches each child.
 * layout() is pure arithmetic and measures the text through a callback, so the text must be set
 * before it runs. The view owns both children even while they have no parent.
 */
#include "app/kit/views/VTRLPlaceholderView.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/svg/SVGData.h"
#include "app/svg/SVGView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kInfoPoints = 12.0;
constexpr qreal kUnlimitedHeight = 10000.0;

bool isChildOf(const QWidget* child, const QWidget* parent)
{
    return child->parentWidget() == parent;
}

void addChild(QWidget* child, QWidget* parent)
{
    if (isChildOf(child, parent))
        return;
    // Changing the parent hides a widget, so it has to be shown again explicitly.
    child->setParent(parent);
    child->show();
}

void removeChild(QWidget* child, QWidget* parent)
{
    // Detaching hides the widget but doesn't delete it; the view's unique_ptr still owns it.
    if (isChildOf(child, parent))
        child->setParent(nullptr);
}

} // namespace

VTRLPlaceholderView::Layout VTRLPlaceholderView::layout(const QSizeF& bounds, bool hasInfo,
                                                        const std::function<QSizeF(qreal)>& labelSize)
{
    using namespace KitGeometry;
    // Laid out as designed, y up from the bottom edge, then turned into the view's y-down
    // coordinates.
    const qreal width = bounds.width();
    const qreal height = bounds.height();
    // With y running up, picture.y() is the free height under the picture: 86 for a height of 300,
    // 36 for 200 and 16 for 160.
    QRectF picture(roundedUp(width * 0.5 - kPictureSide * 0.5), roundedUp(height * 0.5 - kPictureSide * 0.5),
                   kPictureSide, kPictureSide);
    Layout result;
    if (hasInfo) {
        result.showsLabel = true;
        const QSizeF size = labelSize(width - 2 * kLabelMargin);
        // Rounded up so that a fraction of a pixel lost in the width can't wrap the text onto
        // another line.
        const qreal lw = std::ceil(size.width());
        const qreal lh = size.height();
        const qreal x = roundedDown(width * 0.5 - lw * 0.5);
        qreal y = roundedDown(picture.y() - lh - kLabelGap);
        if (y < kLabelMargin) {
            // How far each side of the picture must move in to leave the label its height, a gap
            // and a bottom margin. For a height of 200 and a label 16 high, d = 16 + 40 - 36 = 20:
            // the picture becomes 88 square and starts at 56, 20 above the label's top. For a
            // height of 160, d = 40 passes the limit of 32, so the picture goes and the label sits
            // at 80 - 8 = 72.
            const qreal d = lh + 2 * kLabelMargin - picture.y();
            if (d <= 0) {
                y = kLabelMargin;
            } else if (d <= kMaximumShrink) {
                y = kLabelMargin;
                picture.adjust(d, d, -d, -d);
            } else {
                result.showsPicture = false;
                y = roundedToNearest(height * 0.5 - lh * 0.5);
            }
        }
        result.label = flipRect(QRectF(x, y, lw, lh), height);
    }
    result.picture = flipRect(picture, height);
    return result;
}

VTRLPlaceholderView::VTRLPlaceholderView(QWidget* parent)
    : VTRLView(parent), m_view(std::make_unique<SVGView>(this)),
      m_infoLabel(std::make_unique<VTRLTextField>())
{
    m_view->setGeometry(rect());
    VTRLTextCell* cell = m_infoLabel->cell();
    cell->setDrawsBackground(true);
    cell->setBackgroundColor(Qt::white);
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), kInfoPoints));
    cell->setTextColor(KitStyle::textGreyColor());
    cell->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    // The label is only as wide as its longest line; wrapped lines read best centred.
    cell->setAlignment(Qt::AlignHCenter);
    m_infoLabel->setGeometry(rect());
}

// The members are destroyed before the QWidget base, and each child leaves its parent as it goes,
// so the base doesn't delete it a second time.
VTRLPlaceholderView::~VTRLPlaceholderView() = default;

std::shared_ptr<SVGData> VTRLPlaceholderView::image() const
{
    return nullptr;
}

QString VTRLPlaceholderView::info() const
{
    return QString();
}

void VTRLPlaceholderView::layoutSubviews()
{
    const std::shared_ptr<SVGData> picture = image();
    // Compared by identity: an image() that builds a new object for each call makes the picture be
    // set again at each layout.
    if (m_view->svgData() != picture) {
        if (picture)
            picture->setMainColor(KitStyle::textGreyColor());
        m_view->setSvgData(picture);
    }
    const QString text = info();
    if (m_infoLabel->stringValue() != text)
        m_infoLabel->setStringValue(text);

    const bool hasInfo = !text.isEmpty();
    const Layout placed = layout(size(), hasInfo, [this](qreal width) {
        return m_infoLabel->cell()->cellSizeForBounds(QRectF(0, 0, width, kUnlimitedHeight));
    });
    if (placed.showsLabel) {
        addChild(m_infoLabel.get(), this);
        m_infoLabel->setGeometry(placed.label.toAlignedRect());
    } else {
        removeChild(m_infoLabel.get(), this);
    }
    if (placed.showsPicture)
        addChild(m_view.get(), this);
    else
        removeChild(m_view.get(), this);
    // Set for a detached picture too; layout() gives it a rectangle in either case.
    m_view->setGeometry(placed.picture.toAlignedRect());
}

// QWidget's own handler would ignore the event, which sends it on to the parent, so the base isn't
// called.
void VTRLPlaceholderView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void VTRLPlaceholderView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void VTRLPlaceholderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void VTRLPlaceholderView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}
