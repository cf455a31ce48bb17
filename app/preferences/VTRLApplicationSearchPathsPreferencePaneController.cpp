/*
 * Keeps the volumes and folders in which applications are searched, follows what is mounted and
 * lets the user edit the list in an outline. m_volumes holds one property map per volume UUID, and
 * m_visibleVolumes the ordered UUIDs the outline shows. awakeFromNib() loads the stored rows;
 * start() later connects to the volume manager, and each change then runs through updating,
 * filtering, sorting and reloading. Edits change m_volumes first, are saved, and then reach the
 * search through updateApplicationCacheAdapter(). Unknown volumes are passed over, added at once
 * or handed to askAboutNewVolumes().
 */
#include "app/preferences/VTRLApplicationSearchPathsPreferencePaneController.h"

#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLDialogHost.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/preferences/VTRLApplicationSearchPathsDirectoryCell.h"
#include "app/preferences/VTRLApplicationSearchPathsVolumeCell.h"
#include "app/preferences/VTRLPreferencePaneBackground.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/volumes/VTRLVolumeManager.h"
#include "platform/plist/UserDefaults.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/WorkspaceIcons.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

using namespace ApplicationSearchPaths;

namespace {

// The pane's layout (y-down); the info text's fitting moves everything below it.
constexpr QSize kViewSize(480, 376);
// These are the frames before fitting: the text ends at 14 + 34 = 48 and the list starts 8 below
// it, a gap that fitInfoTextField() keeps.
constexpr QRect kInfoTextFieldFrame(20, 14, 440, 34);
constexpr QRect kContainerViewFrame(20, 56, 440, 226);
constexpr QRect kAddButtonFrame(20, 286, 30, 24);
constexpr QRect kRemoveButtonFrame(52, 286, 30, 24);
constexpr QRect kAutoUpdateCheckBoxFrame(20, 318, 440, 22);
constexpr QRect kRecognizeDiskImagesCheckBoxFrame(20, 342, 440, 22);
constexpr int kEnabledColumnWidth = 30;
constexpr QSize kIconSize(32, 32);

// Shared by every pane of the process, so setStartDelays() has to run before the pane it is meant
// for awakes; a timer already running keeps its delay.
int g_startDelayMs = VTRLApplicationSearchPathsPreferencePaneController::kStartDelayMs;
int g_startRetryIntervalMs = VTRLApplicationSearchPathsPreferencePaneController::kStartRetryIntervalMs;
VTRLApplicationSearchPathsPreferencePaneController::SearchVolumesReceiver& searchVolumesReceiver()
{
    // Empty until one is set, and while it is empty the search controller gets the volumes.
    static VTRLApplicationSearchPathsPreferencePaneController::SearchVolumesReceiver receiver;
    return receiver;
}

using KitStrings::text;

QString keyOf(const char* name)
{
    return ApplicationSearchPaths::key(name);
}

// Outline items are plain values told apart by type: a volume is a string with its UUID, a folder
// a list of exactly two strings, the volume's UUID and the folder's URL.
bool isFolderItem(const QVariant& item)
{
    return item.metaType() == QMetaType::fromType<QStringList>() && item.toStringList().size() == 2;
}

bool isVolumeItem(const QVariant& item)
{
    // The exact type is compared, since a string list with one element would convert to a string
    // as well.
    return item.metaType() == QMetaType::fromType<QString>();
}

QImage iconOf(const QUrl& url)
{
    return platform::WorkspaceIcons::iconForFile(url.toLocalFile(), kIconSize);
}

bool boolOf(const QVariantMap& row, const char* name)
{
    // A missing key reads as false, so a row without a flag counts as off, not mounted or not the
    // system volume.
    return row.value(keyOf(name)).toBool();
}

// A stored value without what is never stored: the rows' icons, the folders' icons and
// displayed URLs.
QVariantMap storable(QVariantMap row)
{
    // The row came by value, so the caller's copy keeps its icons for drawing.
    row.remove(keyOf(kIconKey));
    QVariantList entries;
    for (const QVariant& value : row.value(keyOf(kPathsKey)).toList()) {
        QVariantMap entry = value.toMap();
        entry.remove(keyOf(kIconKey));
        entry.remove(keyOf(kLocalizedURLKey));
        entries.append(entry);
    }
    // Written back because the loop worked on copies; a row without folders gets an empty list
    // here.
    row.insert(keyOf(kPathsKey), entries);
    return row;
}

// Draws one row's volume column with the volume or the folder cell.
class SearchPathElement : public VTRLCellViewElement
{
public:
    explicit SearchPathElement(bool folder)
        : VTRLCellViewElement(Kind::Custom, QStringLiteral("searchPath")), m_folder(folder)
    {}

    void paint(QPainter& painter, const VTRLCellContext&) override
    {
        if (!cellView())
            return;
        const QRectF bounds = cellView()->bounds();
        // The element takes the whole cell, and its frame is brought up to date at each painting.
        setFrame(bounds);
        const QVariantMap value = cellView()->objectValue().toMap();
        if (m_folder)
            VTRLApplicationSearchPathsDirectoryCell().drawWithFrame(painter, bounds, value);
        else
            VTRLApplicationSearchPathsVolumeCell().drawWithFrame(painter, bounds, value);
    }

private:
    // Fixed when the view is made: true for a folder item, false for a volume.
    bool m_folder;
};

// The check box of a volume row, centred in its cell.
class CheckBoxCellView : public VTRLTableCellView
{
public:
    static constexpr qreal kSide = 18;

    void layoutElements(const QRectF& bounds) override
    {
        // In a cell 30 wide the box starts at 15 - 9 = 6 and leaves 6 free on the right.
        if (VTRLCellViewElement* box = elementWithIdentifier(QStringLiteral("checkBox")))
            box->setFrame(
                QRectF(bounds.center().x() - kSide / 2, bounds.center().y() - kSide / 2, kSide, kSide));
    }
};

} // namespace

VTRLApplicationSearchPathsPreferencePaneController::VTRLApplicationSearchPathsPreferencePaneController(
    QObject* parent)
    : OBPreferencePane(parent)
{}

VTRLApplicationSearchPathsPreferencePaneController::~VTRLApplicationSearchPathsPreferencePaneController()
{
    // The outline refers to this object as its data source and delegate and must not call back
    // into it once it is destroyed. The guard covers a pane whose view was never built.
    if (m_volumesOutlineView) {
        m_volumesOutlineView->setDataSource(nullptr);
        m_volumesOutlineView->setDelegate(nullptr);
    }
}

