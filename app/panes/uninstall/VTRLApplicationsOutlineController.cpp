// The related-files outline of the Applications pane: its groups, how they are built from
// the application's related files, the rows' check marks and cell views, and what Delete
// takes from them.
#include "app/panes/uninstall/VTRLApplicationsOutlineController.h"

#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/kit/cells/VTRLButtonCell.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/panes/uninstall/RelatedFileDisplay.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupTableCellView.h"
#include "app/panes/uninstall/VTRLRelatedFilesTableCellView.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "platform/system/DomainFolders.h"

#include <QFile>
#include <QHash>
#include <QHeaderView>

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

namespace {

using Group = VTRLRelatedFilesGroupItem;
using GroupPtr = VTRLRelatedFilesGroupItem::Ptr;
using Child = VTRLRelatedFilesGroupItem::Child;
using Files = QList<VTRLRelatedFilePtr>;

using Search = VTRLApplicationsSearchController;
// These are single bits of a file's type, which may carry several at once, so they are tested with
// & and not compared as whole values.
constexpr qint64 kApplicationTypeBit = Search::kTypeApplication;
constexpr qint64 kContainerTypeBit = Search::kTypeContainer;
constexpr qint64 kTopmostApplicationTypeBit = Search::kTypeHoldsApplication;

// Drops the container bit, so that files of one kind compare equal whether they lie in a container
// or not.
qint64 normalisedType(qint64 type)
{
    return type & ~kContainerTypeBit;
}

// The group a file joins: an application's own item (which holds the application) and the
// other items of the application (an AppImage's integration entry and icon) make one group.
qint64 groupingType(qint64 type)
{
    // Only a file with the application bit loses the topmost bit: application plus topmost becomes
    // application alone, while a type with the topmost bit but no application bit keeps it and
    // groups apart.
    const qint64 normalised = normalisedType(type);
    return (normalised & kApplicationTypeBit) ? normalised & ~kTopmostApplicationTypeBit : normalised;
}

// The desktop's folder that names a file's group; none for the application's own items.
int groupingPlace(const VTRLRelatedFile& file)
{
    // Without this, an application's items lying in different folders would get different places
    // and be split into several groups.
    if (file.type() & (kApplicationTypeBit | kTopmostApplicationTypeBit))
        return RelatedFileDisplay::None;
    return RelatedFileDisplay::placeOf(file.url().toLocalFile());
}

// Localized, case-insensitive, ties by the plain path so that the order is stable.
bool urlLess(const QUrl& a, const QUrl& b)
{
    if (const int order = URLAdditions::localizedCaseInsensitiveCompare(a, b))
        return order < 0;
    return URLAdditions::compare(a, b) < 0;
}

// The sort is stable, so files with equal names keep the order they came in.
void sortByLocalizedFilename(Files& files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
                         return StringAdditions::localizedCaseInsensitiveCompare(a->localizedFilename(),
                                                                                 b->localizedFilename()) < 0;
                     });
}

// Adds a file before its descendants, whether they are ticked or not.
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

// The rows shown side by side, one group's files or one file's children, are told apart where
// they share a name.
void nameRowsOfChildren(const VTRLRelatedFilePtr& file)
{
    // Each list of siblings is named on its own, because only rows shown side by side need telling
    // apart.
    RelatedFileDisplay::nameRows(file->children());
    for (const VTRLRelatedFilePtr& child : file->children())
        nameRowsOfChildren(child);
}

// A group's direct files are gathered first and named as one set, even if subgroups stand between
// them; each subgroup names its own files separately.
void nameRowsBelow(const Group& group)
{
    Files files;
    for (const Child& child : group.children()) {
        if (child.group)
            nameRowsBelow(*child.group);
        else if (child.file)
            files.append(child.file);
    }
    RelatedFileDisplay::nameRows(files);
    for (const VTRLRelatedFilePtr& file : std::as_const(files))
        nameRowsOfChildren(file);
}

// A container group that is found is not searched further, so the result holds the outermost ones
// only.
void collectContainerItems(const Group& group, QList<GroupPtr>& into)
{
    for (const Child& child : group.children()) {
        if (!child.group)
            continue;
        if (child.group->type() == VTRLApplicationsOutlineController::kAppDataGroupType)
            into.append(child.group);
        else
            collectContainerItems(*child.group, into);
    }
}

