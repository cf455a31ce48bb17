// The pane's lower half: the list of applications and process names whose files the
// service never records, with the controls that change it.
#include "companions/prefpane/VTRLDaemonPreferencePane.h"
#include "companions/prefpane/VTRLTextFieldCell.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLProcess.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/proc/MainQueue.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

namespace Rows = ExcludedApplicationRows;

// The table item's role that holds the index of its row in the pane's rows.
constexpr int kRowIndexRole = Qt::UserRole;

// A row of the table: ordered by its name as the rows sort, not by Qt's plain text order.
class ExcludedApplicationItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Qt calls this for a pair of items whenever the table sorts. Column 0 holds the displayed
    // name, so the order follows what the user reads.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return Rows::displaysBefore(text(0), other.text(0));
    }
};

// Observer and poster both take the name from here; if they differed, changes made in one process
// would go unseen in the other.
QString notificationName()
{
    return QString::fromLatin1(Rows::kExcludedApplicationsDidChangeNotification);
}

} // namespace

// Expects the table and the four buttons to exist already, and creates only the sheet and its
// contents. It is meant to run once: a second call would connect the buttons again, so one click
// would act twice, and would replace the sheet the members point to.
void VTRLDaemonPreferencePane::buildExcludedApplicationsEditor()
{
    // One reload at a time keeps an older reading of the list from finishing after a newer one and
    // overwriting it.
    m_excludedApplicationsQueue.setMaxConcurrentOperationCount(1);
    QTreeWidget* table = m_excludedApplicationsTableView;
    table->setItemDelegate(new prefpane::VTRLTextFieldCell(table));
    // An item view receives its drag and drop events on the viewport, not on the tree widget
    // itself, so the filter has to sit there for eventFilter to see them.
    m_excludedApplicationsViewport = table->viewport();
    m_excludedApplicationsViewport->installEventFilter(this);
    QObject::connect(table, &QTreeWidget::itemSelectionChanged, this,
                     &VTRLDaemonPreferencePane::selectionDidChange);
    // Nothing is selected yet; selectionDidChange sets the state from here on.
    m_revealInFinderButton->setEnabled(false);

    QObject::connect(m_addExcludedApplicationButton, &QToolButton::clicked, this,
                     &VTRLDaemonPreferencePane::addExcludedApplication);
    QObject::connect(m_removeExcludedApplicationButton, &QToolButton::clicked, this,
                     &VTRLDaemonPreferencePane::removeExcludedApplication);
    QObject::connect(m_resetExcludedApplicationsButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::resetExcludedApplications);
    QObject::connect(m_revealInFinderButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::revealInFinder);

    // The sheet that asks for a process name: a window-modal dialog on the pane's window.
    m_processNameSheet = new QDialog(table->window());
    m_processNameSheet->setObjectName(QStringLiteral("processNameSheet"));
    m_processNameSheet->setWindowModality(Qt::WindowModal);
    m_processNameLabelTextField = new QLabel(text(QStringLiteral("PROCESS_NAME_TITLE")));
    m_processNameLabelTextField->setObjectName(QStringLiteral("processNameLabelTextField"));
    m_processNameTextField = new QLineEdit;
    m_processNameTextField->setObjectName(QStringLiteral("processNameTextField"));
    m_processNameTextField->setMinimumWidth(260);
    m_addProcessNameButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_ADD")));
    m_addProcessNameButton->setObjectName(QStringLiteral("addProcessNameButton"));
    m_addProcessNameButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_ADD")));
    // Return in the text field presses this button. While the field is empty the button is
    // disabled, so Return adds nothing.
    m_addProcessNameButton->setDefault(true);
    m_cancelProcessNameInputSheetButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_CANCEL")));
    m_cancelProcessNameInputSheetButton->setObjectName(QStringLiteral("cancelProcessNameInputSheetButton"));
    m_cancelProcessNameInputSheetButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_CANCEL")));
    // The roles only decide where the buttons stand. The box's own accepted and rejected signals
    // are not connected; the clicks are connected one by one below.
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_cancelProcessNameInputSheetButton, QDialogButtonBox::RejectRole);
    buttons->addButton(m_addProcessNameButton, QDialogButtonBox::AcceptRole);
    auto* field = new QHBoxLayout;
    field->addWidget(m_processNameLabelTextField);
    field->addWidget(m_processNameTextField, 1);
    auto* sheetLayout = new QVBoxLayout(m_processNameSheet);
    sheetLayout->addLayout(field);
    sheetLayout->addWidget(buttons);

    // The completions are made afresh at every change; the completer only shows them.
    m_processNameCompleter = new QCompleter(new QStringListModel(m_processNameSheet), m_processNameSheet);
    m_processNameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    // Tells the completer to assume no order in the model, so the names may stay in the order
    // Rows::completions gives them.
    m_processNameCompleter->setModelSorting(QCompleter::UnsortedModel);
    m_processNameCompleter->setCompletionMode(QCompleter::PopupCompletion);
    m_processNameTextField->setCompleter(m_processNameCompleter);
    // textChanged also fires when code changes the text or a completion is taken, so the Add
    // button and the offers follow those changes too.
    QObject::connect(m_processNameTextField, &QLineEdit::textChanged, this,
                     &VTRLDaemonPreferencePane::controlTextDidChange);
    QObject::connect(m_addProcessNameButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::confirmProcessNameSheet);
    QObject::connect(m_cancelProcessNameInputSheetButton, &QPushButton::clicked, this,
                     &VTRLDaemonPreferencePane::cancelProcessNameSheet);
    // Escape closes the sheet as Cancel does.
    QObject::connect(m_processNameSheet, &QDialog::rejected, this, [this] {
        if (m_processNameSheet->isVisible())
            cancelProcessNameSheet();
    });
}

