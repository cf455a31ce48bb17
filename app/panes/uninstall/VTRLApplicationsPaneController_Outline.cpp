// The right side of the Applications pane: the outline of the selected application's
// related files, their check marks, the button bar and the uninstall.
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupTableCellView.h"
#include "app/panes/uninstall/VTRLRelatedFilesTableCellView.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/svg/SVGData.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

namespace {

using Group = VTRLRelatedFilesGroupItem;
using GroupPtr = VTRLRelatedFilesGroupItem::Ptr;
using Child = VTRLRelatedFilesGroupItem::Child;
using Files = QList<VTRLRelatedFilePtr>;

using Search = VTRLApplicationsSearchController;
// The first three constants are bits of a file's type() and can occur together. The fourth is
// tested against source() and must not be mixed with type bits.
constexpr qint64 kApplicationTypeBit = Search::kTypeApplication;
constexpr qint64 kContainerTypeBit = Search::kTypeContainer;
constexpr qint64 kTopmostApplicationTypeBit = Search::kTypeHoldsApplication;
constexpr qint64 kSourceApplicationBit = Search::kSourceApplication;

// Clearing the container bit makes a file inside a container and one outside it compare as the
// same kind. The bit itself stays in the file's type, where filterAppsAndContainers() still reads
// it.
qint64 normalisedType(qint64 type)
{
    return type & ~kContainerTypeBit;
}

// The group a file joins: an application's own item (which holds the application) and the
// other items of the application (an AppImage's integration entry and icon) make one group.
qint64 groupingType(qint64 type)
{
    // The holds-application bit is dropped only beside the application bit. A type that has it
    // alone keeps it and so ends up in a group of its own.
    const qint64 normalised = normalisedType(type);
    return (normalised & kApplicationTypeBit) ? normalised & ~kTopmostApplicationTypeBit : normalised;
}

// Localized, case-insensitive, ties by the plain path so that the order is stable.
bool urlLess(const QUrl& a, const QUrl& b)
{
    if (const int order = URLAdditions::localizedCaseInsensitiveCompare(a, b))
        return order < 0;
    return URLAdditions::compare(a, b) < 0;
}

void sortByLocalizedFilename(Files& files)
{
    // A stable sort leaves files whose localized names compare equal in the order they already
    // had, so repeated sorting does not shuffle them.
    std::stable_sort(files.begin(), files.end(),
                     [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
                         return StringAdditions::localizedCaseInsensitiveCompare(a->localizedFilename(),
                                                                                 b->localizedFilename()) < 0;
                     });
}

// The application's top-level related files in a stable order (the set has none).
Files topLevelRelatedFiles(const VTRLApplicationBundle& application)
{
    // An application without a set of related files gives an empty list, the same as one with an
    // empty set.
    Files files;
    if (application.relatedFiles()) {
        for (const VTRLRelatedFilePtr& file : *application.relatedFiles())
            files.append(file);
    }
    // This order by plain URL is the base for what follows: the later stable sorts fall back on it
    // when two files have equal localized URLs.
    std::sort(files.begin(), files.end(), [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
        return URLAdditions::compare(a->url(), b->url()) < 0;
    });
    return files;
}

// Parents come before their descendants. Children are followed whether or not the outline shows
// them, so hidden children count as well.
void collectRelatedFiles(const VTRLRelatedFilePtr& file, Files& into)
{
    into.append(file);
    for (const VTRLRelatedFilePtr& child : file->children())
        collectRelatedFiles(child, into);
}

void collectRelatedFiles(const Group& group, Files& into)
{
    for (const Child& child : group.children()) {
        if (child.group)
            collectRelatedFiles(*child.group, into);
        else if (child.file)
            collectRelatedFiles(child.file, into);
    }
}

void collectContainerItems(const Group& group, QList<GroupPtr>& into)
{
    for (const Child& child : group.children()) {
        if (!child.group)
            continue;
        // The walk does not go down into an app data group once it has found one: its subgroups
        // are part of it and must not be listed separately.
        if (child.group->type() == VTRLApplicationsPaneController::kAppDataGroupType)
            into.append(child.group);
        else
            collectContainerItems(*child.group, into);
    }
}

void collectSelectedFiles(const VTRLRelatedFilePtr& file, QVariantList& into)
{
    // An unticked file does not end the walk, because propagateCheckMark() can untick a folder
    // while some of its children stay ticked. A ticked folder with ticked children adds the folder
    // and the children as separate entries.
    if (file->selected())
        into.append(VTRLModelObject::variant(file));
    for (const VTRLRelatedFilePtr& child : file->children())
        collectSelectedFiles(child, into);
}

// Collects ticked files, but lets the one container folder stand for the contents of any app data
// group. The flag is passed by reference through the recursion, so several such groups still add
// the folder once. With a null folder these groups add nothing.
void collectSelectedIgnoringContainers(const Group& group, const VTRLRelatedFilePtr& containerFolder,
                                       QVariantList& into, bool& containerAdded)
{
    for (const Child& child : group.children()) {
        if (child.group) {
            if (child.group->type() == VTRLApplicationsPaneController::kAppDataGroupType) {
                if (!containerAdded && containerFolder) {
                    into.append(VTRLModelObject::variant(containerFolder));
                    containerAdded = true;
                }
            } else {
                collectSelectedIgnoringContainers(*child.group, containerFolder, into, containerAdded);
            }
        } else if (child.file) {
            collectSelectedFiles(child.file, into);
        }
    }
}

// Whether the deleted items hold the file: a related file equal to it (same class, same
// URL). URL entries match no file.
bool deletedItemsContain(const QVariantList& deleted, const VTRLRelatedFilePtr& file)
{
    return std::any_of(deleted.begin(), deleted.end(), [&](const QVariant& entry) {
        const VTRLModelObjectPtr object = VTRLModelObject::fromVariant(entry);
        return object && file->isEqual(object);
    });
}

QUrl urlOfDeletedItem(const QVariant& entry)
{
    // A deleted entry is either a bare URL or a model object with a path. Anything else gives an
    // empty URL, whose path is empty too and so matches no container folder.
    if (entry.metaType() == QMetaType::fromType<QUrl>())
        return entry.toUrl();
    if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(entry)))
        return path->url();
    return {};
}

