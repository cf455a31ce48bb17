#pragma once

#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/uninstall/VTRLRelicsContainerViewDelegate.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"
#include "core/search/VTRLRelicsSearchController.h"
#include "platform/bus/NotificationCenter.h"

#include <QPointer>

#include <memory>

class VTRLBarHostingScrollView;
class VTRLButtonBar;
class VTRLLoadingIndicator;
class VTRLPanePlaceholderView;
class VTRLRelicsContainerView;

// The Relics pane: the preference files of applications that are gone, each in a block
// beside the applications it belonged to, from the shared relics search. The search asks
// the community service, so without the user's consent the pane shows only a placeholder
// that leads to the preferences, and searches nothing. Inspecting an application opens it
// in the Applications pane. Main thread only.
class VTRLRelicsPaneController : public VTRLNibLoadingViewController,
                                 public VTRLPaneController,
                                 public VTRLPathSearchControllerDelegate,
                                 public VTRLRelicsContainerViewDelegate
{
    Q_OBJECT

public:
    VTRLRelicsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~VTRLRelicsPaneController() override;

    QString nibName() const override { return QStringLiteral("RelicsPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Drops the Reload button's bindings, stops observing the consent, leaves the search
    // and stops it without waiting, and takes the spinner off its row in the group pane.
    void willBeClosed() override;

    // "kwivoEnabled": whether the community service may be used; an invalid QVariant for other keys.
    QVariant valueForUndefinedKey(const QString& key) const override;

    // ---- Views --------------------------------------------------------------------------
    VTRLRelicsContainerView* relicsView() const { return m_relicsView; }
    VTRLBarHostingScrollView* scrollView() const { return m_scrollView; }
    VTRLButtonBar* buttonBar() const { return m_buttonBar; }
    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    // Null while none is shown.
    VTRLLoadingIndicator* loadingIndicator() const { return m_loadingIndicator.get(); }
    VTRLPanePlaceholderView* kwivoPlaceholderView() const { return m_kwivoPlaceholderView.get(); }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }

    void showKwivoPlaceholderView();
    void hideKwivoPlaceholderView();
    void showLoadingAndProgressIndicator();
    void hideLoadingIndicator();
    void hideProgressIndicator();
    // Only once the search ran and found nothing: the placeholder over the list.
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();

    // ---- Actions ------------------------------------------------------------------------
    // Opens the general preferences, where the consent is given.
    void enableKwivo();
    // Searches anew from nothing.
    void reload();

    // ---- The search and the views --------------------------------------------------------
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    // The list keeps what it shows until the next reload.
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;
    void relicContainerViewInspectEntry(VTRLRelicsContainerView* containerView,
                                        const VTRLModelObjectPtr& object) override;

    // The shared relics search, as the pane found it when it was made; null once it has gone.
    VTRLRelicsSearchController* relicsSearch() const;

protected:
    QWidget* buildView() override;

private:
    void kwivoUsageDidChange();
    // Every current result of the search into the list; the loading indicator when none.
    void showKnownResults();
    void count(const QString& suffix) const;

    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLRelicsSearchController> m_search;
    // Children of the view.
    VTRLBarHostingScrollView* m_scrollView = nullptr;
    VTRLRelicsContainerView* m_relicsView = nullptr;
    VTRLButtonBar* m_buttonBar = nullptr;
    QPointer<VTRLButtonBarButton> m_reloadButton;
    // Owned by the pane, in the view only while shown.
    std::unique_ptr<VTRLLoadingIndicator> m_loadingIndicator;
    std::unique_ptr<VTRLPanePlaceholderView> m_kwivoPlaceholderView;
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    platform::NotificationObservation m_kwivoObservation;
};
