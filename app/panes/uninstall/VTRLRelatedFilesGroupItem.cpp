/*
 * Keeps a tree of groups and files in which a tick goes down and its effect is reported up.
 * setState() walks down to the files; a file's "selected" observer, set up in addChild(), makes
 * its group announce "state", and a parent group listening for that key announces in turn. No
 * state is stored: state() works it out from the children at each call. m_children and
 * m_observations must change together, so the list is altered through addChild() and removeChild()
 * alone.
 */
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"

#include <QPointer>

#include <algorithm>

QVariant VTRLRelatedFilesGroupItem::Child::item() const
{
    if (group)
        return group->item();
    if (file)
        return VTRLModelObject::variant(file);
    return {};
}

VTRLRelatedFilesGroupItem::VTRLRelatedFilesGroupItem() = default;

VTRLRelatedFilesGroupItem::~VTRLRelatedFilesGroupItem()
{
    // Quietly: nobody reads the state of a group that is going away.
    const QSignalBlocker blocker(this);
    // Going through removeChild() takes this group's observers off files that may outlive it.
    setChildren({});
}

VTRLRelatedFilesGroupItem::Ptr VTRLRelatedFilesGroupItem::make(qint64 type)
{
    auto group = std::make_shared<VTRLRelatedFilesGroupItem>();
    group->setType(type);
    return group;
}

QVariantList VTRLRelatedFilesGroupItem::childItems() const
{
    QVariantList items;
    items.reserve(m_children.size());
    for (const Child& child : m_children)
        items.append(child.item());
    return items;
}

void VTRLRelatedFilesGroupItem::announceState()
{
    didChangeValueForKey(QStringLiteral("state"));
}

void VTRLRelatedFilesGroupItem::addChild(const Child& child)
{
    if (!child.file && !child.group)
        return;
    Observation observation;
    if (child.group) {
        observation.connection =
            connect(child.group.get(), &VTRLObservable::valueChanged, this, [this](const QString& key) {
                if (key == u"state")
                    announceState();
            });
    } else {
        // The connection above ends with this group; the file's observer has no receiver to end
        // it, so the lambda checks a QPointer instead of using a bare this.
        QPointer<VTRLRelatedFilesGroupItem> self(this);
        observation.token = child.file->addObserver(QStringLiteral("selected"), [self](const QString&) {
            if (self)
                self->announceState();
        });
    }
    m_children.append(child);
    m_observations.append(observation);
    // Comes after both appends, so a listener that calls state() at once already counts the new
    // child.
    announceState();
}

void VTRLRelatedFilesGroupItem::removeChild(const Child& child)
{
    const qsizetype index = m_children.indexOf(child);
    if (index < 0)
        return;
    // setChildren() passes a reference into m_children itself, so child must not be read once its
    // entry is taken out; the copy in removed serves from there on.
    const Observation observation = m_observations.takeAt(index);
    const Child removed = m_children.takeAt(index);
    if (removed.group)
        disconnect(observation.connection);
    else
        removed.file->removeObserver(observation.token);
    announceState();
}

void VTRLRelatedFilesGroupItem::setChildren(const QList<Child>& children)
{
    // The new list may share children with the old one: hold them while they are out.
    const QList<Child> keep = children;
    while (!m_children.isEmpty())
        removeChild(m_children.constLast());
    for (const Child& child : keep)
        addChild(child);
}

int VTRLRelatedFilesGroupItem::state() const
{
    if (m_children.isEmpty())
        return kOffState;
    // The user's own files that are not ticked are left out when the group's tick reaches
    // anything else: after that tick the box shows on, and a click turns it off.
    const bool ticks = ticksAnyFile();
    // The first child decides how the whole list is read: after a group, a file among the children
    // makes the result mixed; after a file, groups are skipped.
    if (m_children.constFirst().group) {
        int on = 0;
        int off = 0;
        for (const Child& child : m_children) {
            const int childState = child.group ? child.group->state() : kMixedState;
            if (ticks && child.group && childState == kOffState && child.group->holdsUsersOwnFilesOnly())
                continue;
            if (childState == kMixedState)
                return kMixedState;
            childState == kOnState ? ++on : ++off;
        }
        if (on == 0)
            return kOffState;
        return off == 0 ? kOnState : kMixedState;
    }
    qsizetype counted = 0;
    qsizetype selected = 0;
    for (const Child& child : m_children) {
        // Two ticked files beside an unticked one of the user's own give 2 of 2, so on. With the
        // user's own ticked and one of the others unticked it is 2 of 3, so mixed.
        if (!child.file || (ticks && child.file->isUsersOwnFile() && !child.file->selected()))
            continue;
        ++counted;
        if (child.file->selected())
            ++selected;
    }
    if (selected == 0)
        return kOffState;
    return selected == counted ? kOnState : kMixedState;
}

void VTRLRelatedFilesGroupItem::setState(int state)
{
    const bool tick = state == kOnState || state == kMixedState;
    // A copy: a child's observer may not change the list, but the walk must not depend on it.
    const QList<Child> children = m_children;
    for (const Child& child : children) {
        if (child.file) {
            // The user's own work is ticked by its own box alone.
            if (!tick || !child.file->isUsersOwnFile())
                child.file->setSelected(tick);
        } else if (child.group) {
            // The state is handed down unchanged, so after mixed each child group announces again
            // too.
            child.group->setState(state);
        }
    }
    if (state == kMixedState)
        announceState();
}

bool VTRLRelatedFilesGroupItem::holdsUsersOwnFilesOnly() const
{
    bool any = false;
    for (const Child& child : m_children) {
        if (child.group) {
            if (child.group->ticksAnyFile())
                return false;
            // An empty child group neither fails the test nor counts as a file found.
            any = any || child.group->holdsUsersOwnFilesOnly();
        } else if (child.file) {
            if (!child.file->isUsersOwnFile())
                return false;
            any = true;
        }
    }
    return any;
}

bool VTRLRelatedFilesGroupItem::ticksAnyFile() const
{
    return std::any_of(m_children.cbegin(), m_children.cend(), [](const Child& child) {
        return child.group ? child.group->ticksAnyFile() : child.file && !child.file->isUsersOwnFile();
    });
}

QVariant VTRLRelatedFilesGroupItem::item() const
{
    // The variant holds a bare pointer and does not keep the group alive.
    return QVariant::fromValue<QObject*>(const_cast<VTRLRelatedFilesGroupItem*>(this));
}

VTRLRelatedFilesGroupItem* VTRLRelatedFilesGroupItem::fromItem(const QVariant& item)
{
    // The flag has to be checked before the cast below, which reads the variant's storage as a
    // QObject pointer.
    if (!item.isValid() || !(item.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return qobject_cast<VTRLRelatedFilesGroupItem*>(*static_cast<QObject* const*>(item.constData()));
}

VTRLRelatedFilesGroupItem::Child VTRLRelatedFilesGroupItem::childForItem(const QVariant& item) const
{
    if (VTRLRelatedFilesGroupItem* group = fromItem(item)) {
        for (const Child& child : m_children) {
            if (child.group.get() == group)
                return child;
        }
        return {};
    }
    const auto object = VTRLModelObject::fromVariant(item);
    for (const Child& child : m_children) {
        // Without the first test a null object would match the empty file of a group child.
        if (child.file && child.file == object)
            return child;
    }
    return {};
}
