/*
 * A dialog with a title, a message, an optional check box and up to two buttons. buildContent()
 * makes the widgets and their y-up layout, and must run before the setters or the show, which use
 * them. The first beginModalForWindow() fits the layout to the texts in a fixed order, applies it
 * and hands over to the base class. A button press or its key goes through close(QPushButton*),
 * which stores the button's tag as the result, and dialogDidClose() passes that to the completion
 * handler after the fade.
 */
#include "app/dialogs/VTRLMessageDialog.h"

#include "app/dialogs/DialogTextMetrics.h"
#include "app/kit/bindings/KitStrings.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// The content as built, y up: the labels keep their distance to the top edge, the check
// box and the buttons theirs to the bottom edge, the buttons theirs to the right edge.
constexpr qreal kContentWidth = 420;
constexpr qreal kContentHeight = 180;
constexpr qreal kEdge = 20;
constexpr qreal kButtonGap = 12;
constexpr qreal kButtonHeight = 32;
// Spans 320 to 400, so it ends 20 before the content's right edge; the deny button spans 228 to
// 308, which leaves the gap of 12 between them.
constexpr QRectF kConfirmFrame(kContentWidth - kEdge - 80, kEdge, 80, kButtonHeight);
constexpr QRectF kDenyFrame(kContentWidth - kEdge - 80 - kButtonGap - 80, kEdge, 80, kButtonHeight);
constexpr QRectF kCheckBoxFrame(kEdge, 64, kContentWidth - 2 * kEdge, 18);
constexpr QRectF kMessageFrame(kEdge, 94, kContentWidth - 2 * kEdge, 34);
// Spans 136 to 160, y up, 20 below the top edge at 180; the message below it spans 94 to 128.
constexpr QRectF kTitleFrame(kEdge, 136, kContentWidth - 2 * kEdge, 24);

} // namespace

QWidget* VTRLMessageDialog::buildContent()
{
    auto* content = new QWidget;
    m_titleLabel = DialogTextMetrics::makeLabel(content, 18, false);
    m_messageLabel = DialogTextMetrics::makeLabel(content, 13, true);
    m_checkBox = new QCheckBox(content);
    m_confirmButton = new QPushButton(content);
    // The tag is the result code that close(QPushButton*) reads back from the pressed button.
    m_confirmButton->setProperty("tag", kConfirmTag);
    m_denyButton = new QPushButton(content);
    m_denyButton->setProperty("tag", kDenyTag);
    for (QPushButton* button : {m_confirmButton, m_denyButton})
        connect(button, &QPushButton::clicked, this, [this, button] { close(button); });

    m_layout = VTRLAutoresizingLayout(QSizeF(kContentWidth, kContentHeight));
    m_layout.add(m_titleLabel, kTitleFrame, VTRLAutoresizingLayout::PinTop);
    m_layout.add(m_messageLabel, kMessageFrame,
                 VTRLAutoresizingLayout::PinTop | VTRLAutoresizingLayout::FlexibleWidth);
    m_layout.add(m_checkBox, kCheckBoxFrame, VTRLAutoresizingLayout::Fixed);
    m_layout.add(m_confirmButton, kConfirmFrame, VTRLAutoresizingLayout::PinRight);
    m_layout.add(m_denyButton, kDenyFrame, VTRLAutoresizingLayout::PinRight);
    m_layout.apply(content);
    return content;
}

void VTRLMessageDialog::beginModalForWindow(QWidget* window, std::function<void(int)> completionHandler)
{
    // An empty handler leaves one set earlier in place.
    if (completionHandler)
        m_completionHandler = std::move(completionHandler);
    beginModalForWindow(window);
}

