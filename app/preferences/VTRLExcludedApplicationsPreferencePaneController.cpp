/*
 * Builds a tab whose table mirrors a list held behind the daemon manager; no edit is made to the
 * rows themselves. An add, removal or reset goes to the manager, after which
 * didChangeExcludedApplications queues a fresh query and posts a notification. Queries run one by
 * one on m_queries, turn the strings into rows and pass them to the main queue, where setRows
 * fills the array controller. The tab is live between update, which connects it and asks for the
 * first list, and willbeRemoved, which disconnects it and clears the rows. The buttons follow two
 * conditions: whether the daemon runs and whether a selected file exists.
 */
#include "app/preferences/VTRLExcludedApplicationsPreferencePaneController.h"

#include "app/dialogs/VTRLDialogHost.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/preferences/ExclusionListTab.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/daemon/ExcludedApplicationRows.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLProcess.h"
#include "core/support/VTRLSystemAuxiliaries.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/proc/MainQueue.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QStringListModel>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char kApplicationColumn[] = "application";
// These strings are the fields of a row's map. tableRow writes them and the cell view binds to the
// icon and file name by the same constants, so a key has to change in both places at once.
constexpr char kURLKey[] = "url";
constexpr char kLocalizedURLKey[] = "localizedURL";
constexpr char kIconKey[] = "icon";
constexpr char kLocalizedFilenameKey[] = "localizedFilename";
constexpr QSize kProcessNameSheetSize(380, 130);

using KitStrings::text;

// A table row of one of the shared rows: a path has its file's name, icon and displayed URL;
// a process name shows as itself with the programs' icon.
QVariantMap tableRow(const ExcludedApplicationRows::Row& row)
{
    return {
        {QLatin1String(VTRLExcludedApplicationsPreferencePaneController::kEntryKey), row.string},
        {QLatin1String(kURLKey), row.url},
        {QLatin1String(kLocalizedURLKey), row.localizedURL},
        {QLatin1String(kIconKey), row.icon},
        {QLatin1String(kLocalizedFilenameKey), row.localizedFilename},
    };
}

QString entryOf(const QVariant& row)
{
    // A value that is no map, or a map without the key, gives an empty string, which rowFileExists
    // treats as no path.
    return row.toMap()
        .value(QLatin1String(VTRLExcludedApplicationsPreferencePaneController::kEntryKey))
        .toString();
}

// Only a path names a file that may be revealed.
bool rowFileExists(const QVariant& row)
{
    const QString entry = entryOf(row);
    // The path test comes first: an entry such as "bash" stops there, while "/usr/bin/bash" goes
    // on to the file check. Without it a process name would be looked up as if it were a file.
    return QDir::isAbsolutePath(entry) &&
           VTRLFileManager::sharedInstance()->fileExistsAtURL(QUrl::fromLocalFile(entry));
}

void postDidChange()
{
    // The notification carries an empty map, so whoever hears it has to ask for the list again.
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(
            VTRLExcludedApplicationsPreferencePaneController::kExcludedApplicationsDidChangeNotification),
        QVariantMap());
}

} // namespace

VTRLExcludedApplicationsPreferencePaneController::VTRLExcludedApplicationsPreferencePaneController(
    QObject* parent)
    : VTRLExclusionTabController(parent)
{
    // With two queries running at once, an older list could reach the table after a newer one and
    // stay there.
    m_queries.setMaxConcurrentOperationCount(1);
    buildView();
}

VTRLExcludedApplicationsPreferencePaneController::~VTRLExcludedApplicationsPreferencePaneController()
{
    // The observer goes before the wait, because a notification heard later would queue another
    // query on a tab that is being destroyed.
    m_changeObserver.reset();
    disconnect(m_runningConnection);
    // A query under way answers into nothing (its tab is gone), but it is not left running.
    m_queries.waitUntilAllOperationsAreFinished();
    // The pointer has turned null if the view was already deleted elsewhere, and deleting null
    // does nothing.
    delete m_view.data();
}