// An unticked file does not end the search: its ticked descendants are still added. A ticked file
// is added along with its ticked descendants, the parent first.
void collectSelectedFiles(const VTRLRelatedFilePtr& file, QVariantList& into)
{
    if (file->selected())
        into.append(VTRLModelObject::variant(file));
    for (const VTRLRelatedFilePtr& child : file->children())
        collectSelectedFiles(child, into);
}

// The flag is passed by reference through the whole recursion, so the container folder enters the
// list once at most, however many container groups there are. The ticks inside container groups
// are never read here, even when no folder is given.
void collectSelectedIgnoringContainers(const Group& group, const VTRLRelatedFilePtr& containerFolder,
                                       QVariantList& into, bool& containerAdded)
{
    for (const Child& child : group.children()) {
        if (child.group) {
            if (child.group->type() == VTRLApplicationsOutlineController::kAppDataGroupType) {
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

} // namespace

// ---- The outline ----------------------------------------------------------------------------------

VTRLApplicationsOutlineController::VTRLApplicationsOutlineController(QObject* parent) : QObject(parent) {}

// The outline is not owned, so its data source and delegate are cleared before this object goes.
VTRLApplicationsOutlineController::~VTRLApplicationsOutlineController()
{
    setOutlineView(nullptr);
}

void VTRLApplicationsOutlineController::setOutlineView(VTRLOutlineView* outline)
{
    if (m_outline == outline)
        return;
    if (m_outline) {
        m_outline->setDelegate(nullptr);
        m_outline->setDataSource(nullptr);
    }
    m_outline = outline;
    if (m_outline) {
        m_outline->setDataSource(this);
        m_outline->setDelegate(this);
    }
}

// The groups go before the reload, so that the outline finds an empty tree when it asks again.
void VTRLApplicationsOutlineController::clearItems()
{
    m_items.clear();
    if (m_outline)
        m_outline->reloadData();
}

// ---- Rebuilding the outline --------------------------------------------------------------------

// The application's top-level related files in a stable order (the set has none).
QList<VTRLRelatedFilePtr>
VTRLApplicationsOutlineController::topLevelRelatedFiles(const VTRLApplicationBundle& application)
{
    // An application without a set of related files gives an empty list.
    Files files;
    if (application.relatedFiles()) {
        for (const VTRLRelatedFilePtr& file : *application.relatedFiles())
            files.append(file);
    }
    std::sort(files.begin(), files.end(), [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
        return URLAdditions::compare(a->url(), b->url()) < 0;
    });
    return files;
}

// Sets the ticks of a whole subtree anew, overwriting what was ticked before. A file is decided
// before its children because they may take over its mark.
void VTRLApplicationsOutlineController::preSelectRelatedFile(const VTRLRelatedFilePtr& file)
{
    if (!file)
        return;
    // The rating as single precision, as the search stores it; no rating counts as 0.
    const std::optional<double> rating = file->rating();
    // Narrowing to float can move a rating slightly: 0.7 becomes about 0.69999999. A rating close
    // to the threshold may therefore compare differently than it would at double precision.
    if (rating && double(float(*rating)) >= kPreSelectionRating) {
        file->setSelected(true);
    } else {
        // A file below the threshold, or without a rating, follows its parent: under a ticked
        // parent it is ticked too, and at the top level it stays unticked.
        const VTRLRelatedFilePtr parent = file->parent();
        file->setSelected(parent && parent->selected());
    }
    for (const VTRLRelatedFilePtr& child : file->children())
        preSelectRelatedFile(child);
    // Sorts the file's own child list in place, so the order stays with the file and not just with
    // this outline.
    sortByLocalizedFilename(file->children());
}

// Puts each file into exactly one of the five lists, appending to what they hold. It reads the
// ticks, so preSelectRelatedFile() must have run on the files first.
void VTRLApplicationsOutlineController::filterAppsAndContainers(
    const QList<VTRLRelatedFilePtr>& files, QList<VTRLRelatedFilePtr>* apps,
    QList<VTRLRelatedFilePtr>* relatedFiles, QList<VTRLRelatedFilePtr>* relatedContainerFiles,
    QList<VTRLRelatedFilePtr>* furtherRelatedFiles, QList<VTRLRelatedFilePtr>* furtherRelatedContainerFiles)
{
    for (const VTRLRelatedFilePtr& file : files) {
        const qint64 type = file->type();
        const bool container = type & kContainerTypeBit;
        // Tested before the tick and the container bit, so an application's own items land in this
        // list even when they are unticked or lie in a container.
        if (type & (kApplicationTypeBit | kTopmostApplicationTypeBit))
            apps->append(file);
        else if (file->selected())
            (container ? relatedContainerFiles : relatedFiles)->append(file);
        else
            (container ? furtherRelatedContainerFiles : furtherRelatedFiles)->append(file);
    }
}

QList<QList<VTRLRelatedFilePtr>>
VTRLApplicationsOutlineController::splitRelatedFilesByType(const QList<VTRLRelatedFilePtr>& files)
{
    // By type, then by the desktop's folder the files lie in (the system's own first).
    using Key = std::pair<qint64, int>;
    // The keys are worked out once per file, so the sort does not look up a file's place again for
    // each comparison. The raw pointers stay valid because the list passed in holds the files.
    QHash<const VTRLRelatedFile*, Key> keys;
    for (const VTRLRelatedFilePtr& file : files)
        keys.insert(file.get(), {groupingType(file->type()), groupingPlace(*file)});
    Files sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&keys](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
                         // Pairs compare by type first and by place only for equal types. Files
                         // with the keys (4, 1), (2, 0), (4, 1) come out as one group for (2, 0),
                         // then one with both files for (4, 1).
                         return keys.value(a.get()) < keys.value(b.get());
                     });
    QList<Files> groups;
    // The loop has no step of its own: the inner loop moves i on, by one at least, since the file
    // that gave the key matches it.
    for (qsizetype i = 0; i < sorted.size();) {
        const Key key = keys.value(sorted.at(i).get());
        Files group;
        while (i < sorted.size() && keys.value(sorted.at(i).get()) == key)
            group.append(sorted.at(i++));
        // The key sort only brought the files of a group together; this orders them for display.
        std::stable_sort(group.begin(), group.end(),
                         [](const VTRLRelatedFilePtr& a, const VTRLRelatedFilePtr& b) {
                             return urlLess(a->localizedURL(), b->localizedURL());
                         });
        groups.append(group);
    }
    return groups;
}

VTRLRelatedFilesGroupItem::Ptr
VTRLApplicationsOutlineController::groupItemWithRelatedFiles(const QList<VTRLRelatedFilePtr>& files)
{
    // Reads the type before normalising. Files whose only bit is the container bit would otherwise
    // give a group of type 0, so that case keeps the container bit.
    const qint64 first = files.isEmpty() ? 0 : files.constFirst()->type();
    // The group holds the application when any of its files does.
    qint64 type = 0;
    // One file with the topmost bit marks the whole group: application plus topmost joined with
    // plain application gives both bits, which expansionOfItems() later looks for.
    for (const VTRLRelatedFilePtr& file : files)
        type |= normalisedType(file->type());
    GroupPtr group = Group::make(first == kContainerTypeBit ? kContainerTypeBit : type);
    // The first file can speak for all, because splitRelatedFilesByType() puts only files of the
    // same place together.
    if (!files.isEmpty())
        group->setPlace(groupingPlace(*files.constFirst()));
    QList<Child> children;
    for (const VTRLRelatedFilePtr& file : files)
        children.append(Child{file, nullptr});
    group->setChildren(children);
    return group;
}

// Appends one top-level group per list and keeps the order of the lists. The overload below does
// the same one level down, inside a group.
void VTRLApplicationsOutlineController::buildItemsFromSplittedRelatedFiles(
    const QList<QList<VTRLRelatedFilePtr>>& splitted, QList<VTRLRelatedFilesGroupItem::Ptr>& target)
{
    for (const Files& files : splitted)
        target.append(groupItemWithRelatedFiles(files));
}

void VTRLApplicationsOutlineController::buildItemsFromSplittedRelatedFiles(
    const QList<QList<VTRLRelatedFilePtr>>& splitted, VTRLRelatedFilesGroupItem& target)
{
    for (const Files& files : splitted)
        target.addChild(Child{nullptr, groupItemWithRelatedFiles(files)});
}

// Builds the tree in display order: the application's own items, ticked files, ticked container
// files, then the further files. The ticks are set first because they decide the split. A later
// tick by the user does not move a file to another group until the tree is built again.
QList<VTRLRelatedFilesGroupItem::Ptr>
VTRLApplicationsOutlineController::groupItemsForRelatedFiles(const QList<VTRLRelatedFilePtr>& topLevel)
{
    for (const VTRLRelatedFilePtr& file : topLevel)
        preSelectRelatedFile(file);

    Files apps, related, relatedContainer, further, furtherContainer;
    filterAppsAndContainers(topLevel, &apps, &related, &relatedContainer, &further, &furtherContainer);

    QList<GroupPtr> items;
    buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(apps), items);
    buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(related), items);

    // Wraps container files in a group of their own, with subgroups by type and place. The
    // container flag goes on the outer group and each subgroup, since each row picks its cell view
    // by its own flag.
    const auto appDataGroup = [](const Files& files) {
        GroupPtr group = Group::make(kAppDataGroupType);
        group->setContainerContent(true);
        buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(files), *group);
        // Each child here is a group, because the call above adds nothing else to the new group,
        // so child.group needs no check.
        for (const Child& child : group->children())
            child.group->setContainerContent(true);
        return group;
    };
    if (!relatedContainer.isEmpty())
        items.append(appDataGroup(relatedContainer));
    // The further group is made only if it will have content. An empty list splits into no groups,
    // so it may hold container files alone.
    if (!further.isEmpty() || !furtherContainer.isEmpty()) {
        GroupPtr furtherGroup = Group::make(kFurtherFilesGroupType);
        buildItemsFromSplittedRelatedFiles(splitRelatedFilesByType(further), *furtherGroup);
        if (!furtherContainer.isEmpty())
            furtherGroup->addChild(Child{nullptr, appDataGroup(furtherContainer)});
        items.append(furtherGroup);
    }
    return items;
}

