#include "platform/plist/PropertyList.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::PropertyList {

namespace {

struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QVariant toVariant(plist_t node, int depth, bool* ok)
{
    if (depth > kMaxDepth) {
        *ok = false;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // libplist keeps integers as 64-bit two's complement; read them as signed.
        return QVariant(qint64(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING: {
        // By pointer and length: a string with an embedded NUL makes libplist's copying
        // getter abort.
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return s ? QString::fromUtf8(s, qsizetype(length)) : QString(QLatin1String(""));
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        QString text = s ? QString::fromUtf8(s) : QString(QLatin1String(""));
        free(s);
        return text;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray data(bytes ? bytes : "", qsizetype(length));
        free(bytes);
        return data;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The binary form stores seconds as a double, which libplist splits into whole
        // seconds (towards zero) and the fraction's magnitude in truncated microseconds:
        // 0.123 s comes back as 122999 us, -13.5 s as -13 s and 500000 us. Rounded to
        // the millisecond, a date keeps its value through any number of round trips.
        // (A date within the second before 2001 cannot be told from one after it.)
        const qint64 fraction = sec < 0 ? -qint64(std::abs(usec)) : qint64(usec);
        const qint64 micros = (qint64(sec) + kDateEpochOffsetSeconds) * 1000000 + fraction;
        const qint64 ms = micros >= 0 ? (micros + 500) / 1000 : -((-micros + 500) / 1000);
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant::fromValue(Uid{v});
    }
    case PLIST_ARRAY: {
        // Through the iterator: fetching items by index walks the list from its start
        // each time, which makes long arrays cost the square of their length.
        QVariantList list;
        list.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        if (!it)
            return list;
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            list.append(toVariant(item, depth + 1, ok));
            if (!*ok)
                break;
        }
        free(it);
        return list;
    }
    case PLIST_DICT: {
        // The XML form writes a keyed archive's UID as <dict><key>CF$UID</key><integer>.
        if (plist_dict_get_size(node) == 1) {
            plist_t uid = plist_dict_get_item(node, "CF$UID");
            if (uid && plist_get_node_type(uid) == PLIST_UINT) {
                uint64_t v = 0;
                plist_get_uint_val(uid, &v);
                return QVariant::fromValue(Uid{v});
            }
        }
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return map;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            map.insert(QString::fromUtf8(key ? key : ""), toVariant(value, depth + 1, ok));
            free(key);
            if (!*ok)
                break;
        }
        free(it);
        return map;
    }
    default:
        *ok = false;
        return {};
    }
}

plist_t fromVariant(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    const int type = value.metaType().id();
    if (type == qMetaTypeId<Uid>())
        return plist_new_uid(value.value<Uid>().value);
    switch (type) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch();
        const qint64 secs = ms / 1000 - kDateEpochOffsetSeconds - (ms % 1000 < 0 ? 1 : 0);
        const qint64 usec = ((ms % 1000 + 1000) % 1000) * 1000;
        return plist_new_date(int32_t(secs), int32_t(usec));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_t child = fromVariant(item, depth + 1);
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = fromVariant(it.value(), depth + 1);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}


// libplist parses and frees nested containers recursively, so a small crafted file
// (a few hundred kilobytes of nested arrays) overflows the stack before toVariant()
// can refuse it; and it copies an object for every reference to it, so a few dozen
// arrays that each refer twice to the next expand to billions of nodes. Both are
// measured here first, without recursion.
constexpr int kMaxScanDepth = kMaxDepth + 8;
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
    std::vector<quint64> expanded(count, 0);  // the finished objects' expanded sizes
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

bool isBinary(const QByteArray& data)
{
    return data.startsWith("bplist00");
}

QVariant fromData(const QByteArray& data, bool* ok)
{
    bool good = false;
    QVariant result;
    if (!data.isEmpty() && data.size() <= kMaxPropertyListBytes) {
        plist_t root = nullptr;
        if (isBinary(data)) {
            const std::optional<BinaryLayout> layout = binaryLayout(data);
            if (layout && binaryNestingWithinLimit(*layout) && binaryStringsWithoutNul(*layout))
                plist_from_bin(data.constData(), uint32_t(data.size()), &root);
        } else if (xmlNestingWithinLimit(data) && xmlWithoutNul(data)) {
            plist_from_xml(data.constData(), uint32_t(data.size()), &root);
        }
        if (root) {
            PlistPtr guard(root);
            good = true;
            result = toVariant(root, 0, &good);
            if (!good)
                result = QVariant();
        }
    }
    if (ok)
        *ok = good;
    return result;
}

QByteArray toData(const QVariant& value, Format format)
{
    plist_t root = fromVariant(value, 0);
    if (!root)
        return {};
    PlistPtr guard(root);
    char* out = nullptr;
    uint32_t length = 0;
    QByteArray bytes;
    if (format == Format::Binary) {
        plist_to_bin(root, &out, &length);
        bytes = QByteArray(out, qsizetype(length));
        plist_to_bin_free(out);
    } else {
        plist_to_xml(root, &out, &length);
        bytes = QByteArray(out, qsizetype(length));
        plist_to_xml_free(out);
    }
    return bytes;
}

QVariant readFile(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxPropertyListBytes);
    if (!bytes)
        return {};
    return fromData(*bytes, ok);
}

bool writeFile(const QString& path, const QVariant& value, Format format)
{
    const QByteArray bytes = toData(value, format);
    if (bytes.isEmpty())
        return false;
    return writeFileAtomically(path, bytes);
}

} // namespace platform::PropertyList
