/*
 * Builds a tab for editing a list of excluded folders, with the array controller's rows as the
 * working copy. An edit reads the URLs from the rows, changes that list, puts it back with
 * setListedURLs and then calls save, which reads the rows once more; the order of the last two
 * steps therefore matters. ExcludedDirectoryRules decides what may be added and does the loading
 * and saving. The check box stands apart from the list: it flips a stored user default and posts a
 * notification within the application.
 */
#include "app/preferences/VTRLExcludedDirectoriesPreferencePaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/preferences/ExclusionListTab.h"
#include "app/preferences/ExclusionTabLayout.h"
#include "app/shell/model/ExcludedDirectoryRules.h"
#include "core/files/VTRLFileManager.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char kDirectoryColumn[] = "directory";

QString text(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

QUrl urlOfRow(const QVariant& row)
{
    // A row without the key gives an empty URL, not an error.
    return row.toMap().value(QLatin1String(ExcludedDirectoryRules::kURLKey)).toUrl();
}

} // namespace

VTRLExcludedDirectoriesPreferencePaneController::VTRLExcludedDirectoriesPreferencePaneController(
    QObject* parent)
    : VTRLExclusionTabController(parent)
{
    buildView();
}

VTRLExcludedDirectoriesPreferencePaneController::~VTRLExcludedDirectoriesPreferencePaneController()
{
    // The view may have been deleted already; the guarded pointer is then null and this does
    // nothing.
    delete m_view.data();
}

