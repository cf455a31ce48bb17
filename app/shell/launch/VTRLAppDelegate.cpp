/*
 * Passes the application's launch, open, reopen and quit events on to the shared main controller
 * and the usage statistics. The statistics exist only from applicationWillFinishLaunching on: it
 * installs the consent dialog, then makes the statistics delegate and the collector that points to
 * it. The main controller is looked up afresh at each call and may be null; opening a file then
 * answers false and the calls that follow launching are skipped.
 */
#include "app/shell/launch/VTRLAppDelegate.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/services/stats/VTRLOrbeckStatsDelegate.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/window/VTRLMainWindow.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

VTRLAppDelegate::VTRLAppDelegate(QObject* parent) : QObject(parent) {}

// The collector goes before its delegate, which it refers to.
VTRLAppDelegate::~VTRLAppDelegate()
{
    m_stats.reset();
    m_statsDelegate.reset();
    // Only an object that installed the presenter removes it, so one that never reached
    // applicationWillFinishLaunching leaves the current presenter alone.
    if (m_installedUserQuestPresenter)
        OrbeckStats::setUserQuestPresenter({});
}

bool VTRLAppDelegate::applicationOpenFile(const QString& path)
{
    VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
    if (!controller || path.isEmpty())
        return false;
    return controller->openURLsIfRoutable({QUrl::fromLocalFile(path)});
}

void VTRLAppDelegate::applicationWillFinishLaunching()
{
    // The statistics library shows no window itself: the consent question is a message
    // dialog on the window the delegate names (the main window), else application-modal.
    OrbeckStats::setUserQuestPresenter(
        [](const OrbeckStats::UserQuest& quest, std::function<void(int)> didEnd) {
            auto dialog = VTRLMessageDialog::dialog();
            dialog->setTitle(quest.message);
            dialog->setMessage(quest.informativeText);
            dialog->setConfirmButtonTitle(quest.allowButton);
            dialog->setDenyButtonTitle(quest.denyButton);
            // The library gets 1 for the confirm button and 0 for any other result.
            dialog->beginModalForWindow(quest.window, [didEnd = std::move(didEnd)](int result) {
                didEnd(result == VTRLMessageDialog::kConfirmTag ? 1 : 0);
            });
        });
    m_installedUserQuestPresenter = true;
    m_statsDelegate = std::make_unique<VTRLOrbeckStatsDelegate>();
    m_statsDelegate->setKwivoEnabledProvider(&VTRLKwivoAuxiliaries::kwivoIsEnabled);
    // The controller is looked up when the window is wanted, so it may be made after this provider
    // or be gone again by then.
    m_statsDelegate->setWindowProvider([]() -> QWidget* {
        VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
        return controller ? controller->mainWindow() : nullptr;
    });
    // The collector gets a bare pointer; m_statsDelegate keeps the ownership and has to be made
    // first.
    m_stats = m_statsFactory ? m_statsFactory(m_statsDelegate.get(), false)
                             : std::make_unique<OrbeckStats>(m_statsDelegate.get(), false);
}

void VTRLAppDelegate::applicationWillTerminate()
{
    if (m_stats)
        m_stats->appWillTerminate();
}

void VTRLAppDelegate::applicationDidFinishLaunching()
{
    VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
    if (!controller)
        return;
    controller->registerService();
    controller->checkForUpdate();
    controller->installIfRequired();
}

bool VTRLAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    Q_UNUSED(hasVisibleWindows); // the windows themselves are asked
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Any top-level window counts, so an open dialog is enough to leave a minimised main window as
    // it is.
    for (QWidget* window : windows)
        if (window->isWindow() && window->isVisible() && !window->isMinimized())
            return true;
    VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
    if (QWidget* window = controller ? controller->mainWindow() : nullptr) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return true;
}