// ---- Class operations --------------------------------------------------------------------------

VTRLApplicationSearchPathsPreferencePaneController::SearchVolumes
VTRLApplicationSearchPathsPreferencePaneController::searchVolumes()
{
    return ApplicationSearchPaths::searchVolumes();
}

void VTRLApplicationSearchPathsPreferencePaneController::setStartDelays(int startMs, int retryMs)
{
    // A negative value brings the default back; 0 is kept and means the next pass of the event
    // loop.
    g_startDelayMs = startMs < 0 ? kStartDelayMs : startMs;
    g_startRetryIntervalMs = retryMs < 0 ? kStartRetryIntervalMs : retryMs;
}

void VTRLApplicationSearchPathsPreferencePaneController::setSearchVolumesReceiver(
    SearchVolumesReceiver receiver)
{
    // An empty receiver puts the search controller back in its place.
    searchVolumesReceiver() = std::move(receiver);
}

QString VTRLApplicationSearchPathsPreferencePaneController::relativePathFromURL(const QUrl& url,
                                                                                const QUrl& volumeURL,
                                                                                bool activeSystemVolume)
{
    return ApplicationSearchPaths::relativePathFromURL(url, volumeURL, activeSystemVolume);
}

QUrl VTRLApplicationSearchPathsPreferencePaneController::urlFromRelativePath(const QString& relativePath,
                                                                             const QUrl& volumeURL,
                                                                             bool activeSystemVolume)
{
    return ApplicationSearchPaths::urlFromRelativePath(relativePath, volumeURL, activeSystemVolume);
}

bool VTRLApplicationSearchPathsPreferencePaneController::shouldAutomaticallyUpdateVolumes()
{
    const QVariant value =
        platform::UserDefaults::standard().value(QString::fromLatin1(kAutoUpdateVolumesKey));
    // A switch that was never stored counts as on.
    return !value.isValid() || value.toBool();
}

bool VTRLApplicationSearchPathsPreferencePaneController::shouldRecognizeDiskImages()
{
    const QVariant value =
        platform::UserDefaults::standard().value(QString::fromLatin1(kRecognizeDiskImagesKey));
    // Disk images depend on the automatic update: with that off the answer is false, whatever is
    // stored for the images.
    return shouldAutomaticallyUpdateVolumes() && (!value.isValid() || value.toBool());
}

bool VTRLApplicationSearchPathsPreferencePaneController::shouldIgnoreDiskImageAtURL(const QUrl& url)
{
    // updateVolumes() passes the image URL of each new volume, which is empty for one that comes
    // from no image; such a volume is not ignored.
    if (url.isEmpty())
        return false;
    // Both paths are cleaned first, so a trailing slash or a ".." does not spoil the comparison.
    // With a temporary folder of /tmp, an image at /tmp/a.dmg is ignored.
    return URLAdditions::isParentDirectoryOfURL(QUrl::fromLocalFile(QDir::cleanPath(QDir::tempPath())),
                                                QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())));
}

// ---- The nib ------------------------------------------------------------------------------------

QWidget* VTRLApplicationSearchPathsPreferencePaneController::buildView()
{
    auto* view = new VTRLPreferencePaneBackground();
    view->resize(kViewSize);

    m_infoTextField = new VTRLTextField(QString(), view);
    m_infoTextField->setObjectName(QStringLiteral("infoTextField"));
    m_infoTextField->cell()->setLineBreakMode(KitStyle::LineBreakMode::WordWrap);
    m_infoTextField->setGeometry(kInfoTextFieldFrame);

    m_containerView = new QWidget(view);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->setGeometry(kContainerViewFrame);
    m_volumesOutlineView = new VTRLOutlineView(m_containerView);
    m_volumesOutlineView->setObjectName(QStringLiteral("volumesOutlineView"));
    m_volumesOutlineView->setGeometry(QRect(QPoint(0, 0), kContainerViewFrame.size()));
    m_volumesOutlineView->setRowHeight(kRowHeight);
    m_volumesOutlineView->header()->hide();
    auto* volumeColumn = new VTRLTableColumn(QString::fromLatin1(kVolumeColumn), m_volumesOutlineView);
    // 440 - 30 - 4 = 406, which leaves a little room beside the check box column.
    volumeColumn->setWidth(kContainerViewFrame.width() - kEnabledColumnWidth - 4);
    auto* enabledColumn = new VTRLTableColumn(QString::fromLatin1(kEnabledColumn), m_volumesOutlineView);
    enabledColumn->setWidth(kEnabledColumnWidth);
    enabledColumn->setResizingMask(VTRLTableColumn::NoResizing);
    m_volumesOutlineView->addTableColumn(volumeColumn);
    m_volumesOutlineView->addTableColumn(enabledColumn);

    m_addButton = new QPushButton(QStringLiteral("+"), view);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setGeometry(kAddButtonFrame);
    m_removeButton = new QPushButton(QStringLiteral("\u2212"), view);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setGeometry(kRemoveButtonFrame);
    // Nothing is selected yet; from the first announced change of kSelectedKey on, the handler
    // below decides.
    m_removeButton->setEnabled(false);

    m_autoUpdateCheckBox = new QCheckBox(view);
    m_autoUpdateCheckBox->setObjectName(QStringLiteral("autoUpdateCheckBox"));
    m_autoUpdateCheckBox->setGeometry(kAutoUpdateCheckBoxFrame);
    m_recognizeDiskImagesCheckBox = new QCheckBox(view);
    m_recognizeDiskImagesCheckBox->setObjectName(QStringLiteral("recognizeDiskImagesCheckBox"));
    m_recognizeDiskImagesCheckBox->setGeometry(kRecognizeDiskImagesCheckBoxFrame);

    // The check boxes' value bindings to the standard user defaults.
    connect(m_autoUpdateCheckBox, &QCheckBox::clicked, this, [](bool checked) {
        // clicked is not emitted by setChecked(), so showing a stored value writes nothing back.
        platform::UserDefaults::standard().setValue(QString::fromLatin1(kAutoUpdateVolumesKey), checked);
    });
    connect(m_recognizeDiskImagesCheckBox, &QCheckBox::clicked, this, [](bool checked) {
        platform::UserDefaults::standard().setValue(QString::fromLatin1(kRecognizeDiskImagesKey), checked);
    });
    connect(m_addButton, &QPushButton::clicked, this,
            &VTRLApplicationSearchPathsPreferencePaneController::addSearchPaths);
    connect(m_removeButton, &QPushButton::clicked, this,
            &VTRLApplicationSearchPathsPreferencePaneController::removeSearchPath);
    // The remove button's enabled binding.
    connect(this, &VTRLObservable::valueChanged, this, [this](const QString& key) {
        // The handler gets only the key, so the value is worked out anew from the outline's
        // selection.
        if (key == QLatin1String(kSelectedKey) && m_removeButton)
            m_removeButton->setEnabled(valueForUndefinedKey(key).toBool());
    });
    return view;
}

