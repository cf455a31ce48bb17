#pragma once

#include <QtGlobal>

#include <set>

// Additions to sets of indexes (rows of a table, positions in a list). No state.
namespace IndexSetAdditions {

// A set of indexes (each >= 0), in ascending order.
using IndexSet = std::set<qsizetype>;

// A run of indexes: location, location + 1, ..., location + length - 1.
struct Range
{
    qsizetype location = 0;
    qsizetype length = 0;
};

// The indexes of `set` with location <= index < location + length. An empty or negative
// length gives an empty set; a range reaching past the largest index is cut there.
IndexSet indexesInRange(const IndexSet& set, Range range);

} // namespace IndexSetAdditions
