#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class OBAutoUpdate;

// The update window: the application's icon, what is offered, an information box with
// both versions and the change log, and a controls area below it that shows one of four
// controls views (download buttons, download progress, install buttons, install progress)
// and switches between them with a fade. Escape presses the cancel button of the shown
// controls view. The window only lays out and switches; the update checker sets its texts
// and connects its buttons.
class OBAutoUpdateWindow : public QWidget
{
    Q_OBJECT

public:
    explicit OBAutoUpdateWindow(QWidget* parent = nullptr);
    ~OBAutoUpdateWindow() override;

    // The checker Escape goes to; without one Escape is dropped.
    QPointer<OBAutoUpdate> autoUpdater;

    // The outlets.
    QLabel* appIcon = nullptr;
    QLabel* updateAvailableTextField = nullptr;
    QLabel* updateAvailableInfoTextField = nullptr;
    QGroupBox* infoBox = nullptr;
    QLabel* currentVersionTextField = nullptr;
    QLabel* newVersionTextField = nullptr;
    QLabel* changesDescriptionTextField = nullptr;
    QTextBrowser* webView = nullptr;
    QWidget* controlsView = nullptr;

    QWidget* controlViewDownloadButtons = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* skipVersionButton = nullptr;
    QPushButton* cancelButton = nullptr;

    QWidget* controlViewDownloadProgress = nullptr;
    QProgressBar* download_indicator = nullptr;
    QLabel* progressTextField = nullptr;
    QPushButton* cancelDownloadButton = nullptr;

    QWidget* controlViewInstallButtons = nullptr;
    QPushButton* installButton = nullptr;
    QPushButton* cancelInstallButton = nullptr;

    QWidget* controlViewInstallProgress = nullptr;
    QProgressBar* install_indicator = nullptr;
    QLabel* progressInstallTextField = nullptr;

    // The system-profile question.
    QDialog* anonymSystemInfoWindow = nullptr;
    QPushButton* sendProfileButton = nullptr;
    QPushButton* cancelProfileButton = nullptr;
    QLabel* profileHeaderTextfield = nullptr;
    QLabel* profileQuestionTextfield = nullptr;
    QLabel* profileInfoTextfield = nullptr;

    // The width a button takes for a title: the title's width in the button's font plus 48,
    // rounded, at least 96; 0 without a button or a title.
    static float getButtonWidth(const QPushButton* button, const QString& title);
    // Tests: measures titles instead of the font (an empty function restores the font).
    static void setTitleWidthMeasure(std::function<qreal(const QFont&, const QString&)> measure);

    // Gives a button its title and the width for it: with `keepRightEdge` its right edge
    // stays, else its left edge. Answers how much wider it became.
    static int setButtonTitle(QPushButton* button, const QString& title, bool keepRightEdge);

    // Switches the controls area to the view over `durationMs` (see the class comment):
    // nothing when it is shown already; a switch still running is ended at once first.
    void changeControllerViewTo(QWidget* view, int durationMs);
    // The view the controls area shows (or is switching to).
    QWidget* shownControlsView() const { return m_shownView; }
    bool isSwitching() const { return m_switchTarget != nullptr; }

    // Presses the cancel button of the shown controls view; nothing under the install
    // progress.
    void sendEventToCancelButton();

    // Centres the window on its screen and brings it to the front.
    void centerAndRaise();

signals:
    // A switch of the controls area ended (run out or ended at once).
    void switchEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startPhase(int phase);
    void endSwitchAtOnce();
    // The controls area takes the height; the information box keeps its top and ends
    // where the controls area begins.
    void setControlsHeight(int height);
    void placeInControls(QWidget* view);

    QPointer<QWidget> m_shownView;
    QPointer<QWidget> m_switchOld;
    QPointer<QWidget> m_switchTarget;
    int m_phaseDurationMs = 0;
    QVariantAnimation m_animation;
    int m_phase = 0;
};
