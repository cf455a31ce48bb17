/*
 * Builds the window in code, fills in its texts and takes the user from the welcome to an outcome.
 * The constructor leaves most texts empty, so awakeFromNib() has to run before the window is
 * shown. A click goes through installAction(), perhaps through an alert, to install(), which gives
 * the slow work to a pool thread and gets a yes or no back on the main queue. The state is used on
 * the main thread alone and needs no lock; once it leaves Welcome it does not return.
 */
#include "companions/installer/VTRLInstallerWindowController.h"

#include "companions/installer/FolderSubscription.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/ThreadSanitizer.h"
#include "platform/widgets/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// Stands for the global thread pool's queue in hand-overs (ThreadSanitizer.h).
const char kInstallChannel = 0;

constexpr int kWindowWidth = 480;
constexpr int kMessageTitleGrowth = 2; // points above the window's font

} // namespace

VTRLInstallerWindowController::VTRLInstallerWindowController(Mode mode, QObject* parent)
    : QObject(parent), m_mode(mode), m_bundle(platform::Bundle::main())
{
    buildWindow();
}

// Defined here because the unique_ptr can only delete a QMainWindow whose full type is known, and
// the header merely declares it.
VTRLInstallerWindowController::~VTRLInstallerWindowController() = default;

QString VTRLInstallerWindowController::preferencePanePath()
{
    QString path = QDir::cleanPath(platform::Bundle::main().bundlePath());
    for (int level = 0; level < kDaemonApplicationDepth; ++level)
        path = QFileInfo(path).path();
    return path + QStringLiteral("/Contents/Resources/") + QLatin1String(kPreferencePaneName);
}

QString VTRLInstallerWindowController::text(const char* key) const
{
    return m_bundle.localizedString(QLatin1String(key));
}

void VTRLInstallerWindowController::buildWindow()
{
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setObjectName(QStringLiteral("mainWindow"));

    auto* content = new QWidget(m_mainWindow.get());
    auto* layout = new QVBoxLayout(content);
    m_messageTitleTextField = new QLabel(content);
    m_messageTitleTextField->setObjectName(QStringLiteral("messageTitleTextField"));
    QFont titleFont = m_messageTitleTextField->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + kMessageTitleGrowth);
    m_messageTitleTextField->setFont(titleFont);
    m_informationTextField = new QLabel(content);
    m_informationTextField->setObjectName(QStringLiteral("informationTextField"));
    m_informationTextField->setWordWrap(true);
    m_informationTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_progressIndicator = new QProgressBar(content);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setTextVisible(false);
    // A range of one step keeps the bar still; install() sets the empty range that makes it run.
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->hide();
    m_button = new QPushButton(content);
    m_button->setObjectName(QStringLiteral("button"));
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, &VTRLInstallerWindowController::installAction);

    layout->addWidget(m_messageTitleTextField);
    layout->addWidget(m_informationTextField, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progressIndicator, 1);
    buttons->addStretch();
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    m_mainWindow->setCentralWidget(content);
    m_mainWindow->setFixedWidth(kWindowWidth);

    // The application menu. Linux desktops have no services, nor hiding of other programs:
    // those items are there, disabled; hiding the installer minimizes its window.
    QMenu* applicationMenu = m_mainWindow->menuBar()->addMenu(
        m_bundle.infoDictionary().value(QStringLiteral("CFBundleName")).toString());
    applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_servicesMenu = applicationMenu->addMenu(QString());
    m_servicesMenuItem = m_servicesMenu->menuAction();
    m_servicesMenuItem->setObjectName(QStringLiteral("servicesMenuItem"));
    m_servicesMenuItem->setEnabled(false);
    applicationMenu->addSeparator();
    m_hideVantrelLoggingServiceInstallerMenuItem = applicationMenu->addAction(QString());
    m_hideVantrelLoggingServiceInstallerMenuItem->setObjectName(
        QStringLiteral("hideVantrelLoggingServiceInstallerMenuItem"));
    m_hideVantrelLoggingServiceInstallerMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(m_hideVantrelLoggingServiceInstallerMenuItem, &QAction::triggered, m_mainWindow.get(),
            &QWidget::showMinimized);
    m_hideOthersMenuItem = applicationMenu->addAction(QString());
    m_hideOthersMenuItem->setObjectName(QStringLiteral("hideOthersMenuItem"));
    m_hideOthersMenuItem->setEnabled(false);
    m_showAllMenuItem = applicationMenu->addAction(QString());
    m_showAllMenuItem->setObjectName(QStringLiteral("showAllMenuItem"));
    m_showAllMenuItem->setEnabled(false);
    applicationMenu->addSeparator();
    m_quitVantrelLoggingServiceInstallerMenuItem = applicationMenu->addAction(QString());
    m_quitVantrelLoggingServiceInstallerMenuItem->setObjectName(
        QStringLiteral("quitVantrelLoggingServiceInstallerMenuItem"));
    m_quitVantrelLoggingServiceInstallerMenuItem->setShortcut(QKeySequence::Quit);
    connect(m_quitVantrelLoggingServiceInstallerMenuItem, &QAction::triggered, this,
            &VTRLInstallerWindowController::quit);
}