bool deletedItemsHoldApplication(const QVariantList& deleted)
{
    // The application itself is recognised by the source bit of a deleted file; bare URLs carry no
    // source and are passed over.
    return std::any_of(deleted.begin(), deleted.end(), [](const QVariant& entry) {
        const auto file = std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(entry));
        return file && (file->source() & kSourceApplicationBit);
    });
}

} // namespace

// ---- Rebuilding the outline --------------------------------------------------------------------

void VTRLApplicationsPaneController::preSelectRelatedFile(const VTRLRelatedFilePtr& file)
{
    // Sets the initial mark of a file and its whole subtree, replacing marks set earlier. The file
    // must be marked before its children, since a child with a low or absent rating copies its
    // parent's mark.
    if (!file)
        return;
    // The rating as single precision, as the search stores it; no rating counts as 0.
    const std::optional<double> rating = file->rating();
    // Going through float changes the value slightly: 0.7 becomes about 0.69999999. A rating close
    // to the threshold is therefore judged by its rounded value, and comparing the plain double
    // could give another result.
    if (rating && double(float(*rating)) >= kPreSelectionRating) {
        file->setSelected(true);
    } else {
        const VTRLRelatedFilePtr parent = file->parent();
        // A weakly rated file inside a ticked folder is ticked with it; at the top level, where
        // there is no parent, it stays unticked. A high rating ticks a child even in an unticked
        // folder.
        file->setSelected(parent && parent->selected());
    }
    for (const VTRLRelatedFilePtr& child : file->children())
        preSelectRelatedFile(child);
    // Sorting happens in place on the file's own list, so it has to wait until the loop over that
    // list has ended. Children are ordered by name, whereas files directly in a group are ordered
    // by localized URL.
    sortByLocalizedFilename(file->children());
}

// Distributes files so that each lands in exactly one of five lists. The lists are appended to,
// not emptied first, and all five pointers must be valid. The marks must already be set by
// preSelectRelatedFile(), since they decide between related and further files.
void VTRLApplicationsPaneController::filterAppsAndContainers(
    const QList<VTRLRelatedFilePtr>& files, QList<VTRLRelatedFilePtr>* apps,
    QList<VTRLRelatedFilePtr>* relatedFiles, QList<VTRLRelatedFilePtr>* relatedContainerFiles,
    QList<VTRLRelatedFilePtr>* furtherRelatedFiles, QList<VTRLRelatedFilePtr>* furtherRelatedContainerFiles)
{
    for (const VTRLRelatedFilePtr& file : files) {
        const qint64 type = file->type();
        const bool container = type & kContainerTypeBit;
        // Tested first, so an application file goes to the apps whatever its mark and even if it
        // carries the container bit.
        if (type & (kApplicationTypeBit | kTopmostApplicationTypeBit))
            apps->append(file);
        else if (file->selected())
            (container ? relatedContainerFiles : relatedFiles)->append(file);
        else
            (container ? furtherRelatedContainerFiles : furtherRelatedFiles)->append(file);
    }
}

QList<QList<VTRLRelatedFilePtr>>
VTRLApplicationsPaneController::splitRelatedFilesByType(const QList<VTRLRelatedFilePtr>& files)
{
    // Works on a copy, sorted by grouping type so that files of one group lie next to each other.
    // Types X, Y, X become X, X, Y and are then cut into the groups X, X and Y. The groups come
    // out in ascending order of type, and an empty input gives no groups.
    Files sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
                         return groupingType(a->type()) < groupingType(b->type());
                     });
    QList<Files> groups;
    for (qsizetype i = 0; i < sorted.size();) {
        const qint64 type = groupingType(sorted.at(i)->type());
        Files group;
        // The file at i has this type by definition, so the inner loop takes at least one file and
        // the outer loop moves on.
        while (i < sorted.size() && groupingType(sorted.at(i)->type()) == type)
            group.append(sorted.at(i++));
        std::stable_sort(group.begin(), group.end(),
                         [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
                             return urlLess(a->localizedURL(), b->localizedURL());
                         });
        groups.append(group);
    }
    return groups;
}

VTRLRelatedFilesGroupItem::Ptr
VTRLApplicationsPaneController::groupItemWithRelatedFiles(const QList<VTRLRelatedFilePtr>& files)
{
    // The first file's type is kept unmodified because normalisation would turn a type consisting
    // of the container bit alone into 0. A group that starts with such a file gets the container
    // bit as its type. An empty list gives a group of type 0 without children.
    const qint64 first = files.isEmpty() ? 0 : files.constFirst()->type();
    // The group holds the application when any of its files does.
    qint64 type = 0;
    // Files of one group can still differ in the holds-application bit, which groupingType()
    // ignores. Combining the types keeps it: an application item with the bit and an icon without
    // it give a group that has it, and expansionOfItems() relies on that.
    for (const VTRLRelatedFilePtr& file : files)
        type |= normalisedType(file->type());
    GroupPtr group = Group::make(first == kContainerTypeBit ? kContainerTypeBit : type);
    QList<Child> children;
    for (const VTRLRelatedFilePtr& file : files)
        children.append(Child{file, nullptr});
    group->setChildren(children);
    return group;
}

void VTRLApplicationsPaneController::buildItemsFromSplittedRelatedFiles(
    const QList<QList<VTRLRelatedFilePtr>>& splitted, QList<VTRLRelatedFilesGroupItem::Ptr>& target)
{
    for (const Files& files : splitted)
        target.append(groupItemWithRelatedFiles(files));
}

