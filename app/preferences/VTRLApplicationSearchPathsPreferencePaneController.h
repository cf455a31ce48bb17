#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLOutlineViewDataSource.h"
#include "app/kit/tables/VTRLOutlineViewDelegate.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/preferences/OBPreferencePane.h"
#include "app/preferences/model/ApplicationSearchPaths.h"
#include "core/volumes/VTRLVolume.h"
#include "core/volumes/VTRLVolumeManager.h"

#include <QCheckBox>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QAbstractScrollArea;

// The preference pane of the folders the applications search looks in: an outline of the
// mounted volumes, each with a check box (searched or not) and its folders, kept in the
// configuration file "ApplicationSearchPaths" and handed to the applications search on
// every change. A volume seen for the first time is added by itself on the first run
// (the start-up volume and other startable volumes searched, data disks only listed) and
// afterwards after asking, as the user defaults "AutoUpdateVolumes" and
// "RecognizeDiskImages" (both YES when absent) allow. A volume with a system is given the
// folders where its desktop keeps applications, each once: a row stored by an earlier run
// gains the ones it lacks, and a default folder that appears later joins when it appears.
//
// Rows are dictionaries (the keys of ApplicationSearchPaths): `volumes` holds every row
// seen in this run by uuid, `visibleVolumes` the uuids of the rows shown, in order. The
// outline's items are a row's uuid (a QString) and, for a folder, its row's uuid with the
// folder's URL (a QStringList of two). Main thread only.
class VTRLApplicationSearchPathsPreferencePaneController : public OBPreferencePane,
                                                           public VTRLOutlineViewDataSource,
                                                           public VTRLOutlineViewDelegate
{
    Q_OBJECT

public:
    using SearchVolumes = ApplicationSearchPaths::SearchVolumes;

    static constexpr char kAutoUpdateVolumesKey[] = "AutoUpdateVolumes";
    static constexpr char kRecognizeDiskImagesKey[] = "RecognizeDiskImages";
    static constexpr char kSelectedKey[] = "selected";
    // The outline's columns.
    static constexpr char kVolumeColumn[] = "volume";
    static constexpr char kEnabledColumn[] = "enabled";
    // How addVolumes() sets "enabled" of the new rows: all on; all off; the automatic
    // choice of a first run (the active system volume and startable volumes that keep no
    // backups on, the others off).
    static constexpr int kActivateEnabled = 1;
    static constexpr int kActivateDisabled = 2;
    static constexpr int kActivateAutomatic = 3;
    // The volume rows' height; folder rows are 8 less high.
    static constexpr int kRowHeight = 24;
    static constexpr int kFolderRowHeightDifference = 8;
    // After the nib is loaded the pane waits before it follows the volumes, then tries again
    // at this interval while a dialog or sheet is open on the main window.
    static constexpr int kStartDelayMs = 3000;
    static constexpr int kStartRetryIntervalMs = 500;

    explicit VTRLApplicationSearchPathsPreferencePaneController(QObject* parent = nullptr);
    ~VTRLApplicationSearchPathsPreferencePaneController() override;

    // The folders to search by volume uuid, from the configuration file: the rows that are
    // enabled or the active system volume, of volumes mounted now; an empty list stands for
    // the whole volume. Without a file: the startup volume, whole.
    static SearchVolumes searchVolumes();

    // Tests: the delays of start-up (negative: the named defaults again), and what receives
    // the dictionary in place of the applications search (empty: the search again).
    static void setStartDelays(int startMs, int retryMs);
    using SearchVolumesReceiver = std::function<void(const SearchVolumes&)>;
    static void setSearchVolumesReceiver(SearchVolumesReceiver receiver);

    // Follows the volume manager once no dialog, sheet or child window is open on the main
    // window; else tries again later.
    void start();
    bool isFollowingVolumes() const { return m_following; }
    // How many times start() looked (tests wait for a retry).
    int startAttempts() const { return m_startAttempts; }
    // New-volume dialogs whose answer has not been taken in yet (tests wait for none).
    int pendingVolumeDialogs() const { return m_pendingVolumeDialogs; }
    // Until it follows the volumes, and while a new-volume dialog waits for its answer.
    bool isLoading() const override { return !m_following || m_pendingVolumeDialogs > 0; }

    // A folder's path relative to its volume, and back (see ApplicationSearchPaths).
    static QString relativePathFromURL(const QUrl& url, const QUrl& volumeURL, bool activeSystemVolume);
    static QUrl urlFromRelativePath(const QString& relativePath, const QUrl& volumeURL,
                                    bool activeSystemVolume);

    // Adds the folder to the row unless one of its folders holds it; folders inside it
    // leave. The row's folders stay sorted by their displayed paths.
    void addURL(const QUrl& url, QVariantMap& row) const;
    // New rows for the volumes, "enabled" as the mode says; the active system volume and
    // startable volumes get their default folders: every folder the applications search
    // looks through by itself (ApplicationSearchPaths::defaultFolders()), those that exist.
    void addVolumes(const QList<VTRLVolumePtr>& volumes, int mode);

    static bool shouldAutomaticallyUpdateVolumes();
    static bool shouldRecognizeDiskImages();
    // True for a disk image inside the user's temporary folder.
    static bool shouldIgnoreDiskImageAtURL(const QUrl& url);

    // Brings the rows in line with the mounted volumes and takes in new ones.
    void updateVolumes();
    // Nothing: no caller asks for new volumes this way.
    void askForNewVolumes(const QList<VTRLVolumePtr>& volumes);
    void filterVisibleVolumes();
    void sortVisibleVolumes();
    // Hands searchVolumes() to the applications search.
    void updateApplicationCacheAdapter();
    void loadVolumes();
    void saveVolumes();

    // The rows.
    VTRLVolumeManager* volumeManager() const { return m_volumeManager; }
    const QMap<QString, QVariantMap>& volumes() const { return m_volumes; }
    QVariantMap volumeRow(const QString& uuid) const { return m_volumes.value(uuid); }
    QStringList visibleVolumes() const { return m_visibleVolumes; }
    bool initialized() const { return m_initialized; }

    // "selected": whether a folder row is selected.
    QVariant valueForUndefinedKey(const QString& key) const override;

    // The outline's data source and delegate.
    int outlineViewNumberOfChildrenOfItem(VTRLOutlineView* outline, const QVariant& item) override;
    QVariant outlineViewChildOfItem(VTRLOutlineView* outline, int index, const QVariant& item) override;
    bool outlineViewIsItemExpandable(VTRLOutlineView* outline, const QVariant& item) override;
    QVariant outlineViewObjectValueForTableColumnByItem(VTRLOutlineView* outline, VTRLTableColumn* column,
                                                        const QVariant& item) override;
    // A click on a volume's check box (not the active system volume's): inverts "enabled".
    void outlineViewSetObjectValueForTableColumnByItem(VTRLOutlineView* outline, const QVariant& value,
                                                       VTRLTableColumn* column, const QVariant& item);
    std::optional<int> outlineViewHeightOfRowByItem(VTRLOutlineView* outline, const QVariant& item) override;
    std::unique_ptr<VTRLTableCellView> outlineViewViewForTableColumnItem(VTRLOutlineView* outline,
                                                                         VTRLTableColumn* column,
                                                                         const QVariant& item) override;
    void outlineViewSelectionDidChange(VTRLOutlineView* outline) override;

    // The Open panel's filter: refuses the backup folder of a mounted backup volume.
    bool panelShouldEnableURL(const QUrl& url) const;
    // The add button: the Open panel as a sheet; the chosen folders go to their volumes.
    void addSearchPaths();
    // The chosen folders go to their volumes (as after the Open panel's OK).
    void addChosenURLs(const QList<QUrl>& urls);
    // The remove button: the selected folder leaves its volume.
    void removeSearchPath();

    // The outlets.
    QWidget* containerView() const { return m_containerView; }
    QAbstractScrollArea* volumesScrollView() const;
    VTRLOutlineView* volumesOutlineView() const { return m_volumesOutlineView; }
    VTRLTextField* infoTextField() const { return m_infoTextField; }
    QCheckBox* autoUpdateCheckBox() const { return m_autoUpdateCheckBox; }
    QCheckBox* recognizeDiskImagesCheckBox() const { return m_recognizeDiskImagesCheckBox; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* removeButton() const { return m_removeButton; }

protected:
    QWidget* buildView() override;
    void awakeFromNib() override;

private:
    void volumesDidChange();
    bool mainWindowIsFree() const;
    void setTexts();
    void fitInfoTextField();
    void showStoredSwitches();
    // The filter, the order, the outline, the file and the search, after rows changed.
    void rowsDidChange();
    void askAboutNewVolumes(const QList<VTRLVolumePtr>& volumes);
    void toggleVolume(const QString& uuid);
    void reloadOutline();
    // Gives the row each default folder of its volume that exists and that the row was not
    // given before (ApplicationSearchPaths::defaultFolders(), kOfferedDefaultFoldersKey).
    void addDefaultFolders(const VTRLVolumePtr& volume, QVariantMap& row) const;
    // For a known row of a volume with a system: the default folders it lacks, once (a row
    // of an earlier run counts the folders that run gave as given); nothing for a row the
    // user emptied to search the whole volume.
    void takeInNewDefaultFolders(const VTRLVolumePtr& volume, QVariantMap& row) const;
    void refreshEntry(QVariantMap& entry, const QUrl& url) const;

    QPointer<VTRLVolumeManager> m_volumeManager;
    QMap<QString, QVariantMap> m_volumes;
    QStringList m_visibleVolumes;
    bool m_initialized = false;
    bool m_following = false;
    int m_startAttempts = 0;
    int m_pendingVolumeDialogs = 0;

    QPointer<QWidget> m_containerView;
    QPointer<VTRLOutlineView> m_volumesOutlineView;
    QPointer<VTRLTextField> m_infoTextField;
    QPointer<QCheckBox> m_autoUpdateCheckBox;
    QPointer<QCheckBox> m_recognizeDiskImagesCheckBox;
    QPointer<QPushButton> m_addButton;
    QPointer<QPushButton> m_removeButton;
};