void VTRLInstallerWindowController::awakeFromNib()
{
    m_installationInProgress = false;
    m_informationTextField->setText(text("MESSAGE_WELCOME"));
    // In Picture mode this block is skipped, so both subscription pointers stay null and nothing
    // is connected to the application's end.
    if (m_mode == Mode::Live) {
        // The daemon manager's notice observers are made with it, on this thread.
        VTRLDaemonManager::sharedInstance();
        m_vantrelApplicationSupportDirectorySubscription =
            new FolderSubscription(VTRLDaemonManager::supportFolderURL().toLocalFile(), this);
        m_launchDaemonsDirectoryChangeSubscription =
            new FolderSubscription(VTRLDaemonManager::jobFolderURL().toLocalFile(), this);
        // Both folders report to one slot, which does not ask which of them changed but whether
        // the service is installed now.
        for (FolderSubscription* subscription : {m_vantrelApplicationSupportDirectorySubscription.data(),
                                                 m_launchDaemonsDirectoryChangeSubscription.data()})
            connect(subscription, &FolderSubscription::folderDidChange, this,
                    &VTRLInstallerWindowController::directoryDidChange);
        if (QCoreApplication* application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this,
                    &VTRLInstallerWindowController::applicationWillTerminate);
    }
    m_button->setText(text("INSTALL"));
    m_messageTitleTextField->setText(text("MESSAGE_TITLE"));
    m_mainWindow->setWindowTitle(text("MAIN_WINDOW_TITLE"));
    m_servicesMenu->setTitle(text("MAIN_MENU_SERVICES"));
    m_hideVantrelLoggingServiceInstallerMenuItem->setText(
        text("MAIN_MENU_HIDE_VANTREL_LOGGING_SERVICE_INSTALLER"));
    m_hideOthersMenuItem->setText(text("MAIN_MENU_HIDE_OTHERS"));
    m_showAllMenuItem->setText(text("MAIN_MENU_SHOW_ALL"));
    m_quitVantrelLoggingServiceInstallerMenuItem->setText(
        text("MAIN_MENU_QUIT_VANTREL_LOGGING_SERVICE_INSTALLER"));
}

void VTRLInstallerWindowController::applicationWillTerminate()
{
    // The pointers are null in Picture mode and before awakeFromNib(). Calling this twice does no
    // harm, as an ended subscription returns at once; the objects themselves stay until the
    // controller deletes its children.
    for (FolderSubscription* subscription : {m_launchDaemonsDirectoryChangeSubscription.data(),
                                             m_vantrelApplicationSupportDirectorySubscription.data()}) {
        if (subscription)
            subscription->end();
    }
}