void VTRLApplicationSearchPathsPreferencePaneController::awakeFromNib()
{
    setTexts();
    showStoredSwitches();
    m_volumeManager = VTRLVolumeManager::volumeManager();
    m_volumes.clear();
    m_visibleVolumes.clear();
    // The rows are in place before the outline gets its data source, so its first questions
    // already find them. This call also settles m_initialized, on which the treatment of new
    // volumes depends.
    loadVolumes();
    m_volumesOutlineView->setDataSource(this);
    m_volumesOutlineView->setDelegate(this);
    fitInfoTextField();
    // Until start() gets through, the outline shows the stored rows, whatever is mounted by now.
    QTimer::singleShot(g_startDelayMs, this, &VTRLApplicationSearchPathsPreferencePaneController::start);
}

void VTRLApplicationSearchPathsPreferencePaneController::setTexts()
{
    m_infoTextField->setStringValue(text("_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_INFO_"));
    m_recognizeDiskImagesCheckBox->setText(
        text("_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_RECOGNIZE_DISK_IMAGES_CHECK_BOX_LABEL_"));
    m_recognizeDiskImagesCheckBox->setToolTip(
        text("_APPLICATION_SEARCH_PATH_PREFERENCE_PANE_RECOGNIZE_DISK_IMAGES_CHECK_BOX_TOOLTIP_"));
    m_autoUpdateCheckBox->setText(text("_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_CHECK_BOX_TOOLTIP_"));
    m_autoUpdateCheckBox->setToolTip(
        text("_APPLICATIONS_SEARCH_PATHS_PREFERENCE_PANE_DISK_IMAGES_CHECK_BOX_TOOLTIP_"));
}

void VTRLApplicationSearchPathsPreferencePaneController::fitInfoTextField()
{
    // Should contentView() be null, the text field's parent is used, which is the same widget, as
    // buildView() made it.
    QWidget* view = contentView();
    if (!view || !m_infoTextField)
        view = m_infoTextField ? m_infoTextField->parentWidget() : nullptr;
    if (!view)
        return;
    const QRect field = m_infoTextField->geometry();
    // Measured at the field's own width with practically no limit on the height, and rounded up so
    // the last line is not cut.
    const int needed = int(
        std::ceil(m_infoTextField->cell()->cellSizeForBounds(QRectF(0, 0, field.width(), 10000)).height()));
    // A text that needs 51 in the field of 34 gives 17: the list moves from 56 to 73 and the view
    // grows from 376 to 393. A shorter text gives a negative difference and moves everything up. A
    // second call with the same text gives 0.
    const int d = needed - field.height();
    // The field keeps its top and takes the difference; what lies below it moves with its
    // bottom, and the pane grows (or shrinks) by as much.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Only direct children are moved: the outline goes along with its container and would
        // otherwise shift twice.
        if (child != m_infoTextField)
            child->move(child->x(), child->y() + d);
    }
    m_infoTextField->setGeometry(field.adjusted(0, 0, 0, d));
    view->resize(view->width(), view->height() + d);
}

void VTRLApplicationSearchPathsPreferencePaneController::showStoredSwitches()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Each switch shows its own stored value, so the disk image box can be checked while
    // shouldRecognizeDiskImages() answers false because the automatic update is off.
    const auto stored = [&defaults](const char* name) {
        const QVariant value = defaults.value(QString::fromLatin1(name));
        return !value.isValid() || value.toBool();
    };
    const QSignalBlocker quietAuto(m_autoUpdateCheckBox);
    const QSignalBlocker quietImages(m_recognizeDiskImagesCheckBox);
    m_autoUpdateCheckBox->setChecked(stored(kAutoUpdateVolumesKey));
    m_recognizeDiskImagesCheckBox->setChecked(stored(kRecognizeDiskImagesKey));
}

QAbstractScrollArea* VTRLApplicationSearchPathsPreferencePaneController::volumesScrollView() const
{
    // The outline scrolls by itself, so there is no separate scroll view around it.
    return m_volumesOutlineView;
}

// ---- Following the volumes ----------------------------------------------------------------------

bool VTRLApplicationSearchPathsPreferencePaneController::mainWindowIsFree() const
{
    if (VTRLDialog::openDialogCount() > 0 || QApplication::activeModalWidget())
        return false;
    const VTRLDialogHost* host = VTRLDialogHost::installed();
    QWidget* main = host ? host->dialogParentWindow() : nullptr;
    // Without a host or a main window there is nothing to wait for.
    if (!main)
        return true;
    // findChildren() also returns windows whose parent is the main window, such as dialogs and
    // panels; a visible one means the window is busy.
    const QList<QWidget*> children = main->findChildren<QWidget*>();
    return std::none_of(children.begin(), children.end(),
                        [](const QWidget* child) { return child->isWindow() && child->isVisible(); });
}

void VTRLApplicationSearchPathsPreferencePaneController::start()
{
    // Once following, a further call must not connect again, or each change would be handled
    // twice.
    if (m_following)
        return;
    ++m_startAttempts;
    if (!mainWindowIsFree()) {
        // Tries again at the same interval for as long as the window is busy; there is no upper
        // limit.
        QTimer::singleShot(g_startRetryIntervalMs, this,
                           &VTRLApplicationSearchPathsPreferencePaneController::start);
        return;
    }
    if (!m_volumeManager)
        m_volumeManager = VTRLVolumeManager::volumeManager();
    m_following = true;
    connect(m_volumeManager, &VTRLVolumeManager::volumesChanged, this,
            &VTRLApplicationSearchPathsPreferencePaneController::volumesDidChange);
    // The signal reports later changes only, so the volumes mounted by now are taken in here.
    volumesDidChange();
}

