/*
 * Lists archives found on disk and turns a chosen one back into files in a new folder. A search is
 * one block on the search manager's queue that posts each find to the main thread, where
 * addArchive drops repeats and fills the array controller behind the table. Conversions use the
 * same queue while the main thread sits in a modal dialog, then act on the outcome it stored. Each
 * search has its own shared cancel flag, set by a newer search, by closing and by the destructor,
 * and a posted step checks it just before it runs.
 */
#include "app/panes/uninstall/VTRLArchiveConverterPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/UninstallPaneRows.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneDescriptionView.h"
#include "app/svg/SVGData.h"

#include "core/archives/VTRLArchive.h"
#include "core/archives/VTRLDiskImage.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/VTRLMetadataQuery.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/TildePaths.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>

namespace {

constexpr char kLocalizedFilenameKey[] = "localizedFilename";
constexpr char kOperationRunningKey[] = "operationRunning";
constexpr char kPathColumn[] = "path";

using KitStrings::text;

bool sameURL(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::StripTrailingSlash) == b.adjusted(QUrl::StripTrailingSlash);
}

// The URL an item from outside names: a file URL, or the first of a list of them.
QUrl archiveOfItem(const QVariant& item)
{
    if (item.typeId() == QMetaType::QUrl)
        return item.toUrl();
    if (item.canConvert<QList<QUrl>>()) {
        const QList<QUrl> urls = item.value<QList<QUrl>>();
        // An empty list falls through to the invalid URL below, which callers detect with
        // isValid().
        if (!urls.isEmpty())
            return urls.first();
    }
    return {};
}

} // namespace

// The invalid QVariant yields an invalid URL in archiveOfItem, so this path goes straight to the
// search without converting anything.
VTRLArchiveConverterPaneController::VTRLArchiveConverterPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLArchiveConverterPaneController(container, description, QVariant())
{}

VTRLArchiveConverterPaneController::VTRLArchiveConverterPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
    : m_paneDescription(description)
{
    // This must come first: the controller, table and button bar used below are created in
    // buildView. It is called from this constructor's body because a virtual call made while a
    // base class is still being constructed would not reach this class's buildView.
    initWithContainer(container);
    if (m_descriptionView)
        m_descriptionView->setPaneDescription(description);
    m_archivesController->setSortDescriptors(
        {VTRLSortDescriptor(QLatin1String(kLocalizedFilenameKey), true,
                            VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});

    const auto makeBarButton = [](const char* titleKey, const char* toolTipKey, const char* icon,
                                  int alignment) {
        auto* button = new VTRLButtonBarButton();
        button->barCell()->setTitle(text(titleKey));
        button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(icon)));
        button->setToolTip(text(toolTipKey));
        button->setButtonAlignment(alignment);
        return button;
    };
    m_extractButton = makeBarButton("_EXTRACT_", "_TOOLTIP_EXTRACT_", "ExtractIcon.svg", 0);
    connect(m_extractButton, &VTRLButtonBarButton::clicked, this,
            &VTRLArchiveConverterPaneController::extract);
    m_reloadButton = makeBarButton("_RELOAD_", "_TOOLTIP_RELOAD_", "ReloadIcon.svg", -1);
    connect(m_reloadButton, &VTRLButtonBarButton::clicked, this, &VTRLArchiveConverterPaneController::reload);
    m_buttonBar->setButtons({m_reloadButton, m_extractButton});
    // The binding watches the number of selected objects, so the Extract button follows the
    // table's selection.
    m_extractButton->validateWithObjects({QVariant::fromValue<QObject*>(m_archivesController)},
                                         {QStringLiteral("selectedObjects.@count")});
    // The key here is "!operationRunning". The flag is read through valueForUndefinedKey, and
    // setOperationRunning announces its changes, so both must keep using the same key text.
    m_reloadButton->validateWithObjects({QVariant::fromValue<QObject*>(this)},
                                        {QLatin1Char('!') + QLatin1String(kOperationRunningKey)});

    // The flag is already false from its initializer. What this call adds is the change notice,
    // sent once the Reload button has been bound.
    setOperationRunning(false);
    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_placeholderView->setInfoString(text("_ARCHIVE_CONVERTER_PANE_NO_RESULTS_LABEL_"));

    // The conversion goes ahead of the search because both use one serial queue: in the other
    // order the progress dialog would stay up until the whole search had finished. The call
    // returns only when the user has cancelled the panel or the conversion has been dealt with.
    if (const QUrl archive = archiveOfItem(item); archive.isValid())
        updateItem(item);
    searchArchives();
}