void VTRLExcludedApplicationsPreferencePaneController::buildView()
{
    const ExclusionListTab::Parts parts = ExclusionListTab::build(
        this, this,
        {"excludedApplicationsView", "excludedApplicationsTableView", kApplicationColumn,
         "addExcludedApplicationButton", "removeExcludedApplicationButton"},
        [](const QVariant& row) {
            return row.toMap().value(QLatin1String(kLocalizedFilenameKey)).toString();
        });
    m_excludedApplicationsController = parts.rows;
    // The widget members are QPointers, which turn null when the widget is deleted. Slots that may
    // run after that test them before use.
    m_view = parts.view;
    m_labelTextField = parts.label;
    m_container = parts.container;
    m_excludedApplicationsTableView = parts.table;
    m_applicationTableColumn = parts.column;
    m_addExcludedApplicationButton = parts.addButton;
    m_removeExcludedApplicationButton = parts.removeButton;
    m_resetExcludedApplicationsButton = new QPushButton(m_container);
    m_resetExcludedApplicationsButton->setObjectName(QStringLiteral("resetExcludedApplicationsButton"));
    m_revealExcludedApplicationsButton = new QPushButton(m_container);
    m_revealExcludedApplicationsButton->setObjectName(QStringLiteral("revealExcludedApplicationsButton"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_addExcludedApplicationButton);
    buttons->addWidget(m_removeExcludedApplicationButton);
    buttons->addStretch(1);
    buttons->addWidget(m_resetExcludedApplicationsButton);
    buttons->addWidget(m_revealExcludedApplicationsButton);
    ExclusionListTab::layOut(parts, buttons);

    // The menu and the process-name sheet are children of the view, so they are deleted along with
    // it.
    m_addMenu = new QMenu(m_view);
    m_addMenu->setObjectName(QStringLiteral("addMenu"));
    m_addMenu->addAction(text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_ADD_EXCLUDED_APPLICATION_PATH_"), this,
                         &VTRLExcludedApplicationsPreferencePaneController::addApplicationPath);
    m_addMenu->addAction(text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_ADD_EXCLUDED_APPLICATION_PROCESS_NAME_"),
                         this, &VTRLExcludedApplicationsPreferencePaneController::addProcessName);
    buildProcessNameSheet();

    connect(m_addExcludedApplicationButton, &QPushButton::clicked, this,
            &VTRLExcludedApplicationsPreferencePaneController::addExcludedApplication);
    connect(m_removeExcludedApplicationButton, &QPushButton::clicked, this,
            &VTRLExcludedApplicationsPreferencePaneController::removeExcludedApplication);
    connect(m_resetExcludedApplicationsButton, &QPushButton::clicked, this,
            &VTRLExcludedApplicationsPreferencePaneController::resetExcludedApplications);
    connect(m_revealExcludedApplicationsButton, &QPushButton::clicked, this,
            &VTRLExcludedApplicationsPreferencePaneController::revealInFileManager);
    // Both signals lead to the same slot, since replacing the rows can alter what is selected just
    // as a click can.
    connect(m_excludedApplicationsController, &VTRLArrayController::selectionChanged, this,
            &VTRLExcludedApplicationsPreferencePaneController::selectionDidChange);
    connect(m_excludedApplicationsController, &VTRLArrayController::arrangedObjectsChanged, this,
            &VTRLExcludedApplicationsPreferencePaneController::selectionDidChange);

    // The nib's texts, then the label fitted to its text.
    m_labelTextField->setText(text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_LABEL_"));
    m_applicationTableColumn->setTitle(text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_APPLICATION_COLUMN_"));
    m_addExcludedApplicationButton->setToolTip(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_ADD_BUTTON_TOOLTIP_"));
    m_removeExcludedApplicationButton->setToolTip(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_REMOVE_BUTTON_TOOLTIP_"));
    m_resetExcludedApplicationsButton->setToolTip(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_RESET_BUTTON_TOOLTIP_"));
    m_revealExcludedApplicationsButton->setToolTip(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_REVEAL_BUTTON_TOOLTIP_"));
    m_resetExcludedApplicationsButton->setText(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_RESET_BUTTON_LABEL_"));
    m_revealExcludedApplicationsButton->setText(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_REVEAL_BUTTON_LABEL_"));

    ExclusionListTab::fitToLabel(parts);
    // Gives the reveal button its first state. The add, remove and reset buttons get theirs from
    // runningChanged, which update calls.
    selectionDidChange();
}

void VTRLExcludedApplicationsPreferencePaneController::buildProcessNameSheet()
{
    m_processNameSheet = new QDialog(m_view);
    m_processNameSheet->setObjectName(QStringLiteral("processNameSheet"));
    m_processNameSheet->setWindowModality(Qt::WindowModal);
    m_processNameSheet->resize(kProcessNameSheetSize);
    m_processNameSheetLabel = new QLabel(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_ADD_PROCESS_NAME_SHEET_LABEL_"), m_processNameSheet);
    m_processNameSheetLabel->setObjectName(QStringLiteral("processNameSheetLabel"));
    m_processNameSheetLabel->setWordWrap(true);
    m_processNameTextField = new QLineEdit(m_processNameSheet);
    m_processNameTextField->setObjectName(QStringLiteral("processNameTextField"));
    m_addProcessNameButton = new QPushButton(
        text("_EXCLUDED_APPLICATION_PREFERENCE_PANE_ADD_PROCESS_NAME_BUTTON_LABEL_"), m_processNameSheet);
    m_addProcessNameButton->setObjectName(QStringLiteral("addProcessNameButton"));
    // Return in the text field presses this button. While the field is empty the button is
    // disabled and Return adds nothing.
    m_addProcessNameButton->setDefault(true);
    m_cancelProcessNameSheetButton = new QPushButton(text("_CANCEL_"), m_processNameSheet);
    m_cancelProcessNameSheetButton->setObjectName(QStringLiteral("cancelProcessNameSheetButton"));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_cancelProcessNameSheetButton);
    buttons->addWidget(m_addProcessNameButton);
    auto* layout = new QVBoxLayout(m_processNameSheet);
    layout->addWidget(m_processNameSheetLabel);
    layout->addWidget(m_processNameTextField);
    layout->addLayout(buttons);

    // The completions of the running processes' names, asked afresh as the text changes.
    auto* names = new QStringListModel(m_processNameSheet);
    auto* completer = new QCompleter(names, m_processNameSheet);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_processNameTextField->setCompleter(completer);
    // textEdited reports typing but not changes made by code, so clearing the field in
    // addProcessName does not scan the process table. The model is the connection's context, which
    // ends the connection when the model is deleted.
    connect(m_processNameTextField, &QLineEdit::textEdited, names,
            [names](const QString& typed) { names->setStringList(completionsForPartialName(typed)); });
    // textChanged also reports changes made by code, such as a clear, so the button follows the
    // field however its text came about.
    connect(m_processNameTextField, &QLineEdit::textChanged, this, [this](const QString& typed) {
        if (m_addProcessNameButton)
            m_addProcessNameButton->setEnabled(!typed.isEmpty());
    });
    connect(m_addProcessNameButton, &QPushButton::clicked, this,
            &VTRLExcludedApplicationsPreferencePaneController::confirmProcessNameSheet);
    connect(m_cancelProcessNameSheetButton, &QPushButton::clicked, this,
            &VTRLExcludedApplicationsPreferencePaneController::cancelProcessNameSheet);
    // Escape rejects the dialog without pressing Cancel, so this road is connected too. The dialog
    // is already hidden by then, and the visibility test in the slot makes the call do nothing.
    connect(m_processNameSheet, &QDialog::rejected, this,
            &VTRLExcludedApplicationsPreferencePaneController::cancelProcessNameSheet);
}

void VTRLExcludedApplicationsPreferencePaneController::update()
{
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    // An existing connection is kept. A second one would run runningChanged twice for each
    // announcement.
    if (!m_runningConnection) {
        // The manager may announce from any thread; the tab hears it on its own.
        m_runningConnection = connect(manager, &VTRLDaemonManager::runningChanged, this,
                                      &VTRLExcludedApplicationsPreferencePaneController::runningChanged);
    }
    // The signal tells of later changes only, so the present state is read once by hand. The same
    // holds for the list, which is asked for at the end.
    runningChanged();
    if (!m_changeObserver)
        m_changeObserver = std::make_unique<platform::DistributedNotificationObserver>(
            QString::fromLatin1(kExcludedApplicationsDidChangeNotification),
            [this](const platform::DistributedNotification&) { updateExcludedApplications(); });
    updateExcludedApplications();
}

void VTRLExcludedApplicationsPreferencePaneController::willbeRemoved()
{
    disconnect(m_runningConnection);
    // An empty handle is what update takes for "not connected", so a tab that is shown again
    // connects afresh. The reset of the observer serves the same purpose.
    m_runningConnection = {};
    m_changeObserver.reset();
    m_excludedApplicationsController->setContent({});
}

void VTRLExcludedApplicationsPreferencePaneController::updateExcludedApplications()
{
    // The queued blocks hold this guarded pointer instead of this, because the tab may be deleted
    // before the answer arrives. It is tested on the main thread, where the tab lives and dies, so
    // it cannot turn null between the test and the call.
    QPointer<VTRLExcludedApplicationsPreferencePaneController> tab(this);
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    m_queries.addOperationWithBlock([tab, manager] {
        // This call may wait for the daemon, which is why it runs on the queue and not on the main
        // thread. An absent answer becomes an empty list, so the table looks the same as when
        // nothing is excluded.
        const std::optional<QStringList> entries = manager->excludedApplications();
        QVariantList rows;
        for (const ExcludedApplicationRows::Row& row :
             ExcludedApplicationRows::rowsForStrings(entries.value_or(QStringList())))
            rows.append(tableRow(row));
        // The rows are finished before they are handed over, and the array controller is touched
        // on the main thread alone.
        platform::MainQueue::async([tab, rows] {
            if (tab)
                tab->setRows(rows);
        });
    });
}

void VTRLExcludedApplicationsPreferencePaneController::setRows(const QVariantList& rows)
{
    // The content is set before the signal, so a listener already finds the new rows.
    m_excludedApplicationsController->setContent(rows);
    emit excludedApplicationsUpdated();
}

QVariant VTRLExcludedApplicationsPreferencePaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1String(kAnySelectedApplicationExistsKey)) {
        // The disk is asked at each reading and nothing is cached. The search ends at the first
        // file found, and an empty selection gives false.
        const QVariantList selected = m_excludedApplicationsController->selectedObjects();
        return std::any_of(selected.begin(), selected.end(), rowFileExists);
    }
    if (key == QLatin1String(kIsDaemonRunningKey))
        return VTRLDaemonManager::sharedInstance()->running();
    return VTRLExclusionTabController::valueForUndefinedKey(key);
}

bool VTRLExcludedApplicationsPreferencePaneController::isExcludableURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    bool iOSApplication = false;
    // Applications are judged first and finally: a mobile one is refused here and does not get a
    // second chance as a folder below.
    if (files->isApplicationAtURL(url, &iOSApplication))
        return !iOSApplication;
    // What is left passes only as a plain folder. "/opt/tools" is accepted if it is a directory,
    // while a document or a package that is no application is refused.
    return files->isDirectoryAtURL(url) && !files->isBundleAtURL(url);
}

Qt::DropAction VTRLExcludedApplicationsPreferencePaneController::tableViewValidateDrop(
    VTRLTableView*, const QList<QUrl>& urls, int, DropOperation)
{
    // One usable URL is enough to accept the drag. The others are skipped one by one when the drop
    // is made.
    return std::any_of(urls.begin(), urls.end(), isExcludableURL) ? Qt::CopyAction : Qt::IgnoreAction;
}

bool VTRLExcludedApplicationsPreferencePaneController::tableViewAcceptDrop(VTRLTableView*,
                                                                           const QList<QUrl>& urls, int,
                                                                           DropOperation)
{
    bool added = false;
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    for (const QUrl& url : urls) {
        if (!isExcludableURL(url))
            continue;
        // The cleaned path is what the list stores: "/opt/tools/" goes out as "/opt/tools".
        // panelShouldEnableURL cleans its paths the same way, so the two must stay alike for its
        // comparison to match.
        manager->addExcludedApplication(QDir::cleanPath(url.toLocalFile()));
        added = true;
    }
    // One query and one notification serve the whole drop, however many URLs it held. A drop with
    // nothing usable causes neither.
    if (added)
        didChangeExcludedApplications();
    return added;
}

std::unique_ptr<VTRLTableCellView>
VTRLExcludedApplicationsPreferencePaneController::tableViewViewForTableColumnRow(VTRLTableView* table,
                                                                                 VTRLTableColumn*, int)
{
    auto view = std::make_unique<VTRLTableCellView>();
    const int width = table->viewport()->width();
    VTRLCellViewElement* icon = view->addImageView(QLatin1String(kIconKey));
    icon->bindValue(QLatin1String(kIconKey));
    icon->setFrame(QRectF(4, 4, 16, 16));
    VTRLCellViewElement* name = view->addTextField(QLatin1String(kLocalizedFilenameKey));
    name->bindValue(QLatin1String(kLocalizedFilenameKey));
    // The text starts at 26, after the icon's 4 + 16 and a gap of 6, and leaves 4 at the right. A
    // viewport of 200 gives a width of 170; one of 20 would give -10 and is held at 0.
    name->setFrame(QRectF(26, 4, std::max(0, width - 30), 16));
    return view;
}

bool VTRLExcludedApplicationsPreferencePaneController::panelShouldEnableURL(const QUrl& url) const
{
    // The comparison is with the rows now shown, so an application added elsewhere stays
    // selectable until the next query has answered.
    return isExcludableURL(url) && !listedEntries().contains(QDir::cleanPath(url.toLocalFile()));
}

QStringList VTRLExcludedApplicationsPreferencePaneController::completionsForPartialName(const QString& typed)
{
    // An empty text is a prefix of each name, so it yields the names of all processes that have
    // one.
    const QString prefix = typed.toLower();
    QSet<QString> seen;
    QStringList names;
    for (const auto& process : VTRLSystemAuxiliaries::processTable()) {
        // An entry of the table may be null, and it is then skipped like a process without a name.
        const QString name = process ? process->name() : QString();
        if (name.isEmpty() || !name.toLower().startsWith(prefix) || seen.contains(name))
            continue;
        // The set compares exactly, although the prefix test ignores case: "Bash" and "bash" are
        // both offered, but ten processes called "bash" give one name.
        seen.insert(name);
        names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return StringAdditions::localizedCaseInsensitiveCompare(a, b) < 0;
    });
    return names;
}

void VTRLExcludedApplicationsPreferencePaneController::addExcludedApplication()
{
    // The menu opens with its corner at the button's top left. popup returns at once, and the
    // chosen action calls addApplicationPath or addProcessName later.
    if (m_addMenu && m_addExcludedApplicationButton)
        m_addMenu->popup(m_addExcludedApplicationButton->mapToGlobal(QPoint(0, 0)));
}

void VTRLExcludedApplicationsPreferencePaneController::addApplicationPath()
{
    const std::shared_ptr<VTRLOpenPanel> panel = VTRLOpenPanel::openPanel();
    panel->setCanCreateDirectories(false);
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    // The panel can outlive the tab, so the filter holds a guarded pointer and enables nothing
    // once the tab is gone.
    panel->setShouldEnableURL([tab = QPointer<VTRLExcludedApplicationsPreferencePaneController>(this)](
                                  const QUrl& url) { return tab && tab->panelShouldEnableURL(url); });
    QWidget* window = m_container ? m_container->window() : nullptr;
    panel->beginSheetModalForWindow(window, [tab = QPointer<VTRLExcludedApplicationsPreferencePaneController>(
                                                 this)](int result, const QList<QUrl>& urls) {
        // A cancelled sheet or an empty choice leaves without a query or a notification, since
        // nothing has changed.
        if (!tab || result != VTRLOpenPanel::NSModalResponseOK || urls.isEmpty())
            return;
        for (const QUrl& url : urls)
            VTRLDaemonManager::sharedInstance()->addExcludedApplication(QDir::cleanPath(url.toLocalFile()));
        tab->didChangeExcludedApplications();
    });
}

void VTRLExcludedApplicationsPreferencePaneController::addProcessName()
{
    m_processNameTextField->clear();
    // Clearing a field that is already empty emits no textChanged, so on the first opening nothing
    // else would disable the button.
    m_addProcessNameButton->setEnabled(false);
    // A sheet on the preferences window, placed as the application places its sheets.
    if (const VTRLDialogHost* host = VTRLDialogHost::installed())
        host->positionSheet(m_processNameSheet);
    // open returns at once. The outcome arrives through the buttons' slots, not as a result here.
    m_processNameSheet->open();
}

void VTRLExcludedApplicationsPreferencePaneController::cancelProcessNameSheet()
{
    if (m_processNameSheet && m_processNameSheet->isVisible())
        m_processNameSheet->hide();
}

void VTRLExcludedApplicationsPreferencePaneController::confirmProcessNameSheet()
{
    m_processNameSheet->hide();
    // Hiding the sheet leaves its text in place, so it can still be read. It stays there until
    // addProcessName clears it for the next opening.
    const QString name = m_processNameTextField->text();
    if (name.isEmpty())
        return;
    VTRLDaemonManager::sharedInstance()->addExcludedApplication(name);
    didChangeExcludedApplications();
}

void VTRLExcludedApplicationsPreferencePaneController::removeExcludedApplication()
{
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    // The rows stay in the table during this loop and vanish when the query queued below has
    // answered. The string goes back just as it came, because a tidied one might no longer match
    // the daemon's entry.
    for (const QVariant& row : m_excludedApplicationsController->selectedObjects())
        manager->removeExcludedApplication(entryOf(row));
    didChangeExcludedApplications();
}

void VTRLExcludedApplicationsPreferencePaneController::resetExcludedApplications()
{
    VTRLDaemonManager::sharedInstance()->resetExcludedApplications();
    didChangeExcludedApplications();
}

void VTRLExcludedApplicationsPreferencePaneController::revealInFileManager()
{
    // Existence is checked again for each row: the button is enabled when one selected file
    // exists, so others in the selection may be process names or missing files.
    for (const QVariant& row : m_excludedApplicationsController->selectedObjects())
        if (rowFileExists(row))
            platform::Workspace::selectFile(entryOf(row));
}

QStringList VTRLExcludedApplicationsPreferencePaneController::listedEntries() const
{
    QStringList entries;
    for (const QVariant& row : m_excludedApplicationsController->arrangedObjects())
        entries.append(entryOf(row));
    return entries;
}

void VTRLExcludedApplicationsPreferencePaneController::runningChanged()
{
    didChangeValueForKey(QLatin1String(kIsDaemonRunningKey));
    const bool running = VTRLDaemonManager::sharedInstance()->running();
    // These three change the daemon's list and need it running. The reveal button is left out
    // because it works on local files and follows the selection.
    for (QPushButton* button :
         {m_addExcludedApplicationButton.data(), m_removeExcludedApplicationButton.data(),
          m_resetExcludedApplicationsButton.data()})
        if (button)
            button->setEnabled(running);
}

void VTRLExcludedApplicationsPreferencePaneController::selectionDidChange()
{
    didChangeValueForKey(QLatin1String(kAnySelectedApplicationExistsKey));
    // The button reads the same key that observers are told about, so both rest on one rule in
    // valueForUndefinedKey.
    if (m_revealExcludedApplicationsButton)
        m_revealExcludedApplicationsButton->setEnabled(
            valueForKey(QLatin1String(kAnySelectedApplicationExistsKey)).toBool());
}

void VTRLExcludedApplicationsPreferencePaneController::didChangeExcludedApplications()
{
    // The manager must have been given the change before this is called, since the query reads the
    // list back from it. The table shows the outcome once the query has answered, not on return.
    updateExcludedApplications();
    postDidChange();
}
