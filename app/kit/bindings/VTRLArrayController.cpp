/*
 * Keeps a content list, derives the arranged list from it by filter and stable sort, and holds the
 * selection as ascending indexes into the arranged list. A change of content, order or filter ends
 * in arrange(), which rebuilds the arranged list, finds the selected objects again and announces
 * the result; a change of the selection alone goes through applySelection(). Both store the new
 * state before they announce it, so a listener that reads back gets lists and indexes that fit
 * together.
 */
#include "app/kit/bindings/VTRLArrayController.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLKeyPathObserver.h"

#include <algorithm>
#include <numeric>

namespace {

// The indexes of the list's objects that are among the others, ascending.
QList<int> indexesAmong(const QVariantList& list, const QVariantList& others)
{
    QList<int> indexes;
    if (others.isEmpty())
        return indexes;
    // Each object of the list is looked up among the others, not the reverse, so the result is
    // ascending without a sort and finds duplicates too: list (a, b, a) with others (a) gives 0,
    // -1, 0 here, hence indexes 0 and 2.
    const QList<qsizetype> found = KeyValueCoding::indexesOfObjects(others, list);
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (found.at(i) >= 0)
            indexes.append(int(i));
    }
    return indexes;
}

} // namespace

VTRLArrayController::VTRLArrayController(QObject* parent) : VTRLObservable(parent) {}

VTRLArrayController::~VTRLArrayController() = default;

void VTRLArrayController::setContent(const QVariantList& content)
{
    m_content = content;
    arrange(ArrangementChange::Reset, true);
}

void VTRLArrayController::addObject(const QVariant& object)
{
    addObjects({object});
}

void VTRLArrayController::addObjects(const QVariantList& objects)
{
    if (objects.isEmpty())
        return;
    m_content.append(objects);
    arrange(ArrangementChange::Inserted, true);
}

void VTRLArrayController::removeObject(const QVariant& object)
{
    removeObjects({object});
}

void VTRLArrayController::removeObjects(const QVariantList& objects)
{
    const QList<int> doomed = indexesAmong(m_content, objects);
    if (doomed.isEmpty())
        return;
    // From the back, so that a removal does not shift the indexes still to be used: with 1 and 3,
    // removing 1 first would make 3 hit the object formerly at 4.
    for (qsizetype i = doomed.size() - 1; i >= 0; --i)
        m_content.removeAt(doomed.at(i));
    arrange(ArrangementChange::Removed, true);
}

void VTRLArrayController::bindContent(const QVariant& source, const QString& keyPath)
{
    m_contentBinding = std::make_unique<VTRLKeyPathObserver>(source, keyPath);
    VTRLKeyPathObserver* binding = m_contentBinding.get();
    // The lambda may hold the bare pointer because the connection ends with the observer, which is
    // destroyed on unbinding or when another binding replaces it.
    connect(binding, &VTRLKeyPathObserver::changed, this,
            [this, binding] { setContent(KeyValueCoding::listValue(binding->value())); });
    setContent(KeyValueCoding::listValue(binding->value()));
}

void VTRLArrayController::unbindContent()
{
    // Ends the updates only: the content stays as last set.
    m_contentBinding.reset();
}

void VTRLArrayController::setSortDescriptors(const QList<VTRLSortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    arrange(ArrangementChange::Rearranged, false);
}

void VTRLArrayController::setFilterPredicate(FilterPredicate predicate)
{
    m_filter = std::move(predicate);
    arrange(ArrangementChange::Rearranged, false);
}

void VTRLArrayController::rearrangeObjects()
{
    arrange(ArrangementChange::Rearranged, false);
}

QVariantList VTRLArrayController::selectedObjects() const
{
    QVariantList objects;
    for (int index : m_selectionIndexes)
        objects.append(m_arranged.at(index));
    return objects;
}

void VTRLArrayController::setSelectionIndexes(const QList<int>& indexes)
{
    QList<int> valid;
    for (int index : indexes) {
        if (index >= 0 && index < m_arranged.size())
            valid.append(index);
    }
    applySelection(valid);
}

void VTRLArrayController::setSelectionIndex(int index)
{
    // An index past the end clears the selection just as a negative one does, since the range
    // check drops it.
    setSelectionIndexes(index < 0 ? QList<int>{} : QList<int>{index});
}

void VTRLArrayController::setSelectedObjects(const QVariantList& objects)
{
    applySelection(indexesAmong(m_arranged, objects));
}

void VTRLArrayController::selectNext()
{
    // Counts from the highest selected index: with 1 and 4 selected the next is 5, not 2.
    const int next = m_selectionIndexes.isEmpty() ? 0 : m_selectionIndexes.last() + 1;
    if (next < m_arranged.size())
        applySelection({next});
}

