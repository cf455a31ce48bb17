#pragma once

#include "app/dialogs/VTRLAutoresizingLayout.h"
#include "app/dialogs/VTRLNibLoadingDialog.h"

class QLabel;
class QProgressBar;

// Progress of work running elsewhere: a title, an info line and a bar. The caller starts
// its work, shows the dialog, updates value and info through the main queue and closes the
// dialog when the work has ended. The title's height and the indeterminate style are fitted
// once, when the dialog is shown.
class VTRLProgressDialog : public VTRLNibLoadingDialog
{
    Q_OBJECT
public:
    static std::shared_ptr<VTRLProgressDialog> dialog() { return make<VTRLProgressDialog>(); }

    QString nibName() const override { return QStringLiteral("ProgressDialog"); }
    void beginModalForWindow(QWidget* window = nullptr) override;

    QString title() const;
    void setTitle(const QString& title);
    QString info() const;
    void setInfo(const QString& info);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue);
    double value() const { return m_value; }
    void setValue(double value);
    bool indeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate) { m_indeterminate = indeterminate; }

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* infoLabel() const { return m_infoLabel; }
    QProgressBar* progressIndicator() const { return m_progressIndicator; }

protected:
    friend class VTRLDialog;
    VTRLProgressDialog() = default;
    QWidget* buildContent() override;

private:
    void updateBar();

    QLabel* m_titleLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    VTRLAutoresizingLayout m_layout;
    double m_maxValue = 100;
    double m_value = 0;
    bool m_indeterminate = false;
};