void VTRLApplicationsPaneController::buildItemsFromSplittedRelatedFiles(
    const QList<QList<VTRLRelatedFilePtr>>& splitted, VTRLRelatedFilesGroupItem& target)
{
    for (const Files& files : splitted)
        target.addChild(Child{nullptr, groupItemWithRelatedFiles(files)});
}

// Builds the outline's top level in display order: applications, ticked files, the app data group
// for ticked container files, and last the group of further files. Parts without files are left
// out.
QList<VTRLRelatedFilesGroupItem::Ptr>
VTRLApplicationsPaneController::groupItemsForRelatedFiles(const QList<VTRLRelatedFilePtr>& topLevel)
{
    // Must run before the files are divided, because the division reads the marks set here. It
    // also means that each rebuild starts again from the ratings and drops ticks the user has
    // changed.
    for (const VTRLRelatedFilePtr& file : topLevel)
        preSelectRelatedFile(file);

    Files apps, related, relatedContainer, further, furtherContainer;
    filterAppsAndContainers(topLevel, &apps, &related, &relatedContainer, &further, &furtherContainer);

    QList<GroupPtr> items;
    buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(apps), items);
    buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(related), items);

    // Wraps container files in a group with the marker type by which deletion later finds them.
    // The flag is set on the group and its subgroups alike, since
    // outlineViewViewForTableColumnItem() chooses the row view of each group by it.
    const auto appDataGroup = [](const Files& files) {
        GroupPtr group = Group::make(kAppDataGroupType);
        group->setContainerContent(true);
        buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(files), *group);
        for (const Child& child : group->children())
            child.group->setContainerContent(true);
        return group;
    };
    if (!relatedContainer.isEmpty())
        items.append(appDataGroup(relatedContainer));
    // The unticked container files get an app data group of their own inside this one. An
    // application can thus have two app data groups, one at the top level and one nested here,
    // which is why the container searches descend into groups.
    if (!further.isEmpty() || !furtherContainer.isEmpty()) {
        GroupPtr furtherGroup = Group::make(kFurtherFilesGroupType);
        buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(further), *furtherGroup);
        if (!furtherContainer.isEmpty())
            furtherGroup->addChild(Child{nullptr, appDataGroup(furtherContainer)});
        items.append(furtherGroup);
    }
    return items;
}

QList<VTRLApplicationsPaneController::Expansion>
VTRLApplicationsPaneController::expansionOfItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    QList<Expansion> expansion;
    // An empty list also counts as only further files; the loop below then adds nothing and the
    // result is empty.
    const bool onlyFurtherFiles = std::none_of(items.begin(), items.end(), [](const GroupPtr& group) {
        return group->type() != kFurtherFilesGroupType;
    });
    if (onlyFurtherFiles) {
        for (const GroupPtr& group : items)
            expansion.append({group, true});
        return expansion;
    }
    // Ordinary groups are opened by one level, while the further files stay closed because
    // something more relevant is on show. Only when they are the whole content does the branch
    // above open them completely.
    for (const GroupPtr& group : items) {
        if (group->type() != kFurtherFilesGroupType)
            expansion.append({group, false});
    }
    // A group that holds the application appears twice in the result: first opened by one level,
    // then completely. The two special groups use the type as a marker, so they are ruled out by
    // comparison and not left to the bit test alone.
    for (const GroupPtr& group : items) {
        const qint64 type = group->type();
        if ((type & kTopmostApplicationTypeBit) && type != kAppDataGroupType &&
            type != kFurtherFilesGroupType)
            expansion.append({group, true});
    }
    return expansion;
}

void VTRLApplicationsPaneController::expandItems()
{
    if (!m_relatedFilesOutlineView)
        return;
    for (const Expansion& step : expansionOfItems(m_relatedFileItems))
        m_relatedFilesOutlineView->expandItem(step.group->item(), step.completely);
}

// Gives the files the same marks and child order as a rebuild would, but leaves the groups in
// m_relatedFileItems as they are.
void VTRLApplicationsPaneController::preSelectAndSortRelatedFiles()
{
    if (!m_selectedApplication)
        return;
    for (const VTRLRelatedFilePtr& file : topLevelRelatedFiles(*m_selectedApplication))
        preSelectRelatedFile(file);
}

// Replaces the groups and everything that hangs on them. Without a selected application it returns
// at once and the previous groups stay.
void VTRLApplicationsPaneController::reloadRelatedFilesTable()
{
    if (!m_selectedApplication)
        return;
    m_relatedFileItems = groupItemsForRelatedFiles(topLevelRelatedFiles(*m_selectedApplication));
    // The connections belong to the previous groups, so they have to be renewed whenever the list
    // is replaced.
    watchRelatedFileItems();
    if (m_relatedFilesOutlineView) {
        // A new outline opens as expandItems() says, whatever was expanded in the one before
        // (items of another application, or of this one shown earlier).
        m_relatedFilesOutlineView->forgetExpandedItems();
        // The data is reloaded before anything is expanded, because expandItems() refers to the
        // groups just built, which the outline has not asked for yet.
        m_relatedFilesOutlineView->reloadData();
        expandItems();
    }
}

// ---- Observable values ------------------------------------------------------------------------

QList<VTRLRelatedFilePtr>
VTRLApplicationsPaneController::relatedFilesInItemArray(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    Files files;
    for (const GroupPtr& group : items)
        collectRelatedFiles(*group, files);
    // A file is listed once, however the tree reaches it.
    Files unique;
    // Files are told apart by address, not by URL: two separate objects with one URL both stay.
    // The first occurrence keeps its place, so the result follows the order of the tree.
    std::unordered_set<const VTRLRelatedFile*> seen;
    for (const VTRLRelatedFilePtr& file : files) {
        if (seen.insert(file.get()).second)
            unique.append(file);
    }
    return unique;
}

