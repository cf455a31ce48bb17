#pragma once

#include "app/preferences/OBPreferencePane.h"
#include "platform/bus/NotificationCenter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

// The general pane: the consent to the community service (the check box shows and writes
// "UseKwivo" of the standard user defaults) and the reset of the confirmation warnings.
class VTRLGeneralPreferencePaneController : public OBPreferencePane
{
    Q_OBJECT

public:
    static constexpr char kUseKwivoKey[] = "UseKwivo";
    static constexpr char kDoNotAskWhenDeletingFilesKey[] = "DoNotAskWhenDeletingFiles";
    static constexpr char kAppDataPaneWarningHiddenKey[] = "AppDataPaneWarningHidden";

    explicit VTRLGeneralPreferencePaneController(QObject* parent = nullptr);
    ~VTRLGeneralPreferencePaneController() override;

    // Sets the texts and shows the stored consent.
    void update() override;
    // After the check box stored its state: announces the consent's change.
    void changeKwivoUsage();
    // Both confirmations show again: NO under each key (stored, not removed).
    void resetWarnings();

    QGroupBox* kwivoBox() const { return m_kwivoBox; }
    QCheckBox* enableKwivoButton() const { return m_enableKwivoButton; }
    QGroupBox* warningsBox() const { return m_warningsBox; }
    QPushButton* resetWarningsButton() const { return m_resetWarningsButton; }

protected:
    QWidget* buildView() override;
    void awakeFromNib() override;

private:
    // The check box follows the stored value.
    void showStoredConsent();

    QPointer<QGroupBox> m_kwivoBox;
    QPointer<QCheckBox> m_enableKwivoButton;
    QPointer<QGroupBox> m_warningsBox;
    QPointer<QPushButton> m_resetWarningsButton;
    platform::NotificationObservation m_consentObservation;
};