// The handler uses the pane directly without a guard; it can do so because the observer belongs to
// the pane and goes away with it. A notification carries no list, it only prompts a fresh reading
// through updateExcludedApplications.
void VTRLDaemonPreferencePane::observeExcludedApplications()
{
    // The main application changes the list too.
    m_excludedApplicationsObserver = std::make_unique<platform::DistributedNotificationObserver>(
        notificationName(),
        [this](const platform::DistributedNotification&) { updateExcludedApplications(); });
}

// Reads and sorts the list on the queue, away from the interface, then hands the finished rows to
// setExcludedApplications on the main queue. The call returns before the table changes;
// excludedApplicationsDidUpdate tells when it has.
void VTRLDaemonPreferencePane::updateExcludedApplications()
{
    // The manager is copied out so that the block never reaches through the pane from the queue.
    // The guarded pointer is tested only on the main queue, since the pane may be gone by the time
    // the rows arrive.
    VTRLDaemonManager* manager = m_daemonManager;
    QPointer<VTRLDaemonPreferencePane> pane(this);
    m_excludedApplicationsQueue.addOperationWithBlock([manager, pane] {
        // A reading that yields no value is shown like an empty list.
        QList<Rows::Row> rows = Rows::rowsForStrings(manager->excludedApplications().value_or(QStringList()));
        Rows::sortRows(rows);
        platform::MainQueue::async([pane, rows] {
            if (pane)
                pane->setExcludedApplications(rows);
        });
    });
}

// Replaces the whole table, so the user's selection is lost at each reload. Items and m_rows must
// be replaced together, because each item finds its row by index.
void VTRLDaemonPreferencePane::setExcludedApplications(const QList<Rows::Row>& rows)
{
    QTreeWidget* table = m_excludedApplicationsTableView;
    // Clearing the table could report a changed selection while items and rows are out of step.
    // The signals stay blocked, and selectionDidChange is called by hand once both agree.
    const QSignalBlocker quiet(table);
    table->clear();
    m_rows = rows;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        auto* item = new ExcludedApplicationItem;
        item->setText(0, m_rows[i].localizedFilename);
        item->setToolTip(0, m_rows[i].localizedFilename);
        item->setData(0, prefpane::VTRLTextFieldCell::kIconRole, m_rows[i].icon);
        // The index into m_rows, not the position in the table, so an item still finds its row
        // after the table is sorted another way.
        item->setData(0, kRowIndexRole, int(i));
        table->addTopLevelItem(item);
    }
    selectionDidChange();
    // The blocker silences the table alone; this signal comes from the pane and still goes out.
    emit excludedApplicationsDidUpdate();
}

