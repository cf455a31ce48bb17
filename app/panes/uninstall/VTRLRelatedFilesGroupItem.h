#pragma once

#include "app/kit/bindings/VTRLObservable.h"
#include "core/model/VTRLModelObject.h"
#include "core/model/VTRLRelatedFile.h"

#include <QList>
#include <QVariant>

#include <memory>

// A group of the related-files outline: related files of one kind, or further groups. Its
// check-box state is computed from its children, and it announces "state" whenever a
// child's check mark (a file's "selected", a group's "state") or its list of children
// changes. Main thread only.
//
// Groups are held by std::shared_ptr; a group owns its child groups and keeps its files.
// In the outline a group stands as a QObject pointer (item()), a file as its model object.
class VTRLRelatedFilesGroupItem : public VTRLObservable
{
    Q_OBJECT
    Q_PROPERTY(qint64 type READ type WRITE setType)
    Q_PROPERTY(int place READ place WRITE setPlace)
    Q_PROPERTY(bool containerContent READ containerContent WRITE setContainerContent)
    Q_PROPERTY(int state READ state)
    Q_PROPERTY(QVariantList children READ childItems)

public:
    using Ptr = std::shared_ptr<VTRLRelatedFilesGroupItem>;

    static constexpr int kOnState = 1;
    static constexpr int kOffState = 0;
    static constexpr int kMixedState = -1;

    // A child: a related file or a group (exactly one of the two is set).
    struct Child
    {
        VTRLRelatedFilePtr file;
        Ptr group;

        // The child as an outline item.
        QVariant item() const;
        bool operator==(const Child& other) const { return file == other.file && group == other.group; }
    };

    // No children, type 0, not container content.
    VTRLRelatedFilesGroupItem();
    // Drops the children as setChildren() with none does.
    ~VTRLRelatedFilesGroupItem() override;

    static Ptr make(qint64 type = 0);

    qint64 type() const { return m_type; }
    void setType(qint64 type) { m_type = type; }
    // The folder of the desktop its files lie in (RelatedFileDisplay::Place), which names
    // the group; 0 for the system's own folders.
    int place() const { return m_place; }
    void setPlace(int place) { m_place = place; }
    // The group holds files of the application's sandbox container.
    bool containerContent() const { return m_containerContent; }
    void setContainerContent(bool containerContent) { m_containerContent = containerContent; }

    // The live list of children, in order.
    const QList<Child>& children() const { return m_children; }
    // The children as outline items.
    QVariantList childItems() const;
    // Announcing "state": observes the child's check mark and appends it.
    void addChild(const Child& child);
    // Announcing "state": stops observing the child and takes it out (nothing when it is
    // not a child).
    void removeChild(const Child& child);
    // Removes the current children, the last first, then adds these in order.
    void setChildren(const QList<Child>& children);

    // 1 on, 0 off, -1 mixed. With groups as children: every child on → 1, every child
    // off → 0, else -1. With files: none selected → 0, all → 1, else -1. No children → 0.
    // The user's own files (VTRLRelatedFile::isUsersOwnFile()), which the group's tick
    // leaves alone, count unticked only in a group that holds nothing else (and so do groups
    // of them among groups); ticked, they count.
    int state() const;
    // Ticks (1 or -1) or unticks (0) every file below, through the child groups; the user's
    // own files are unticked, never ticked. After -1 the group announces "state" again, so
    // a box that asked for mixed shows what the children now make it: on.
    void setState(int state);
    // True when the group's tick reaches a file: one below it is not the user's own.
    bool ticksAnyFile() const;
    // True when every file below is the user's own, and there is one.
    bool holdsUsersOwnFilesOnly() const;

    // This group as an outline item (a QObject pointer).
    QVariant item() const;
    // The group an outline item stands for; null for anything else.
    static VTRLRelatedFilesGroupItem* fromItem(const QVariant& item);
    // The child an outline item stands for: the file of a model object, or the group of a
    // QObject pointer when this group holds it; an empty child otherwise.
    Child childForItem(const QVariant& item) const;

private:
    struct Observation
    {
        VTRLModelObject::ObserverToken token = 0;
        QMetaObject::Connection connection;
    };

    void announceState();

    qint64 m_type = 0;
    int m_place = 0;
    bool m_containerContent = false;
    QList<Child> m_children;
    QList<Observation> m_observations; // parallel to m_children
};