void VTRLApplicationSearchPathsPreferencePaneController::volumesDidChange()
{
    // Comes first, because it sets the mounted flags that the filter reads.
    updateVolumes();
    filterVisibleVolumes();
    sortVisibleVolumes();
    reloadOutline();
}

void VTRLApplicationSearchPathsPreferencePaneController::rowsDidChange()
{
    // saveVolumes() writes only what m_visibleVolumes lists, so rows just added have to pass the
    // filter before they are saved.
    filterVisibleVolumes();
    sortVisibleVolumes();
    reloadOutline();
    saveVolumes();
    updateApplicationCacheAdapter();
}

void VTRLApplicationSearchPathsPreferencePaneController::refreshEntry(QVariantMap& entry,
                                                                      const QUrl& url) const
{
    // These three values hang on the URL and are replaced together. The relative path is left to
    // the caller, since it stays the same when the volume moves to another mount point.
    entry.insert(keyOf(kURLKey), url);
    entry.insert(keyOf(kLocalizedURLKey), VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url));
    entry.insert(keyOf(kIconKey), iconOf(url));
}

void VTRLApplicationSearchPathsPreferencePaneController::updateVolumes()
{
    if (!m_volumeManager)
        return;
    const QList<VTRLVolumePtr> mounted = m_volumeManager->volumes();
    QSet<QString> mountedUUIDs;
    for (const VTRLVolumePtr& volume : mounted)
        mountedUUIDs.insert(volume->uuid());
    // A volume that is gone keeps its row with the flag off: the filter hides it, and its folders
    // are back when it is mounted again during this run.
    for (auto it = m_volumes.begin(); it != m_volumes.end(); ++it)
        it->insert(keyOf(kMountedKey), mountedUUIDs.contains(it.key()));

    QList<VTRLVolumePtr> newVolumes;
    for (const VTRLVolumePtr& volume : mounted) {
        const QString uuid = volume->uuid();
        // A known volume keeps its switch and its folders; what depends on the mount point is
        // refreshed, as the volume may now be mounted elsewhere.
        const auto known = m_volumes.find(uuid);
        if (known != m_volumes.end()) {
            QVariantMap& row = *known;
            const QUrl volumeURL = volume->url();
            row.insert(keyOf(kTitleKey), VTRLLanguageAuxiliaries::localizedLastPathComponent(volumeURL));
            row.insert(keyOf(kIconKey), iconOf(volumeURL));
            row.insert(keyOf(kURLKey), volumeURL);
            row.insert(keyOf(kMountedKey), true);
            const bool active = boolOf(row, kActiveSystemVolumeKey);
            QVariantList entries = row.value(keyOf(kPathsKey)).toList();
            for (QVariant& value : entries) {
                QVariantMap entry = value.toMap();
                // The relative path is the lasting record of a folder, and its absolute URL is
                // derived from it for the present mount point.
                const QUrl url =
                    urlFromRelativePath(entry.value(keyOf(kRelativePathKey)).toString(), volumeURL, active);
                if (url != urlValue(entry.value(keyOf(kURLKey)))) {
                    refreshEntry(entry, url);
                } else {
                    // The URL is unchanged, but a row fresh from the file lacks both values:
                    // loadVolumes() drops the displayed URL, and icons are not stored. Filling
                    // only the gaps avoids fetching them again at each change.
                    if (!entry.contains(keyOf(kLocalizedURLKey)))
                        entry.insert(keyOf(kLocalizedURLKey),
                                     VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url));
                    if (!entry.contains(keyOf(kIconKey)))
                        entry.insert(keyOf(kIconKey), iconOf(url));
                }
                // The entry is a copy and has to go back into the list, as the list has to go back
                // into the row.
                value = entry;
            }
            row.insert(keyOf(kPathsKey), entries);
            // The same condition as in addVolumes(): only these volumes are given default folders.
            if (active || volume->blessed().value_or(false))
                takeInNewDefaultFolders(volume, row);
            continue;
        }
        const QUrl image = volume->diskImageURL();
        // From here on the volume is unknown. One that is passed over gets no row, so it is looked
        // at again at the next change, when the switches may stand differently.
        if (!image.isEmpty() && !shouldRecognizeDiskImages())
            continue;
        // With the automatic update off, volumes are still taken in until the first setup is done;
        // otherwise the list would start empty.
        if (!shouldAutomaticallyUpdateVolumes() && m_initialized)
            continue;
        if (shouldIgnoreDiskImageAtURL(image))
            continue;
        if (volume->activeSystemVolume().value_or(false)) {
            // Added and switched on without a question. The loop runs over its own copy of the
            // mounted volumes and looks m_volumes up anew each time, so the insertion does not
            // disturb it.
            addVolumes({volume}, kActivateEnabled);
            rowsDidChange();
            continue;
        }
        newVolumes.append(volume);
    }
    // Also needed without new volumes, since titles, URLs and default folders of known rows may
    // have changed.
    saveVolumes();
    updateApplicationCacheAdapter();
    if (newVolumes.isEmpty())
        return;
    // Queued, so that volumesDidChange() filters, sorts and reloads first and the volume manager's
    // signal has returned before a dialog opens.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer(this), newVolumes] {
            if (self)
                self->askAboutNewVolumes(newVolumes);
        },
        Qt::QueuedConnection);
}

void VTRLApplicationSearchPathsPreferencePaneController::askForNewVolumes(const QList<VTRLVolumePtr>&) {}

