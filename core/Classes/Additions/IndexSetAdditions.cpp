#include "core/Classes/Additions/IndexSetAdditions.h"

namespace IndexSetAdditions {

IndexSet indexesInRange(const IndexSet& set, Range range)
{
    if (range.length <= 0)
        return {};
    IndexSet out;
    for (auto it = set.lower_bound(range.location); it != set.end(); ++it) {
        // Measured from the start, so location + length cannot overflow.
        if (*it - range.location >= range.length)
            break;
        out.insert(out.end(), *it);
    }
    return out;
}

} // namespace IndexSetAdditions