void VTRLExcludedDirectoriesPreferencePaneController::buildView()
{
    using namespace ExcludedDirectoryRules;
    const ExclusionListTab::Parts parts = ExclusionListTab::build(
        this, this,
        {"excludedDirectoriesView", "excludedDirectoriesTableView", kDirectoryColumn,
         "addExcludedDirectoryButton", "removeExcludedDirectoryButton"},
        [](const QVariant& row) {
            return row.toMap().value(QLatin1String(kLocalizedURLKey)).toUrl().toLocalFile();
        });
    m_excludedDirectoriesController = parts.rows;
    m_view = parts.view;
    m_labelTextField = parts.label;
    m_container = parts.container;
    m_excludedDirectoriesTableView = parts.table;
    m_directoryTableColumn = parts.column;
    m_addExcludedDirectoryButton = parts.addButton;
    m_removeExcludedDirectoryButton = parts.removeButton;
    // These two controls are not among the parts that build returns, so they are made here, as
    // children of the same container.
    m_hideCheckBox = new QCheckBox(m_container);
    m_hideCheckBox->setObjectName(QStringLiteral("hideCheckBox"));
    m_revealButton = new QPushButton(m_container);
    m_revealButton->setObjectName(QStringLiteral("revealButton"));

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_addExcludedDirectoryButton);
    buttons->addWidget(m_removeExcludedDirectoryButton);
    buttons->addSpacing(12);
    buttons->addWidget(m_hideCheckBox);
    buttons->addStretch(1);
    buttons->addWidget(m_revealButton);
    auto* layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 8);
    // The stretch of 1 gives the table all spare height, while the row of buttons keeps its own.
    layout->addWidget(m_excludedDirectoriesTableView, 1);
    layout->addLayout(buttons);

    connect(m_addExcludedDirectoryButton, &QPushButton::clicked, this,
            &VTRLExcludedDirectoriesPreferencePaneController::addExcludedDirectory);
    connect(m_removeExcludedDirectoryButton, &QPushButton::clicked, this,
            &VTRLExcludedDirectoriesPreferencePaneController::removeExcludedDirectory);
    connect(m_revealButton, &QPushButton::clicked, this,
            &VTRLExcludedDirectoriesPreferencePaneController::revealInFileManager);
    // clicked is sent for the user's clicks but not for setChecked, so setting the box from the
    // stored value does not flip that value again.
    connect(m_hideCheckBox, &QCheckBox::clicked, this,
            &VTRLExcludedDirectoriesPreferencePaneController::hide);
    connect(m_excludedDirectoriesController, &VTRLArrayController::selectionChanged, this,
            &VTRLExcludedDirectoriesPreferencePaneController::selectionDidChange);
    // New rows can change the selection without a click, so the buttons are brought up to date for
    // this signal too.
    connect(m_excludedDirectoriesController, &VTRLArrayController::arrangedObjectsChanged, this,
            &VTRLExcludedDirectoriesPreferencePaneController::selectionDidChange);

    // The nib's texts, then the label fitted to its text.
    m_labelTextField->setText(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_LABEL_"));
    m_directoryTableColumn->setTitle(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_DIRECTORY_COLUMN_"));
    m_revealButton->setText(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_REVEAL_BUTTON_LABEL_"));
    m_revealButton->setToolTip(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_REVEAL_BUTTON_TOOLTIP_"));
    m_addExcludedDirectoryButton->setToolTip(
        text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_ADD_BUTTON_TOOLTIP_"));
    m_removeExcludedDirectoryButton->setToolTip(
        text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_REMOVE_BUTTON_TOOLTIP_"));
    m_hideCheckBox->setText(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_HIDE_BUTTON_LABEL_"));
    m_hideCheckBox->setToolTip(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_HIDE_BUTTON_TOOLTIP_"));
    m_hideCheckBox->setChecked(areRelatedFilesHiddenInExcludedDirectories());

    ExclusionTabLayout::Frames frames = ExclusionTabLayout::nibFrames();
    // The label's height is measured for the container's width, so its text has to be set before
    // this. The frames used below are the fitted ones, which keeps view, label and container in
    // step with each other.
    frames =
        ExclusionTabLayout::fitLabel(frames, m_labelTextField->heightForWidth(int(frames.container.width())));
    m_view->resize(frames.view.size().toSize());
    m_labelTextField->setGeometry(ExclusionTabLayout::flipped(frames.label, frames.view.height()));
    m_container->setGeometry(ExclusionTabLayout::flipped(frames.container, frames.view.height()));
    // Sets the reveal and remove buttons for the state at the start, before a signal has come.
    selectionDidChange();
}

void VTRLExcludedDirectoriesPreferencePaneController::update()
{
    // The stored list replaces whatever the table shows. This is done at once on the calling
    // thread, unlike the applications tab, which waits for a query.
    setListedURLs(ExcludedDirectoryRules::loadExcludedDirectoryURLs());
}

void VTRLExcludedDirectoriesPreferencePaneController::willbeRemoved()
{
    // Only the display is emptied. save must not be called after this, or it would store an empty
    // list.
    m_excludedDirectoriesController->setContent({});
}

QVariant VTRLExcludedDirectoriesPreferencePaneController::valueForUndefinedKey(const QString& key) const
{
    if (key != QLatin1String(kAnySelectedDirectoryExistsKey))
        return VTRLExclusionTabController::valueForUndefinedKey(key);
    // The selected folders are looked up on disk at each reading. One that exists is enough, and
    // an empty selection gives false.
    const QVariantList selected = m_excludedDirectoriesController->selectedObjects();
    return std::any_of(selected.begin(), selected.end(), [](const QVariant& row) {
        return VTRLFileManager::sharedInstance()->fileExistsAtURL(urlOfRow(row));
    });
}

bool VTRLExcludedDirectoriesPreferencePaneController::canAddDirectory(const QUrl& url,
                                                                      QList<QUrl>* replacing) const
{
    // The URL is judged against the rows now shown, and the list of replaced entries is passed
    // through for the rules to fill.
    return ExcludedDirectoryRules::canAddDirectory(listedURLs(), url, replacing);
}

Qt::DropAction VTRLExcludedDirectoriesPreferencePaneController::tableViewValidateDrop(VTRLTableView*,
                                                                                      const QList<QUrl>& urls,
                                                                                      int, DropOperation)
{
    // The list is read from the rows once and used for all dragged URLs. A single droppable one
    // accepts the drag.
    const QList<QUrl> listed = listedURLs();
    const bool any = std::any_of(urls.begin(), urls.end(), [&](const QUrl& url) {
        return ExcludedDirectoryRules::isDroppableDirectory(listed, url);
    });
    return any ? Qt::CopyAction : Qt::IgnoreAction;
}

bool VTRLExcludedDirectoriesPreferencePaneController::tableViewAcceptDrop(VTRLTableView*,
                                                                          const QList<QUrl>& urls, int,
                                                                          DropOperation)
{
    QList<QUrl> listed = listedURLs();
    // The rules work on a local copy. If they report that nothing was added, the drop is refused
    // and neither the rows nor the stored list is touched.
    if (!ExcludedDirectoryRules::addDroppedDirectories(listed, urls))
        return false;
    setListedURLs(listed);
    save();
    return true;
}

std::unique_ptr<VTRLTableCellView>
VTRLExcludedDirectoriesPreferencePaneController::tableViewViewForTableColumnRow(VTRLTableView* table,
                                                                                VTRLTableColumn*, int)
{
    auto view = std::make_unique<VTRLTableCellView>();
    const int width = table->viewport()->width();
    VTRLCellViewElement* icon = view->addImageView(QLatin1String(ExcludedDirectoryRules::kIconKey));
    icon->bindValue(QLatin1String(ExcludedDirectoryRules::kIconKey));
    icon->setFrame(QRectF(4, 4, 16, 16));
    VTRLCellViewElement* name =
        view->addTextField(QLatin1String(ExcludedDirectoryRules::kLocalizedFilenameKey));
    name->bindValue(QLatin1String(ExcludedDirectoryRules::kLocalizedFilenameKey));
    // The 30 is the text's start of 26 plus a margin of 4: a viewport of 300 leaves 270, and one
    // narrower than 30 gives 0 instead of a negative width.
    name->setFrame(QRectF(26, 4, std::max(0, width - 30), 16));
    return view;
}

bool VTRLExcludedDirectoriesPreferencePaneController::panelShouldEnableURL(const QUrl& url) const
{
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    // Packages are directories on disk too, so they need a test of their own to be kept out. A
    // folder already in the list is greyed out as well.
    return files->isDirectoryAtURL(url) && !files->isBundleAtURL(url) && !listedURLs().contains(url);
}

void VTRLExcludedDirectoriesPreferencePaneController::addExcludedDirectory()
{
    const std::shared_ptr<VTRLOpenPanel> panel = VTRLOpenPanel::openPanel();
    panel->setCanCreateDirectories(false);
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setShouldEnableURL([tab = QPointer<VTRLExcludedDirectoriesPreferencePaneController>(this)](
                                  const QUrl& url) { return tab && tab->panelShouldEnableURL(url); });
    QWidget* window = m_container ? m_container->window() : nullptr;
    panel->beginSheetModalForWindow(window, [tab = QPointer<VTRLExcludedDirectoriesPreferencePaneController>(
                                                 this)](int result, const QList<QUrl>& urls) {
        if (!tab || result != VTRLOpenPanel::NSModalResponseOK || urls.isEmpty())
            return;
        // The list is read when the sheet answers, not when it opens, so edits made in between are
        // kept.
        QList<QUrl> listed = tab->listedURLs();
        ExcludedDirectoryRules::addChosenDirectories(listed, urls);
        tab->setListedURLs(listed);
        tab->save();
    });
}

void VTRLExcludedDirectoriesPreferencePaneController::removeExcludedDirectory()
{
    const QVariantList selected = m_excludedDirectoriesController->selectedObjects();
    // Without a selection nothing is rewritten or saved.
    if (selected.isEmpty())
        return;
    QList<QUrl> listed = listedURLs();
    // removeAll takes out each equal URL, so a folder listed twice disappears entirely when one of
    // its rows is removed.
    for (const QVariant& row : selected)
        listed.removeAll(urlOfRow(row));
    setListedURLs(listed);
    save();
}

void VTRLExcludedDirectoriesPreferencePaneController::revealInFileManager()
{
    for (const QVariant& row : m_excludedDirectoriesController->selectedObjects()) {
        const QUrl url = urlOfRow(row);
        // The folder may have gone since the button was enabled, and a selection may mix present
        // and missing ones, so each is checked again here.
        if (VTRLFileManager::sharedInstance()->fileExistsAtURL(url))
            platform::Workspace::selectFile(url.toLocalFile());
    }
}

void VTRLExcludedDirectoriesPreferencePaneController::hide()
{
    // The stored value is flipped, not copied from the box: a stored false becomes true whatever
    // the box shows. The box is then set from the stored value, so the two agree afterwards.
    platform::UserDefaults::standard().setValue(QString::fromLatin1(kHideRelatedFilesKey),
                                                !areRelatedFilesHiddenInExcludedDirectories());
    if (m_hideCheckBox) {
        const QSignalBlocker quiet(m_hideCheckBox);
        m_hideCheckBox->setChecked(areRelatedFilesHiddenInExcludedDirectories());
    }
    // Posted after the default is written, so that an observer reading it finds the new value.
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kHideRelatedFilesDidChangeNotification), this);
}

bool VTRLExcludedDirectoriesPreferencePaneController::areRelatedFilesHiddenInExcludedDirectories()
{
    return platform::UserDefaults::standard().boolValue(QString::fromLatin1(kHideRelatedFilesKey));
}

QList<QUrl> VTRLExcludedDirectoriesPreferencePaneController::listedURLs() const
{
    QList<QUrl> urls;
    // The URLs keep the order in which the rows are arranged, and save stores them in that order.
    for (const QVariant& row : m_excludedDirectoriesController->arrangedObjects())
        urls.append(urlOfRow(row));
    return urls;
}

void VTRLExcludedDirectoriesPreferencePaneController::setListedURLs(const QList<QUrl>& urls)
{
    QVariantList rows;
    for (const QUrl& url : urls)
        rows.append(ExcludedDirectoryRules::makeRow(url));
    // The whole content is replaced in one step, even when a single folder was added or removed.
    m_excludedDirectoriesController->setContent(rows);
}

void VTRLExcludedDirectoriesPreferencePaneController::save()
{
    // What is saved is what the rows hold, so setListedURLs has to come first; otherwise the old
    // list would be stored again.
    ExcludedDirectoryRules::saveExcludedDirectoryURLs(listedURLs());
}

void VTRLExcludedDirectoriesPreferencePaneController::selectionDidChange()
{
    didChangeValueForKey(QLatin1String(kAnySelectedDirectoryExistsKey));
    if (m_revealButton)
        m_revealButton->setEnabled(valueForKey(QLatin1String(kAnySelectedDirectoryExistsKey)).toBool());
    // Removing needs a selection but no folder on disk, so an entry whose folder was deleted can
    // still be taken off the list though it cannot be revealed.
    if (m_removeExcludedDirectoryButton)
        m_removeExcludedDirectoryButton->setEnabled(
            !m_excludedDirectoriesController->selectedObjects().isEmpty());
}
