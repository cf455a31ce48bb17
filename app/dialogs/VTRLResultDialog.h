#pragma once

#include "app/dialogs/VTRLAutoresizingLayout.h"
#include "app/dialogs/VTRLNibLoadingDialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// A title over a long, read-only, scrolling text (a maintenance tool's output, say) and a
// Close button. The title's label is fitted on every setTitle().
class VTRLResultDialog : public VTRLNibLoadingDialog
{
    Q_OBJECT
public:
    static std::shared_ptr<VTRLResultDialog> dialog() { return make<VTRLResultDialog>(); }

    QString nibName() const override { return QStringLiteral("ResultDialog"); }

    QString title() const;
    void setTitle(const QString& title);
    QString result() const;
    void setResult(const QString& result);

    QLabel* titleLabel() const { return m_titleLabel; }
    QPlainTextEdit* resultTextView() const { return m_resultTextView; }
    QPushButton* confirmButton() const { return m_confirmButton; }

protected:
    friend class VTRLDialog;
    VTRLResultDialog() = default;
    QWidget* buildContent() override;

private:
    QLabel* m_titleLabel = nullptr;
    QPlainTextEdit* m_resultTextView = nullptr;
    QPushButton* m_confirmButton = nullptr;
    VTRLAutoresizingLayout m_layout;
};
