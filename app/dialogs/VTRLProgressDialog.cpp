#include "app/dialogs/VTRLProgressDialog.h"

#include "app/dialogs/DialogTextMetrics.h"

#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace {

// The content as built, y up: the title keeps its distance to the top edge, the info line
// and the bar theirs to the bottom edge.
constexpr qreal kContentWidth = 420;
constexpr QRectF kBarFrame(0, 16, kContentWidth, 20);
constexpr QRectF kInfoFrame(0, 44, kContentWidth, 16);
constexpr QRectF kTitleFrame(0, 68, kContentWidth, 24);
constexpr qreal kContentHeight = 92;
// The bar's steps: its range is in thousandths of the maximum.
constexpr int kBarSteps = 1000;

} // namespace

QWidget* VTRLProgressDialog::buildContent()
{
    auto* content = new QWidget;
    m_titleLabel = DialogTextMetrics::makeLabel(content, 18, true);
    m_infoLabel = DialogTextMetrics::makeLabel(content, 12, false);
    m_progressIndicator = new QProgressBar(content);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setRange(0, kBarSteps);
    m_layout = VTRLAutoresizingLayout(QSizeF(kContentWidth, kContentHeight));
    m_layout.add(m_titleLabel, kTitleFrame, VTRLAutoresizingLayout::PinTop);
    m_layout.add(m_infoLabel, kInfoFrame, VTRLAutoresizingLayout::Fixed);
    m_layout.add(m_progressIndicator, kBarFrame, VTRLAutoresizingLayout::Fixed);
    m_layout.apply(content);
    return content;
}

void VTRLProgressDialog::beginModalForWindow(QWidget* window)
{
    if (isOpen() || dialogView()) {
        VTRLDialog::beginModalForWindow(window);
        return;
    }
    m_layout.fitLabelHeight(m_titleLabel, 100000);
    if (m_indeterminate) {
        // A busy bar and no info line: the dialog is shorter by the bar's distance to the
        // bottom, which the info line's room above the bar gives back.
        m_infoLabel->hide();
        m_layout.resizeContentBy(0, -m_layout.frame(m_progressIndicator).y());
        m_progressIndicator->setRange(0, 0);
    }
    m_layout.apply(contentView());
    VTRLDialog::beginModalForWindow(window);
}

QString VTRLProgressDialog::title() const
{
    return m_titleLabel->text();
}

void VTRLProgressDialog::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

QString VTRLProgressDialog::info() const
{
    return m_infoLabel->text();
}

void VTRLProgressDialog::setInfo(const QString& info)
{
    m_infoLabel->setText(info);
}

void VTRLProgressDialog::setMaxValue(double maxValue)
{
    m_maxValue = maxValue;
    updateBar();
}

void VTRLProgressDialog::setValue(double value)
{
    m_value = value;
    updateBar();
}

void VTRLProgressDialog::updateBar()
{
    if (m_progressIndicator->maximum() == 0)
        return;
    const double fraction = m_maxValue > 0 ? std::clamp(m_value / m_maxValue, 0.0, 1.0) : 0.0;
    m_progressIndicator->setValue(static_cast<int>(std::lround(fraction * kBarSteps)));
}
