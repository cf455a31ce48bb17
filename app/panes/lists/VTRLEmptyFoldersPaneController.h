#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "core/search/VTRLPathSearchControllerProxyDelegate.h"

#include <QList>
#include <QPointer>
#include <QUrl>

class VTRLEmptyFoldersSearchController;
class VTRLPathSearchControllerProxy;

// The empty folders pane: the empty folders below the folders the user chose, moved to the
// Trash by Delete. Results come through a batching proxy (single results and arrays), with
// no loading indicator. The folders come from one of three roads, which differ on purpose:
//   - opening without an item shows the directory selection; what it answers is always
//     searched, even the folders searched now;
//   - Directories (and the placeholder's button) show it too, but the same folders as the
//     search's change nothing; other folders stop the search, empty the list and search them;
//   - a routed item (a folder URL or a set of them) closes a shown selection without
//     applying it and searches the item's folders.
// Reload searches the same folders again from nothing. Everything else is the list-pane
// template (VTRLListPaneTemplate.h).
class VTRLEmptyFoldersPaneController : public VTRLListPaneTemplate,
                                       public VTRLPathSearchControllerProxyDelegate
{
    Q_OBJECT

public:
    // The directory selection's settings name.
    static constexpr char kSelectionAutosaveName[] = "EmptyFolders";

    VTRLEmptyFoldersPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    VTRLEmptyFoldersPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                   const QVariant& item);
    ~VTRLEmptyFoldersPaneController() override;

    bool respondsToUpdateItem() const override { return true; }
    void updateItem(const QVariant& item) override;
    // No buttons, the proxy cleaned, the search stopped without waiting.
    void willBeClosed() override;

    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    VTRLButtonBarButton* directoriesButton() const { return m_directoriesButton; }
    // The selection shown now; null while none is.
    VTRLDirectorySelectionView* directorySelectionView() const { return m_directorySelectionView; }
    VTRLEmptyFoldersSearchController* emptyFoldersSearch() const;
    // Null when the pane has no search.
    VTRLPathSearchControllerProxy* proxy() const { return m_proxy.get(); }

    // ---- Actions ------------------------------------------------------------------------
    void reload();
    void selectDirectories();

    // ---- The proxy ----------------------------------------------------------------------
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidAddResults(VTRLPathSearchController* controller,
                                           const QList<VTRLModelObjectPtr>& results) override;
    void pathSearchControllerDidRemoveResults(VTRLPathSearchController* controller,
                                              const QList<VTRLModelObjectPtr>& results) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

private:
    void emptyList();
    // Sets the folders and starts the search over them.
    void searchDirectories(const QList<QUrl>& directories);

    std::unique_ptr<VTRLPathSearchControllerProxy> m_proxy;
    QPointer<VTRLDirectorySelectionView> m_directorySelectionView;
    QPointer<VTRLButtonBarButton> m_reloadButton;
    QPointer<VTRLButtonBarButton> m_directoriesButton;
};
