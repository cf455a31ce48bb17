#pragma once

#include "app/preferences/OBPreferencePane.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

// The update page of the preferences window: automatic checks on or off, beta builds, the
// anonymous system profile, and the date of the last check. The boxes write the standard
// user defaults the update checker reads.
class OBAutoUpdatePrefPane : public OBPreferencePane
{
    Q_OBJECT

public:
    static constexpr char kClassName[] = "OBAutoUpdatePrefPane";
    static constexpr char kNibName[] = "OBAutoUpdatePrefPane.nib";
    // Lets the preferences window make this pane (addAutoUpdatePrefPane).
    static void registerClass();

    explicit OBAutoUpdatePrefPane(QObject* parent = nullptr);
    ~OBAutoUpdatePrefPane() override;

    bool sendProfileGUIAvailable() const { return m_sendProfileGUIAvailable; }

    // The boxes from the stored settings and the date of the last check.
    void update() override;

    // The boxes' actions (after the click changed the box).
    void checkForUpdatesClicked();
    void accpetsBetasClicked();
    void sendAnonymousSystemProfileClicked();

    // Takes the profile controls away for good (once).
    void removeSendProfileGuiElements();
    // Hides the profile box and its explanation and closes the gap they leave.
    void hideSendProfileElements();

    QCheckBox* checkForUpdatesCheckBox() const { return m_checkForUpdatesCheckBox; }
    QCheckBox* accpetsBetasCheckBox() const { return m_accpetsBetasCheckBox; }
    QCheckBox* sendAnonymousSystemProfileCheckBox() const { return m_sendAnonymousSystemProfileCheckBox; }
    QGroupBox* infoBox() const { return m_infoBox; }
    QLabel* systemProfileInfoTextField() const { return m_systemProfileInfoTextField; }
    QLabel* lastUpdateCheckTextField() const { return m_lastUpdateCheckTextField; }

protected:
    QWidget* buildView() override;
    // The rows stretch with the content view's width.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void awakeFromNib() override;

private:
    void localizePrefPane();

    QPointer<QCheckBox> m_checkForUpdatesCheckBox;
    QPointer<QCheckBox> m_accpetsBetasCheckBox;
    QPointer<QCheckBox> m_sendAnonymousSystemProfileCheckBox;
    QPointer<QGroupBox> m_infoBox;
    QPointer<QLabel> m_systemProfileInfoTextField;
    QPointer<QLabel> m_lastUpdateCheckTextField;
    bool m_sendProfileGUIAvailable = true;
    bool m_profileElementsHidden = false;
    int m_laidOutWidth = 0; // the content view's width the rows were laid out for
};
