#pragma once

#include "app/dialogs/VTRLAutoresizingLayout.h"
#include "app/dialogs/VTRLNibLoadingDialog.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// A question or a notice: a title, a wrapping message, an optional check box (for
// do-not-ask-again choices) and up to two buttons at the bottom right. The labels and the
// buttons are fitted to their texts once, when the dialog is shown. The completion handler
// gets the tag of the pressed button after the fade: 1 confirms, anything else denies.
class VTRLMessageDialog : public VTRLNibLoadingDialog
{
    Q_OBJECT
public:
    // The button mask's bits.
    static constexpr int kConfirmButton = 2;
    static constexpr int kDenyButton = 1;
    // The buttons' tags.
    static constexpr int kConfirmTag = 1;
    static constexpr int kDenyTag = 0;
    // No button is narrower.
    static constexpr qreal kMinimumButtonWidth = 80;

    static std::shared_ptr<VTRLMessageDialog> dialog() { return make<VTRLMessageDialog>(); }

    QString nibName() const override { return QStringLiteral("MessageDialog"); }

    void beginModalForWindow(QWidget* window = nullptr) override;
    // Keeps the handler (may be empty) and shows the dialog.
    void beginModalForWindow(QWidget* window, std::function<void(int)> completionHandler);

    QString title() const;
    void setTitle(const QString& title);
    QString message() const;
    void setMessage(const QString& message);
    QString confirmButtonTitle() const;
    void setConfirmButtonTitle(const QString& title);
    QString denyButtonTitle() const;
    void setDenyButtonTitle(const QString& title);
    QString checkBoxTitle() const;
    void setCheckBoxTitle(const QString& title);
    // On 1, off 0; readable inside the completion handler.
    int checkBoxState() const;
    void setCheckBoxState(int state);
    bool showCheckBox() const { return m_showCheckBox; }
    void setShowCheckBox(bool show) { m_showCheckBox = show; }
    int buttons() const { return m_buttons; }
    void setButtons(int mask) { m_buttons = mask; }
    int resultCode() const { return m_resultCode; }

    // The outlets, for tests and for panes that look at them.
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QCheckBox* checkBox() const { return m_checkBox; }
    QPushButton* confirmButton() const { return m_confirmButton; }
    QPushButton* denyButton() const { return m_denyButton; }

    // The action of both buttons: keeps the sender's tag, disables both buttons (a second
    // click during the fade cannot change the result) and closes.
    void close(QPushButton* sender);
    using VTRLDialog::close;

protected:
    friend class VTRLDialog;
    VTRLMessageDialog() = default;
    QWidget* buildContent() override;
    void dialogDidClose() override;
    // Return presses the confirm button, Escape the deny button, when that button shows.
    bool dialogKeyPressed(QKeyEvent* event) override;

private:
    void fitButton(QPushButton* button, const QString& defaultTitle, qreal extraShift, qreal* growth);

    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_denyButton = nullptr;
    VTRLAutoresizingLayout m_layout;
    std::function<void(int)> m_completionHandler;
    int m_resultCode = kDenyTag;
    bool m_showCheckBox = false;
    int m_buttons = kConfirmButton | kDenyButton;
};
