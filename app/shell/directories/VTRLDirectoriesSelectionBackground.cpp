/*
 * Paints a white sheet and stacks a title, an explanation, a tab view and a container on it.
 * setParts takes the four widgets and lays them out at once. layoutSubviews measures the texts and
 * the tabs, and layoutFor turns those measures into frames without touching a widget.
 */
#include "app/shell/directories/VTRLDirectoriesSelectionBackground.h"

#include "app/kit/views/VTRLTabView.h"
#include "app/kit/views/VTRLTextField.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kTitleTop = 20;
constexpr int kLabelGap = 8;
constexpr int kTabGap = 20;
constexpr int kContainerGap = 8;
constexpr qreal kHeightLimit = 10000;

} // namespace

// Each frame starts below the one before. In a sheet of 600 x 400 with text heights 24 and 34 and
// tabs of 200 x 30, the title is at y = 20, the label at 20 + 24 + 8 = 52, the tabs at 52 + 34 +
// 20 = 106 and x = 200, and the container at 106 + 30 + 8 = 144 with a height of 400 - 20 - 144 =
// 236.
VTRLDirectoriesSelectionBackground::Layout
VTRLDirectoriesSelectionBackground::layoutFor(const QSize& size, int titleHeight, int labelHeight,
                                              const QSize& tabViewSize)
{
    Layout layout;
    const int width = size.width() - 2 * kMargin;
    layout.title = QRect(kMargin, kTitleTop, width, titleHeight);
    layout.label = QRect(kMargin, layout.title.y() + titleHeight + kLabelGap, width, labelHeight);
    const int tabX = int(std::round(size.width() / 2.0 - tabViewSize.width() / 2.0));
    layout.tabView = QRect(QPoint(tabX, layout.label.y() + labelHeight + kTabGap), tabViewSize);
    const int containerY = layout.tabView.y() + tabViewSize.height() + kContainerGap;
    // A sheet too short for its parts gives the container a height of 0, not a negative one.
    layout.container = QRect(kMargin, containerY, width, std::max(0, size.height() - kMargin - containerY));
    return layout;
}

VTRLDirectoriesSelectionBackground::VTRLDirectoriesSelectionBackground(QWidget* parent) : VTRLView(parent)
{
    setObjectName(QStringLiteral("DirectorySelectionView"));
}

VTRLDirectoriesSelectionBackground::~VTRLDirectoriesSelectionBackground() = default;

void VTRLDirectoriesSelectionBackground::setParts(VTRLTextField* titleLabel, VTRLTextField* label,
                                                  VTRLTabView* tabView, QWidget* container)
{
    m_titleLabel = titleLabel;
    m_label = label;
    m_tabView = tabView;
    m_container = container;
    layoutSubviews();
}

void VTRLDirectoriesSelectionBackground::layoutSubviews()
{
    // A QPointer turns null when its widget is destroyed, so this covers both the time before
    // setParts and the loss of a part.
    if (!m_titleLabel || !m_label || !m_tabView || !m_container)
        return;
    // Must equal the width layoutFor gives the texts, or the heights would be measured for other
    // line breaks.
    const qreal width = this->width() - 2 * kMargin;
    const auto heightOf = [width](const VTRLTextField* field) {
        return int(std::ceil(field->cell()->cellSizeForBounds(QRectF(0, 0, width, kHeightLimit)).height()));
    };
    const QSizeF tabSize = m_tabView->sizeThatFits();
    const Layout layout = layoutFor(size(), heightOf(m_titleLabel), heightOf(m_label),
                                    QSize(int(std::ceil(tabSize.width())), int(std::ceil(tabSize.height()))));
    m_titleLabel->setGeometry(layout.title);
    m_label->setGeometry(layout.label);
    m_tabView->setGeometry(layout.tabView);
    m_container->setGeometry(layout.container);
}

void VTRLDirectoriesSelectionBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void VTRLDirectoriesSelectionBackground::mousePressEvent(QMouseEvent* event)
{
    // Qt offers an ignored mouse event to the parent widget next; accepting it ends its way here.
    event->accept();
}

void VTRLDirectoriesSelectionBackground::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void VTRLDirectoriesSelectionBackground::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click arrives in place of the second press, so it needs the same treatment as a
    // press.
    event->accept();
}