// Reads the marks from the tree and not from the outline's rows, so ticked files in closed groups
// are included. The list is worked out anew on each call.
QList<VTRLRelatedFilePtr> VTRLApplicationsPaneController::selectedRelatedFiles() const
{
    Files selected;
    for (const VTRLRelatedFilePtr& file : relatedFilesInItemArray(m_relatedFileItems)) {
        if (file->selected())
            selected.append(file);
    }
    return selected;
}

// Supplies the values that the button bar's bindings ask for by name. Nothing is cached for the
// selected files, so a binding learns of a change only through the announcements made around it.
// Unknown keys give an invalid value.
QVariant VTRLApplicationsPaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1StringView(kSearchingRelatedFilesKey))
        return m_searchingRelatedFiles;
    if (key == QLatin1StringView(kSelectedRelatedFilesKey))
        return VTRLModelObject::variants(selectedRelatedFiles());
    return {};
}

void VTRLApplicationsPaneController::watchRelatedFileItems()
{
    // A change through a group's box reaches Delete's binding and the visible file boxes.
    for (const QMetaObject::Connection& connection : std::as_const(m_relatedFileItemConnections))
        disconnect(connection);
    // Without dropping the old connections, the list would grow with each reload, and a former
    // group still held somewhere could go on triggering announcements.
    m_relatedFileItemConnections.clear();
    for (const GroupPtr& group : std::as_const(m_relatedFileItems)) {
        m_relatedFileItemConnections.append(
            connect(group.get(), &VTRLObservable::valueChanged, this, [this](const QString& key) {
                if (key != u"state")
                    return;
                // The mark has already changed when this signal arrives, so both announcements
                // follow each other directly. In select(VTRLCellViewElement&) the change lies
                // between them.
                announceWillChangeSelectedRelatedFiles();
                announceDidChangeSelectedRelatedFiles();
                if (m_relatedFilesOutlineView)
                    m_relatedFilesOutlineView->viewport()->update();
            }));
    }
}

// ---- Outline data source and delegate ---------------------------------------------------------

namespace {

// The outline asks for one child at a time: the item's children are counted and picked
// in place, never gathered into a new list per question.
qsizetype childCountOfOutlineItem(const QList<GroupPtr>& topLevel, const QVariant& item)
{
    // An invalid item stands for the root of the outline, whose children are the top-level groups.
    // Anything that is neither a group nor a related file has no children.
    if (!item.isValid())
        return topLevel.size();
    if (const Group* group = Group::fromItem(item))
        return group->children().size();
    if (const auto file = std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(item)))
        return file->children().size();
    return 0;
}

QVariant childOfOutlineItem(const QList<GroupPtr>& topLevel, const QVariant& item, qsizetype index)
{
    // This check also covers the code below: an item of unknown kind has a count of 0, so no index
    // passes, and the file taken from the item at the end cannot be null.
    if (index < 0 || index >= childCountOfOutlineItem(topLevel, item))
        return {};
    if (!item.isValid())
        return Child{nullptr, topLevel.at(index)}.item();
    if (const Group* group = Group::fromItem(item))
        return group->children().at(index).item();
    const auto file = std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(item));
    return Child{file->children().at(index), nullptr}.item();
}

VTRLRelatedFilePtr relatedFileOfItem(const QVariant& item)
{
    return std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(item));
}

} // namespace

int VTRLApplicationsPaneController::outlineViewNumberOfChildrenOfItem(VTRLOutlineView*, const QVariant& item)
{
    return int(childCountOfOutlineItem(m_relatedFileItems, item));
}

QVariant VTRLApplicationsPaneController::outlineViewChildOfItem(VTRLOutlineView*, int index,
                                                                const QVariant& item)
{
    return childOfOutlineItem(m_relatedFileItems, item, index);
}

// A group can be opened even when it is empty. A file that hides its children gets no arrow,
// though its children still take part in marking and deleting.
bool VTRLApplicationsPaneController::outlineViewIsItemExpandable(VTRLOutlineView*, const QVariant& item)
{
    if (Group::fromItem(item))
        return true;
    if (const VTRLRelatedFilePtr file = relatedFileOfItem(item))
        return !file->children().isEmpty() && !file->hideChildren();
    return false;
}

QVariant VTRLApplicationsPaneController::outlineViewObjectValueForTableColumnByItem(VTRLOutlineView*,
                                                                                    VTRLTableColumn*,
                                                                                    const QVariant& item)
{
    // The row's value is the item itself, whichever column is asked about.
    return item;
}

std::optional<int> VTRLApplicationsPaneController::outlineViewHeightOfRowByItem(VTRLOutlineView*,
                                                                                const QVariant& item)
{
    return Group::fromItem(item) ? kGroupRowHeight : kFileRowHeight;
}

bool VTRLApplicationsPaneController::outlineViewShouldSelectItem(VTRLOutlineView*, const QVariant&)
{
    // Rows are never selected; what is to be deleted is decided by the check marks alone.
    return false;
}

