/*
 * Runs a window whose rows and outcome arrive over D-Bus. A call is taken on the bus's thread,
 * posted to the main thread, queued by admit(), matched with its sender's uid by admitNext() and
 * carried out or refused by serve(). openInVantrel() sends the selected paths to the registered
 * client and locks the controls until vantrelDidLaunch() or vantrelNotFound() comes back the same
 * way. The constructors build the window without most of its texts; awakeFromNib() then connects
 * to the bus and fills them in. The ways to end meet in terminate(), and the closing notice
 * follows from the application's aboutToQuit.
 */
#include "companions/launcher/VTRLTrashWindowController.h"

#include "companions/launcher/VTRLTrashWIndowTitleTextFieldCell.h"
#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonContractObject.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/proc/WorkEvent.h"
#include "platform/system/TildePaths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

constexpr int kWindowWidth = 440;
constexpr int kTableHeight = 200;
// Where a row keeps its dictionary.
constexpr int kRowRole = Qt::UserRole + 1;
// How long the bus may take to say who a caller is.
constexpr int kBusCallTimeoutMs = 5000;

// Inside the class a plain text() is the member that looks a key up in the bundle. Names and paths
// of the bus are therefore written ::text(), which reaches this function and leaves them as they
// are.
QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// Only builds the question; admitNext() sends it. The bus daemon answers it itself, with the uid
// of the process behind the name.
QDBusMessage uidQuestion(const QString& name)
{
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    question << name;
    return question;
}

} // namespace

// Picture mode does not ask for the system bus. m_bus has to be initialized all the same, but
// establishConnection() returns before using it, and without m_connection nothing else here does.
VTRLTrashWindowController::VTRLTrashWindowController(Mode mode, QObject* parent)
    : QObject(parent), m_mode(mode),
      m_bus(mode == Mode::Live ? platform::systemBus() : QDBusConnection(QString())),
      m_bundle(platform::Bundle::main())
{
    buildWindow();
}

