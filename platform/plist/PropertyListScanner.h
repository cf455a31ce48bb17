#pragma once

#include <QByteArray>

// Looks at property-list bytes before libplist may parse them. libplist parses and frees
// nested containers recursively, so a small crafted file (a few hundred kilobytes of
// nested arrays) overflows the stack; it copies an object for every reference to it, so
// a few dozen arrays that each refer twice to the next expand to billions of nodes; and
// it aborts the process when it hands out a dictionary key holding a NUL. The scan finds
// each of these without recursion and without building anything.
namespace platform::PropertyListScanner {

// Binary form: true when the trailer and offset table can be followed, no reference
// forms a cycle, nesting stays within the property lists' depth limit (plus a margin,
// the exact limit is PropertyList's) and within a bounded number of objects once every
// reference is expanded, and no string holds a NUL.
bool isSafeToParseBinary(const QByteArray& data);

// XML form: true when elements nest no deeper than that limit and no NUL is written
// (neither as a byte nor as a character reference). Malformed markup is left to libplist.
bool isSafeToParseXml(const QByteArray& data);

} // namespace platform::PropertyListScanner
