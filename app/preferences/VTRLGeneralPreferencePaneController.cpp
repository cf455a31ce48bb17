/*
 * Shows and edits one stored consent and offers a button that resets two stored warning flags. The
 * user defaults hold the state, and the check box only mirrors it: a click writes the value and
 * then announces it, while showStoredConsent() reads it back on start, on each update and on the
 * change notification. buildView() makes the widgets without texts, which update() fills in.
 */
#include "app/preferences/VTRLGeneralPreferencePaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/preferences/VTRLPreferencePaneBackground.h"
#include "platform/plist/UserDefaults.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The pane's layout: wide enough for the toolbar's items over it (the update pane takes its
// width too).
constexpr QSize kViewSize(480, 196);
constexpr QRect kKwivoBoxFrame(17, 12, 446, 78);
constexpr QRect kEnableKwivoButtonFrame(14, 30, 420, 30);
// The first box ends at 12 + 78 = 90, so this one starts 12 below it and ends at 182 of the pane's
// 196.
constexpr QRect kWarningsBoxFrame(17, 102, 446, 80);
constexpr QRect kResetWarningsButtonFrame(14, 32, 200, 30);

using KitStrings::text;

} // namespace

VTRLGeneralPreferencePaneController::VTRLGeneralPreferencePaneController(QObject* parent)
    : OBPreferencePane(parent)
{}

VTRLGeneralPreferencePaneController::~VTRLGeneralPreferencePaneController() = default;

QWidget* VTRLGeneralPreferencePaneController::buildView()
{
    auto* view = new VTRLPreferencePaneBackground();
    view->resize(kViewSize);
    m_kwivoBox = new QGroupBox(view);
    m_kwivoBox->setObjectName(QStringLiteral("kwivoBox"));
    m_kwivoBox->setGeometry(kKwivoBoxFrame);
    m_enableKwivoButton = new QCheckBox(m_kwivoBox);
    m_enableKwivoButton->setObjectName(QStringLiteral("enableKwivoButton"));
    m_enableKwivoButton->setGeometry(kEnableKwivoButtonFrame);
    m_warningsBox = new QGroupBox(view);
    m_warningsBox->setObjectName(QStringLiteral("warningsBox"));
    m_warningsBox->setGeometry(kWarningsBoxFrame);
    m_resetWarningsButton = new QPushButton(m_warningsBox);
    m_resetWarningsButton->setObjectName(QStringLiteral("resetWarningsButton"));
    m_resetWarningsButton->setGeometry(kResetWarningsButtonFrame);

    // The check box's value binding: a click stores the state, then the action runs.
    connect(m_enableKwivoButton, &QCheckBox::clicked, this, [this](bool checked) {
        // The value is stored before the announcement, so an observer that reads the key gets the
        // new state. The clicked signal is not emitted by setChecked(), so showing the stored
        // value does not write it back.
        platform::UserDefaults::standard().setValue(QString::fromLatin1(kUseKwivoKey), checked);
        changeKwivoUsage();
    });
    connect(m_resetWarningsButton, &QPushButton::clicked, this,
            &VTRLGeneralPreferencePaneController::resetWarnings);
    return view;
}

void VTRLGeneralPreferencePaneController::awakeFromNib()
{
    // Every write of the consent is announced; the check box shows the stored value.
    m_consentObservation =
        platform::NotificationObservation(QStringLiteral("KwivoUsageDidChange"), nullptr,
                                          [this](const platform::Notification&) { showStoredConsent(); });
    // The observation reports later changes only, so the starting state is read once here.
    showStoredConsent();
}

void VTRLGeneralPreferencePaneController::update()
{
    // Before buildView() has run there is nothing to label. One check stands for all four widgets,
    // since they are created together.
    if (!m_kwivoBox)
        return;
    m_kwivoBox->setTitle(text("_GENERAL_PREFERENCE_PANE_KWIVO_BOX_LABEL_"));
    m_enableKwivoButton->setText(text("_GENERAL_PREFERENCE_PANE_ENABLE_KWIVO_CHECKBOX_LABEL_"));
    m_enableKwivoButton->setToolTip(text("_GENERAL_PREFERENCE_PANE_ENABLE_KWIVO_CHECKBOX_TOOLTIP_"));
    m_warningsBox->setTitle(text("_GENERAL_PREFERENCE_PANE_WARNINGS_LABEL_"));
    m_resetWarningsButton->setText(text("_GENERAL_PREFERENCE_PANE_WARNINGS_BUTTON_LABEL_"));
    showStoredConsent();
}

void VTRLGeneralPreferencePaneController::changeKwivoUsage()
{
    VTRLKwivoAuxiliaries::postDidChangeNotification();
}

void VTRLGeneralPreferencePaneController::resetWarnings()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Only the two warning flags are written; the consent stays as it is, and no notification is
    // posted from here.
    defaults.setValue(QString::fromLatin1(kDoNotAskWhenDeletingFilesKey), false);
    defaults.setValue(QString::fromLatin1(kAppDataPaneWarningHiddenKey), false);
}

void VTRLGeneralPreferencePaneController::showStoredConsent()
{
    if (!m_enableKwivoButton)
        return;
    // Silences the check box's signals until the method returns, so a change that comes from the
    // store is not reported as a new one. The box still repaints.
    const QSignalBlocker quiet(m_enableKwivoButton);
    m_enableKwivoButton->setChecked(
        platform::UserDefaults::standard().boolValue(QString::fromLatin1(kUseKwivoKey)));
}
