#pragma once

#include "app/kit/bindings/VTRLObservable.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"

#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

class VTRLKeyPathObserver;

// The list behind a pane's table: content, the arranged objects (the content filtered,
// then stably sorted, rebuilt after every change of content, order or filter) and a
// selection of arranged objects.
//
// It starts with no selection, never selects what is inserted and never selects something
// to avoid an empty selection; the selection follows its objects across every
// rearrangement, and objects that are no longer arranged leave it. Objects are the same
// as KeyValueCoding::isSameObject() says (model objects by their own equality, QObjects by
// identity, other values by QVariant equality).
//
// Keys (valueForKey) announced with valueChanged: "content", "arrangedObjects",
// "selectedObjects", "selectionIndexes" (a list of ints), "selectionIndex" (-1 for none)
// and "selection" (the one selected object; invalid for none or several). Main thread only.
class VTRLArrayController : public VTRLObservable
{
    Q_OBJECT

public:
    using FilterPredicate = std::function<bool(const QVariant&)>;
    // How the arranged objects changed, for models that show them.
    enum class ArrangementChange
    {
        Reset,      // new content: anything may have changed
        Inserted,   // objects were added; the others kept their order
        Removed,    // objects were removed; the others kept their order
        Rearranged, // a new order or filter
    };
    Q_ENUM(ArrangementChange)

    explicit VTRLArrayController(QObject* parent = nullptr);
    ~VTRLArrayController() override;

    QVariantList content() const { return m_content; }
    void setContent(const QVariantList& content);
    void addObject(const QVariant& object);
    void addObjects(const QVariantList& objects);
    // Removes every content object that is the same as one of these.
    void removeObject(const QVariant& object);
    void removeObjects(const QVariantList& objects);

    // Keeps the content equal to the value (a list; anything else is no content) at the
    // key path of the source (a QObject pointer, a model object or another value), until
    // unbindContent() or another binding. The content is set at once.
    void bindContent(const QVariant& source, const QString& keyPath);
    void unbindContent();

    QList<VTRLSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<VTRLSortDescriptor>& descriptors);
    // Objects for which the predicate answers false are not arranged; none admits all.
    FilterPredicate filterPredicate() const { return m_filter; }
    void setFilterPredicate(FilterPredicate predicate);
    // Arranges the content again (after a change the controller cannot see, such as the
    // filter's own settings).
    void rearrangeObjects();

    QVariantList arrangedObjects() const { return m_arranged; }

    // Indexes into the arranged objects, ascending.
    QList<int> selectionIndexes() const { return m_selectionIndexes; }
    // The first selected index; -1 for none.
    int selectionIndex() const { return m_selectionIndexes.value(0, -1); }
    // The selected objects in index order.
    QVariantList selectedObjects() const;
    // Selects the arranged objects at the indexes; indexes out of range are dropped.
    void setSelectionIndexes(const QList<int>& indexes);
    void setSelectionIndex(int index);
    // Selects those of the objects that are arranged.
    void setSelectedObjects(const QVariantList& objects);
    // Selects the object after the last selected one (the first one without a selection),
    // or before the first selected one; nothing changes at either end.
    void selectNext();
    void selectPrevious();

    QVariant valueForKey(const QString& key) const override;

signals:
    // The arranged objects changed, after the change.
    void arrangedObjectsChanged(VTRLArrayController::ArrangementChange change);
    // The selection changed, after the change.
    void selectionChanged();

private:
    // Builds the arranged objects again, keeps the selection by object and announces.
    void arrange(ArrangementChange change, bool contentChanged);
    void applySelection(QList<int> indexes);

    QVariantList m_content;
    QVariantList m_arranged;
    QList<VTRLSortDescriptor> m_sortDescriptors;
    FilterPredicate m_filter;
    QList<int> m_selectionIndexes;
    std::unique_ptr<VTRLKeyPathObserver> m_contentBinding;
};
