/*
 * Converts between QVariant trees and property-list bytes, with a libplist node tree as the step
 * between. Reading runs from readFile through fromData, which checks the size and has
 * PropertyListScanner examine the bytes before libplist parses them, to the recursive toVariant.
 * Writing runs from writeFile through toData to the recursive fromVariant. Both directions are all
 * or nothing: a single item that cannot be converted, or nesting beyond kMaxDepth, fails the whole
 * list.
 */
#include "platform/plist/PropertyList.h"

#include "platform/plist/PropertyListScanner.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace platform::PropertyList {

namespace {

// Freeing a node frees its children too, so this owner is for roots; a child belongs to its
// parent.
struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Converts a node and everything below it. *ok must be true on entry, because this function only
// clears it; once it is cleared, the containers stop at the current item and return a partial
// result, which fromData discards. The root has depth 0, so depth 512 is still converted and depth
// 513 fails.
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
        // The pointer belongs to the node and is not freed here, unlike the copies the key and
        // data getters hand out.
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
        // Integer division cuts towards zero, so half a millisecond is added to the magnitude
        // first and negative times are mirrored: a fraction of 122999 us gives 123 ms, not 122.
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
            // The item is a borrowed pointer into the array; the guard on the root in fromData
            // frees it.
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
            // Only a lone integer entry counts as a UID; with a second key, or a value of another
            // type, the dictionary stays an ordinary map.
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
            // A null value marks the end of the dictionary.
            if (!value) {
                free(key);
                break;
            }
            // QVariantMap sorts by key, so the order of the entries in the file is not kept.
            map.insert(QString::fromUtf8(key ? key : ""), toVariant(value, depth + 1, ok));
            free(key);
            if (!*ok)
                break;
        }
        free(it);
        return map;
    }
    // An unknown node type fails the whole list instead of leaving a silent gap in it.
    default:
        *ok = false;
        return {};
    }
}

// Builds a node tree that the caller owns, or answers null when the value or anything inside it
// cannot be written. The depth limit matches toVariant's, so nesting accepted here is not too deep
// to be read back.
plist_t fromVariant(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    const int type = value.metaType().id();
    // The id of Uid is assigned at run time, so it cannot be a case label in the switch below.
    if (type == qMetaTypeId<Uid>())
        return plist_new_uid(value.value<Uid>().value);
    if (const std::optional<QVariant> n = number(value)) {
        switch (n->typeId()) {
        case QMetaType::Bool:
            return plist_new_bool(n->toBool() ? 1 : 0);
        case QMetaType::LongLong:
            // A negative number passes as its two's complement bits, -1 as 2^64 - 1, and
            // toVariant's signed cast turns it back into -1.
            return plist_new_uint(uint64_t(n->toLongLong()));
        case QMetaType::ULongLong:
            return plist_new_uint(n->toULongLong());
        default:
            return plist_new_real(n->toDouble());
        }
    }
    switch (type) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch();
        // The seconds are rounded down so that the microseconds are never negative. For -1500 ms,
        // the division gives -1 and the remainder -500, so one more second is taken off: -2 s and
        // 500000 us, before the shift to the 2001 epoch.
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
                // The children appended so far belong to the array and go with it.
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
        // Going through a map gives a hash's entries a fixed order, sorted by key, instead of the
        // hash's arbitrary one.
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

} // namespace

// Widens each numeric type to one of four, which lets fromVariant's inner switch treat its default
// as double. Booleans keep their own case so that true is not written as the integer 1.
std::optional<QVariant> number(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QVariant(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    default:
        return std::nullopt;
    }
}

bool isBinary(const QByteArray& data)
{
    return data.startsWith("bplist00");
}

QVariant fromData(const QByteArray& data, bool* ok)
{
    bool good = false;
    QVariant result;
    // The upper bound also keeps the size within the uint32_t that libplist's parsers take.
    if (!data.isEmpty() && data.size() <= kMaxPropertyListBytes) {
        plist_t root = nullptr;
        if (isBinary(data)) {
            if (PropertyListScanner::isSafeToParseBinary(data))
                plist_from_bin(data.constData(), uint32_t(data.size()), &root);
        } else if (PropertyListScanner::isSafeToParseXml(data)) {
            plist_from_xml(data.constData(), uint32_t(data.size()), &root);
        }
        // The root is still null when the data was empty, too large, refused by the scanner or not
        // parsed, and good then stays false.
        if (root) {
            PlistPtr guard(root);
            // Set before the conversion, since toVariant can only clear it.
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
        // The bytes are copied, so libplist's buffer can be released straight away, through the
        // free function that belongs to its writer.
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
    // Cleared first because the early return below never reaches fromData, which otherwise sets
    // it.
    if (ok)
        *ok = false;
    const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxPropertyListBytes);
    if (!bytes)
        return {};
    return fromData(*bytes, ok);
}

bool writeFile(const QString& path, const QVariant& value, Format format)
{
    // The value is serialised in full before the file is touched, so one that cannot be written
    // leaves the old file as it was.
    const QByteArray bytes = toData(value, format);
    if (bytes.isEmpty())
        return false;
    return writeFileAtomically(path, bytes);
}

} // namespace platform::PropertyList