void VTRLArrayController::selectPrevious()
{
    if (m_selectionIndexes.isEmpty())
        return;
    const int previous = m_selectionIndexes.first() - 1;
    if (previous >= 0)
        applySelection({previous});
}

QVariant VTRLArrayController::valueForKey(const QString& key) const
{
    if (key == u"content")
        return m_content;
    if (key == u"arrangedObjects")
        return m_arranged;
    if (key == u"selectedObjects")
        return selectedObjects();
    if (key == u"selectionIndexes") {
        QVariantList indexes;
        for (int index : m_selectionIndexes)
            indexes.append(index);
        return indexes;
    }
    if (key == u"selectionIndex")
        return selectionIndex();
    if (key == u"selection")
        return m_selectionIndexes.size() == 1 ? m_arranged.at(m_selectionIndexes.first()) : QVariant();
    return VTRLObservable::valueForKey(key);
}

void VTRLArrayController::arrange(ArrangementChange change, bool contentChanged)
{
    // Must be read before m_arranged is replaced, because the stored indexes fit only the old
    // list.
    const QVariantList previouslySelected = selectedObjects();

    QVariantList admitted;
    admitted.reserve(m_content.size());
    for (const QVariant& object : std::as_const(m_content)) {
        if (!m_filter || m_filter(object))
            admitted.append(object);
    }
    if (!m_sortDescriptors.isEmpty()) {
        // Each object's sort values are read once, not at every comparison.
        const qsizetype count = admitted.size();
        QList<QVariantList> keys(count);
        for (qsizetype i = 0; i < count; ++i) {
            for (const VTRLSortDescriptor& descriptor : std::as_const(m_sortDescriptors))
                keys[i].append(KeyValueCoding::valueForKeyPath(admitted.at(i), descriptor.keyPath()));
        }
        QList<qsizetype> order(count);
        std::iota(order.begin(), order.end(), 0);
        // Sorts positions rather than objects, so each position still finds its row of keys. The
        // first descriptor that tells two objects apart decides; full ties keep their content
        // order. Ascending keys 2, 0, 2 give the order 1, 0, 2.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            for (qsizetype d = 0; d < m_sortDescriptors.size(); ++d) {
                const VTRLSortDescriptor& descriptor = m_sortDescriptors.at(d);
                const int result = descriptor.compareInOrder(keys.at(a).at(d), keys.at(b).at(d));
                if (result)
                    return result < 0;
            }
            return false;
        });
        QVariantList sorted;
        sorted.reserve(count);
        for (qsizetype i : order)
            sorted.append(admitted.at(i));
        admitted = sorted;
    }
    m_arranged = admitted;

    const QList<int> indexes = indexesAmong(m_arranged, previouslySelected);
    // A single selected object pushed from index 2 to 3 has moved but is not lost: the index keys
    // are announced, while "selectedObjects" and "selection" stay quiet because the object is the
    // same.
    const bool selectionMoved = indexes != m_selectionIndexes;
    const bool selectionLost = indexes.size() != previouslySelected.size();
    m_selectionIndexes = indexes;

    if (contentChanged)
        didChangeValueForKey(QStringLiteral("content"));
    // Comes before the selection's announcements, so that a model can take in the new list before
    // it is told of indexes into it.
    emit arrangedObjectsChanged(change);
    didChangeValueForKey(QStringLiteral("arrangedObjects"));
    if (selectionMoved || selectionLost) {
        didChangeValueForKey(QStringLiteral("selectionIndexes"));
        didChangeValueForKey(QStringLiteral("selectionIndex"));
    }
    if (selectionLost) {
        didChangeValueForKey(QStringLiteral("selectedObjects"));
        didChangeValueForKey(QStringLiteral("selection"));
    }
    if (selectionMoved || selectionLost)
        emit selectionChanged();
}

void VTRLArrayController::applySelection(QList<int> indexes)
{
    // Sorted first because std::unique drops only neighbouring duplicates: 4, 1, 4 becomes 1, 4.
    // selectionIndex(), selectNext() and selectPrevious() rely on this order to find the lowest
    // and highest index.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // Setting the same selection again announces nothing, so a view that writes back what it was
    // just told does not start a loop.
    if (indexes == m_selectionIndexes)
        return;
    m_selectionIndexes = indexes;
    for (const char* key : {"selectionIndexes", "selectionIndex", "selectedObjects", "selection"})
        didChangeValueForKey(QString::fromLatin1(key));
    emit selectionChanged();
}
