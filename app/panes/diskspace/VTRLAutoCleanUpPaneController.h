#pragma once

#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QVariant>

#include <memory>
#include <vector>

class QAbstractAnimation;
class QScrollArea;
class VTRLAppDataSearchController;
class VTRLArrayController;
class VTRLAutoCleanUpPaneSplitter;
class VTRLButton;
class VTRLLanguagesSearchController;
class VTRLLogFilesSearchController;
class VTRLMobileDeviceBackupsSearchController;
class VTRLMobileDeviceFirmwareSearchController;
class VTRLPaneWelcomeView;
class VTRLPathSearchController;
class VTRLTemporaryFilesSearchController;
class VTRLTextField;
class VTRLTrashFilesSearchController;

// The clean-up pane, the first of the main window: a welcome view, and after its Start
// button the clean-up view. Its upper half deletes three kinds of files in one go (the
// Trash, log files, temporary files), each ticked or not, with its size and the total of
// the ticked ones; its lower half opens four other panes (App Data, languages, device
// backups, device firmware) in a blurred overlay over this pane, where they delete
// outright instead of moving to the Trash. Opened on an item (the App Data pane's road
// back here), it shows the clean-up view with the App Data overlay at once.
//
// The pane follows seven shared searches, one list and one button per search: a button
// spins while its search counts and is enabled while the search has results. The searches
// start once the clean-up view has slid in. A search counts from the pane's opening until
// it stops, unless it has once run to its end: a count that an earlier pane left unfinished
// goes on, and one that ended keeps its figures while its search looks again. While a
// kind counts, its size (and the total, with that kind ticked) says so and never shows a
// figure as final; a kind is unticked for having nothing only once it was counted whole.
//
// Main thread only. Completions of a deletion, of an overlay and of the animations hold the
// pane by QPointer.
class VTRLAutoCleanUpPaneController : public VTRLNibLoadingViewController,
                                      public VTRLPaneController,
                                      public VTRLPathSearchControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kAnimationDurationMs = 500;
    static constexpr char kDeleteCountSuffix[] = "DeleteCount";
    static constexpr QSize kWelcomeImageSize{256, 256};
    // The size labels' grey: of a ticked kind, and of an unticked one.
    static constexpr double kCheckedLabelWhite = 0.25;
    static constexpr double kUncheckedLabelWhite = 0.5;

    VTRLAutoCleanUpPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    // Any valid item (a URL or a set of them) opens straight on the clean-up view with the
    // App Data overlay.
    VTRLAutoCleanUpPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                  const QVariant& item);
    ~VTRLAutoCleanUpPaneController() override;

    // ---- VTRLPaneController -------------------------------------------------------------
    QString nibName() const override { return QStringLiteral("AutoCleanUpPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Leaves the seven searches and stops them (not waiting).
    void willBeClosed() override;

    // ---- Views and outlets --------------------------------------------------------------
    VTRLPaneWelcomeView* descriptionView() const { return m_descriptionView.get(); }
    QScrollArea* cleanUpView() const { return m_cleanUpView.get(); }
    VTRLTextField* filesLabel() const { return m_filesLabel; }
    VTRLTextField* filesDescriptionLabel() const { return m_filesDescriptionLabel; }
    VTRLButton* temporaryFilesButton() const { return m_temporaryFilesButton; }
    VTRLArrayController* temporaryFilesController() const { return m_temporaryFilesController; }
    VTRLTextField* temporaryFilesSizeLabel() const { return m_temporaryFilesSizeLabel; }
    VTRLButton* logFilesButton() const { return m_logFilesButton; }
    VTRLArrayController* logFilesController() const { return m_logFilesController; }
    VTRLTextField* logFilesSizeLabel() const { return m_logFilesSizeLabel; }
    VTRLButton* trashButton() const { return m_trashButton; }
    VTRLArrayController* trashFilesController() const { return m_trashFilesController; }
    VTRLTextField* trashSizeLabel() const { return m_trashSizeLabel; }
    VTRLTextField* totalLabel() const { return m_totalLabel; }
    // Shows totalSize() as a size text.
    VTRLTextField* totalSizeLabel() const { return m_totalSizeLabel; }
    // The bytes of the ticked kinds, as updateTotalSizeField() last summed them.
    quint64 totalSize() const { return m_totalSize; }
    VTRLButton* deleteButton() const { return m_deleteButton; }
    VTRLAutoCleanUpPaneSplitter* splitter() const { return m_splitter; }
    VTRLTextField* driveSpaceTitleLabel() const { return m_driveSpaceTitleLabel; }
    VTRLTextField* driveSpaceDescriptionLabel() const { return m_driveSpaceDescriptionLabel; }
    VTRLTextField* containersLabel() const { return m_containersLabel; }
    VTRLButton* containersButton() const { return m_containersButton; }
    VTRLArrayController* appDataController() const { return m_appDataController; }
    VTRLTextField* languagePacksLabel() const { return m_languagePacksLabel; }
    VTRLButton* languagePacksButton() const { return m_languagePacksButton; }
    VTRLArrayController* languagePacksController() const { return m_languagePacksController; }
    VTRLTextField* mobileDeviceBackupsLabel() const { return m_mobileDeviceBackupsLabel; }
    VTRLButton* mobileDeviceBackupsButton() const { return m_mobileDeviceBackupsButton; }
    VTRLArrayController* mobileDeviceBackupsController() const { return m_mobileDeviceBackupsController; }
    VTRLTextField* mobileDeviceFirmwareLabel() const { return m_mobileDeviceFirmwareLabel; }
    VTRLButton* mobileDeviceFirmwareButton() const { return m_mobileDeviceFirmwareButton; }
    VTRLArrayController* mobileDeviceFirmwareController() const { return m_mobileDeviceFirmwareController; }

    // The seven searches in their order: temporary files, log files, Trash, app data,
    // languages, device firmware, device backups (a search that has gone is null).
    QList<VTRLPathSearchController*> searchControllers() const;
    // The list and the button of a search; null for any other.
    VTRLArrayController* arrayControllerOf(VTRLPathSearchController* search) const;
    VTRLButton* progressIndicatingButtonOf(VTRLPathSearchController* search) const;
    // The pane shown in the overlay; null while none is.
    VTRLPaneController* overlayPaneController() const { return m_overlayPane.get(); }
    // A view animation (the fade of the first view or the slide to the clean-up view) runs.
    bool isAnimating() const;

    // ---- Showing views ------------------------------------------------------------------
    // The first view fades in; a later one slides in from the right while the shown one
    // slides out to the left, and when that has ended (animationDidEnd) the welcome button
    // is enabled again, the welcome view removed and the searches started.
    void displayView(QWidget* shown);
    void animationDidEnd();

    // ---- VTRLPathSearchControllerDelegate -----------------------------------------------
    // A search that has never run to its end counts again.
    void pathSearchControllerWillStart(VTRLPathSearchController* controller) override;
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

    // ---- State --------------------------------------------------------------------------
    // Whether the search counts now (its button spins, its size is not final).
    bool isCounting(VTRLPathSearchController* search) const;
    // The sum of the ticked kinds' sizes over their searches' results, and the size labels'
    // greys; while a ticked kind counts, the total says so.
    void updateTotalSizeField();
    // Enabled when no kind's search is in its first run, some kind has results and some
    // kind is ticked.
    void updateDeleteButton();
    void startSearch();
    void stopSearch();

    // ---- Actions ------------------------------------------------------------------------
    // The welcome view's button.
    void startCleanUp();
    // The ticked kinds' results, deleted outright after the standard question; the freed
    // size is told afterwards.
    void deleteFiles();
    // A kind's check box.
    void toggle();
    // Each opens its pane in the overlay from the sender's frame (none: from an empty
    // rectangle).
    void showAppDataPane(QWidget* sender = nullptr);
    void showMobileDeviceBackupsPane(QWidget* sender = nullptr);
    void showMobileDeviceFirmwarePane(QWidget* sender = nullptr);
    void showLanguagepPacksPane(QWidget* sender = nullptr);

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(bool withItem);
    QWidget* buildCleanUpDocument();
    void showPaneControllerInOverlayView(std::unique_ptr<VTRLPaneController> pane, const QRectF& sourceRect,
                                         VTRLButton* button);
    void showPane(const VTRLPaneDescriptionPtr& description, QWidget* sender);
    void overlayDidClose(const QPointer<VTRLButton>& opener);
    void deletionDidComplete(const QVariantList& deleted);
    // A search's button: enabled while the search has results.
    void updateButtonOf(VTRLPathSearchController* search);
    // Whether the search counts, with its button's spinner and its kind's size.
    void setCounting(VTRLPathSearchController* search, bool counting);
    // A kind's size label: its list's sum, or that it still counts.
    void showSizeOf(VTRLPathSearchController* search);
    void leaveSearches();
    // The three kinds in the order Trash, log files, temporary files.
    struct Kind
    {
        VTRLPathSearchController* search;
        VTRLButton* button;
        VTRLTextField* sizeLabel;
    };
    QList<Kind> kinds() const;
    bool isKind(VTRLPathSearchController* search) const;

    VTRLPaneDescriptionPtr m_paneDescription;
    VTRLPaneDescriptionPtr m_containersDescription;
    VTRLPaneDescriptionPtr m_localizationsDescription;
    VTRLPaneDescriptionPtr m_mobileDeviceBackupsDescription;
    VTRLPaneDescriptionPtr m_mobileDeviceFirmwareDescription;

    QPointer<VTRLTemporaryFilesSearchController> m_temporaryFilesSearch;
    QPointer<VTRLLogFilesSearchController> m_logFilesSearch;
    QPointer<VTRLTrashFilesSearchController> m_trashFilesSearch;
    QPointer<VTRLAppDataSearchController> m_appDataSearch;
    QPointer<VTRLLanguagesSearchController> m_languagesSearch;
    QPointer<VTRLMobileDeviceFirmwareSearchController> m_mobileDeviceFirmwareSearch;
    QPointer<VTRLMobileDeviceBackupsSearchController> m_mobileDeviceBackupsSearch;
    QList<QPointer<VTRLPathSearchController>> m_searchControllers;
    bool m_searchDelegate = false;
    // Keyed by the shared searches; the values are the pane's.
    QHash<VTRLPathSearchController*, VTRLArrayController*> m_arrayControllers;
    QHash<VTRLPathSearchController*, VTRLButton*> m_progressIndicatingButtons;
    // The results each list got at opening whose addition has not been reported since.
    QHash<VTRLPathSearchController*, QSet<const VTRLModelObject*>> m_readAtOpening;
    // The searches counting now.
    QSet<const VTRLPathSearchController*> m_counting;
    quint64 m_totalSize = 0;

    // Owned by the pane; in the view only while shown.
    std::unique_ptr<VTRLPaneWelcomeView> m_descriptionView;
    std::unique_ptr<QScrollArea> m_cleanUpView;
    // Children of the clean-up view.
    VTRLTextField* m_filesLabel = nullptr;
    VTRLTextField* m_filesDescriptionLabel = nullptr;
    VTRLButton* m_temporaryFilesButton = nullptr;
    VTRLTextField* m_temporaryFilesSizeLabel = nullptr;
    VTRLButton* m_logFilesButton = nullptr;
    VTRLTextField* m_logFilesSizeLabel = nullptr;
    VTRLButton* m_trashButton = nullptr;
    VTRLTextField* m_trashSizeLabel = nullptr;
    VTRLTextField* m_totalLabel = nullptr;
    VTRLTextField* m_totalSizeLabel = nullptr;
    VTRLButton* m_deleteButton = nullptr;
    VTRLAutoCleanUpPaneSplitter* m_splitter = nullptr;
    VTRLTextField* m_driveSpaceTitleLabel = nullptr;
    VTRLTextField* m_driveSpaceDescriptionLabel = nullptr;
    VTRLTextField* m_containersLabel = nullptr;
    VTRLButton* m_containersButton = nullptr;
    VTRLTextField* m_languagePacksLabel = nullptr;
    VTRLButton* m_languagePacksButton = nullptr;
    VTRLTextField* m_mobileDeviceBackupsLabel = nullptr;
    VTRLButton* m_mobileDeviceBackupsButton = nullptr;
    VTRLTextField* m_mobileDeviceFirmwareLabel = nullptr;
    VTRLButton* m_mobileDeviceFirmwareButton = nullptr;
    // Children of the pane.
    VTRLArrayController* m_temporaryFilesController = nullptr;
    VTRLArrayController* m_logFilesController = nullptr;
    VTRLArrayController* m_trashFilesController = nullptr;
    VTRLArrayController* m_appDataController = nullptr;
    VTRLArrayController* m_languagePacksController = nullptr;
    VTRLArrayController* m_mobileDeviceBackupsController = nullptr;
    VTRLArrayController* m_mobileDeviceFirmwareController = nullptr;

    // The view shown (or sliding in); null before the first.
    QPointer<QWidget> m_shownView;
    QPointer<QAbstractAnimation> m_animation;
    std::unique_ptr<VTRLPaneController> m_overlayPane;
    // Overlay panes closed, released in a later turn.
    std::vector<std::unique_ptr<VTRLPaneController>> m_closingPanes;
};