std::unique_ptr<VTRLTableCellView>
VTRLApplicationsPaneController::outlineViewViewForTableColumnItem(VTRLOutlineView* outline, VTRLTableColumn*,
                                                                  const QVariant& item)
{
    // The identifiers must match those given in registerOutlineRowViews(). The two group
    // identifiers lead to the same class but keep the rows of container content apart from the
    // others.
    if (const Group* group = Group::fromItem(item)) {
        return outline->makeViewWithIdentifier(group->containerContent()
                                                   ? QStringLiteral("relatedContainerFilesGroupTableCellView")
                                                   : QStringLiteral("relatedFilesGroupTableCellView"));
    }
    const VTRLRelatedFilePtr file = relatedFileOfItem(item);
    if (!file)
        return nullptr;
    std::unique_ptr<VTRLTableCellView> view =
        outline->makeViewWithIdentifier(QStringLiteral("relatedFilesTableViewCell"));
    auto* row = dynamic_cast<VTRLRelatedFilesTableCellView*>(view.get());
    // A view of another class is returned as it is, without actions or rating.
    if (!row)
        return view;
    // The actions are stored in the row and may be called after the pane has gone. The guarded
    // pointer is then null and the click does nothing.
    const QPointer<VTRLApplicationsPaneController> self(this);
    // Each control carries the item, and the actions read it from the control when clicked. The
    // check box depends on this too: select() finds its file through the represented object.
    for (VTRLCellViewElement* element : {row->deleteButton(), row->revealButton(), row->checkBox()})
        element->buttonCell()->setRepresentedObject(item);
    row->deleteButton()->setAction([self](VTRLCellViewElement& element) {
        if (self)
            self->deleteRelatedFile(element.buttonCell()->representedObject());
    });
    row->revealButton()->setAction([self](VTRLCellViewElement& element) {
        if (self)
            self->reveal(*element.buttonCell());
    });
    row->checkBox()->setAction([self](VTRLCellViewElement& element) {
        if (self)
            self->select(element);
    });
    row->setRating(file->rating().value_or(0));
    row->ratingIndicator()->setToolTip(VTRLTooltipAuxiliaries::ratingTooltipStringForRelatedFile(file));
    return view;
}

void VTRLApplicationsPaneController::registerOutlineRowViews()
{
    VTRLOutlineView* outline = m_relatedFilesOutlineView;
    if (!outline)
        return;
    // The one column spans the outline, so the rows' buttons sit at its right edge.
    outline->header()->setStretchLastSection(true);
    outline->registerCellViewFactory(QStringLiteral("relatedFilesTableViewCell"),
                                     [] { return std::make_unique<VTRLRelatedFilesTableCellView>(); });
    outline->registerCellViewFactory(QStringLiteral("relatedFilesGroupTableCellView"),
                                     [] { return std::make_unique<VTRLRelatedFilesGroupTableCellView>(); });
    outline->registerCellViewFactory(QStringLiteral("relatedContainerFilesGroupTableCellView"),
                                     [] { return std::make_unique<VTRLRelatedFilesGroupTableCellView>(); });
}

// ---- Check marks --------------------------------------------------------------------------------

void VTRLApplicationsPaneController::select(bool value, const QList<VTRLRelatedFilePtr>& files)
{
    // Sets one mark on the files and everything below them. Ancestors are not touched here;
    // propagateCheckMark() brings them into line.
    for (const VTRLRelatedFilePtr& file : files) {
        file->setSelected(value);
        select(value, file->children());
    }
}

// Brings the marks around a file into line after its own mark has been set. The mark is first
// passed down to the whole subtree, then the ancestors are checked from the nearest upwards, so
// that each is judged by children already up to date.
void VTRLApplicationsPaneController::propagateCheckMark(const VTRLRelatedFilePtr& file)
{
    select(file->selected(), file->children());
    for (const VTRLRelatedFilePtr& child : file->children())
        propagateCheckMark(child);
    // An ancestor is unticked when not all of its children are ticked, never ticked.
    for (VTRLRelatedFilePtr ancestor = file->parent(); ancestor; ancestor = ancestor->parent()) {
        // Take a ticked folder with ticked files a and b. Unticking a unticks the folder and
        // leaves b ticked, so deletion takes b and not the folder. Ticking a again leaves the
        // folder unticked, because no branch here ticks an ancestor.
        const auto& children = ancestor->children();
        const bool all = std::all_of(children.begin(), children.end(),
                                     [](const VTRLRelatedFilePtr& child) { return child->selected(); });
        if (!all && ancestor->selected())
            ancestor->setSelected(false);
    }
}

// Expects the file's new mark to be in place already; it spreads the mark and repaints without
// announcing anything. The caller has to make the announcements.
void VTRLApplicationsPaneController::reloadRelatedFile(const VTRLRelatedFilePtr& file)
{
    if (!file)
        return;
    propagateCheckMark(file);
    // The boxes read their files' marks when they are drawn.
    if (m_relatedFilesOutlineView)
        m_relatedFilesOutlineView->viewport()->update();
}

void VTRLApplicationsPaneController::select(VTRLCellViewElement& checkBox)
{
    const VTRLRelatedFilePtr file = relatedFileOfItem(checkBox.buttonCell()->representedObject());
    if (!file)
        return;
    // The announcements enclose both the file's own mark and its spread to relatives, so observers
    // see one change with the final set. The mark is set first because reloadRelatedFile() passes
    // on what it finds in the file. Any state other than on counts as unticked.
    announceWillChangeSelectedRelatedFiles();
    file->setSelected(checkBox.buttonCell()->state() == VTRLButtonCell::kOnState);
    reloadRelatedFile(file);
    announceDidChangeSelectedRelatedFiles();
}

// ---- Button bar ---------------------------------------------------------------------------------