void VTRLApplicationSearchPathsPreferencePaneController::askAboutNewVolumes(
    const QList<VTRLVolumePtr>& volumes)
{
    const bool one = volumes.size() < 2;
    // The list has at least one volume, as updateVolumes() returns early for an empty one.
    const QString name = VTRLLanguageAuxiliaries::localizedLastPathComponent(volumes.first()->url());
    const QString count = QString::number(volumes.size());
    // One volume is given by its name, several by their number.
    const auto format = [&](const char* key) {
        return KitStrings::localizedFormat(QString::fromLatin1(key), {one ? name : count});
    };
    QPointer<VTRLApplicationSearchPathsPreferencePaneController> self(this);
    auto dialog = VTRLMessageDialog::dialog();
    // After the first setup the user decides about new volumes. Before it, they are set up by rule
    // and the user is only told.
    if (m_initialized) {
        dialog->setButtons(VTRLMessageDialog::kConfirmButton | VTRLMessageDialog::kDenyButton);
        dialog->setConfirmButtonTitle(text("_CONSIDER_"));
        dialog->setDenyButtonTitle(text("_CANCEL_"));
        dialog->setTitle(text(one ? "_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUME_TITLE_"
                                  : "_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUMES_TITLE_"));
        dialog->setMessage(format(one ? "_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUME_MESSAGE_"
                                      : "_APPLICATION_SEARCH_PATH_PREF_PANE_NEW_VOLUMES_MESSAGE_"));
        ++m_pendingVolumeDialogs;
        dialog->beginModalForWindow(nullptr, [self, volumes](int result) {
            if (!self)
                return;
            --self->m_pendingVolumeDialogs;
            // Either answer adds the volumes, a refusal merely leaves them off. With a row they
            // are known, so the next change does not ask about them again.
            self->addVolumes(volumes,
                             result == VTRLMessageDialog::kConfirmTag ? kActivateEnabled : kActivateDisabled);
            self->rowsDidChange();
        });
        return;
    }
    addVolumes(volumes, kActivateAutomatic);
    rowsDidChange();
    // The notice names the volumes that were set up to be searched, and only those: one
    // left off (a data disk, a sandbox's mount) was not set up.
    QStringList setUp;
    // addVolumes() has just decided the flag, so it is read back from the row and the rule is not
    // repeated here.
    for (const VTRLVolumePtr& volume : volumes)
        if (boolOf(m_volumes.value(volume->uuid()), kEnabledKey))
            setUp << VTRLLanguageAuxiliaries::localizedLastPathComponent(volume->url());
    // Nothing was switched on, so no notice appears whose closing could end the first setup; it
    // ends here.
    if (setUp.isEmpty()) {
        m_initialized = true;
        return;
    }
    setUp.sort(Qt::CaseInsensitive);
    const bool oneSetUp = setUp.size() == 1;
    dialog->setButtons(VTRLMessageDialog::kConfirmButton);
    dialog->setConfirmButtonTitle(text("_CLOSE_"));
    dialog->setTitle(text(oneSetUp ? "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_TITLE_"
                                   : "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUMES_SETUP_TITLE_"));
    // The names A and B become “A”, “B”: the separator supplies the inner quotes and the pattern
    // the outer ones. A single name goes in without quotes.
    dialog->setMessage(KitStrings::localizedFormat(
        QString::fromLatin1(oneSetUp ? "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUME_SETUP_MESSGAE_"
                                     : "_APPLICATION_SEARCH_PATH_PREF_PANE_VOLUMES_SETUP_MESSGAE_"),
        {oneSetUp ? setUp.first() : QStringLiteral("“%1”").arg(setUp.join(QStringLiteral("”, “")))}));
    ++m_pendingVolumeDialogs;
    dialog->beginModalForWindow(nullptr, [self](int) {
        if (!self)
            return;
        --self->m_pendingVolumeDialogs;
        // The first setup ends only when the notice is closed; volumes that reach this method
        // before that are still set up by rule.
        self->m_initialized = true;
    });
}

// ---- Rows -----------------------------------------------------------------------------------

void VTRLApplicationSearchPathsPreferencePaneController::addURL(const QUrl& url, QVariantMap& row) const
{
    // The list never gains a folder that lies inside a listed one. With /A/B listed, adding /A/B/C
    // changes nothing, while adding /A replaces /A/B.
    QVariantList entries = row.value(keyOf(kPathsKey)).toList();
    // A folder already listed, or inside one, is searched already.
    const QByteArray path = URLAdditions::fileSystemRepresentation(url);
    // Two URLs can be written differently and still name one folder, so their file system forms
    // are compared too. An empty form is left out, as it would match another empty one.
    for (const QVariant& value : entries) {
        const QUrl listed = urlValue(value.toMap().value(keyOf(kURLKey)));
        if (URLAdditions::isParentDirectoryOfURL(listed, url) ||
            (!path.isEmpty() && URLAdditions::fileSystemRepresentation(listed) == path))
            return;
    }
    // The new folder covers what lies inside it, so those entries go.
    entries.removeIf([&url](const QVariant& value) {
        return URLAdditions::isParentDirectoryOfURL(url, urlValue(value.toMap().value(keyOf(kURLKey))));
    });
    QVariantMap entry;
    refreshEntry(entry, url);
    // Worked out against the row's own URL and system flag, so the row must hold both before a
    // folder is added.
    entry.insert(keyOf(kRelativePathKey), relativePathFromURL(url, urlValue(row.value(keyOf(kURLKey))),
                                                              boolOf(row, kActiveSystemVolumeKey)));
    entries.append(entry);
    // Ordered by the displayed URL, which refreshEntry() has just set for the new entry; entries
    // that compare equal keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariant& a, const QVariant& b) {
        return URLAdditions::localizedCaseInsensitiveCompare(
                   urlValue(a.toMap().value(keyOf(kLocalizedURLKey))),
                   urlValue(b.toMap().value(keyOf(kLocalizedURLKey)))) < 0;
    });
    row.insert(keyOf(kPathsKey), entries);
}

void VTRLApplicationSearchPathsPreferencePaneController::addDefaultFolders(const VTRLVolumePtr& volume,
                                                                           QVariantMap& row) const
{
    const bool active = volume->activeSystemVolume().value_or(false);
    const QUrl volumeURL = volume->url();
    // Remembers by relative path which default folders this volume was given, so one the user
    // removed does not come back.
    QStringList offered = row.value(keyOf(kOfferedDefaultFoldersKey)).toStringList();
    // Each folder that exists is given once; nested ones collapse into their ancestors.
    for (const QString& path : ApplicationSearchPaths::defaultFolders(volumeURL, active)) {
        const QUrl url = QUrl::fromLocalFile(path);
        const QString relative = relativePathFromURL(url, volumeURL, active);
        // A folder that does not exist yet is not marked as given, so it can still join when it
        // appears later.
        if (offered.contains(relative) || !QFileInfo(path).isDir())
            continue;
        addURL(url, row);
        // Marked even when addURL() left it out for lying inside a listed folder.
        offered << relative;
    }
    row.insert(keyOf(kOfferedDefaultFoldersKey), offered);
}