VTRLTrashWindowController::VTRLTrashWindowController(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_mode(Mode::Live), m_bus(bus), m_bundle(platform::Bundle::main())
{
    buildWindow();
}

VTRLTrashWindowController::~VTRLTrashWindowController()
{
    // The contract object's handler holds this, so it is cut off while the members still exist.
    // After applicationWillTerminate() there is nothing left to close and the call returns at
    // once.
    closeConnection();
}

QString VTRLTrashWindowController::text(const char* key) const
{
    return m_bundle.localizedString(QLatin1String(key));
}

void VTRLTrashWindowController::setTerminator(std::function<void()> terminator)
{
    m_terminator = std::move(terminator);
}

void VTRLTrashWindowController::buildWindow()
{
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setObjectName(QStringLiteral("mainWindow"));
    // The close button is noticed through eventFilter(), without a subclass of QMainWindow.
    m_mainWindow->installEventFilter(this);

    auto* content = new QWidget(m_mainWindow.get());
    auto* layout = new QVBoxLayout(content);
    m_applicationsController = new QStandardItemModel(0, 1, content);
    m_applicationsTableView = new QTableView(content);
    // The screenshot run finds the table by this name to deselect one of its rows.
    m_applicationsTableView->setObjectName(QStringLiteral("applicationsTableView"));
    // setModel() gives the view its selection model, so it has to come before the connect() to
    // selectionChanged below.
    m_applicationsTableView->setModel(m_applicationsController);
    // A click selects or deselects one row; the rows are the applications to hand over.
    m_applicationsTableView->setSelectionMode(QAbstractItemView::MultiSelection);
    m_applicationsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_applicationsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_applicationsTableView->horizontalHeader()->hide();
    m_applicationsTableView->horizontalHeader()->setStretchLastSection(true);
    m_applicationsTableView->verticalHeader()->hide();
    // The 8 is the delegate's margin of 4 above and below: a row of 40 leaves its paint() exactly
    // the 32 of the icon.
    m_applicationsTableView->verticalHeader()->setDefaultSectionSize(kIconSize.height() + 8);
    // A grid line would also take a pixel from the height the delegate gets.
    m_applicationsTableView->setShowGrid(false);
    // A view does not own its delegate; the table as parent is what deletes it.
    m_applicationsTableView->setItemDelegate(new VTRLTrashWIndowTitleTextFieldCell(m_applicationsTableView));
    m_applicationsTableView->setMinimumHeight(kTableHeight);
    // updateControls() uses the open button, which is made further down. The table is still empty,
    // so no selection can change before then.
    connect(m_applicationsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VTRLTrashWindowController::updateControls);

    m_progressIndicator = new QProgressBar(content);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setTextVisible(false);
    // With the range 0 to 1 the bar stands still; openInVantrel() sets 0 to 0, which makes it run
    // without a known end.
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->hide();
    m_dismissButton = new QPushButton(content);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    connect(m_dismissButton, &QPushButton::clicked, this, &VTRLTrashWindowController::dismiss);
    m_openInVantrelButton = new QPushButton(content);
    m_openInVantrelButton->setObjectName(QStringLiteral("openInVantrelButton"));
    m_openInVantrelButton->setDefault(true);
    connect(m_openInVantrelButton, &QPushButton::clicked, this, &VTRLTrashWindowController::openInVantrel);

    layout->addWidget(m_applicationsTableView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progressIndicator, 1);
    buttons->addStretch();
    buttons->addWidget(m_dismissButton);
    buttons->addWidget(m_openInVantrelButton);
    layout->addLayout(buttons);
    m_mainWindow->setCentralWidget(content);
    m_mainWindow->resize(kWindowWidth, m_mainWindow->sizeHint().height());

    // The application menu, as the installer has it: Linux desktops have no services, nor
    // hiding of other programs: those items are there, disabled; hiding minimizes.
    QMenuBar* bar = m_mainWindow->menuBar();
    QMenu* applicationMenu =
        bar->addMenu(m_bundle.infoDictionary().value(QStringLiteral("CFBundleName")).toString());
    applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_servicesMenu = applicationMenu->addMenu(QString());
    // The entry of a submenu is its menuAction(): disabling that keeps the submenu shut, while the
    // title is set on the menu itself.
    m_servicesMenuItem = m_servicesMenu->menuAction();
    m_servicesMenuItem->setObjectName(QStringLiteral("servicesMenuItem"));
    m_servicesMenuItem->setEnabled(false);
    applicationMenu->addSeparator();
    m_hideVantrelLauncherMenuItem = applicationMenu->addAction(QString());
    m_hideVantrelLauncherMenuItem->setObjectName(QStringLiteral("hideVantrelLauncherMenuItem"));
    m_hideVantrelLauncherMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(m_hideVantrelLauncherMenuItem, &QAction::triggered, m_mainWindow.get(), &QWidget::showMinimized);
    m_hideOthersMenuItem = applicationMenu->addAction(QString());
    m_hideOthersMenuItem->setObjectName(QStringLiteral("hideOthersMenuItem"));
    m_hideOthersMenuItem->setEnabled(false);
    m_showAllMenuItem = applicationMenu->addAction(QString());
    m_showAllMenuItem->setObjectName(QStringLiteral("showAllMenuItem"));
    m_showAllMenuItem->setEnabled(false);
    applicationMenu->addSeparator();
    m_quitVantrelLauncherMenuItem = applicationMenu->addAction(QString());
    m_quitVantrelLauncherMenuItem->setObjectName(QStringLiteral("quitVantrelLauncherMenuItem"));
    m_quitVantrelLauncherMenuItem->setShortcut(QKeySequence::Quit);
    // Goes through terminate() and not straight to quit(), so that a terminator set from outside
    // sees this way of ending too.
    connect(m_quitVantrelLauncherMenuItem, &QAction::triggered, this, &VTRLTrashWindowController::terminate);

    m_editMenu = bar->addMenu(QString());
    m_editMenu->setObjectName(QStringLiteral("editMenu"));
    m_selectAllMenuItem = m_editMenu->addAction(QString());
    m_selectAllMenuItem->setObjectName(QStringLiteral("selectAllMenuItem"));
    m_selectAllMenuItem->setShortcut(QKeySequence::SelectAll);
    connect(m_selectAllMenuItem, &QAction::triggered, m_applicationsTableView, &QTableView::selectAll);

    m_windowMenu = bar->addMenu(QString());
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    m_minimizeMenuItem = m_windowMenu->addAction(QString());
    m_minimizeMenuItem->setObjectName(QStringLiteral("minimizeMenuItem"));
    m_minimizeMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(m_minimizeMenuItem, &QAction::triggered, m_mainWindow.get(), &QWidget::showMinimized);
    m_zoomMenuItem = m_windowMenu->addAction(QString());
    m_zoomMenuItem->setObjectName(QStringLiteral("zoomMenuItem"));
    // Works as a toggle: a maximized window goes back to its former size, any other is maximized.
    connect(m_zoomMenuItem, &QAction::triggered, this, [this] {
        if (m_mainWindow->isMaximized())
            m_mainWindow->showNormal();
        else
            m_mainWindow->showMaximized();
    });
    m_windowMenu->addSeparator();
    m_bringAllToFrontMenuItem = m_windowMenu->addAction(QString());
    m_bringAllToFrontMenuItem->setObjectName(QStringLiteral("bringAllToFrontMenuItem"));
    connect(m_bringAllToFrontMenuItem, &QAction::triggered, this,
            &VTRLTrashWindowController::applicationDidFinishLaunching);

    // Nothing is selected yet, so the open button starts disabled.
    updateControls();
}

void VTRLTrashWindowController::awakeFromNib()
{
    if (m_mode == Mode::Live) {
        // Comes before the start notice, so that whoever reacts to the notice can find the object
        // already served. Calls that arrive meanwhile wait as posted work until the event loop
        // gets to them.
        establishConnection();
        platform::DistributedNotificationCenter::post(text(kDidStartNotification));
        if (QCoreApplication* application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this,
                    &VTRLTrashWindowController::applicationWillTerminate);
    }
    m_mainWindow->setWindowTitle(text("MAIN_WINDOW_TITLE"));
    m_openInVantrelButton->setText(text("OPEN_BUTTON_TITLE"));
    m_openInVantrelButton->setToolTip(text("OPEN_BUTTON_TOOLTIP"));
    m_servicesMenu->setTitle(text("MENU_ITEM_SERVICES"));
    m_hideVantrelLauncherMenuItem->setText(text("MENU_ITEM_HIDE_VANTREL_LAUNCHER"));
    m_hideOthersMenuItem->setText(text("MENU_ITEM_HIDE_OTHERS"));
    m_showAllMenuItem->setText(text("MENU_ITEM_SHOW_ALL"));
    m_quitVantrelLauncherMenuItem->setText(text("MENU_ITEM_QUIT_VANTREL_LAUNCHER"));
    m_editMenu->setTitle(text("MENU_ITEM_EDIT"));
    m_selectAllMenuItem->setText(text("MENU_ITEM_SELECT_ALL"));
    m_windowMenu->setTitle(text("MENU_ITEM_WINDOW"));
    m_minimizeMenuItem->setText(text("MENU_ITEM_MINIMIZE"));
    m_zoomMenuItem->setText(text("MENU_ITEM_ZOOM"));
    m_bringAllToFrontMenuItem->setText(text("MENU_ITEM_BRING_ALL_TO_FRONT"));
    m_dismissButton->setText(text("_DISMISS_BUTTON_TITLE_"));
}

bool VTRLTrashWindowController::establishConnection()
{
    // One test for two cases: a connection already made gives true and is left alone, while
    // Picture mode or a bus that is not connected gives false.
    if (m_connection || m_mode != Mode::Live || !m_bus.isConnected())
        return m_connection != nullptr;
    const QString objectPath = ::text(Contract::kTrashWindowObjectPath);
    // Calls arrive on the bus's thread, checked against the contract there; the rest is
    // done here, in order.
    auto object = std::make_unique<VTRLDaemonContractObject>(
        objectPath, VTRLDaemonContractObject::Replies::ByHandler,
        [this](const QDBusMessage& message, const QDBusConnection&) {
            // The lambda copies the message, since the handler has it only by reference. Nothing
            // of the controller is touched on the bus's thread; admit() runs later, on the
            // controller's own.
            platform::WorkEvent::post(this, [this, message] { admit(message); });
        },
        ::text(Contract::kTrashWindowDocument));
    // The object is there before the name is asked for; the other way round, a call sent to the
    // name could find nothing at the path. SingleNode serves this path alone, not the ones below
    // it.
    if (!m_bus.registerVirtualObject(objectPath, object.get(), QDBusConnection::SingleNode)) {
        object->detach();
        return false;
    }
    // Another user's process may hold the name first: the window waits in its queue,
    // where the daemon looks for the console user's window. It never takes the name away.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
        m_bus.interface()->registerService(::text(Contract::kTrashWindowServiceName),
                                           QDBusConnectionInterface::QueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means that the bus call itself failed, but a valid one can still say that
    // the name was not given. Owning the name and waiting for it both count as success.
    if (!owned.isValid() || (owned.value() != QDBusConnectionInterface::ServiceRegistered &&
                             owned.value() != QDBusConnectionInterface::ServiceQueued)) {
        // The object dies on return, so its handler is stopped and the path freed first.
        object->detach();
        m_bus.unregisterObject(objectPath);
        return false;
    }
    // Set only once everything has succeeded: for hasConnection() and admit(), a connection made
    // halfway is none.
    m_connection = std::move(object);
    return true;
}

void VTRLTrashWindowController::closeConnection()
{
    if (!m_connection)
        return;
    // No handler runs after detach(); none is dispatched after the object is gone from the bus.
    m_connection->detach();
    m_bus.unregisterObject(m_connection->objectPath());
    // Also leaves the name's queue when the window was still waiting there.
    m_bus.interface()->unregisterService(::text(Contract::kTrashWindowServiceName));
    m_connection.reset();
    // A question about a uid may still be open. Its answer then finds an empty queue and serves
    // nothing.
    m_pendingCalls.clear();
}

void VTRLTrashWindowController::admit(const QDBusMessage& message)
{
    // Work posted before closeConnection() can still run after it; such a call is dropped here.
    if (!m_connection)
        return;
    m_pendingCalls.enqueue(message);
    admitNext();
}

void VTRLTrashWindowController::admitNext()
{
    // Only the head of the queue is looked at, which keeps the order of arrival across senders.
    // With A known and B not, the calls A1, B1, A2 go like this: A1 is served, B1 starts a
    // question and ends the loop, and A2 waits although A is known. B's answer then lets B1 and A2
    // through.
    while (!m_askingForUid && !m_pendingCalls.isEmpty()) {
        const QString sender = m_pendingCalls.head().service();
        const auto known = m_senderUids.constFind(sender);
        if (known != m_senderUids.cend()) {
            const QDBusMessage message = m_pendingCalls.dequeue();
            // The hash keeps only the uid; whether it is trusted is asked again for each call.
            serve(message, VTRLDaemonManager::trustedUids().contains(*known));
            continue;
        }
        // Asked of the bus, never taken from the message; later calls wait their turn.
        m_askingForUid = true;
        // The time limit turns a missing answer into an error after 5 seconds, so one silent
        // question cannot hold up the queue for good. As a child of the controller, the watcher
        // goes with it and its handler cannot run too late.
        auto* watcher =
            new QDBusPendingCallWatcher(m_bus.asyncCall(uidQuestion(sender), kBusCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, sender](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    // Has to be cleared before admitNext() below, whose loop does not run while a
                    // question is open.
                    m_askingForUid = false;
                    const QDBusPendingReply<uint> uid = *call;
                    // After an error only the waiting head call is refused, and nothing is
                    // remembered, so the sender's next call asks again. The sender is compared
                    // because closeConnection() may have emptied the queue since the question was
                    // sent.
                    if (!uid.isError()) {
                        // The call itself is still at the head of the queue; admitNext() now finds
                        // the uid and serves it.
                        m_senderUids.insert(sender, uid.value());
                    } else if (!m_pendingCalls.isEmpty() && m_pendingCalls.head().service() == sender) {
                        // Whoever the bus cannot name is not served.
                        serve(m_pendingCalls.dequeue(), false);
                    }
                    admitNext();
                });
    }
}

void VTRLTrashWindowController::serve(const QDBusMessage& message, bool trusted)
{
    // Decided before the member's name is read, so a refused call reaches none of the methods
    // below. The error goes only to callers that wait for a reply.
    if (!trusted) {
        if (message.isReplyRequired())
            m_bus.send(message.createErrorReply(
                QDBusError::AccessDenied,
                QStringLiteral("only the logging daemon may call the trash window")));
        return;
    }
    // The empty reply goes out before the member runs, as vantrelDidLaunch() ends the application.
    // It confirms that the call arrived, not how it turned out.
    if (message.isReplyRequired())
        m_bus.send(message.createReply());
    const QString member = message.member();
    // Read below with value(), which gives an invalid variant, and so an empty string, for an
    // argument that is not there.
    const QVariantList arguments = message.arguments();
    if (member == ::text(Member::kRegisterClient))
        registerClient(message.service());
    else if (member == ::text(Member::kAddApplicationWithSourcePathDestinationPath))
        addApplicationWithSourcePath(arguments.value(0).toString(), arguments.value(1).toString());
    else if (member == ::text(Member::kVantrelDidLaunch))
        vantrelDidLaunch();
    else if (member == ::text(Member::kVantrelNotFound))
        vantrelNotFound();
}

void VTRLTrashWindowController::registerClient(const QString& client)
{
    // The name is the sender's own, taken from the message and not from an argument. A later
    // registration replaces the earlier one, and openInVantrel() answers the latest.
    m_client = client;
}

void VTRLTrashWindowController::addApplicationWithSourcePath(const QString& sourcePath,
                                                             const QString& destinationPath)
{
    // The destination is what gets shown, selected and handed over; the source path is only kept
    // in the row's dictionary.
    const QUrl url = QUrl::fromLocalFile(destinationPath);
    // The name as the desktop shows it; the path as the user reads it in a terminal, from "~"
    // (the localized URL's folders are display names: "/File System/home/...").
    const QString name =
        QFileInfo(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url).toLocalFile()).fileName();
    const QString localizedPath = platform::abbreviatingWithTildeInPath(url.toLocalFile());
    const QImage icon = VTRLFileManager::sharedInstance()->iconForFileAtURL(url, kIconSize);
    QVariantMap row{
        {text(kSourcePathKey), QUrl::fromLocalFile(sourcePath)},
        {text(kPathKey), url},
        {text(kDestinationPathKey), url},
        {text(kIconKey), icon},
        {text(kNameKey), name},
        {text(kLocalizedPathKey), localizedPath},
    };
    auto* item = new QStandardItem(row.value(text(kNameKey)).toString());
    // The delegate reads this role as a QPixmap, while the dictionary keeps the icon as a QImage.
    item->setData(QPixmap::fromImage(icon), Qt::DecorationRole);
    item->setData(localizedPath, Qt::ToolTipRole);
    // selectedPaths() and toolTipForRow() read from this dictionary, so the displayed name never
    // has to be turned back into a path.
    item->setData(row, kRowRole);
    // The model takes the item over here. Only now does item->index() below give a valid index to
    // select.
    m_applicationsController->appendRow(item);
    // Selected together with the rows selected so far.
    m_applicationsTableView->selectionModel()->select(item->index(), QItemSelectionModel::Select |
                                                                         QItemSelectionModel::Rows);
    updateControls();
}

QList<QVariantMap> VTRLTrashWindowController::rows() const
{
    QList<QVariantMap> rows;
    for (int row = 0; row < m_applicationsController->rowCount(); ++row)
        rows.append(m_applicationsController->item(row)->data(kRowRole).toMap());
    return rows;
}

QStringList VTRLTrashWindowController::selectedPaths() const
{
    QStringList paths;
    const QItemSelectionModel* selection = m_applicationsTableView->selectionModel();
    // Goes through the rows and not through the selection's own list, which need not be in the
    // table's order.
    for (int row = 0; row < m_applicationsController->rowCount(); ++row) {
        if (selection->isRowSelected(row))
            paths.append(m_applicationsController->item(row)
                             ->data(kRowRole)
                             .toMap()
                             .value(text(kPathKey))
                             .toUrl()
                             .toLocalFile());
    }
    return paths;
}

QString VTRLTrashWindowController::toolTipForRow(int row) const
{
    // A row outside the table has no item and gives an empty string.
    const QStandardItem* item = m_applicationsController->item(row);
    return item ? item->data(kRowRole).toMap().value(text(kLocalizedPathKey)).toString() : QString();
}

void VTRLTrashWindowController::updateControls()
{
    // Disabling the table keeps its selection, so vantrelNotFound() can unlock the window with the
    // same rows chosen. The open button needs two things: no answer outstanding and at least one
    // row selected.
    m_applicationsTableView->setEnabled(!m_waiting);
    m_openInVantrelButton->setEnabled(!m_waiting &&
                                      m_applicationsTableView->selectionModel()->hasSelection());
}

void VTRLTrashWindowController::openInVantrel()
{
    // The window is locked before anything is sent, so a second click cannot send the paths twice.
    // In Picture mode the method gets only this far, which is all the waiting picture needs.
    m_waiting = true;
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->show();
    updateControls();
    const QStringList paths = selectedPaths();
    // Without a client nobody could answer: the window waits until it is closed.
    if (paths.isEmpty() || m_client.isEmpty() || m_mode != Mode::Live)
        return;
    // Addressed to the unique name that registered, so the paths reach that very connection and
    // not whoever owns a well-known name at the moment.
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_client, ::text(Contract::kObjectPath),
                                       Contract::interfaceName(::text(Contract::kTrashWindowClient)),
                                       ::text(Member::kTrashWindowDidSelectApplicationsForDeletion));
    call << paths;
    call.setAutoStartService(false);
    // Does not wait for a reply. The outcome comes as a call of its own through admit(), and the
    // window keeps working until then.
    m_bus.send(call);
}