VTRLArchiveConverterPaneController::~VTRLArchiveConverterPaneController()
{
    // The worker holds its own reference to the flag, so setting it here still reaches a search
    // that outlives the pane. Nothing waits for that search to end.
    if (m_searchCancelled)
        m_searchCancelled->store(true);
    // The bar belongs to the view tree and may be destroyed first; the QPointer is then null and
    // there is nothing to empty.
    if (m_buttonBar)
        m_buttonBar->removeAllButtons();
}

QWidget* VTRLArchiveConverterPaneController::buildView()
{
    m_descriptionView = new VTRLPaneDescriptionView();
    m_descriptionView->resize(600, 400);

    m_scrollView = new VTRLBarHostingScrollView(m_descriptionView);
    m_scrollView->setGeometry(m_descriptionView->rect());
    m_archivesController = new VTRLArrayController(this);
    m_archivesTable = new VTRLTableView();
    m_archivesTable->setHeaderHidden(true);
    m_archivesTable->setRowHeight(kRowHeight);
    m_archivesTable->addTableColumn(new VTRLTableColumn(QLatin1String(kPathColumn)));
    // The model maps the "path" column to each object's localizedFilename, the same key the
    // constructor sorts by. The table is its parent and so deletes it.
    auto* model = new VTRLArrayControllerModel(
        m_archivesController, {{QLatin1String(kPathColumn), QLatin1String(kLocalizedFilenameKey)}},
        m_archivesTable);
    m_archivesTable->setModel(model);
    // Qt item views install a fresh selection model in setModel, so this has to follow that call;
    // taken earlier, it would be a selection model the table no longer uses.
    model->setSelectionModel(m_archivesTable->selectionModel());
    // The factory is registered under the identifier that tableViewViewForTableColumnRow asks for.
    // Changing one without the other leaves the rows without this cell view.
    m_archivesTable->registerCellViewFactory(QLatin1String(kPathColumn), [] {
        return UninstallPaneRows::makePathCellView(VTRLPathCell::kNoSupplement);
    });
    m_archivesTable->setDelegate(this);
    if (QHeaderView* header = m_archivesTable->header())
        header->setStretchLastSection(true);
    m_scrollView->setDocumentView(m_archivesTable);
    m_descriptionView->setView(m_scrollView);

    VTRLBarView* bar = m_scrollView->barView();
    m_buttonBar = new VTRLButtonBar(bar);
    m_buttonBar->setGeometry(bar->rect());
    // No layout manages the button bar inside its host, so eventFilter copies the host's rectangle
    // to it on each resize.
    bar->installEventFilter(this);
    return m_descriptionView;
}

bool VTRLArchiveConverterPaneController::eventFilter(QObject* watched, QEvent* event)
{
    // The placeholder keeps filling the pane by itself (it is laid over it as an overlay).
    if (event->type() == QEvent::Resize && m_scrollView && watched == m_scrollView->barView() && m_buttonBar)
        m_buttonBar->setGeometry(m_scrollView->barView()->rect());
    // The resize is passed on rather than consumed, so the bar still handles its own event.
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

std::unique_ptr<VTRLTableCellView>
VTRLArchiveConverterPaneController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*,
                                                                   int)
{
    return table->makeViewWithIdentifier(QLatin1String(kPathColumn));
}

// An empty, invalid or non-local item is ignored without a notice. The constructor tests only
// validity, so the local-file check here also covers an item given at opening.
void VTRLArchiveConverterPaneController::updateItem(const QVariant& item)
{
    const QUrl archive = archiveOfItem(item);
    if (archive.isValid() && archive.isLocalFile())
        convert(archive);
}