void VTRLApplicationSearchPathsPreferencePaneController::takeInNewDefaultFolders(const VTRLVolumePtr& volume,
                                                                                 QVariantMap& row) const
{
    if (!row.contains(keyOf(kOfferedDefaultFoldersKey))) {
        // Stored by an earlier run, which gave a volume its applications folders alone:
        // those count as given, so one the user removed stays removed, and the others
        // join once. An empty row of that run searched the whole volume only because
        // neither of those folders existed: it gains the others too.
        QStringList offered;
        const bool active = volume->activeSystemVolume().value_or(false);
        for (const QString& path : ApplicationSearchPaths::earlierDefaultFolders(volume->url(), active))
            offered << relativePathFromURL(QUrl::fromLocalFile(path), volume->url(), active);
        row.insert(keyOf(kOfferedDefaultFoldersKey), offered);
    } else if (row.value(keyOf(kPathsKey)).toList().isEmpty()) {
        // The user took every folder away: the whole volume is searched, which holds them all.
        return;
    }
    // Reached at each volume change; with no new folder on offer the row comes out as it went in.
    addDefaultFolders(volume, row);
}

void VTRLApplicationSearchPathsPreferencePaneController::addVolumes(const QList<VTRLVolumePtr>& volumes,
                                                                    int mode)
{
    for (const VTRLVolumePtr& volume : volumes) {
        const bool active = volume->activeSystemVolume().value_or(false);
        const bool blessed = volume->blessed().value_or(false);
        // kActivateDisabled matches neither branch and leaves the volume off. In automatic mode
        // the active system volume is on, and a blessed one is on unless it is a Time Machine
        // volume.
        bool enabled = false;
        if (mode == kActivateEnabled)
            enabled = true;
        else if (mode == kActivateAutomatic)
            enabled = active || (blessed && !volume->timeMachineVolume().value_or(false));
        const QUrl url = volume->url();
        QVariantMap row{
            {keyOf(kPathsKey), QVariantList()},
            {keyOf(kTitleKey), VTRLLanguageAuxiliaries::localizedLastPathComponent(url)},
            {keyOf(kIconKey), iconOf(url)},
            {keyOf(kURLKey), url},
            {keyOf(kMountedKey), true},
            {keyOf(kActiveSystemVolumeKey), active},
            {keyOf(kUUIDKey), volume->uuid()},
            {keyOf(kEnabledKey), enabled},
        };
        // The row already holds its URL and system flag, which addURL() reads to work out relative
        // paths.
        if (active || blessed)
            addDefaultFolders(volume, row);
        // Replaces a row of the same UUID, its folders included.
        m_volumes.insert(volume->uuid(), row);
    }
}

void VTRLApplicationSearchPathsPreferencePaneController::filterVisibleVolumes()
{
    // Rebuilt in the order of m_volumes and not by title, so sortVisibleVolumes() has to follow.
    m_visibleVolumes.clear();
    for (auto it = m_volumes.cbegin(); it != m_volumes.cend(); ++it) {
        if (boolOf(*it, kMountedKey))
            m_visibleVolumes.append(it.key());
    }
}

void VTRLApplicationSearchPathsPreferencePaneController::sortVisibleVolumes()
{
    // A plain comparison in which case counts: "Zeta" comes before "alpha". Volumes with equal
    // titles keep their order.
    std::stable_sort(m_visibleVolumes.begin(), m_visibleVolumes.end(),
                     [this](const QString& a, const QString& b) {
                         return m_volumes.value(a).value(keyOf(kTitleKey)).toString() <
                                m_volumes.value(b).value(keyOf(kTitleKey)).toString();
                     });
}

void VTRLApplicationSearchPathsPreferencePaneController::updateApplicationCacheAdapter()
{
    // searchVolumes() is static and gets nothing from this object, so the callers save their
    // changes before they come here.
    const SearchVolumes volumes = searchVolumes();
    if (const SearchVolumesReceiver& receiver = searchVolumesReceiver()) {
        // A receiver takes the place of the search controller, which then hears nothing.
        receiver(volumes);
        return;
    }
    VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>()->setSearchVolumes(volumes);
}

void VTRLApplicationSearchPathsPreferencePaneController::loadVolumes()
{
    m_visibleVolumes.clear();
    const QString name = keyOf(kConfigurationFileName);
    // The file's existence marks a finished first setup. Without it, the next new volumes are set
    // up by rule and the user gets a notice in place of a question.
    if (!VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(name, false)) {
        m_initialized = false;
        return;
    }
    m_initialized = true;
    const QVariantList rows =
        VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(name).toList();
    for (const QVariant& value : rows) {
        QVariantMap row = value.toMap();
        const QString uuid = row.value(keyOf(kUUIDKey)).toString();
        // The UUID is the key of m_volumes, so a row without one cannot be kept.
        if (uuid.isEmpty())
            continue;
        QVariantList entries = row.value(keyOf(kPathsKey)).toList();
        for (QVariant& entry : entries) {
            QVariantMap map = entry.toMap();
            // Dropped here and worked out again by updateVolumes(), so a displayed path from the
            // file is not trusted to fit the present run.
            map.remove(keyOf(kLocalizedURLKey));
            // Whatever form the file gave the URL, the code below finds it as a QUrl.
            map.insert(keyOf(kURLKey), urlValue(map.value(keyOf(kURLKey))));
            entry = map;
        }
        row.insert(keyOf(kPathsKey), entries);
        row.insert(keyOf(kURLKey), urlValue(row.value(keyOf(kURLKey))));
        // A UUID stored twice is listed once and keeps the later of its rows.
        if (!m_visibleVolumes.contains(uuid))
            m_visibleVolumes.append(uuid);
        m_volumes.insert(uuid, row);
    }
}

void VTRLApplicationSearchPathsPreferencePaneController::saveVolumes()
{
    // Only the listed volumes are written, in their displayed order. A row that is in m_volumes
    // but not in m_visibleVolumes does not reach the file.
    QVariantList rows;
    for (const QString& uuid : m_visibleVolumes)
        rows.append(storable(m_volumes.value(uuid)));
    VTRLConfigurationFileAuxiliaries::writePropertyList(rows, keyOf(kConfigurationFileName));
}

// ---- The outline --------------------------------------------------------------------------------

void VTRLApplicationSearchPathsPreferencePaneController::reloadOutline()
{
    if (m_volumesOutlineView)
        m_volumesOutlineView->reloadData();
    // A reload can change what is selected, so the remove button has to ask again.
    didChangeValueForKey(QString::fromLatin1(kSelectedKey));
}