void VTRLApplicationsPaneController::updateButtonBar()
{
    if (!m_relatedFilesButtonBar)
        return;
    // The bar is emptied and built anew on each call, because whether it has a Back button depends
    // on how the pane was reached.
    m_relatedFilesButtonBar->removeAllButtons();
    const QVariant pane = QVariant::fromValue<QObject*>(this);
    const auto makeButton = [](const char* icon, const char* title, const char* toolTip, int alignment) {
        auto* button = new VTRLButtonBarButton();
        button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(icon)));
        button->barCell()->setTitle(KitStrings::localizedString(QLatin1String(title)));
        button->setToolTip(KitStrings::localizedString(QLatin1String(toolTip)));
        button->setButtonAlignment(alignment);
        return button;
    };
    QList<VTRLButtonBarButton*> buttons;
    VTRLButtonBarButton* deleteButton = makeButton("DeleteIcon.svg", "_DELETE_", "_TOOLTIP_DELETE_", 0);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setUseAlternateColor(true);
    connect(deleteButton, &VTRLButtonBarButton::clicked, this, [this] { deleteSelectedRelatedFiles(); });
    buttons.append(deleteButton);
    VTRLButtonBarButton* backButton = nullptr;
    // Back is offered when another pane opened this one or a relic was handed over. back() tests
    // the same opener first, so the relics pane is its destination only when there is no opener.
    if (!m_opener.isEmpty() || m_passedRelicApplication) {
        backButton = makeButton("BackIcon.svg", "_BACK_", "_TOOLTIP_BACK_", -1);
        backButton->setObjectName(QStringLiteral("backButton"));
        connect(backButton, &VTRLButtonBarButton::clicked, this, [this] { back(); });
        buttons.append(backButton);
    }
    VTRLButtonBarButton* reloadButton = makeButton("ReloadIcon.svg", "_RELOAD_", "_TOOLTIP_RELOAD_", -1);
    reloadButton->setObjectName(QStringLiteral("reloadButton"));
    connect(reloadButton, &VTRLButtonBarButton::clicked, this, [this] { reload(); });
    buttons.append(reloadButton);
    m_relatedFilesButtonBar->setButtons(buttons);
    // Delete follows the number of ticked files and Reload the absence of a running search. The
    // pane is the object both bindings read from, so changes to either value must be announced
    // under its key.
    deleteButton->validateWithObjects({pane}, {QStringLiteral("selectedRelatedFiles.@count")});
    reloadButton->validateWithObjects({pane}, {QStringLiteral("!searchingRelatedFiles")});
}

void VTRLApplicationsPaneController::back()
{
    // Without an installed host there is no pane selection to turn to, and the click has no
    // effect.
    VTRLPaneHost* main = VTRLPaneHost::installed();
    VTRLPaneSelectionController* selection = main ? main->paneSelectionController() : nullptr;
    if (!selection)
        return;
    if (!m_opener.isEmpty())
        selection->selectPaneForPath(m_opener, m_opener);
    else
        selection->selectPaneForPath(QStringLiteral("more.freeDiskSpace.relics"), QVariant());
}

// ---- Choosing what to delete --------------------------------------------------------------------

QList<VTRLRelatedFilesGroupItem::Ptr>
VTRLApplicationsPaneController::findContainerItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    QList<GroupPtr> containers;
    for (const GroupPtr& group : items) {
        if (group->type() == kAppDataGroupType)
            containers.append(group);
        else
            collectContainerItems(*group, containers);
    }
    return containers;
}

QList<VTRLRelatedFilesGroupItem::Ptr> VTRLApplicationsPaneController::containerItems() const
{
    return findContainerItems(m_relatedFileItems);
}

bool VTRLApplicationsPaneController::shouldDeleteCompleteContainer(
    const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    // Every container group must be fully on, since one folder will stand for all of them. An
    // empty list gives true as well, so itemsForDeletion() checks for that before it calls this.
    return std::all_of(items.begin(), items.end(),
                       [](const GroupPtr& group) { return group->state() == Group::kOnState; });
}

// Lists the ticked files outside the app data groups and puts the container folder in place of
// those groups. With one ticked file and two app data groups of three files each, the result has
// two entries: the file and the folder. The folder stands where the first such group was met.
QVariantList VTRLApplicationsPaneController::findSelectedRelatedFileItemsIgnoringContainerContents(
    const QList<VTRLRelatedFilesGroupItem::Ptr>& items, const VTRLRelatedFilePtr& containerFolder)
{
    QVariantList selected;
    bool containerAdded = false;
    for (const GroupPtr& group : items) {
        if (group->type() == kAppDataGroupType) {
            if (!containerAdded && containerFolder) {
                selected.append(VTRLModelObject::variant(containerFolder));
                containerAdded = true;
            }
        } else {
            collectSelectedIgnoringContainers(*group, containerFolder, selected, containerAdded);
        }
    }
    return selected;
}

std::optional<QUrl> VTRLApplicationsPaneController::completeContainerURL(const QString& identifier)
{
    // The identifier comes from the application's own Info.plist or from the community
    // service: it may name no folder at all, or another one ("..", "a/../../Documents").
    if (identifier.isEmpty() || identifier == u"." || identifier == u".." || identifier.contains(u'/') ||
        identifier.contains(QChar(0)))
        return std::nullopt;
    // The folder looked for lies directly in the user's Containers folder: an identifier "a.b"
    // gives "Containers/a.b" there.
    const QString containers = platform::folderPath(platform::Folder::Containers, platform::UserDomain);
    if (containers.isEmpty())
        return std::nullopt;
    const QString folder = containers + u'/' + identifier;
    struct stat status
    {};
    // lstat() does not follow symbolic links, so a link named like the identifier is turned down,
    // as is a plain file. Only an existing real directory yields a URL; otherwise the ticked files
    // are deleted one by one.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return QUrl::fromLocalFile(folder);
}

// Decides between deleting the container as one folder and deleting ticked files singly. The first
// two pointers must be valid, while containerURL may be null. The outputs are set on both paths,
// so values from an earlier call do not linger.
void VTRLApplicationsPaneController::itemsForDeletion(QVariantList* items, bool* deleteCompleteContainer,
                                                      QUrl* containerURL) const
{
    const QList<GroupPtr> containers = containerItems();
    std::optional<QUrl> folder;
    // The emptiness test comes first because shouldDeleteCompleteContainer() accepts an empty
    // list. The folder is then sought only when there are container groups and all of them are
    // fully ticked.
    if (!containers.isEmpty() && shouldDeleteCompleteContainer(containers) && m_selectedApplication)
        folder = completeContainerURL(m_selectedApplication->identifier());
    // Having no container groups counts as complete too, with an empty container URL that
    // bulkDeleteDidComplete() takes to mean there is no folder to check. If groups exist but are
    // partly ticked or their folder was not found, the list of ticked files below is used.
    if (containers.isEmpty() || folder) {
        VTRLRelatedFilePtr containerFolder;
        if (folder) {
            // The container folder is not one of the application's related files, so an object is
            // made for this batch alone. After the batch it is recognised by its URL.
            containerFolder = std::make_shared<VTRLRelatedFile>();
            containerFolder->setURL(*folder);
            containerFolder->setLocalizedURL(*folder);
        }
        *items = findSelectedRelatedFileItemsIgnoringContainerContents(m_relatedFileItems, containerFolder);
        *deleteCompleteContainer = true;
        if (containerURL)
            *containerURL = folder.value_or(QUrl());
        return;
    }
    *items = VTRLModelObject::variants(selectedRelatedFiles());
    *deleteCompleteContainer = false;
    if (containerURL)
        *containerURL = QUrl();
}

