#pragma once

#include <QSet>

// Additions to sets. Templates; no state.
namespace MutableSetAdditions {

// Removes from `set` every element of `array` it contains; elements it does not contain
// change nothing. `array` is any range of values (QList, std::vector, ...).
template <typename T, typename Range> void removeObjectsInArray(QSet<T>& set, const Range& array)
{
    for (const auto& element : array)
        set.remove(element);
}

} // namespace MutableSetAdditions