// Returns copies, so callers may change the list while they walk the result. An item whose index
// falls outside m_rows is passed over.
QList<Rows::Row> VTRLDaemonPreferencePane::selectedRows() const
{
    QList<Rows::Row> rows;
    for (const QTreeWidgetItem* item : m_excludedApplicationsTableView->selectedItems()) {
        const qsizetype index = item->data(0, kRowIndexRole).toInt();
        if (index >= 0 && index < m_rows.size())
            rows << m_rows[index];
    }
    return rows;
}

QVariant VTRLDaemonPreferencePane::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1String(kAnySelectedApplicationExistsKey))
        return Rows::anyExists(selectedRows());
    // An unknown key gives an invalid value, which reads as false through toBool.
    return {};
}

// One existing entry in the selection is enough to enable the button; revealInFinder then sorts
// out the entries that don't exist.
void VTRLDaemonPreferencePane::selectionDidChange()
{
    m_revealInFinderButton->setEnabled(
        valueForUndefinedKey(QLatin1String(kAnySelectedApplicationExistsKey)).toBool());
}

// Call this after the manager has changed the list, and once per batch of changes. It reloads this
// pane's table and tells the other processes to reload theirs.
void VTRLDaemonPreferencePane::excludedApplicationsDidChange()
{
    updateExcludedApplications();
    platform::DistributedNotificationCenter::post(notificationName(), {});
}

// The menu is shown without waiting, so the function returns while it is still open. It deletes
// itself when closed, so the returned pointer must not be kept beyond that.
QMenu* VTRLDaemonPreferencePane::addExcludedApplication()
{
    auto* menu = new QMenu(m_addExcludedApplicationButton);
    menu->setObjectName(QStringLiteral("addExcludedApplicationMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(text(QStringLiteral("ADD_EXCLUDED_APPLICATION_PATH")), this,
                    &VTRLDaemonPreferencePane::addApplicationPath);
    menu->addAction(text(QStringLiteral("ADD_EXCLUDED_APPLICATION_PROCESS_NAME")), this,
                    &VTRLDaemonPreferencePane::addProcessName);
    menu->popup(
        m_addExcludedApplicationButton->mapToGlobal(m_addExcludedApplicationButton->rect().bottomLeft()));
    return menu;
}

// Returns as soon as the panel is up; the chosen paths are added later in the completion block.
void VTRLDaemonPreferencePane::addApplicationPath()
{
    std::shared_ptr<VTRLOpenPanel> panel = VTRLOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    panel->setCanCreateDirectories(false);
    panel->setShouldEnableURL(&Rows::isExcludableURL);
    // The pane's host places no sheets: this one hangs from the window's top edge.
    QWidget* window = m_view ? m_view->window() : nullptr;
    // The positioner is set for the panel class, not for this one panel, and may outlive the
    // window, hence the guarded pointer. For a window at x 100 and 800 wide, a sheet 500 wide
    // lands at 100 + (800 - 500) / 2 = 250.
    VTRLOpenPanel::setSheetPositioner([window = QPointer<QWidget>(window)](QWidget* sheet) {
        if (!window)
            return;
        const QRect frame = window->geometry();
        sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, frame.y());
    });
    QPointer<VTRLDaemonPreferencePane> pane(this);
    panel->beginSheetModalForWindow(window, [pane](int result, const QList<QUrl>& urls) {
        if (!pane || result != VTRLOpenPanel::NSModalResponseOK || urls.isEmpty())
            return;
        // All paths are added first and announced once, so choosing ten files causes one reload
        // rather than ten.
        for (const QUrl& url : urls)
            pane->m_daemonManager->addExcludedApplication(url.toLocalFile());
        pane->excludedApplicationsDidChange();
    });
    // A package is chosen whole, never browsed: entering one goes back to its folder with
    // the package selected.
    if (QFileDialog* dialog = panel->dialog()) {
        // The dialog is also the connection's context, so the handler ends with it and its
        // captured pointer stays valid.
        QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, [dialog](const QString& folder) {
            if (!VTRLFileManager::sharedInstance()->isBundleAtURL(QUrl::fromLocalFile(folder)))
                return;
            // Entering /opt/Tool.app returns to /opt with Tool.app selected.
            dialog->setDirectory(QFileInfo(folder).absolutePath());
            dialog->selectFile(folder);
        });
    }
}

void VTRLDaemonPreferencePane::addProcessName()
{
    m_processNameTextField->clear();
    // Clearing a field that is already empty emits no textChanged, so the button is disabled here
    // explicitly.
    m_addProcessNameButton->setEnabled(false);
    // open() doesn't wait; the outcome arrives through confirmProcessNameSheet or
    // cancelProcessNameSheet.
    m_processNameSheet->open();
    m_processNameTextField->setFocus();
}