QVariant VTRLApplicationSearchPathsPreferencePaneController::valueForUndefinedKey(const QString& key) const
{
    if (key != QLatin1String(kSelectedKey))
        return {};
    if (!m_volumesOutlineView)
        return false;
    const int row = m_volumesOutlineView->selectedRow();
    // Volumes are at level 0 and folders at level 1, and only a folder can be removed. Without a
    // selection the row is negative and the answer false.
    return row >= 0 && m_volumesOutlineView->levelForItem(m_volumesOutlineView->itemAtRow(row)) >= 1;
}

int VTRLApplicationSearchPathsPreferencePaneController::outlineViewNumberOfChildrenOfItem(
    VTRLOutlineView*, const QVariant& item)
{
    // An invalid item stands for the root, whose children are the volumes.
    if (!item.isValid())
        return int(m_visibleVolumes.size());
    if (isVolumeItem(item))
        return int(m_volumes.value(item.toString()).value(keyOf(kPathsKey)).toList().size());
    return 0;
}

QVariant VTRLApplicationSearchPathsPreferencePaneController::outlineViewChildOfItem(VTRLOutlineView*,
                                                                                    int index,
                                                                                    const QVariant& item)
{
    if (!item.isValid())
        return m_visibleVolumes.value(index);
    if (!isVolumeItem(item))
        return {};
    const QVariantList entries = m_volumes.value(item.toString()).value(keyOf(kPathsKey)).toList();
    if (index < 0 || index >= entries.size())
        return {};
    // The item names its folder by value and not by position, so it still fits after the entries
    // are sorted again; the folder is found later by comparing the URL's text.
    return QStringList{item.toString(), urlValue(entries.at(index).toMap().value(keyOf(kURLKey))).toString()};
}

bool VTRLApplicationSearchPathsPreferencePaneController::outlineViewIsItemExpandable(VTRLOutlineView*,
                                                                                     const QVariant& item)
{
    if (!isVolumeItem(item))
        return false;
    const QVariantMap row = m_volumes.value(item.toString());
    // A volume that is switched off hides its folders. The active system volume opens regardless
    // of its flag, since toggleVolume() does not let that be changed.
    return !row.value(keyOf(kPathsKey)).toList().isEmpty() &&
           (boolOf(row, kEnabledKey) || boolOf(row, kActiveSystemVolumeKey));
}

QVariant VTRLApplicationSearchPathsPreferencePaneController::outlineViewObjectValueForTableColumnByItem(
    VTRLOutlineView*, VTRLTableColumn* column, const QVariant& item)
{
    const QString identifier = column ? column->identifier() : QString();
    if (isVolumeItem(item)) {
        const QVariantMap row = m_volumes.value(item.toString());
        // The whole map is the value, as the drawing cell takes what it needs from it.
        if (identifier == QLatin1String(kVolumeColumn))
            return row;
        if (identifier == QLatin1String(kEnabledColumn))
            return row.value(keyOf(kEnabledKey));
        return {};
    }
    if (isFolderItem(item) && identifier == QLatin1String(kVolumeColumn)) {
        const QStringList parts = item.toStringList();
        // An item whose folder has been removed in the meantime matches nothing and gets no value.
        for (const QVariant& value : m_volumes.value(parts.at(0)).value(keyOf(kPathsKey)).toList()) {
            const QVariantMap entry = value.toMap();
            if (urlValue(entry.value(keyOf(kURLKey))).toString() == parts.at(1))
                return entry;
        }
    }
    return {};
}

void VTRLApplicationSearchPathsPreferencePaneController::outlineViewSetObjectValueForTableColumnByItem(
    VTRLOutlineView*, const QVariant&, VTRLTableColumn* column, const QVariant& item)
{
    if (!column || column->identifier() != QLatin1String(kEnabledColumn) || !isVolumeItem(item))
        return;
    // The value handed in is not used: the flag in m_volumes is turned over, so one call means one
    // change.
    toggleVolume(item.toString());
}

void VTRLApplicationSearchPathsPreferencePaneController::toggleVolume(const QString& uuid)
{
    const auto found = m_volumes.find(uuid);
    // Holds for a click whose volume has lost its row, and keeps the active system volume from
    // being switched.
    if (found == m_volumes.end() || boolOf(*found, kActiveSystemVolumeKey))
        return;
    const bool enabled = !boolOf(*found, kEnabledKey);
    found->insert(keyOf(kEnabledKey), enabled);
    sortVisibleVolumes();
    saveVolumes();
    updateApplicationCacheAdapter();
    reloadOutline();
    // Comes after the reload: whether the volume can be expanded depends on the flag just changed,
    // and the outline has to ask for that again first.
    if (enabled && m_volumesOutlineView)
        m_volumesOutlineView->expandItem(uuid);
}

std::optional<int>
VTRLApplicationSearchPathsPreferencePaneController::outlineViewHeightOfRowByItem(VTRLOutlineView* outline,
                                                                                 const QVariant& item)
{
    const int height = outline ? outline->rowHeight() : kRowHeight;
    // Folder rows are lower than volume rows by a fixed amount, whatever height the outline has.
    return isFolderItem(item) ? height - kFolderRowHeightDifference : height;
}

std::unique_ptr<VTRLTableCellView>
VTRLApplicationSearchPathsPreferencePaneController::outlineViewViewForTableColumnItem(VTRLOutlineView*,
                                                                                      VTRLTableColumn* column,
                                                                                      const QVariant& item)
{
    const QString identifier = column ? column->identifier() : QString();
    if (identifier == QLatin1String(kVolumeColumn)) {
        auto view = std::make_unique<VTRLTableCellView>();
        view->addElement(std::make_unique<SearchPathElement>(isFolderItem(item)));
        return view;
    }
    // A folder row's check box column stays empty.
    if (identifier != QLatin1String(kEnabledColumn) || !isVolumeItem(item))
        return nullptr;
    const QString uuid = item.toString();
    auto view = std::make_unique<CheckBoxCellView>();
    auto cell = std::make_unique<VTRLCheckBoxCell>(QString());
    cell->setButtonType(VTRLButtonCell::ButtonType::Switch);
    // Matches toggleVolume(), which ignores the active system volume.
    cell->setEnabled(!boolOf(m_volumes.value(uuid), kActiveSystemVolumeKey));
    VTRLCellViewElement* box = view->addButton(QStringLiteral("checkBox"), std::move(cell));
    QPointer<VTRLApplicationSearchPathsPreferencePaneController> self(this);
    // The box keeps no state of its own and reads the flag from m_volumes when asked. The UUID is
    // copied and the pane held by a guarded pointer, as the view may outlive both the row and the
    // pane.
    box->bindState(
        [self, uuid](const QVariant&) { return self && boolOf(self->m_volumes.value(uuid), kEnabledKey); },
        [self, uuid](const QVariant&, bool) {
            // The outline's views are replaced by the change: the row changes once the click
            // has ended.
            QMetaObject::invokeMethod(
                self,
                [self, uuid] {
                    if (self)
                        self->toggleVolume(uuid);
                },
                Qt::QueuedConnection);
        });
    return view;
}