// Returns the steps in the order they must be carried out. For an application group, a related
// group and a further group, both of the first are opened one level, then the application group
// completely, and the further group stays closed.
QList<VTRLApplicationsOutlineController::Expansion>
VTRLApplicationsOutlineController::expansionOfItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    QList<Expansion> expansion;
    // Also true for an empty list, which then gives no steps.
    const bool onlyFurtherFiles = std::none_of(items.begin(), items.end(), [](const GroupPtr& group) {
        return group->type() != kFurtherFilesGroupType;
    });
    if (onlyFurtherFiles) {
        // With nothing else to show, the further files are opened completely, so that the outline
        // does not come up as a single closed row.
        for (const GroupPtr& group : items)
            expansion.append({group, true});
        return expansion;
    }
    for (const GroupPtr& group : items) {
        if (group->type() != kFurtherFilesGroupType)
            expansion.append({group, false});
    }
    for (const GroupPtr& group : items) {
        const qint64 type = group->type();
        // The two special types are compared as whole values, which keeps them out whatever bits
        // their numbers contain.
        if ((type & kTopmostApplicationTypeBit) && type != kAppDataGroupType &&
            type != kFurtherFilesGroupType)
            expansion.append({group, true});
    }
    return expansion;
}

void VTRLApplicationsOutlineController::expandItems()
{
    if (!m_outline)
        return;
    for (const Expansion& step : expansionOfItems(m_items))
        m_outline->expandItem(step.group->item(), step.completely);
}