void VTRLTrashWindowController::vantrelDidLaunch()
{
    terminate();
}

void VTRLTrashWindowController::vantrelNotFound()
{
    // Takes back what openInVantrel() set: the flag, the running bar and the locked controls.
    m_waiting = false;
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->hide();
    updateControls();
    // A second call while the alert is open unlocks the controls again but adds no second alert.
    if (m_alert)
        return;
    m_alert = new QMessageBox(m_mainWindow.get());
    m_alert->setObjectName(QStringLiteral("vantrelNotFoundAlert"));
    // The alert deletes itself when closed; m_alert is a QPointer and becomes null with it.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setIcon(QMessageBox::Warning);
    m_alert->setText(text("ALERT_VANTREL_NOT_FOUND_TITLE"));
    m_alert->setInformativeText(text("ALERT_VANTREL_NOT_FOUND_MESSAGE"));
    m_alert->setDefaultButton(m_alert->addButton(text("_OK_"), QMessageBox::AcceptRole));
    m_alert->setWindowModality(Qt::WindowModal);
    // finished comes however the alert is closed, by its button or by the Escape key, so each of
    // these ends the application.
    connect(m_alert, &QMessageBox::finished, this, &VTRLTrashWindowController::alertDidEnd);
    // open() returns at once, unlike exec(), so no nested event loop runs inside the bus call
    // being served.
    m_alert->open();
}

