#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// Runs several methods of one object at the same time and waits for all their results.
namespace Concurrency {

// One method bound to its receiver: takes its argument list, answers its result (an
// invalid QVariant for a method without one).
using Selector = std::function<QVariant(const QVariantList& arguments)>;

// Runs selectors[i] with objects[i] for every i at the same time on the global thread
// pool and blocks until all have finished. The results are in the order of the
// selectors, whichever finished first. nullopt, calling nothing, when the two lists
// differ in length. Every selector must be set ("object must respond to selector"); an
// empty one is a caller's fault: it is reported and leaves its slot empty.
std::optional<QVariantList> concurrentlyPerformSelectors(const QList<Selector>& selectors,
                                                         const QList<QVariantList>& objects);

// The same with an empty argument list for every selector.
QVariantList concurrentlyPerformSelectors(const QList<Selector>& selectors);

} // namespace Concurrency
