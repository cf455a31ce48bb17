#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLOutlineViewDataSource.h"
#include "app/kit/tables/VTRLOutlineViewDelegate.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLRelatedFile.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class VTRLCellViewElement;
class VTRLOutlineView;

// The related-files outline of the Applications pane: the data source and delegate of the
// outline that shows the selected application's related files in groups, the groups
// themselves, the rows' check marks and the cell views it makes for them. It owns the
// groups; the outline view is the pane's and is not owned.
//
// It tells the pane through signals: the ticked files are about to change and did change
// (a row's box, a group's box), and a row's delete or reveal button was pressed. What the
// pane deletes, and what it does to the list afterwards, stay the pane's.
//
// Main thread only.
class VTRLApplicationsOutlineController : public QObject,
                                          public VTRLOutlineViewDataSource,
                                          public VTRLOutlineViewDelegate
{
    Q_OBJECT

public:
    // Group types of the outline's own: the app data (container files) and the further
    // files (everything not ticked in advance).
    static constexpr qint64 kAppDataGroupType = 0x8000;
    static constexpr qint64 kFurtherFilesGroupType = 0x10000;
    // A rating at least this high (read in single precision) ticks a file in advance.
    static constexpr double kPreSelectionRating = 0.8;
    static constexpr int kGroupRowHeight = 27;
    static constexpr int kFileRowHeight = 33;

    // One step of expandItems(): a group expanded one level, or with all descendants.
    struct Expansion
    {
        VTRLRelatedFilesGroupItem::Ptr group;
        bool completely = false;
    };

    // ---- The rebuild's rules, on any tree (they touch no view) ------------------------------
    // Ticks the file when its rating reaches kPreSelectionRating, else gives it its parent's
    // mark (none without a parent); then its children in order, which are then sorted by
    // their localized file names.
    static void preSelectRelatedFile(const VTRLRelatedFilePtr& file);
    // The application's items (type bit 1 or 0x200); of the rest, the ticked files and
    // container files, and the unticked ones; each in the order given.
    static void filterAppsAndContainers(const QList<VTRLRelatedFilePtr>& files,
                                        QList<VTRLRelatedFilePtr>* apps,
                                        QList<VTRLRelatedFilePtr>* relatedFiles,
                                        QList<VTRLRelatedFilePtr>* relatedContainerFiles,
                                        QList<VTRLRelatedFilePtr>* furtherRelatedFiles,
                                        QList<VTRLRelatedFilePtr>* furtherRelatedContainerFiles);
    // The files in lists of one type (the type without bit 0x100) and one place each
    // (RelatedFileDisplay::placeOf(), none for the application's items), in ascending type,
    // then place, each list sorted by localized URL.
    static QList<QList<VTRLRelatedFilePtr>> splitRelatedFilesByType(const QList<VTRLRelatedFilePtr>& files);
    // A group of the files, typed by the first one (bit 0x100 cleared unless the type is
    // exactly 0x100), in the first one's place.
    static VTRLRelatedFilesGroupItem::Ptr groupItemWithRelatedFiles(const QList<VTRLRelatedFilePtr>& files);
    // One group per list, appended to the target.
    static void buildItemsFromSplittedRelatedFiles(const QList<QList<VTRLRelatedFilePtr>>& splitted,
                                                   QList<VTRLRelatedFilesGroupItem::Ptr>& target);
    static void buildItemsFromSplittedRelatedFiles(const QList<QList<VTRLRelatedFilePtr>>& splitted,
                                                   VTRLRelatedFilesGroupItem& target);
    // The top level of the outline for these top-level related files, pre-selected: the
    // application's groups, the ticked files' groups, one app-data group of the ticked
    // container files, one further-files group (ending with its own app-data group).
    static QList<VTRLRelatedFilesGroupItem::Ptr>
    groupItemsForRelatedFiles(const QList<VTRLRelatedFilePtr>& topLevel);
    // What expandItems() expands, in order.
    static QList<Expansion> expansionOfItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Every related file below the items, depth first, each once.
    static QList<VTRLRelatedFilePtr>
    relatedFilesInItemArray(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // The application's top-level related files in a stable order (the set has none).
    static QList<VTRLRelatedFilePtr> topLevelRelatedFiles(const VTRLApplicationBundle& application);

    // ---- Check marks ---------------------------------------------------------------------------
    // Gives the files and all their descendants the mark, depth first.
    static void select(bool value, const QList<VTRLRelatedFilePtr>& files);
    // The file's descendants take its mark; an ancestor with fewer than all children ticked
    // is unticked (never ticked).
    static void propagateCheckMark(const VTRLRelatedFilePtr& file);

    // ---- Choosing what to delete ------------------------------------------------------------
    // The app-data groups among the items and below every group that is not one.
    static QList<VTRLRelatedFilesGroupItem::Ptr>
    findContainerItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Every group fully ticked (also for none).
    static bool shouldDeleteCompleteContainer(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Every ticked file below the items, except that app-data groups give the container
    // folder instead (once; nothing when it is null).
    static QVariantList
    findSelectedRelatedFileItemsIgnoringContainerContents(const QList<VTRLRelatedFilesGroupItem::Ptr>& items,
                                                          const VTRLRelatedFilePtr& containerFolder);
    // The application's whole container folder, ~/Library/Containers/<identifier>: only for
    // an identifier that is one name (not empty, no "/", not "." or "..") and a folder that
    // exists there as a real folder, not a link.
    static std::optional<QUrl> completeContainerURL(const QString& identifier);

    // ---- Taking deleted items out --------------------------------------------------------------
    // Whether the deleted items hold the file: a related file equal to it (same class, same
    // URL). URL entries match no file.
    static bool deletedItemsContain(const QVariantList& deleted, const VTRLRelatedFilePtr& file);
    // Takes the deleted items out of a file's children or a group.
    static void removePaths(const QVariantList& deleted, const VTRLRelatedFilePtr& file);
    static void removePaths(const QVariantList& deleted, VTRLRelatedFilesGroupItem& group);
    static void removeContainerItems(QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    static void removeContainerItems(VTRLRelatedFilesGroupItem& group);

    // ---- The outline ---------------------------------------------------------------------------
    explicit VTRLApplicationsOutlineController(QObject* parent = nullptr);
    // Leaves the outline's data source and delegate.
    ~VTRLApplicationsOutlineController() override;

    // Becomes the outline's data source and delegate (null: none).
    void setOutlineView(VTRLOutlineView* outline);
    // Registers the outline's row views by identifier (a step of the pane's opening).
    void registerRowViews();

    // The outline's top-level groups.
    const QList<VTRLRelatedFilesGroupItem::Ptr>& items() const { return m_items; }
    // No groups; the outline shows none.
    void clearItems();
    // The groups of the application's related files, pre-selected, the rows of one name in a
    // group (or below one file) told apart (RelatedFileDisplay::nameRows()); the outline
    // shown anew and expanded as expandItems() says.
    void showRelatedFilesOfApplication(const VTRLApplicationBundle& application);
    void expandItems();
    // Pre-selects the application's related files as a rebuild does, without rebuilding.
    static void preSelectAndSortRelatedFiles(const VTRLApplicationBundle& application);

    // Every ticked related file of the outline.
    QList<VTRLRelatedFilePtr> selectedRelatedFiles() const;
    QList<VTRLRelatedFilesGroupItem::Ptr> containerItems() const;
    // What Delete passes, and whether it passes the whole container folder (then its URL),
    // for the outline of this application (null: no container folder).
    void itemsForDeletion(const VTRLApplicationBundlePtr& application, QVariantList* items,
                          bool* deleteCompleteContainer, QUrl* containerURL = nullptr) const;

    // The file's mark reaches its descendants and ancestors; the boxes drawn again.
    void reloadRelatedFile(const VTRLRelatedFilePtr& file);
    // A row's check box was clicked: its file takes the box's state (announced).
    void select(VTRLCellViewElement& checkBox);

    // Takes the deleted items out of the groups (empty groups go; the outline reloaded),
    // then the app-data groups.
    void removePaths(const QVariantList& deleted);
    void removeContainerItems();

    // ---- The outline's data source and delegate ---------------------------------------------
    int outlineViewNumberOfChildrenOfItem(VTRLOutlineView* outline, const QVariant& item) override;
    QVariant outlineViewChildOfItem(VTRLOutlineView* outline, int index, const QVariant& item) override;
    bool outlineViewIsItemExpandable(VTRLOutlineView* outline, const QVariant& item) override;
    QVariant outlineViewObjectValueForTableColumnByItem(VTRLOutlineView* outline, VTRLTableColumn* column,
                                                        const QVariant& item) override;
    std::optional<int> outlineViewHeightOfRowByItem(VTRLOutlineView* outline, const QVariant& item) override;
    bool outlineViewShouldSelectItem(VTRLOutlineView* outline, const QVariant& item) override;
    // A group's row, or a file's row with its check box, rating, reveal and delete buttons.
    std::unique_ptr<VTRLTableCellView> outlineViewViewForTableColumnItem(VTRLOutlineView* outline,
                                                                         VTRLTableColumn* column,
                                                                         const QVariant& item) override;

signals:
    // The ticked files are about to change, and did change (a row's box, a group's box).
    void willChangeSelectedRelatedFiles();
    void didChangeSelectedRelatedFiles();
    // A row's delete button: that file (its row's represented object) alone.
    void deleteRequested(const QVariant& file);
    // A row's reveal button: the file of the row's represented object.
    void revealRequested(const QVariant& object);

private:
    // A change through a group's box reaches the pane and the visible file boxes.
    void watchItems();

    QPointer<VTRLOutlineView> m_outline;
    QList<VTRLRelatedFilesGroupItem::Ptr> m_items;
    QList<QMetaObject::Connection> m_itemConnections;
};