void VTRLTrashWindowController::alertDidEnd()
{
    terminate();
}

void VTRLTrashWindowController::dismiss()
{
    terminate();
}

void VTRLTrashWindowController::windowWillClose()
{
    // main() turns off quitting with the last window, so closing the window would otherwise leave
    // the process running.
    terminate();
}

void VTRLTrashWindowController::applicationDidFinishLaunching()
{
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void VTRLTrashWindowController::applicationWillTerminate()
{
    // The flag lets the notice out once, even if the method is called again; Picture mode has
    // announced no start and posts no end.
    if (m_terminated || m_mode != Mode::Live)
        return;
    m_terminated = true;
    // Posted while the window still holds its object and name, which are given up only afterwards.
    platform::DistributedNotificationCenter::post(text(kDidTerminateNotification));
    closeConnection();
    // Comes last: the application's event loop is ending and would not carry the notice out any
    // more.
    platform::DistributedNotificationCenter::flushBeforeExit();
}

void VTRLTrashWindowController::terminate()
{
    // quit() leads to aboutToQuit, which in Live mode runs applicationWillTerminate(). That is why
    // none of the callers posts the closing notice itself.
    if (m_terminator)
        m_terminator();
    else
        QCoreApplication::quit();
}

// Work events are tried first; whatever is not one goes on to QObject, which still needs its own
// events.
bool VTRLTrashWindowController::event(QEvent* event)
{
    // Calls taken on the bus's thread arrive here as work; dropped unrun when this goes.
    return platform::WorkEvent::handle(event) || QObject::event(event);
}

bool VTRLTrashWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow.get() && event->type() == QEvent::Close)
        windowWillClose();
    // The close is passed on and not swallowed, so the window disappears while the application is
    // ending.
    return QObject::eventFilter(watched, event);
}
