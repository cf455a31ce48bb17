#pragma once

#include "app/services/setup/VTRLSetupAssistant.h"
#include "app/services/setup/VTRLSetupController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class VTRLSetupDialog;
class VTRLSetupDialogView;
class VTRLStepper;

// The assistant's window: the builder standing for the nib "SetupWizard" (the container
// with the page area, the step dots and the three buttons, and the four pages with their
// controls), the dialog that shows it, and the navigation. The controller keeps the rules;
// Finish hands it the choices of the controls. Main thread only.
class VTRLSetupWizard : public QObject, public VTRLSetupAssistant
{
    Q_OBJECT
public:
    // Registers this window as the assistant of every controller made from now on.
    static void registerAssistant();

    // The nib's sizes: the whole assistant, and the page area above the dots and buttons.
    static constexpr QSize kContainerSize{540, 320};
    static constexpr QRect kContentFrame{0, 0, 540, 250};
    // Every page fills the page area less this margin.
    static constexpr int kPageInset = 20;
    // The trash page's rows: the description and the pop-up's row each this far below the
    // control above.
    static constexpr int kTrashRowSpacing = 8;
    // How long the preferences host may take to install the pane.
    static constexpr std::chrono::milliseconds kPaneInstallTimeout{60'000};

    explicit VTRLSetupWizard(VTRLSetupController& controller);
    ~VTRLSetupWizard() override;

    // ---- VTRLSetupAssistant --------------------------------------------------------------
    void setupMainWindowFrame() override;
    void prepareViews() override;
    void showPage(int index) override;
    void beginModal() override;
    bool installPreferencePane(const QString& path, QString* why) override;
    void reportFailures(const QList<SetupRules::Failure>& failures) override;
    QWidget* dialogWidget() override;

    // ---- Actions -------------------------------------------------------------------------
    void next();
    void back();
    void cancel();

    // The choices as the controls stand.
    VTRLSetupController::Choices choices() const;

    // ---- Outlets -------------------------------------------------------------------------
    QWidget* container() const { return m_container; }
    QWidget* content() const { return m_content; }
    VTRLStepper* stepper() const { return m_stepper; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    QPushButton* backButton() const { return m_backButton; }
    QWidget* daemonView() const { return m_daemonView; }
    QCheckBox* daemonButton() const { return m_daemonButton; }
    QLabel* daemonLabel() const { return m_daemonLabel; }
    QWidget* trashBehaviorView() const { return m_trashBehaviorView; }
    QCheckBox* trashMonitoringButton() const { return m_trashMonitoringButton; }
    QLabel* trashLabel() const { return m_trashLabel; }
    QWidget* trashBehaviorContainer() const { return m_trashBehaviorContainer; }
    QLabel* trashActionLabel() const { return m_trashActionLabel; }
    QComboBox* trashBehaviorPopUpButton() const { return m_trashBehaviorPopUpButton; }
    QWidget* kwivoView() const { return m_kwivoView; }
    QCheckBox* kwivoCheckBox() const { return m_kwivoCheckBox; }
    QLabel* kwivoLabel() const { return m_kwivoLabel; }
    QWidget* daemonPreferencePaneView() const { return m_daemonPreferencePaneView; }
    QCheckBox* daemonPreferencePaneCheckBox() const { return m_daemonPreferencePaneCheckBox; }
    QLabel* daemonPreferencePaneLabel() const { return m_daemonPreferencePaneLabel; }

    std::shared_ptr<VTRLSetupDialog> dialog() const { return m_dialog; }
    // The page shown now (a child of the page area), or null.
    QWidget* currentView() const;

private:
    void buildView();
    QWidget* makePage(const QString& name, QCheckBox** checkBox, QLabel** label);
    QWidget* viewOfPage(SetupRules::Page page) const;
    void localizeViews();
    void layOutTrashPage();
    void updateCurrentView();
    void updateButtons();

    VTRLSetupController& m_controller;
    std::shared_ptr<VTRLSetupDialog> m_dialog;
    std::unique_ptr<VTRLSetupDialogView> m_pictureView;
    QList<QPointer<QWidget>> m_views;

    QPointer<QWidget> m_container;
    QWidget* m_content = nullptr;
    VTRLStepper* m_stepper = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPointer<QWidget> m_daemonView;
    QCheckBox* m_daemonButton = nullptr;
    QLabel* m_daemonLabel = nullptr;
    QPointer<QWidget> m_trashBehaviorView;
    QCheckBox* m_trashMonitoringButton = nullptr;
    QLabel* m_trashLabel = nullptr;
    QWidget* m_trashBehaviorContainer = nullptr;
    QLabel* m_trashActionLabel = nullptr;
    QComboBox* m_trashBehaviorPopUpButton = nullptr;
    QPointer<QWidget> m_kwivoView;
    QCheckBox* m_kwivoCheckBox = nullptr;
    QLabel* m_kwivoLabel = nullptr;
    QPointer<QWidget> m_daemonPreferencePaneView;
    QCheckBox* m_daemonPreferencePaneCheckBox = nullptr;
    QLabel* m_daemonPreferencePaneLabel = nullptr;
};
