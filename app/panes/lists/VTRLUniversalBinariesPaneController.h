#pragma once

#include "app/kit/views/VTRLLocationViewDelegate.h"
#include "app/panes/lists/VTRLListPaneTemplate.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class VTRLLipoPalceholderView;
class VTRLLocationView;

// The universal binaries pane: applications, frameworks and tools whose executables carry
// processor architectures that can go, trimmed after the pane's own question. Opened
// without an item it lists what the shared search finds; opened on applications (or handed
// them later) it lists only what a check of those finds, under a location strip whose list
// button returns to the general list. While the architecture remover is not available the
// pane shows only the placeholder saying so; its Install button polls until it is.
//
// The list, the indicator and the placeholder live in the applications container, which
// gives the top 33 points to the location strip in item mode.
//
// Everything else is the list-pane template (VTRLListPaneTemplate.h). Main thread only.
class VTRLUniversalBinariesPaneController : public VTRLListPaneTemplate, public VTRLLocationViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kLocationViewHeight = 33;
    static constexpr int kLipoPollInterval = 2000; // ms

    VTRLUniversalBinariesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    VTRLUniversalBinariesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                        const QVariant& item);
    ~VTRLUniversalBinariesPaneController() override;

    // Whether the architecture remover is available. The file manager writes universal files
    // itself, so this answers YES; tests replace the check (an empty function restores it).
    static void setLipoCheck(std::function<bool()> check);
    // The poll's interval in ms; tests shorten it (0 or less restores kLipoPollInterval).
    static void setLipoPollInterval(int milliseconds);
    // Registers the architectures column's transformer by its name.
    static void registerValueTransformers();
    // The removable architectures of a listed object: its executables' ones, sorted,
    // joined by ", ".
    static QVariant removableArchitectures(const QVariant& object);

    bool respondsToUpdateItem() const override { return true; }
    // A URL or a set of URLs: the list becomes what a check of them finds.
    void updateItem(const QVariant& item) override;
    void willBeClosed() override;

    // ---- Outlets ------------------------------------------------------------------------
    VTRLTableView* applciationsTable() const { return tableView(); }
    VTRLArrayController* applicationsController() const { return arrayController(); }
    QWidget* applicationsContainer() const { return m_applicationsContainer; }
    VTRLLocationView* locationView() const { return m_locationView.get(); }
    VTRLLipoPalceholderView* lipoPlaceholderView() const { return m_lipoPlaceholderView.get(); }
    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    VTRLButtonBarButton* trimButton() const { return deleteButton(); }
    // The routed items as a sorted list without repeats; empty in general mode.
    QList<QUrl> passedItem() const { return m_passedItem; }
    bool isWaitingForLipo() const { return m_lipoInstallationTimer.isActive(); }

    // ---- Actions ------------------------------------------------------------------------
    void reload();
    void installLipo();
    void locationViewSelectFile(VTRLLocationView* view) override;
    // Trim: asks, then removes the removable architectures of the selection.
    void deleteSelection() override;

    // ---- The search ---------------------------------------------------------------------
    // In item mode the general search's reports (late ones of a stopped run among them)
    // change neither the list nor its overlays.
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

    bool isLipoInstalled() const;
    void showNoResultsPlaceholderView();

private:
    void startSearchForPassedItem();
    void startGeneralSearch(bool restart);
    void waitForLipoInstallation();
    void showLipoPlaceholderView();
    void hideLipoPlaceholderView();
    void showLocationView();
    void hideLocationView();
    // Also names the items in the no-results text, or the general search's folders.
    void setPassedItem(const QVariant& item);
    void updateNoResultsText();

    QWidget* m_applicationsContainer = nullptr;
    std::unique_ptr<VTRLLocationView> m_locationView;
    std::unique_ptr<VTRLLipoPalceholderView> m_lipoPlaceholderView;
    QPointer<VTRLButtonBarButton> m_reloadButton;
    QList<QUrl> m_passedItem;
    bool m_willBeClosed = false;
    QTimer m_lipoInstallationTimer;
};