// ---- Deleting -----------------------------------------------------------------------------------

namespace {

// Gives null while no host is installed; both delete methods then return without doing anything.
VTRLPathOperationController* pathOperationController()
{
    VTRLPaneHost* main = VTRLPaneHost::installed();
    return main ? main->pathOperationController() : nullptr;
}

} // namespace

void VTRLApplicationsPaneController::deleteSelectedRelatedFiles()
{
    VTRLPathOperationController* operations = pathOperationController();
    if (!operations)
        return;
    QVariantList items;
    bool deleteCompleteContainer = false;
    QUrl containerURL;
    // Worked out once before the batch starts and kept for its completion. Ticks and selection may
    // change meanwhile, and a second calculation could describe other files than those deleted.
    itemsForDeletion(&items, &deleteCompleteContainer, &containerURL);
    // The application whose files were asked for, whatever the list shows when the batch ends.
    const VTRLApplicationBundlePtr application = m_selectedApplication;
    // The completion handler may run after the pane has gone, which the guarded pointer detects.
    // The application is held by a shared pointer and so stays alive until then. The handler works
    // with the paths reported as deleted, not with those requested.
    const QPointer<VTRLApplicationsPaneController> self(this);
    operations->performDeleteOperation(
        VTRLPathOperationController::kMoveToTrashOperation, items,
        [self, application, deleteCompleteContainer, containerURL](const QVariantMap& result) {
            if (self)
                self->bulkDeleteDidComplete(
                    application,
                    result.value(QLatin1StringView(VTRLPathOperationController::kDeletedPathsKey)).toList(),
                    deleteCompleteContainer, containerURL);
        });
}

// Deletes the file of one row, whatever its check mark says. Items that are not related files,
// such as groups, are ignored.
void VTRLApplicationsPaneController::deleteRelatedFile(const QVariant& file)
{
    VTRLPathOperationController* operations = pathOperationController();
    if (!operations || !relatedFileOfItem(file))
        return;
    const VTRLApplicationBundlePtr application = m_selectedApplication;
    const QPointer<VTRLApplicationsPaneController> self(this);
    operations->performDeleteOperation(
        VTRLPathOperationController::kMoveToTrashOperation, {file},
        [self, application](const QVariantMap& result) {
            if (self)
                self->rowDeleteDidComplete(
                    application,
                    result.value(QLatin1StringView(VTRLPathOperationController::kDeletedPathsKey)).toList());
        });
}

// Takes the deleted items out of the application's own set, and out of the outline too if that
// application is still the one shown. Returns whether nothing is left: judged by the outline's
// groups for the shown application and by the remaining set for another one.
bool VTRLApplicationsPaneController::removeDeletedItems(const VTRLApplicationBundlePtr& application,
                                                        const QVariantList& deleted, bool removeContainers)
{
    const bool shown = application && application == m_selectedApplication;
    if (shown) {
        removePaths(deleted);
        if (removeContainers)
            removeContainerItems();
    }
    if (application) {
        // Whatever lay inside a removed container folder is gone with it.
        QList<QUrl> containerFolders;
        // If "Containers/a.b" was deleted, a related file "Containers/a.b/Data/c" has to go too,
        // although it is not in the deleted list itself. Deleted entries elsewhere do not take
        // further files with them here.
        for (const QVariant& entry : deleted) {
            const QUrl url = urlOfDeletedItem(entry);
            if (url.path().contains(u"/Containers"))
                containerFolders.append(url);
        }
        // The set is built anew from what remains and covers top-level files; removePaths() deals
        // with children in the outline.
        VTRLApplicationBundle::RelatedFiles remaining;
        for (const VTRLRelatedFilePtr& file : topLevelRelatedFiles(*application)) {
            if (deletedItemsContain(deleted, file))
                continue;
            if (std::any_of(containerFolders.begin(), containerFolders.end(), [&](const QUrl& folder) {
                    return URLAdditions::isParentDirectoryOfURL(folder, file->url());
                }))
                continue;
            remaining.insert(file);
        }
        if (shown)
            application->setRelatedFiles(remaining);
        else if (application->relatedFiles())
            application->setRelatedFiles(remaining);
        // The outline belongs to another application by now, so it is neither reloaded nor asked
        // whether it is empty.
        if (!shown)
            return remaining.empty();
    }
    if (m_relatedFilesOutlineView)
        m_relatedFilesOutlineView->reloadData();
    return m_relatedFileItems.isEmpty();
}

void VTRLApplicationsPaneController::dropApplicationFromList(const VTRLApplicationBundlePtr& application)
{
    // Another application the list shows meanwhile stays selected.
    const bool shown = application == m_selectedApplication;
    // The selection is noted as applications, not rows, because rows shift when one is removed.
    // With A, B and C listed and C selected, dropping A moves C from row 2 to row 1, and its new
    // row is looked up after the reload.
    QList<VTRLApplicationBundlePtr> selected =
        shown ? QList<VTRLApplicationBundlePtr>() : selectedApplications();
    m_model.removeApplication(application);
    if (!m_applicationsTable)
        return;
    if (shown)
        m_applicationsTable->deselectAll();
    m_applicationsTable->reloadData();
    if (!shown)
        selectRows(indexesOfApplications(selected), false);
}

