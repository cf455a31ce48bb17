#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

class VTRLModelField;
class VTRLModelObject;

// One class of the model: its name (the name written in archives), its parent, and how
// to make a new instance with its defaults. Equality's "of the receiver's class or a
// subclass" test, copies (a copy is made by the receiver's own class) and archives (a
// decoded object is made by the class its archive names) go through it.
//
// Each model class answers its class object from a static staticModelClass() and from
// the virtual modelClass(); the class object registers itself by name when it is
// first made, and every class's .cpp makes it while the library loads, so that any
// class can be looked up by name. A subclass that does not declare its own class object
// would be copied and archived as its parent.
//
// The class object also holds the class's field table (VTRLModelField.h) together with
// its parents', from which the model answers value(key), archives, reads back and copies.
class VTRLModelClass
{
public:
    using Factory = std::shared_ptr<VTRLModelObject> (*)();
    using Fields = std::span<const VTRLModelField* const>;

    // Registers the class under its name; parent is null for a root class. fields is the
    // class's own table (not its parent's), in archive order; the entries must outlive the
    // class object (they are compile-time constants).
    VTRLModelClass(QString name, const VTRLModelClass* parent, Factory factory, Fields fields = {});
    VTRLModelClass(const VTRLModelClass&) = delete;
    VTRLModelClass& operator=(const VTRLModelClass&) = delete;

    const QString& name() const { return m_name; }
    const VTRLModelClass* parent() const { return m_parent; }

    // A new instance with the class's defaults (its default constructor).
    std::shared_ptr<VTRLModelObject> create() const { return m_factory(); }

    // True when this class is other or one of its subclasses.
    bool isSubclassOfClass(const VTRLModelClass& other) const;

    // The names written as an archive's "$classes": this class, its parents, "NSObject".
    QStringList archivedClassNames() const;

    // The entry value(key) answers key from: the class's own, else its nearest parent's;
    // null for a key no class of the chain has.
    const VTRLModelField* field(const QString& key) const { return m_keyed.value(key, nullptr); }
    // The archived fields of the chain, the root class's first, each class's in its
    // table's order; the copied fields likewise.
    const std::vector<const VTRLModelField*>& archivedFields() const { return m_archived; }
    const std::vector<const VTRLModelField*>& copiedFields() const { return m_copied; }

    // The registered class of that name; null when there is none.
    static const VTRLModelClass* named(const QString& name);

    // The factory of a default-constructible class.
    template <class T> static std::shared_ptr<VTRLModelObject> make() { return std::make_shared<T>(); }

private:
    QString m_name;
    const VTRLModelClass* m_parent;
    Factory m_factory;
    QHash<QString, const VTRLModelField*> m_keyed;
    std::vector<const VTRLModelField*> m_archived;
    std::vector<const VTRLModelField*> m_copied;
};