void VTRLInstallerWindowController::installAction()
{
    if (m_state != State::Welcome)
        return;
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    const bool applicationInstalled =
        QFileInfo::exists(VTRLDaemonManager::installedApplicationURL().toLocalFile());
    // Asks only when the application is there and the manager wants it updated. With no
    // application, or with one that needs no update, the installation starts straight away; in the
    // first case updateRequired() is not even called.
    if (!applicationInstalled || !manager->updateRequired()) {
        install();
        return;
    }
    // An older service is installed: replacing it is asked first.
    auto* alert = new QMessageBox(m_mainWindow.get());
    alert->setObjectName(QStringLiteral("newerVersionAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(text("ALERT_NEWER_VERSION_INSTALLED_TITLE"));
    alert->setInformativeText(text("ALERT_NEWER_VERSION_INSTALLED_MESSAGE"));
    QPushButton* installButton = alert->addButton(text("INSTALL"), QMessageBox::AcceptRole);
    alert->addButton(text("CANCEL"), QMessageBox::RejectRole);
    alert->setDefaultButton(installButton);
    alert->setWindowModality(Qt::WindowModal);
    // With buttons of its own, the alert's finished() number does not tell which one was pressed,
    // so the clicked button is compared instead. Cancelling or closing the alert passes on 0,
    // which alertDidEnd() ignores.
    const QPointer<QPushButton> defaultButton(installButton);
    connect(alert, &QMessageBox::finished, this, [this, alert, defaultButton](int) {
        const bool chosen = defaultButton && alert->clickedButton() == defaultButton;
        alertDidEnd(chosen ? kAlertDefaultReturn : 0);
    });
    // Returns at once, and events keep coming while the alert is up: a folder change may move the
    // state to Done before the answer arrives.
    alert->open();
}

void VTRLInstallerWindowController::alertDidEnd(int returnCode)
{
    if (returnCode == kAlertDefaultReturn)
        install();
}

void VTRLInstallerWindowController::install()
{
    // Checked again although installAction() did so, because the state may have changed while the
    // alert was open. Choosing to install then does nothing if the service was found installed in
    // the meantime.
    if (m_state != State::Welcome)
        return;
    m_state = State::Installing;
    m_installationInProgress = true;
    // Minimum and maximum both 0 make a QProgressBar show a busy movement with no amount.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->show();
    m_button->setEnabled(false);

    // The manager asks for an administrator's password through the file manager's
    // privileged road, and waits for the started daemon's notice: not on this thread.
    const QPointer<VTRLInstallerWindowController> controller(this);
    // Handed over before the start and taken over as the task's first step, so that what this
    // thread wrote counts as done before the task reads it.
    platform::ThreadSanitizer::handOver(&kInstallChannel);
    QThreadPool::globalInstance()->start([controller] {
        platform::ThreadSanitizer::takeOver(&kInstallChannel);
        VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
        manager->install();
        const bool installed = manager->installed();
        // The pool thread only carries the controller's pointer along; it is tested and used on
        // the main thread, where the controller lives. Quitting from the menu during an
        // installation can destroy the controller first; the pointer is then null and the outcome
        // is dropped.
        platform::MainQueue::async([controller, installed] {
            if (controller)
                controller->installationDidEnd(installed);
        });
    });
}

void VTRLInstallerWindowController::installationDidEnd(bool installed)
{
    if (installed) {
        // The pane opens in the preferences host; whether it could is no part of the outcome.
        platform::Workspace::openFile(preferencePanePath());
        m_informationTextField->setText(text("MESSAGE_DAEMON_SUCCESSFULLY_INSTALLED"));
    } else {
        m_informationTextField->setText(text("MESSAGE_DAEMON_FAILED_TO_INSTALL"));
    }
    m_button->setEnabled(true);
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->hide();
    becomeQuitButton();
    // Done is final. After a failure the button quits as well, so another try needs the program
    // started again.
    m_state = State::Done;
    m_installationInProgress = false;
}

void VTRLInstallerWindowController::becomeQuitButton()
{
    m_button->setText(text("QUIT"));
    m_button->setToolTip(text("TOOLTIP_QUIT"));
    // The null method removes every connection from the click to this controller, so that quit()
    // becomes its only action here.
    disconnect(m_button, &QPushButton::clicked, this, nullptr);
    connect(m_button, &QPushButton::clicked, this, &VTRLInstallerWindowController::quit);
}

void VTRLInstallerWindowController::quit()
{
    // Leaving the event loop sends aboutToQuit, which in Live mode ends the folder subscriptions.
    QCoreApplication::quit();
}

void VTRLInstallerWindowController::directoryDidChange()
{
    // The installer's own installation changes these folders too, and so does the daemon it
    // started (its database): those changes arrive after the installation ended and must
    // not replace its outcome. Only the welcome listens.
    if (!m_installationInProgress && m_state == State::Welcome &&
        VTRLDaemonManager::sharedInstance()->installed()) {
        m_informationTextField->setText(text("MESSAGE_DAEMON_INSTALLED_BY_VANTREL"));
        becomeQuitButton();
        m_state = State::Done;
    }
    // Sent for ignored changes too, so a listener learns that the change was dealt with, whatever
    // came of it.
    emit directoryChangeHandled();
}