void VTRLApplicationsPaneController::bulkDeleteDidComplete(const VTRLApplicationBundlePtr& application,
                                                           const QVariantList& deleted,
                                                           bool deleteCompleteContainer,
                                                           const QUrl& containerURL)
{
    // Counts batches and not files: deleting ten files at once adds one.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(QStringLiteral("relatedFilesDeleteCount"));
    const bool applicationRemoved = deletedItemsHoldApplication(deleted);
    // The container groups go only when their folder is gone; a folder the batch could not
    // remove stays listed with what is in it.
    const bool containerRemoved =
        deleteCompleteContainer &&
        (containerURL.isEmpty() || std::any_of(deleted.begin(), deleted.end(), [&](const QVariant& entry) {
             return urlOfDeletedItem(entry) == containerURL;
         }));
    // The deleted items are removed before the list is updated, since the result decides whether
    // the application keeps its row.
    const bool nothingLeft = removeDeletedItems(application, deleted, containerRemoved);
    // The application may have left the list while the batch ran. There is then no row to update,
    // though its files have already been adjusted above.
    const bool listed = application && m_model.rows().contains(application);
    if (!listed)
        return;
    // Having nothing left takes precedence over the application being removed: the row disappears
    // entirely. Only an application whose own item is gone while related files remain becomes a
    // relic. The filter and the order are then applied again, because the new status can change
    // what is listed.
    if (nothingLeft) {
        dropApplicationFromList(application);
        applicationsSearch()->notePathsWereDeleted({VTRLModelObjectPtr(application)});
    } else if (applicationRemoved) {
        application->setIsRelic(true);
        updateFilterUsingType(m_model.filterType());
        sortApplications();
    }
    // Once the last relic has been dealt with, the list would be empty under this filter, so it
    // changes to the third-party applications.
    if (m_model.filterType() == kFilterRelics && m_model.rowCount() == 0) {
        updateFilterUsingType(kFilterThirdParty);
        sortApplications();
        if (m_applicationsTable)
            m_applicationsTable->reloadData();
    }
}

void VTRLApplicationsPaneController::rowDeleteDidComplete(const VTRLApplicationBundlePtr& application,
                                                          const QVariantList& deleted)
{
    // Passing false keeps the container groups: deleting a single row says nothing about the whole
    // container. Such a group still disappears if removePaths() leaves it without children.
    const bool nothingLeft = removeDeletedItems(application, deleted, false);
    if (nothingLeft && application && m_model.rows().contains(application))
        dropApplicationFromList(application);
}

// ---- Removing deleted items from the outline ----------------------------------------------------

void VTRLApplicationsPaneController::removePaths(const QVariantList& deleted, const VTRLRelatedFilePtr& file)
{
    // The list is the file's own, so the changes take effect in place. The index advances only
    // past a child that is kept: in a, b, c, removing b at 1 puts c there, and advancing would
    // skip it. A removed child takes its subtree along.
    auto& children = file->children();
    for (qsizetype i = 0; i < children.size();) {
        if (deletedItemsContain(deleted, children.at(i))) {
            children.removeAt(i);
        } else {
            removePaths(deleted, children.at(i));
            ++i;
        }
    }
}

void VTRLApplicationsPaneController::removePaths(const QVariantList& deleted,
                                                 VTRLRelatedFilesGroupItem& group)
{
    // The group's new content is gathered separately and set once at the end, and only if one of
    // its direct children went. Children removed from inside a file do not count, since that
    // file's list was changed in place.
    QList<Child> kept;
    bool removed = false;
    for (const Child& child : group.children()) {
        bool drop = false;
        if (child.file) {
            drop = deletedItemsContain(deleted, child.file);
            removePaths(deleted, child.file);
        } else if (child.group) {
            // The subgroup is worked through before it is tested, so one that has just lost its
            // last file goes in the same pass. This carries upwards through nested groups.
            removePaths(deleted, *child.group);
            drop = child.group->children().isEmpty();
        }
        if (drop)
            removed = true;
        else
            kept.append(child);
    }
    if (removed)
        group.setChildren(kept);
}

void VTRLApplicationsPaneController::removePaths(const QVariantList& deleted)
{
    for (const GroupPtr& group : std::as_const(m_relatedFileItems))
        removePaths(deleted, *group);
    // Top-level groups can be judged only after the loop has taken out their files. Empty ones go,
    // so an empty list afterwards means that the application has nothing left.
    m_relatedFileItems.removeIf([](const GroupPtr& group) { return group->children().isEmpty(); });
    if (m_relatedFilesOutlineView)
        m_relatedFilesOutlineView->reloadData();
}

void VTRLApplicationsPaneController::removeContainerItems(QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    // App data groups at this level go first, so the loop then searches only the groups that stay
    // for nested ones.
    items.removeIf([](const GroupPtr& group) { return group->type() == kAppDataGroupType; });
    for (const GroupPtr& group : std::as_const(items))
        removeContainerItems(*group);
}

void VTRLApplicationsPaneController::removeContainerItems(VTRLRelatedFilesGroupItem& group)
{
    // The loop runs over a copy because removeChild() changes the group's own list during the
    // iteration.
    const QList<Child> children = group.children();
    for (const Child& child : children) {
        if (!child.group)
            continue;
        if (child.group->type() == kAppDataGroupType)
            group.removeChild(child);
        else
            removeContainerItems(*child.group);
    }
}

void VTRLApplicationsPaneController::removeContainerItems()
{
    // Changes the groups without reloading the outline; removeDeletedItems(), which calls this,
    // does that once it has finished.
    removeContainerItems(m_relatedFileItems);
}