// Sets the ticks and the order of children without building groups or touching the outline.
void VTRLApplicationsOutlineController::preSelectAndSortRelatedFiles(const VTRLApplicationBundle& application)
{
    for (const VTRLRelatedFilePtr& file : topLevelRelatedFiles(application))
        preSelectRelatedFile(file);
}

// Replaces the tree for another application. The rows are named and the groups watched before the
// outline reloads, so it meets a finished tree.
void VTRLApplicationsOutlineController::showRelatedFilesOfApplication(
    const VTRLApplicationBundle& application)
{
    m_items = groupItemsForRelatedFiles(topLevelRelatedFiles(application));
    for (const GroupPtr& group : std::as_const(m_items))
        nameRowsBelow(*group);
    watchItems();
    if (m_outline) {
        // A new outline opens as expandItems() says, whatever was expanded in the one before
        // (items of another application, or of this one shown earlier).
        m_outline->forgetExpandedItems();
        // The reload comes before the expansion because the items to expand belong to the new
        // tree.
        m_outline->reloadData();
        expandItems();
    }
}

// ---- Ticked files ------------------------------------------------------------------------------

QList<VTRLRelatedFilePtr>
VTRLApplicationsOutlineController::relatedFilesInItemArray(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    // Gathers files at all depths, parents before children, ticked or not.
    Files files;
    for (const GroupPtr& group : items)
        collectRelatedFiles(*group, files);
    // A file is listed once, however the tree reaches it.
    Files unique;
    // Files are told apart by object, not by path. The first occurrence stays, so the order of the
    // tree is kept.
    std::unordered_set<const VTRLRelatedFile*> seen;
    for (const VTRLRelatedFilePtr& file : files) {
        if (seen.insert(file.get()).second)
            unique.append(file);
    }
    return unique;
}

