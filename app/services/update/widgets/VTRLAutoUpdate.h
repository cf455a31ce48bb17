#pragma once

#include "app/services/update/OBAutoUpdate.h"
#include "app/services/update/widgets/OBAutoUpdateWindow.h"

#include <QPointer>

#include <memory>

// The application's update checker with its windows: alerts as message dialogs, the offer
// in the update window (made for each offer and destroyed when the flow ends), and the
// system-profile question.
class VTRLAutoUpdate : public OBAutoUpdate
{
    Q_OBJECT

public:
    // The download bar's steps from 0 to 1.
    static constexpr int kProgressSteps = 1000;

    explicit VTRLAutoUpdate(QObject* parent = nullptr);
    ~VTRLAutoUpdate() override;

    // The window of the running offer; null outside one.
    OBAutoUpdateWindow* updateWindow() const { return m_window.get(); }

    // Sets the window's texts and fits its buttons to them (Download and Install keep their
    // right edges, Skip its gap to Download, the cancel buttons their left edges; the
    // download bar fills what the cancel-download button gives up). With the force-install
    // mode the cancel buttons and Skip are hidden.
    void localizeAndSetGUIElements();
    // Switches the window's controls area (see OBAutoUpdateWindow).
    void changeControllerViewTo(QWidget* view, int durationMs);

    // The system-profile question's answers: each stores the choice and closes the question.
    void sendProfileInfo();
    void cancelProfileInfo();

protected:
    void runAlert(const QString& message, const QString& informative) override;
    bool loadNib() override;
    void unloadNib() override;
    void showOffer() override;
    void showDownloadProgressView() override;
    // The bar counts in thousandths; a fraction outside 0…1 is shown at the nearer end.
    void showDownloadProgress(double fraction, const QString& text) override;
    void showInstallButtons() override;
    void requestUserAttention() override;
    void showInstallProgressView() override;
    void stopInstallIndicator() override;

private:
    std::unique_ptr<OBAutoUpdateWindow> m_window;
    std::unique_ptr<OBAutoUpdateWindow> m_retiredWindow; // closed, destroyed on the next turn
};
