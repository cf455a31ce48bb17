#pragma once

#include <QSet>

// Additions to maps (QHash, QMap, QMultiHash, QMultiMap) used where a table keeps objects
// by key, e.g. a cell's text fields. Templates; no state.
namespace MapTableAdditions {

// Every key of the map, once.
template <typename Map> QSet<typename Map::key_type> allKeys(const Map& map)
{
    QSet<typename Map::key_type> keys;
    for (auto it = map.keyBegin(); it != map.keyEnd(); ++it)
        keys.insert(*it);
    return keys;
}

// Every key whose value equals `object` (for pointers: is the same object). A value
// stored under several keys gives all of them.
template <typename Map>
QSet<typename Map::key_type> keysForObject(const Map& map, const typename Map::mapped_type& object)
{
    QSet<typename Map::key_type> keys;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value() == object)
            keys.insert(it.key());
    return keys;
}

} // namespace MapTableAdditions