// Walks the tree afresh on each call, so the answer reflects the ticks of the moment.
QList<VTRLRelatedFilePtr> VTRLApplicationsOutlineController::selectedRelatedFiles() const
{
    Files selected;
    for (const VTRLRelatedFilePtr& file : relatedFilesInItemArray(m_items)) {
        if (file->selected())
            selected.append(file);
    }
    return selected;
}

// Must run whenever m_items is replaced. The old connections are cut first, so groups that are
// still held elsewhere can no longer send signals through this object. Only the top-level groups
// are watched.
void VTRLApplicationsOutlineController::watchItems()
{
    // A change through a group's box reaches Delete's binding and the visible file boxes.
    for (const QMetaObject::Connection& connection : std::as_const(m_itemConnections))
        disconnect(connection);
    m_itemConnections.clear();
    for (const GroupPtr& group : std::as_const(m_items)) {
        m_itemConnections.append(
            connect(group.get(), &VTRLObservable::valueChanged, this, [this](const QString& key) {
                // Other keys a group reports have no bearing on the ticks and are ignored.
                if (key != u"state")
                    return;
                // Both signals are sent back to back from one notification, so a listener gets a
                // complete pair, just as from select().
                emit willChangeSelectedRelatedFiles();
                emit didChangeSelectedRelatedFiles();
                if (m_outline)
                    m_outline->viewport()->update();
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
    if (index < 0 || index >= childCountOfOutlineItem(topLevel, item))
        return {};
    // The index is already checked, so the group can be taken directly and wrapped as an outline
    // item.
    if (!item.isValid())
        return Child{nullptr, topLevel.at(index)}.item();
    if (const Group* group = Group::fromItem(item))
        return group->children().at(index).item();
    // The cast cannot give null here: an item that is neither root, group nor file has a count of
    // 0, and the bounds check above has already returned.
    const auto file = std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(item));
    return Child{file->children().at(index), nullptr}.item();
}

VTRLRelatedFilePtr relatedFileOfItem(const QVariant& item)
{
    return std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(item));
}

} // namespace

int VTRLApplicationsOutlineController::outlineViewNumberOfChildrenOfItem(VTRLOutlineView*,
                                                                         const QVariant& item)
{
    return int(childCountOfOutlineItem(m_items, item));
}

QVariant VTRLApplicationsOutlineController::outlineViewChildOfItem(VTRLOutlineView*, int index,
                                                                   const QVariant& item)
{
    return childOfOutlineItem(m_items, item, index);
}

// A group can be expanded even without children. A file can be only if it has children and does
// not ask for them to be hidden.
bool VTRLApplicationsOutlineController::outlineViewIsItemExpandable(VTRLOutlineView*, const QVariant& item)
{
    if (Group::fromItem(item))
        return true;
    if (const VTRLRelatedFilePtr file = relatedFileOfItem(item))
        return !file->children().isEmpty() && !file->hideChildren();
    return false;
}

QVariant VTRLApplicationsOutlineController::outlineViewObjectValueForTableColumnByItem(VTRLOutlineView*,
                                                                                       VTRLTableColumn*,
                                                                                       const QVariant& item)
{
    // The item is its own value, so a row's cell view works on the group or file itself.
    return item;
}

std::optional<int> VTRLApplicationsOutlineController::outlineViewHeightOfRowByItem(VTRLOutlineView*,
                                                                                   const QVariant& item)
{
    return Group::fromItem(item) ? kGroupRowHeight : kFileRowHeight;
}

bool VTRLApplicationsOutlineController::outlineViewShouldSelectItem(VTRLOutlineView*, const QVariant&)
{
    // Rows are never selected; the check marks alone decide what Delete takes.
    return false;
}

std::unique_ptr<VTRLTableCellView>
VTRLApplicationsOutlineController::outlineViewViewForTableColumnItem(VTRLOutlineView* outline,
                                                                     VTRLTableColumn*, const QVariant& item)
{
    // Group rows need no buttons wired here, so the view is returned as made; the container flag
    // only chooses between two identifiers.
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
    // A view of another class has no buttons to wire and is returned as it is.
    if (!row)
        return view;
    // A cell view may outlive this controller. The guarded pointer turns its button actions into
    // no-ops then, where a plain this would dangle.
    const QPointer<VTRLApplicationsOutlineController> self(this);
    // The actions read the file from the button they are called with, so each of the three needs
    // the item as its represented object.
    for (VTRLCellViewElement* element : {row->deleteButton(), row->revealButton(), row->checkBox()})
        element->buttonCell()->setRepresentedObject(item);
    row->deleteButton()->setAction([self](VTRLCellViewElement& element) {
        if (self)
            emit self->deleteRequested(element.buttonCell()->representedObject());
    });
    row->revealButton()->setAction([self](VTRLCellViewElement& element) {
        if (self)
            emit self->revealRequested(element.buttonCell()->representedObject());
    });
    row->checkBox()->setAction([self](VTRLCellViewElement& element) {
        if (self)
            self->select(element);
    });
    // A file without a rating shows as 0.
    row->setRating(file->rating().value_or(0));
    row->ratingIndicator()->setToolTip(VTRLTooltipAuxiliaries::ratingTooltipStringForRelatedFile(file));
    return view;
}

// Needs the outline from setOutlineView() and does nothing without it. The identifiers must match
// those asked for in outlineViewViewForTableColumnItem().
void VTRLApplicationsOutlineController::registerRowViews()
{
    VTRLOutlineView* outline = m_outline;
    if (!outline)
        return;
    // The one column spans the outline, so the rows' buttons sit at its right edge.
    outline->header()->setStretchLastSection(true);
    outline->registerCellViewFactory(QStringLiteral("relatedFilesTableViewCell"),
                                     [] { return std::make_unique<VTRLRelatedFilesTableCellView>(); });
    outline->registerCellViewFactory(QStringLiteral("relatedFilesGroupTableCellView"),
                                     [] { return std::make_unique<VTRLRelatedFilesGroupTableCellView>(); });
    // Container groups use the same class as other groups; only the identifier differs.
    outline->registerCellViewFactory(QStringLiteral("relatedContainerFilesGroupTableCellView"),
                                     [] { return std::make_unique<VTRLRelatedFilesGroupTableCellView>(); });
}

// ---- Check marks --------------------------------------------------------------------------------

void VTRLApplicationsOutlineController::select(bool value, const QList<VTRLRelatedFilePtr>& files)
{
    // Sets the mark on the files and on their whole subtrees.
    for (const VTRLRelatedFilePtr& file : files) {
        file->setSelected(value);
        select(value, file->children());
    }
}

// Brings the tree in line with the file's mark, which must be set before the call: downwards each
// descendant takes it over, upwards ancestors may only lose theirs.
void VTRLApplicationsOutlineController::propagateCheckMark(const VTRLRelatedFilePtr& file)
{
    select(file->selected(), file->children());
    for (const VTRLRelatedFilePtr& child : file->children())
        propagateCheckMark(child);
    // An ancestor is unticked when not all of its children are ticked, never ticked.
    for (VTRLRelatedFilePtr ancestor = file->parent(); ancestor; ancestor = ancestor->parent()) {
        // The walk goes from the bottom up, so each level sees the result of the one below. If one
        // of three ticked children is unticked, the parent loses its mark, and then so does a
        // ticked grandparent. Ticking the child again leaves both unticked.
        const auto& children = ancestor->children();
        const bool all = std::all_of(children.begin(), children.end(),
                                     [](const VTRLRelatedFilePtr& child) { return child->selected(); });
        if (!all && ancestor->selected())
            ancestor->setSelected(false);
    }
}

void VTRLApplicationsOutlineController::reloadRelatedFile(const VTRLRelatedFilePtr& file)
{
    if (!file)
        return;
    propagateCheckMark(file);
    // The boxes read their files' marks when they are drawn.
    if (m_outline)
        m_outline->viewport()->update();
}

// Handles a click on a file's box. The new mark and its spread through the tree lie between the
// two signals, so a listener to the second sees the final ticks. Without a file, neither signal is
// sent.
void VTRLApplicationsOutlineController::select(VTRLCellViewElement& checkBox)
{
    const VTRLRelatedFilePtr file = relatedFileOfItem(checkBox.buttonCell()->representedObject());
    if (!file)
        return;
    emit willChangeSelectedRelatedFiles();
    // Any state other than on, a mixed one included, counts as unticked.
    file->setSelected(checkBox.buttonCell()->state() == VTRLButtonCell::kOnState);
    reloadRelatedFile(file);
    emit didChangeSelectedRelatedFiles();
}

// ---- Choosing what to delete --------------------------------------------------------------------

QList<VTRLRelatedFilesGroupItem::Ptr>
VTRLApplicationsOutlineController::findContainerItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    // Container groups occur at the top level and inside the further group, so groups of other
    // types are searched too.
    QList<GroupPtr> containers;
    for (const GroupPtr& group : items) {
        if (group->type() == kAppDataGroupType)
            containers.append(group);
        else
            collectContainerItems(*group, containers);
    }
    return containers;
}

