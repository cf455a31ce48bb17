#include "app/dialogs/VTRLResultDialog.h"

#include "app/dialogs/DialogTextMetrics.h"
#include "app/kit/bindings/KitStrings.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The content as built, y up: the title keeps its distance to the top edge, the text
// view and the button theirs to the bottom edge, the button also to the right edge.
constexpr qreal kContentWidth = 520;
constexpr qreal kContentHeight = 360;
constexpr QRectF kTitleFrame(0, 336, kContentWidth, 24);
constexpr QRectF kTextFrame(0, 44, kContentWidth, 284);
constexpr QRectF kButtonFrame(kContentWidth - 80, 0, 80, 32);

} // namespace

QWidget* VTRLResultDialog::buildContent()
{
    auto* content = new QWidget;
    m_titleLabel = DialogTextMetrics::makeLabel(content, 18, true);
    m_resultTextView = new QPlainTextEdit(content);
    m_resultTextView->setReadOnly(true);
    m_resultTextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_confirmButton = new QPushButton(content);
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { close(); });

    m_layout = VTRLAutoresizingLayout(QSizeF(kContentWidth, kContentHeight));
    m_layout.add(m_titleLabel, kTitleFrame, VTRLAutoresizingLayout::PinTop);
    m_layout.add(m_resultTextView, kTextFrame, VTRLAutoresizingLayout::Fixed);
    m_layout.add(m_confirmButton, kButtonFrame, VTRLAutoresizingLayout::PinRight);

    // The Close button fits its title, its right edge kept.
    m_confirmButton->setText(KitStrings::localizedString(QStringLiteral("_CLOSE_")));
    QRectF button = m_layout.frame(m_confirmButton);
    const qreal growth = m_confirmButton->sizeHint().width() - button.width();
    button.setWidth(button.width() + growth);
    button.translate(-growth, 0);
    m_layout.setFrame(m_confirmButton, button);
    m_layout.apply(content);
    return content;
}

QString VTRLResultDialog::title() const
{
    return m_titleLabel->text();
}

void VTRLResultDialog::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    m_layout.fitLabelHeight(m_titleLabel, 10000);
    m_layout.roundContentSize();
    if (contentView())
        m_layout.apply(contentView());
}

QString VTRLResultDialog::result() const
{
    return m_resultTextView->toPlainText();
}

void VTRLResultDialog::setResult(const QString& result)
{
    m_resultTextView->setPlainText(result);
}
