#include "platform/plist/PropertyListScanner.h"

#include "platform/plist/PropertyList.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform::PropertyListScanner {

namespace {

// A little deeper than PropertyList::kMaxDepth: the exact limit is applied when the parsed
// list is converted; this one only keeps libplist's recursion off the stack's end.
constexpr int kMaxScanDepth = PropertyList::kMaxDepth + 8;
constexpr quint64 kMaxExpandedObjects = 8'000'000;

quint64 readBigEndian(const uchar* p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

constexpr qsizetype kBinaryHeader = 8, kBinaryTrailer = 32;

// A binary property list's trailer, checked so that every read through the offset table
// stays inside the data.
struct BinaryLayout
{
    const uchar* bytes = nullptr;
    int offsetSize = 0;
    int refSize = 0;
    quint64 count = 0;
    quint64 top = 0;
    quint64 tableOffset = 0;
    quint64 end = 0; // where the trailer starts

    // Where object i starts; nullopt when the table points outside the objects.
    std::optional<quint64> objectOffset(quint64 i) const
    {
        const quint64 offset = readBigEndian(bytes + tableOffset + i * quint64(offsetSize), offsetSize);
        if (offset < quint64(kBinaryHeader) || offset >= tableOffset)
            return std::nullopt;
        return offset;
    }

    // The length the marker at offset gives (its low four bits, or the integer after it
    // when they are all set) and where the object's contents start; false when that
    // integer cannot be read.
    bool objectLength(quint64 offset, quint64& length, quint64& first) const
    {
        length = bytes[offset] & 0x0F;
        first = offset + 1;
        if (length != 0x0F)
            return true;
        if (offset + 2 > tableOffset || (bytes[offset + 1] >> 4) != 0x1)
            return false;
        const int intSize = 1 << (bytes[offset + 1] & 0x0F);
        if (intSize > 8 || offset + 2 + quint64(intSize) > tableOffset)
            return false;
        length = readBigEndian(bytes + offset + 2, intSize);
        first = offset + 2 + quint64(intSize);
        return true;
    }
};

// Nullopt for data too short for a trailer, or a trailer whose sizes, top object or
// offset table cannot be right.
std::optional<BinaryLayout> binaryLayout(const QByteArray& data)
{
    const qsizetype size = data.size();
    if (size < kBinaryHeader + kBinaryTrailer)
        return std::nullopt;
    BinaryLayout l;
    l.bytes = reinterpret_cast<const uchar*>(data.constData());
    const uchar* trailer = l.bytes + size - kBinaryTrailer;
    l.offsetSize = trailer[6];
    l.refSize = trailer[7];
    l.count = readBigEndian(trailer + 8, 8);
    l.top = readBigEndian(trailer + 16, 8);
    l.tableOffset = readBigEndian(trailer + 24, 8);
    l.end = quint64(size - kBinaryTrailer);
    if (l.offsetSize < 1 || l.offsetSize > 8 || l.refSize < 1 || l.refSize > 8 || l.count == 0 ||
        l.count > l.end || l.top >= l.count || l.tableOffset < quint64(kBinaryHeader) ||
        l.tableOffset > l.end || l.count * quint64(l.offsetSize) > l.end - l.tableOffset)
        return std::nullopt;
    return l;
}

// Binary form: walks the object graph from the top object with an explicit stack,
// keeping each finished object's height and expanded size. False for nesting or an
// expansion beyond the limits, for a reference cycle, and for a layout that cannot be
// followed (libplist refuses that too).
bool binaryNestingWithinLimit(const BinaryLayout& layout)
{
    const uchar* bytes = layout.bytes;
    const int refSize = layout.refSize;
    const quint64 count = layout.count;
    const quint64 tableOffset = layout.tableOffset;

    struct Frame
    {
        quint64 index;
        quint64 first; // offset of the first reference
        quint64 n;     // number of references
        quint64 next;  // the next reference to follow
        int height;    // the greatest height among the children seen so far
        quint64 size;  // the expanded size of the children seen so far
    };
    // Reads object i's references; false when they cannot be followed.
    auto open = [&](quint64 i, Frame* f) -> bool {
        const std::optional<quint64> offset = layout.objectOffset(i);
        if (!offset)
            return false;
        *f = Frame{i, *offset + 1, 0, 0, 0, 0};
        const int type = bytes[*offset] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true;
        quint64 items = 0;
        if (!layout.objectLength(*offset, items, f->first) || items > layout.end)
            return false;
        if (type == 0xD)
            items *= 2;
        if (items * quint64(refSize) > tableOffset - f->first)
            return false;
        f->n = items;
        return true;
    };

    constexpr int kOpen = -1, kUnseen = -2;
    std::vector<int> height(count, kUnseen); // kUnseen, kOpen, or the finished height
    std::vector<quint64> expanded(count, 0); // the finished objects' expanded sizes
    std::vector<Frame> stack;
    Frame f{};
    if (!open(layout.top, &f))
        return false;
    height[layout.top] = kOpen;
    stack.push_back(f);
    while (!stack.empty()) {
        Frame& current = stack.back();
        if (current.next == current.n) {
            const int h = current.height + 1;
            const quint64 s = current.size + 1;
            height[current.index] = h;
            expanded[current.index] = s;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().height = std::max(stack.back().height, h);
                stack.back().size += s;
                if (stack.back().size > kMaxExpandedObjects)
                    return false;
            }
            continue;
        }
        const quint64 child = readBigEndian(bytes + current.first + current.next * quint64(refSize), refSize);
        ++current.next;
        if (child >= count || height[child] == kOpen)
            return false;
        if (height[child] >= 0) {
            if (int(stack.size()) + height[child] > kMaxScanDepth)
                return false;
            current.height = std::max(current.height, height[child]);
            current.size += expanded[child];
            if (current.size > kMaxExpandedObjects)
                return false;
            continue;
        }
        if (int(stack.size()) >= kMaxScanDepth || !open(child, &f))
            return false;
        height[child] = kOpen;
        stack.push_back(f);
    }
    return true;
}

// XML form: counts open elements, skipping comments, CDATA, declarations and quoted
// attribute values. Malformed markup is left to libplist.
bool xmlNestingWithinLimit(const QByteArray& data)
{
    const qsizetype n = data.size();
    const char* d = data.constData();
    int depth = 0;
    auto skipPast = [&](qsizetype from, const char* token) -> qsizetype {
        const qsizetype at = data.indexOf(token, from);
        return at < 0 ? n : at + qsizetype(qstrlen(token));
    };
    for (qsizetype i = 0; i < n;) {
        if (d[i] != '<') {
            ++i;
            continue;
        }
        const QByteArrayView rest(d + i, n - i);
        if (rest.startsWith("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.startsWith("<!") || rest.startsWith("</")) {
            if (d[i + 1] == '/')
                depth = std::max(0, depth - 1);
            i = skipPast(i + 2, ">");
        } else {
            qsizetype j = i + 1;
            char quote = 0;
            for (; j < n; ++j) {
                if (quote) {
                    if (d[j] == quote)
                        quote = 0;
                } else if (d[j] == '"' || d[j] == '\'') {
                    quote = d[j];
                } else if (d[j] == '>') {
                    break;
                }
            }
            if (j >= n || d[j - 1] != '/') {
                if (++depth > kMaxScanDepth)
                    return false;
            }
            i = j + 1;
        }
    }
    return true;
}

// libplist aborts the process when it hands out a dictionary key that holds a NUL, and
// offers no getter that does not. No property list we read has a NUL in a string, so
// input with one is refused before parsing.
bool binaryStringsWithoutNul(const BinaryLayout& layout)
{
    const uchar* bytes = layout.bytes;
    for (quint64 i = 0; i < layout.count; ++i) {
        const std::optional<quint64> offset = layout.objectOffset(i);
        if (!offset)
            return false;
        const int type = bytes[*offset] >> 4;
        if (type != 0x5 && type != 0x6)
            continue;
        quint64 length = 0;
        quint64 first = 0;
        if (!layout.objectLength(*offset, length, first))
            return false;
        const quint64 unit = type == 0x6 ? 2 : 1;
        if (length > layout.end || length * unit > layout.tableOffset - first)
            return false;
        for (quint64 k = 0; k < length; ++k) {
            if (unit == 1 ? bytes[first + k] == 0 : (bytes[first + 2 * k] | bytes[first + 2 * k + 1]) == 0)
                return false;
        }
    }
    return true;
}

// XML: a NUL byte, or a character reference to NUL ("&#0;", "&#x00;").
bool xmlWithoutNul(const QByteArray& data)
{
    if (data.contains('\0'))
        return false;
    for (qsizetype at = data.indexOf("&#"); at >= 0; at = data.indexOf("&#", at + 2)) {
        qsizetype i = at + 2;
        if (i < data.size() && (data[i] == 'x' || data[i] == 'X'))
            ++i;
        const qsizetype digits = i;
        while (i < data.size() && data[i] == '0')
            ++i;
        if (i > digits && i < data.size() && data[i] == ';')
            return false;
    }
    return true;
}

} // namespace

bool isSafeToParseBinary(const QByteArray& data)
{
    const std::optional<BinaryLayout> layout = binaryLayout(data);
    return layout && binaryNestingWithinLimit(*layout) && binaryStringsWithoutNul(*layout);
}

bool isSafeToParseXml(const QByteArray& data)
{
    return xmlNestingWithinLimit(data) && xmlWithoutNul(data);
}

} // namespace platform::PropertyListScanner