QList<VTRLRelatedFilesGroupItem::Ptr> VTRLApplicationsOutlineController::containerItems() const
{
    return findContainerItems(m_items);
}

bool VTRLApplicationsOutlineController::shouldDeleteCompleteContainer(
    const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    // True for an empty list as well, so itemsForDeletion() checks for containers before it asks.
    return std::all_of(items.begin(), items.end(),
                       [](const GroupPtr& group) { return group->state() == Group::kOnState; });
}

QVariantList VTRLApplicationsOutlineController::findSelectedRelatedFileItemsIgnoringContainerContents(
    const QList<VTRLRelatedFilesGroupItem::Ptr>& items, const VTRLRelatedFilePtr& containerFolder)
{
    QVariantList selected;
    // One flag serves all groups, so the folder is added once even if the ticked and the further
    // files both have a container group.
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

// Returns the folder only if the identifier is a single path component and names an existing
// directory directly below the user's containers folder.
std::optional<QUrl> VTRLApplicationsOutlineController::completeContainerURL(const QString& identifier)
{
    // The identifier comes from the application's own Info.plist or from the community
    // service: it may name no folder at all, or another one ("..", "a/../../Documents").
    if (identifier.isEmpty() || identifier == u"." || identifier == u".." || identifier.contains(u'/') ||
        identifier.contains(QChar(0)))
        return std::nullopt;
    const QString containers = platform::folderPath(platform::Folder::Containers, platform::UserDomain);
    if (containers.isEmpty())
        return std::nullopt;
    const QString folder = containers + u'/' + identifier;
    struct stat status
    {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a
    // directory.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return QUrl::fromLocalFile(folder);
}

// Chooses between two ways to delete. If every container group is fully ticked and the folder
// exists, the folder stands in for its contents; if not, each ticked file is listed. The items and
// the flag must point to something, while containerURL may be null.
void VTRLApplicationsOutlineController::itemsForDeletion(const VTRLApplicationBundlePtr& application,
                                                         QVariantList* items, bool* deleteCompleteContainer,
                                                         QUrl* containerURL) const
{
    const QList<GroupPtr> containers = containerItems();
    std::optional<QUrl> folder;
    // The container folder is looked up only when there are container groups, all are fully ticked
    // and an application is given.
    if (!containers.isEmpty() && shouldDeleteCompleteContainer(containers) && application)
        folder = completeContainerURL(application->identifier());
    // Without container groups the first way is taken as well: the flag is then true and the URL
    // empty, so the flag alone does not say that a container folder is among the items.
    if (containers.isEmpty() || folder) {
        VTRLRelatedFilePtr containerFolder;
        if (folder) {
            // A new file object made for this list only; it is not part of the outline and carries
            // just the folder's URL.
            containerFolder = std::make_shared<VTRLRelatedFile>();
            containerFolder->setURL(*folder);
            containerFolder->setLocalizedURL(*folder);
        }
        *items = findSelectedRelatedFileItemsIgnoringContainerContents(m_items, containerFolder);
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

// ---- Removing deleted items from the outline ----------------------------------------------------

bool VTRLApplicationsOutlineController::deletedItemsContain(const QVariantList& deleted,
                                                            const VTRLRelatedFilePtr& file)
{
    // Compares with isEqual(), so an equal object counts even if it is not the same one. Entries
    // that hold no model object match nothing.
    return std::any_of(deleted.begin(), deleted.end(), [&](const QVariant& entry) {
        const VTRLModelObjectPtr object = VTRLModelObject::fromVariant(entry);
        return object && file->isEqual(object);
    });
}

void VTRLApplicationsOutlineController::removePaths(const QVariantList& deleted,
                                                    const VTRLRelatedFilePtr& file)
{
    // A reference to the file's own list, so the removals below change the file itself.
    auto& children = file->children();
    for (qsizetype i = 0; i < children.size();) {
        if (deletedItemsContain(deleted, children.at(i))) {
            // The index stays put after a removal because the next child moves into the gap:
            // removing b from a, b, c at index 1 puts c there.
            children.removeAt(i);
        } else {
            removePaths(deleted, children.at(i));
            ++i;
        }
    }
}

// Works from the bottom up: subgroups are pruned before they are tested, so one that has just lost
// its last child goes in the same pass.
void VTRLApplicationsOutlineController::removePaths(const QVariantList& deleted,
                                                    VTRLRelatedFilesGroupItem& group)
{
    QList<Child> kept;
    bool removed = false;
    for (const Child& child : group.children()) {
        bool drop = false;
        if (child.file) {
            drop = deletedItemsContain(deleted, child.file);
            // Runs for a dropped file too, so its children that were deleted also leave its list.
            removePaths(deleted, child.file);
        } else if (child.group) {
            removePaths(deleted, *child.group);
            drop = child.group->children().isEmpty();
        }
        if (drop)
            removed = true;
        else
            kept.append(child);
    }
    // The children are set anew only if this group lost one itself; changes deeper down were
    // already made in place.
    if (removed)
        group.setChildren(kept);
}

// Prunes the groups, drops those left empty and reloads the outline. The remaining groups are the
// same objects, so their connections from watchItems() still hold.
void VTRLApplicationsOutlineController::removePaths(const QVariantList& deleted)
{
    for (const GroupPtr& group : std::as_const(m_items))
        removePaths(deleted, *group);
    m_items.removeIf([](const GroupPtr& group) { return group->children().isEmpty(); });
    if (m_outline)
        m_outline->reloadData();
}

// Takes the container groups off the top level first, then searches the groups that stay. A group
// emptied by this is not removed.
void VTRLApplicationsOutlineController::removeContainerItems(QList<VTRLRelatedFilesGroupItem::Ptr>& items)
{
    items.removeIf([](const GroupPtr& group) { return group->type() == kAppDataGroupType; });
    for (const GroupPtr& group : std::as_const(items))
        removeContainerItems(*group);
}

void VTRLApplicationsOutlineController::removeContainerItems(VTRLRelatedFilesGroupItem& group)
{
    // Iterates over a copy, because removeChild() changes the group's children during the loop.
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

// Changes the tree only; unlike removePaths(), it does not reload the outline.
void VTRLApplicationsOutlineController::removeContainerItems()
{
    removeContainerItems(m_items);
}
