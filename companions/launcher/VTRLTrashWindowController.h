#pragma once

#include "platform/plist/Bundle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class VTRLDaemonContractObject;

// The trash window: the applications the logging daemon saw moved to the Trash, all
// selected, and a button that hands the selected ones to the daemon, which opens them in
// the main application so that their leftovers can be removed.
//
// It owns com.orbecksoftware.TrashWindowConnection (or waits in the name's queue behind
// another user's owner, where the daemon looks for it) and serves /TrashWindowConnection:
// the daemon registers itself as the client and adds applications; the window answers the
// client with the chosen paths and is told whether the main application took them. Only
// the contract's four members are served, and only to root and the trusted uids: any
// other caller is refused and changes nothing.
//
// Listing (rows arrive, all selected) → waiting after the open button (table and button
// disabled, indicator running) → ended (told the main application launched, the alert that
// none was found, the dismiss button or the window closed).
//
// Main thread only; bus calls reach it through the main event loop.
class VTRLTrashWindowController : public QObject
{
    Q_OBJECT

public:
    // Keys of a row.
    static constexpr char kSourcePathKey[] = "sourcePath";
    static constexpr char kPathKey[] = "path";
    static constexpr char kDestinationPathKey[] = "destinationPath";
    static constexpr char kIconKey[] = "icon";
    static constexpr char kNameKey[] = "name";
    static constexpr char kLocalizedPathKey[] = "localizedPath";
    // What the window posts when it starts and when it ends.
    static constexpr char kDidStartNotification[] = "TrashWindowDidStart";
    static constexpr char kDidTerminateNotification[] = "TrashWindowDidTerminate";
    static constexpr QSize kIconSize{32, 32};

    // Live: the window serves `bus` (normally the system bus) and posts its notices.
    // Picture: the window alone, for screenshots: the bus is not touched.
    enum class Mode
    {
        Live,
        Picture,
    };

    explicit VTRLTrashWindowController(Mode mode = Mode::Live, QObject* parent = nullptr);
    VTRLTrashWindowController(const QDBusConnection& bus, QObject* parent = nullptr);
    ~VTRLTrashWindowController() override;

    // The window, made with the controller; the controller owns it.
    QMainWindow* mainWindow() const { return m_mainWindow.get(); }
    // The rows, in the table's order.
    QList<QVariantMap> rows() const;
    // The "path" of each selected row, as a path, in row order.
    QStringList selectedPaths() const;
    bool isWaiting() const { return m_waiting; }
    // Whether the bus object is served (whether the name is owned or waited for).
    bool hasConnection() const { return m_connection != nullptr; }
    // The registered client's unique bus name; empty before the first registration.
    QString client() const { return m_client; }
    // The row's tool tip: its localized path.
    QString toolTipForRow(int row) const;

    // What ends the application; QCoreApplication::quit() unless set (tests count it).
    void setTerminator(std::function<void()> terminator);

    // Serves the bus (Live), posts "TrashWindowDidStart" and sets the texts. Call once.
    void awakeFromNib();
    // Serves /TrashWindowConnection and asks for the name, without taking it from its
    // owner: a name held by another waits in its queue. False when the bus refused.
    bool establishConnection();
    // Stops serving and gives the name up.
    void closeConnection();

    // The window's members, as the bus calls them after the caller was admitted.
    void registerClient(const QString& client);
    void addApplicationWithSourcePath(const QString& sourcePath, const QString& destinationPath);
    void vantrelDidLaunch();
    void vantrelNotFound();
    // The not-found alert ended: the application ends.
    void alertDidEnd();

    // The open button: the selected paths go to the client; the window waits for its answer.
    void openInVantrel();
    // The dismiss button and closing the window end the application.
    void dismiss();
    void windowWillClose();
    // Brings the window to the front, above the other programs' windows.
    void applicationDidFinishLaunching();
    // Posts "TrashWindowDidTerminate", closes the connection and waits until the bus took the
    // notice (the application's end calls it). Runs once.
    void applicationWillTerminate();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QString text(const char* key) const;
    void updateControls();
    void terminate();
    // Calls are admitted in their order of arrival, each once the bus said who sent it.
    void admit(const QDBusMessage& message);
    void admitNext();
    void serve(const QDBusMessage& message, bool trusted);

    Mode m_mode;
    QDBusConnection m_bus;
    platform::Bundle m_bundle;
    std::function<void()> m_terminator;
    bool m_waiting = false;
    bool m_terminated = false;

    std::unique_ptr<VTRLDaemonContractObject> m_connection;
    QString m_client;
    QQueue<QDBusMessage> m_pendingCalls;
    bool m_askingForUid = false;
    QHash<QString, uint> m_senderUids; // unique names are never reused on a bus

    std::unique_ptr<QMainWindow> m_mainWindow;
    // Owned by the window.
    QStandardItemModel* m_applicationsController = nullptr;
    QTableView* m_applicationsTableView = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QPushButton* m_openInVantrelButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
    QMenu* m_servicesMenu = nullptr;
    QAction* m_servicesMenuItem = nullptr;
    QAction* m_hideVantrelLauncherMenuItem = nullptr;
    QAction* m_hideOthersMenuItem = nullptr;
    QAction* m_showAllMenuItem = nullptr;
    QAction* m_quitVantrelLauncherMenuItem = nullptr;
    QMenu* m_editMenu = nullptr;
    QAction* m_selectAllMenuItem = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_minimizeMenuItem = nullptr;
    QAction* m_zoomMenuItem = nullptr;
    QAction* m_bringAllToFrontMenuItem = nullptr;
    QPointer<QMessageBox> m_alert;
};