void VTRLArchiveConverterPaneController::willBeClosed()
{
    // The flag ends a block that is already running, as it polls the flag between entries and
    // results, and it also silences steps already posted to the main thread. The operation itself
    // is cancelled as well if it still exists. A conversion has no such flag and is not stopped
    // from here.
    if (m_searchCancelled)
        m_searchCancelled->store(true);
    if (const auto operation = m_searchOperation.lock())
        operation->cancel();
}

// Runs on the worker thread during a search, so it must not touch pane state. A stored "~/Old"
// becomes the folder Old in the user's home.
QUrl VTRLArchiveConverterPaneController::archiveDirectory()
{
    const QVariant stored = VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
        QLatin1String(kArchiveManagerConfigurationName));
    // A configuration that is missing, empty or not a string falls back to the default folder
    // under Documents.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return QUrl::fromLocalFile(platform::expandingTildeInPath(stored.toString()));
    const QString documents = platform::folderPath(platform::Folder::Documents, platform::UserDomain);
    return QUrl::fromLocalFile(QDir(platform::expandingTildeInPath(documents))
                                   .filePath(text("_ARCHIVE_MANAGER_DEFAULT_ARCHIVES_DIRECTORY_NAME_")));
}

void VTRLArchiveConverterPaneController::addArchive(const QUrl& url)
{
    // The folder scan and the metadata query can both report the same file, so each new URL is
    // compared with the whole list. Listed objects that are not paths are passed over.
    for (const QVariant& listed : m_archivesController->content()) {
        const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(listed));
        if (path && sameURL(path->url(), url))
            return;
    }
    auto path = std::make_shared<VTRLPath>();
    path->setURL(url);
    // Without a localized form the plain URL is used, so the row still has a name to show and sort
    // by.
    path->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url));
    if (const auto iconCache = VTRLPathSearchControllerManager::manager()->iconCache())
        path->setIcon(iconCache->iconForFileAtURL(url));
    hideNoResultsPlaceholderView();
    // The path is added only after its URLs and icon are set, so the list first sees it complete.
    m_archivesController->addObject(VTRLModelObject::variant(path));
}

void VTRLArchiveConverterPaneController::searchArchives()
{
    setOperationRunning(true);
    // The earlier search is silenced before the new one starts. Its closing step would otherwise
    // set operationRunning to false while the new search is still at work.
    if (m_searchCancelled)
        m_searchCancelled->store(true);
    // A new flag is made instead of resetting the old one, because the earlier worker may still
    // hold that one and would take a reset as leave to continue.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_searchCancelled = cancelled;
    const QPointer<VTRLArchiveConverterPaneController> self(this);
    // Wraps a step so that the pane and the flag are checked when it runs on the main thread, not
    // when it is posted. A find posted just before a reload is thus dropped instead of landing in
    // the emptied list. The worker only copies the QPointer and never dereferences it.
    const auto onMain = [self, cancelled](std::function<void(VTRLArchiveConverterPaneController*)> step) {
        return [self, cancelled, step = std::move(step)] {
            if (self && !cancelled->load())
                step(self);
        };
    };
    const auto queue = VTRLPathSearchControllerManager::manager()->ioOperationQueue();
    // The block captures no pane pointer of its own; archiveDirectory is static, and pane calls go
    // through onMain.
    m_searchOperation = queue->addOperationWithBlock([onMain, cancelled] {
        const QString folder = archiveDirectory().toLocalFile();
        // A missing folder is no error: the search goes on with the metadata query.
        if (QFileInfo(folder).isDir()) {
            // The filter takes directories as well as files, and hidden entries too, so an archive
            // stored as a folder is also found.
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& entry : entries) {
                if (cancelled->load())
                    break;
                // suffix() is the part after the last dot, so "Old.app.VXA" gives "VXA", matches
                // once lowercased and is kept.
                if (entry.suffix().toLower() != QLatin1String(kArchiveExtension))
                    continue;
                const QUrl url = QUrl::fromLocalFile(entry.absoluteFilePath());
                platform::MainQueue::async(onMain([url](auto* pane) { pane->addArchive(url); }));
            }
        }
        if (!cancelled->load()) {
            VTRLMetadataQuery query;
            query.setString(QLatin1String(kArchiveQuery));
            query.setAttributes({QStringLiteral("kMDItemPath")});
            query.executeWithResultHandler([&](const QVariant& result) {
                if (cancelled->load())
                    return false;
                if (result.typeId() == QMetaType::QString && !result.toString().isEmpty()) {
                    const QUrl url = QUrl::fromLocalFile(result.toString());
                    // Unlike the folder scan, this waits until the main thread has handled the
                    // result, so finds do not pile up there. The main thread must therefore never
                    // block on this queue without running its event loop.
                    platform::MainQueue::sync(onMain([url](auto* pane) { pane->addArchive(url); }));
                }
                return true;
            });
        }
        // These two steps are posted after the finds and count on the main queue keeping its
        // order: the list is tested for emptiness once the finds are in, and the running state is
        // cleared last. For a cancelled search both do nothing.
        platform::MainQueue::async(onMain([](auto* pane) { pane->showNoResultsPlaceholderViewIfNeeded(); }));
        platform::MainQueue::async(onMain([](auto* pane) { pane->setOperationRunning(false); }));
    });
}