// Runs at each change of the field. It reads the process table anew each time, so the offers
// include processes started since the sheet opened; an empty field skips that reading.
void VTRLDaemonPreferencePane::controlTextDidChange()
{
    const QString typed = m_processNameTextField->text();
    m_addProcessNameButton->setEnabled(!typed.isEmpty());
    QStringList names;
    if (!typed.isEmpty()) {
        for (const std::shared_ptr<VTRLProcess>& process : VTRLSystemAuxiliaries::processTable())
            names << process->name();
    }
    const QStringList offered = Rows::completions(typed, names);
    // The cast holds because buildExcludedApplicationsEditor gave the completer a
    // QStringListModel.
    static_cast<QStringListModel*>(m_processNameCompleter->model())->setStringList(offered);
    // Without the focus, as when the field is cleared before the sheet opens, no popup may appear.
    if (offered.isEmpty() || !m_processNameTextField->hasFocus()) {
        m_processNameCompleter->popup()->hide();
        return;
    }
    m_processNameCompleter->setCompletionPrefix(typed);
    m_processNameCompleter->complete();
}

// The name is taken exactly as typed, without trimming. An empty one closes the sheet and leaves
// the list alone.
void VTRLDaemonPreferencePane::confirmProcessNameSheet()
{
    const QString name = m_processNameTextField->text();
    m_processNameCompleter->popup()->hide();
    m_processNameSheet->hide();
    if (name.isEmpty())
        return;
    m_daemonManager->addExcludedApplication(name);
    excludedApplicationsDidChange();
}

void VTRLDaemonPreferencePane::cancelProcessNameSheet()
{
    m_processNameCompleter->popup()->hide();
    m_processNameSheet->hide();
}

// Removes by the row's stored string, the form the list keeps, not by the displayed name. With
// nothing selected the list stays as it is, but the reload and the notification still follow.
void VTRLDaemonPreferencePane::removeExcludedApplication()
{
    for (const Rows::Row& row : selectedRows())
        m_daemonManager->removeExcludedApplication(row.string);
    excludedApplicationsDidChange();
}

void VTRLDaemonPreferencePane::resetExcludedApplications()
{
    m_daemonManager->resetExcludedApplications();
    excludedApplicationsDidChange();
}

void VTRLDaemonPreferencePane::revealInFinder()
{
    // Each row is tested by itself, since the button is enabled as soon as one selected entry
    // exists.
    for (const Rows::Row& row : selectedRows()) {
        if (Rows::anyExists({row}))
            platform::Workspace::selectFile(row.url.toLocalFile());
    }
}

// Local files that may be excluded, in the order they were dragged. Missing data or data without
// URLs gives an empty list, which both drop methods treat as a refusal.
QStringList VTRLDaemonPreferencePane::excludablePaths(const QMimeData* data) const
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && Rows::isExcludableURL(url))
            paths << url.toLocalFile();
    }
    return paths;
}

// 1 accepts the drag and 0 refuses it; one suitable file among several is enough.
int VTRLDaemonPreferencePane::validateDrop(const QMimeData* data) const
{
    return unlocked() && !excludablePaths(data).isEmpty() ? 1 : 0;
}

// Checks the lock and the paths again rather than relying on validateDrop, since the lock may have
// closed during the drag. Unsuitable files in a mixed drop are left out and the others are added.
bool VTRLDaemonPreferencePane::acceptDrop(const QMimeData* data)
{
    if (!unlocked())
        return false;
    const QStringList paths = excludablePaths(data);
    if (paths.isEmpty())
        return false;
    for (const QString& path : paths)
        m_daemonManager->addExcludedApplication(path);
    excludedApplicationsDidChange();
    return true;
}

// Returning true for the drag events keeps the table's own drop handling from running as well;
// other events pass on untouched.
bool VTRLDaemonPreferencePane::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_excludedApplicationsViewport || watched != m_excludedApplicationsViewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (validateDrop(drag->mimeData()) == 1) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A copy action tells the source to keep its files; with a move it might remove them after
        // the drop.
        drop->setDropAction(Qt::CopyAction);
        if (acceptDrop(drop->mimeData()))
            drop->accept();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