void VTRLMessageDialog::beginModalForWindow(QWidget* window)
{
    // The fitting below changes the stored frames, so it must not run on a dialog that was already
    // shown; the base class decides what such a call does.
    if (isOpen() || dialogView()) {
        VTRLDialog::beginModalForWindow(window);
        return;
    }
    // Without its check box the dialog is shorter by the box's height.
    if (!m_showCheckBox && !m_checkBox->isHidden()) {
        const qreal h = m_layout.frame(m_checkBox).height();
        m_checkBox->hide();
        // The pinned labels come down with the top edge: 180 becomes 162, and the title moves from
        // 136 to 118. The isHidden() test above keeps a second pass from shortening the content
        // again.
        m_layout.resizeContentBy(0, -h);
    }
    // A title longer than its label widens the label and the dialog.
    QRectF title = m_layout.frame(m_titleLabel);
    // This comes before the message is fitted because the message widens with the content, and its
    // width decides how its text wraps. A title 450 wide in its frame of 380 gives d = 70, a
    // content 490 wide and a message 450 wide.
    const qreal d = DialogTextMetrics::oneLineWidth(m_titleLabel) - title.width();
    if (d > 0) {
        title.setWidth(title.width() + d);
        // The title has no width spring, so its frame is widened by hand; the resize alone would
        // leave it as it was.
        m_layout.setFrame(m_titleLabel, title);
        m_layout.resizeContentBy(d, 0);
    }
    // The message's label follows its text's height, its top edge kept.
    m_layout.fitLabelHeight(m_messageLabel, 10000);

    // The buttons fit their titles, right edges kept and the gap between them too.
    qreal confirmGrowth = 0;
    qreal denyGrowth = 0;
    fitButton(m_confirmButton, KitStrings::localizedString(QStringLiteral("_YES_")), 0, &confirmGrowth);
    fitButton(m_denyButton, KitStrings::localizedString(QStringLiteral("_NO_")), confirmGrowth, &denyGrowth);
    if (!(m_buttons & kConfirmButton)) {
        // The deny button takes over the right edge of the hidden confirm button, so no hole is
        // left at the corner. This needs both frames already fitted.
        const qreal right = m_layout.frame(m_confirmButton).right();
        m_confirmButton->hide();
        QRectF deny = m_layout.frame(m_denyButton);
        deny.moveRight(right);
        m_layout.setFrame(m_denyButton, deny);
    }
    if (!(m_buttons & kDenyButton))
        m_denyButton->hide();

    // The content must have its final size before the base class runs, since the panel takes its
    // size from it.
    m_layout.apply(contentView());
    VTRLDialog::beginModalForWindow(window);
}

void VTRLMessageDialog::fitButton(QPushButton* button, const QString& defaultTitle, qreal extraShift,
                                  qreal* growth)
{
    QRectF frame = m_layout.frame(button);
    const qreal w0 = frame.width();
    // Only an empty title gets the default, so one set by the caller stays.
    if (button->text().isEmpty())
        button->setText(defaultTitle);
    const qreal width = std::max<qreal>(button->sizeHint().width(), kMinimumButtonWidth);
    *growth = width - w0;
    frame.setWidth(width);
    // Moving left by its own growth keeps a button's right edge; extraShift adds the growth of the
    // button to its right. If confirm goes from 80 to 100, it moves from 320 to 300. If deny goes
    // from 80 to 90, it moves by 30, from 228 to 198, and ends at 288, still 12 short of confirm.
    frame.translate(-(extraShift + *growth), 0);
    m_layout.setFrame(button, frame);
}

bool VTRLMessageDialog::dialogKeyPressed(QKeyEvent* event)
{
    QPushButton* button = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        button = m_confirmButton;
    else if (event->key() == Qt::Key_Escape)
        button = m_denyButton;
    // A hidden or disabled button gives no answer by key either, and the key goes on to the
    // window.
    if (!button || button->isHidden() || !button->isEnabled())
        return false;
    // click() sends the same signal as the mouse, so both ways record the result in
    // close(QPushButton*).
    button->click();
    return true;
}

void VTRLMessageDialog::close(QPushButton* sender)
{
    // Stored before the close, as dialogDidClose() reads it when the fade has ended. Disabling
    // both buttons keeps a second press during the fade from changing it.
    m_resultCode = sender->property("tag").toInt();
    m_confirmButton->setEnabled(false);
    m_denyButton->setEnabled(false);
    close();
}

void VTRLMessageDialog::dialogDidClose()
{
    // After a plain close() without a button, the handler gets whatever m_resultCode already held.
    if (m_completionHandler)
        m_completionHandler(m_resultCode);
}

QString VTRLMessageDialog::title() const
{
    return m_titleLabel->text();
}

void VTRLMessageDialog::setTitle(const QString& title)
{
    // Frames are fitted to texts in beginModalForWindow(), so a text set after the show keeps the
    // old frame; this holds for the message and the button titles too.
    m_titleLabel->setText(title);
}

QString VTRLMessageDialog::message() const
{
    return m_messageLabel->text();
}

void VTRLMessageDialog::setMessage(const QString& message)
{
    m_messageLabel->setText(message);
}

QString VTRLMessageDialog::confirmButtonTitle() const
{
    // Empty until a title is set or the first show fills in the default.
    return m_confirmButton->text();
}

void VTRLMessageDialog::setConfirmButtonTitle(const QString& title)
{
    m_confirmButton->setText(title);
}

QString VTRLMessageDialog::denyButtonTitle() const
{
    return m_denyButton->text();
}

void VTRLMessageDialog::setDenyButtonTitle(const QString& title)
{
    m_denyButton->setText(title);
}

QString VTRLMessageDialog::checkBoxTitle() const
{
    return m_checkBox->text();
}

void VTRLMessageDialog::setCheckBoxTitle(const QString& title)
{
    m_checkBox->setText(title);
}

int VTRLMessageDialog::checkBoxState() const
{
    return m_checkBox->isChecked() ? 1 : 0;
}

void VTRLMessageDialog::setCheckBoxState(int state)
{
    // Any state but 0 checks the box, so -1 reads back as 1.
    m_checkBox->setChecked(state != 0);
}