void VTRLArchiveConverterPaneController::showNoResultsPlaceholderViewIfNeeded()
{
    if (m_archivesController->content().isEmpty())
        PaneOverlays::putOnTop(m_placeholderView.get(), view());
}

void VTRLArchiveConverterPaneController::hideNoResultsPlaceholderView()
{
    // addArchive calls this for each new archive, so it also runs when the placeholder is not
    // showing. The pane keeps ownership, so the same view can be shown again later.
    PaneOverlays::takeAway(m_placeholderView.get());
}

void VTRLArchiveConverterPaneController::convert(const QUrl& archiveURL)
{
    auto panel = VTRLOpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(true);
    panel->setAllowsMultipleSelection(false);
    // Cancelling the panel ends here, before any folder is made or work is queued.
    if (panel->runModal() != VTRLOpenPanel::NSModalResponseOK || panel->URLs().isEmpty())
        return;
    const QUrl folder = panel->URLs().first();

    auto dialog = VTRLProgressDialog::dialog();
    dialog->setTitle(text("_ARCHIVE_CONVERTER_PANE_PROGRESS_LABEL_"));
    dialog->setIndeterminate(true);
    // The outcome is shown once the dialog's run has ended, outside its modal loop.
    struct Outcome
    {
        // Written and read on the main thread only, so it needs no lock. Empty means the
        // conversion has not reported yet.
        std::optional<Conversion> conversion;
        QPointer<QEventLoop> wait;
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker holds the dialog weakly, so a long conversion does not keep alive a dialog that
    // has already gone.
    const std::weak_ptr<VTRLProgressDialog> weakDialog = dialog;
    // The conversion takes its turn behind a search still on the queue, so the dialog may be
    // showing before the work begins.
    VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperationWithBlock(
        [archiveURL, folder, outcome, weakDialog] {
            const Conversion conversion = convertArchive(archiveURL, folder);
            platform::MainQueue::async([outcome, conversion, weakDialog] {
                // The result is stored before the dialog closes, since closing ends the modal run
                // and lets the code after it read the outcome.
                outcome->conversion = conversion;
                if (const auto shown = weakDialog.lock())
                    shown->close();
                if (outcome->wait)
                    outcome->wait->quit();
            });
        });
    // The posted step needs a running main event loop, so even a very quick conversion cannot try
    // to close the dialog before this run has started.
    dialog->beginModalForWindow(nullptr);
    // A run that ended otherwise (the application quitting) still waits for the conversion.
    if (!outcome->conversion) {
        // The test above and the posted step share the main thread, so the result cannot slip in
        // between the test and exec() and leave this loop without its quit.
        QEventLoop wait;
        outcome->wait = &wait;
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // From here on only locals and static functions are used, so this part does not depend on the
    // pane having outlived the dialog.
    if (outcome->conversion->restored)
        platform::Workspace::selectFile(outcome->conversion->target.toLocalFile());
    else
        showConversionFailure(archiveURL);
}

void VTRLArchiveConverterPaneController::showConversionFailure(const QUrl& archiveURL)
{
    auto notice = VTRLMessageDialog::dialog();
    notice->setButtons(VTRLMessageDialog::kConfirmButton);
    notice->setTitle(text("_ARCHIVE_CONVERTER_PANE_CONVERSION_FAILED_LABEL_"));
    notice->setMessage(
        KitStrings::localizedFormat(QStringLiteral("_ARCHIVE_CONVERTER_PANE_CONVERSION_FAILED_MESSAGE_"),
                                    {QFileInfo(archiveURL.toLocalFile()).fileName()}));
    notice->beginModalForWindow(nullptr, {});
}

void VTRLArchiveConverterPaneController::extract()
{
    // Counted before the selection is looked at, so a press with nothing selected or a cancelled
    // folder panel counts too. Archives that arrive through updateItem are not counted.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(QLatin1String(kConvertCountKey));
    const QVariantList selected = m_archivesController->selectedObjects();
    if (selected.isEmpty())
        return;
    if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(selected.first())))
        convert(path->url());
}

