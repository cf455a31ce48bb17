#pragma once

#include "core/model/VTRLPath.h"

#include <QList>

#include <memory>
#include <optional>

// A file that belongs to an application, with where it was found, its kind and rating,
// and its place in the related-files tree. A node owns its children; its parent is a
// back reference that turns null when the parent goes away.
//
// source, type, display, rating, isContainerFile, hideChildren and isUsersOwnFile are
// locked fields;
// the tree links are not locked.
class VTRLRelatedFile : public VTRLPath
{
public:
    VTRLRelatedFile() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // Bits of the places the file was found; 0 at first.
    qint64 source() const { return loadAtomic(m_source); }
    void setSource(qint64 source);
    // The kind of related file (bits); 0 at first.
    qint64 type() const { return loadAtomic(m_type); }
    void setType(qint64 type);
    // The community service's display value for the file, stored unchanged; invalid at first.
    QVariant display() const { return loadAtomic(m_display); }
    void setDisplay(const QVariant& display);
    // How surely the file belongs to the application, 0 to 1; nullopt at first.
    std::optional<double> rating() const { return loadAtomic(m_rating); }
    void setRating(std::optional<double> rating);
    // The file lies in the application's sandbox container.
    bool isContainerFile() const { return loadAtomic(m_isContainerFile); }
    void setIsContainerFile(bool isContainerFile);
    // The pane shows this node collapsed.
    bool hideChildren() const { return loadAtomic(m_hideChildren); }
    void setHideChildren(bool hideChildren);
    // The file lies in one of the user's own folders (Documents, Pictures, ...): the user's
    // work, which no group's tick ever ticks; only its own check box does.
    bool isUsersOwnFile() const { return loadAtomic(m_isUsersOwnFile); }
    void setIsUsersOwnFile(bool isUsersOwnFile);

    // The parent node; null at the top or once the parent has gone away.
    std::shared_ptr<VTRLRelatedFile> parent() const { return m_parent.lock(); }
    // Sets the back reference only; the caller adds the node to the parent's children.
    void setParent(const std::shared_ptr<VTRLRelatedFile>& parent) { m_parent = parent; }
    // The child nodes, owned, changed in place.
    QList<std::shared_ptr<VTRLRelatedFile>>& children() { return m_children; }
    const QList<std::shared_ptr<VTRLRelatedFile>>& children() const { return m_children; }

    // value() answers the field names; "parent" and "children" answer model objects.

protected:
    // The copy carries the fields above and a copy of each child, in order; the copied
    // children's parent is the copy.
    void copyFieldsTo(VTRLModelObject& copy) const override;

private:
    struct Fields; // the field table

    qint64 m_source = 0;
    qint64 m_type = 0;
    QVariant m_display;
    std::optional<double> m_rating;
    bool m_isContainerFile = false;
    bool m_hideChildren = false;
    bool m_isUsersOwnFile = false;
    std::weak_ptr<VTRLRelatedFile> m_parent;
    QList<std::shared_ptr<VTRLRelatedFile>> m_children;
};

using VTRLRelatedFilePtr = std::shared_ptr<VTRLRelatedFile>;