void VTRLApplicationSearchPathsPreferencePaneController::outlineViewSelectionDidChange(VTRLOutlineView*)
{
    // Makes the remove button follow the selection.
    didChangeValueForKey(QString::fromLatin1(kSelectedKey));
}

// ---- Adding and removing folders ----------------------------------------------------------------

bool VTRLApplicationSearchPathsPreferencePaneController::panelShouldEnableURL(const QUrl& url) const
{
    // Only a folder with the backup directory's name needs the check against the volumes; any
    // other can be chosen.
    if (url.fileName() != VTRLVolume::timeMachineBackupDirectoryName() || !m_volumeManager)
        return true;
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QList<VTRLVolumePtr> volumes = m_volumeManager->volumes();
    // The name alone is not enough to refuse a folder: it has to be the backup directory of a Time
    // Machine volume the manager lists now.
    return std::none_of(volumes.begin(), volumes.end(), [&path](const VTRLVolumePtr& volume) {
        return volume->timeMachineVolume().value_or(false) &&
               QDir::cleanPath(volume->timeMachineBackupDirectoryURL().toLocalFile()) == path;
    });
}

void VTRLApplicationSearchPathsPreferencePaneController::addSearchPaths()
{
    auto panel = VTRLOpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    QPointer<VTRLApplicationSearchPathsPreferencePaneController> self(this);
    panel->setShouldEnableURL([self](const QUrl& url) { return !self || self->panelShouldEnableURL(url); });
    if (m_volumesOutlineView) {
        const QVariant item = m_volumesOutlineView->itemAtRow(m_volumesOutlineView->selectedRow());
        // A folder leads to its volume, so the panel opens at the top of the volume in either
        // case. Without a usable selection the text is no known UUID and the panel's own starting
        // folder stands.
        const QString uuid = isFolderItem(item) ? item.toStringList().at(0) : item.toString();
        if (m_volumes.contains(uuid))
            panel->setDirectoryURL(urlValue(m_volumes.value(uuid).value(keyOf(kURLKey))));
    }
    QWidget* window = contentView() ? contentView()->window() : nullptr;
    panel->beginSheetModalForWindow(window, [self](int result, const QList<QUrl>& urls) {
        // The answer comes after this method has returned, by which time the pane may be gone; a
        // cancelled panel changes nothing.
        if (self && result == VTRLOpenPanel::NSModalResponseOK)
            self->addChosenURLs(urls);
    });
}

void VTRLApplicationSearchPathsPreferencePaneController::addChosenURLs(const QList<QUrl>& urls)
{
    // Kept aside as a fallback. Other volumes are mounted below the system volume, as /mnt/disk
    // lies below /, so it would also match folders that belong to them.
    QStringList systemVolumes;
    for (const QString& uuid : m_visibleVolumes) {
        const QVariantMap& row = m_volumes[uuid];
        if (boolOf(row, kMountedKey) && boolOf(row, kActiveSystemVolumeKey))
            systemVolumes.append(uuid);
    }
    QStringList received;
    for (const QUrl& url : urls) {
        QString target;
        for (const QString& uuid : m_visibleVolumes) {
            const QVariantMap& row = m_volumes[uuid];
            if (boolOf(row, kMountedKey) && !boolOf(row, kActiveSystemVolumeKey) &&
                URLAdditions::isParentDirectoryOfURL(urlValue(row.value(keyOf(kURLKey))), url)) {
                target = uuid;
                break;
            }
        }
        if (target.isEmpty() && !systemVolumes.isEmpty())
            target = systemVolumes.first();
        // A folder on none of the listed volumes is skipped, and the others are still added.
        if (target.isEmpty())
            continue;
        addURL(url, m_volumes[target]);
        // Each volume is noted once, even when addURL() found the folder covered already, so
        // choosing such a folder still switches its volume on.
        if (!received.contains(target))
            received.append(target);
    }
    for (const QString& uuid : received) {
        QVariantMap& row = m_volumes[uuid];
        // A volume that is off cannot be expanded, so the folder just added would stay hidden.
        if (!boolOf(row, kActiveSystemVolumeKey))
            row.insert(keyOf(kEnabledKey), true);
    }
    sortVisibleVolumes();
    reloadOutline();
    if (m_volumesOutlineView) {
        // After the reload, since a volume that was off or without folders becomes expandable only
        // now.
        for (const QString& uuid : received)
            m_volumesOutlineView->expandItem(uuid);
    }
    saveVolumes();
    updateApplicationCacheAdapter();
}

void VTRLApplicationSearchPathsPreferencePaneController::removeSearchPath()
{
    if (!m_volumesOutlineView)
        return;
    const QVariant item = m_volumesOutlineView->itemAtRow(m_volumesOutlineView->selectedRow());
    // The button is off for volume rows, but the selection is checked again here because it
    // decides what is removed.
    if (!isFolderItem(item))
        return;
    const QStringList parts = item.toStringList();
    const auto found = m_volumes.find(parts.at(0));
    if (found == m_volumes.end())
        return;
    QVariantList entries = found->value(keyOf(kPathsKey)).toList();
    // Compared as text, the same way the item was made in outlineViewChildOfItem().
    entries.removeIf([&parts](const QVariant& value) {
        return urlValue(value.toMap().value(keyOf(kURLKey))).toString() == parts.at(1);
    });
    // The record of folders already given is left as it is, so a default folder removed here is
    // not added again at the next volume change.
    found->insert(keyOf(kPathsKey), entries);
    // Only this volume's part of the outline is read again, so the reload stays limited to the row
    // whose folders changed.
    m_volumesOutlineView->reloadItem(parts.at(0), true);
    didChangeValueForKey(QString::fromLatin1(kSelectedKey));
    saveVolumes();
    updateApplicationCacheAdapter();
}