void VTRLArchiveConverterPaneController::reload()
{
    // Steps of the earlier search cannot refill the list in between: they need the main thread,
    // which is busy here until searchArchives has set their cancel flag.
    m_archivesController->setContent({});
    hideNoResultsPlaceholderView();
    searchArchives();
}

QVariant VTRLArchiveConverterPaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1String(kOperationRunningKey))
        return m_operationRunning;
    return VTRLNibLoadingViewController::valueForUndefinedKey(key);
}

void VTRLArchiveConverterPaneController::setOperationRunning(bool running)
{
    // The value changes before the notice goes out, so an observer that reads it back gets the new
    // state. The notice is sent even when the value stays the same.
    m_operationRunning = running;
    didChangeValueForKey(QLatin1String(kOperationRunningKey));
}

QUrl VTRLArchiveConverterPaneController::freeTargetURL(const QUrl& folder, const QString& name)
{
    const QDir dir(folder.toLocalFile());
    QString candidate = dir.filePath(name);
    // exists() follows links and is false for a link whose target is missing, so the link test
    // keeps such a name from being taken as free. With "Old" and "Old 2" present, the loop tries
    // 2, then 3, and returns "Old 3".
    for (quint64 number = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number)
        candidate = dir.filePath(name + QLatin1Char(' ') + QString::number(number));
    return QUrl::fromLocalFile(candidate);
}

VTRLArchiveConverterPaneController::Conversion
VTRLArchiveConverterPaneController::convertArchive(const QUrl& archiveURL, const QUrl& folder)
{
    Conversion conversion;
    // completeBaseName removes only the last extension: "Tool 1.2.vxa" gives "Tool 1.2", where
    // baseName would stop at "Tool 1". The target is set even if the restore fails, so callers
    // must check restored first.
    conversion.target = freeTargetURL(folder, QFileInfo(archiveURL.toLocalFile()).completeBaseName());
    const QString target = conversion.target.toLocalFile();
    // The folder is made once there is something to restore into it, and taken away again
    // (when still empty) after a restore that failed.
    const auto makeTarget = [&target] { return QDir().mkpath(target); };
    const auto holdsItems = [&target] {
        return !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    if (VTRLArchive::canOpenArchiveAtURL(archiveURL)) {
        VTRLArchive archive(archiveURL);
        archive.load();
        // The entries are tested first, so an archive that loaded none never gets a folder.
        if (!archive.entries().isEmpty() && makeTarget()) {
            archive.convert(conversion.target);
            conversion.restored = holdsItems();
        }
    } else {
        VTRLDiskImage image(archiveURL);
        if (image.mount() == VTRLDiskImageResult::Done) {
            // The folder is made only after the image has mounted, and nothing is copied if that
            // fails.
            const bool converted =
                makeTarget() && image.convert(conversion.target) == VTRLDiskImageResult::Done;
            // Unmounting happens whether or not the copy worked, so a failed conversion does not
            // leave the image attached.
            image.unmount();
            conversion.restored = converted && holdsItems();
        }
    }
    if (!conversion.restored)
        QDir().rmdir(target);
    return conversion;
}
