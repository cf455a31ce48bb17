/*
 * Converts property lists between their binary or XML bytes and QVariant trees, and reads and
 * writes them as files. Reading goes from readFile through fromData to the recursive toVariant;
 * writing goes from writeFile through toData to the recursive fromVariant. libplist nodes live
 * only inside fromData and toData, where a PlistPtr owns the root; callers see Qt values alone.
 * Conversion is all or nothing: one element that cannot be converted fails the whole list.
 */
#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <memory>

namespace platform::PropertyList {

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kPlistEpochOffset = 978307200;

struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Only ever clears *ok, so the caller must set it to true before the first call. On failure the
// containers return what they have so far, and fromData throws that away.
QVariant toVariant(plist_t node, int depth, bool* ok)
{
    // Bounds the recursion, so that deeply nested input ends in a failure instead of exhausting
    // the stack.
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
        // A stored value with all 64 bits set thus comes back as -1.
        plist_get_uint_val(node, &v);
        // libplist keeps integers as 64-bit two's complement; read them as signed.
        return QVariant(qint64(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &s);
        else
            plist_get_string_val(node, &s);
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
        // libplist counts from 2001. With sec = 1 and usec = 500000 this gives (1 + 978307200) *
        // 1000 + 500 = 978307201500 ms since 1970. Anything finer than a millisecond is dropped.
        const qint64 ms = (qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant::fromValue(Uid{v});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n && *ok; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1, ok));
        return list;
    }
    case PLIST_DICT: {
        // The XML form writes a keyed archive's UID as <dict><key>CF$UID</key><integer>.
        if (plist_dict_get_size(node) == 1) {
            plist_t uid = plist_dict_get_item(node, "CF$UID");
            // Only a one-entry dictionary whose CF$UID is an integer becomes a Uid; with a value
            // of another type it is read as an ordinary dictionary below.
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
            // A null value is how the iteration signals its end.
            if (!value) {
                free(key);
                break;
            }
            // The key is a copy made by libplist and must be freed on every pass, also when the
            // value failed to convert.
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

// Returns a new node that the caller owns, or null when the value, or anything inside it, has a
// type without a case here or is nested too deeply.
plist_t fromVariant(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    const int type = value.metaType().id();
    // The id of Uid is assigned at run time, so it cannot be a case label in the switch.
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
        // A negative number keeps its two's complement bits in the unsigned argument; toVariant
        // reads them back as signed.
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
        // Division rounds toward zero, but the microseconds must not be negative, so a time before
        // 1970 with a fraction goes one second further down. For ms = -1 this gives secs = 0 -
        // 978307200 - 1 = -978307201 and usec = 999000, which toVariant turns back into -1.
        const qint64 secs = ms / 1000 - kPlistEpochOffset - (ms % 1000 < 0 ? 1 : 0);
        const qint64 usec = ((ms % 1000 + 1000) % 1000) * 1000;
        return plist_new_date(int32_t(secs), int32_t(usec));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_t child = fromVariant(item, depth + 1);
            // Children appended earlier belong to the array by now, so freeing the array frees
            // them too.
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
        // A hash becomes a map here, so its entries are written in key order too and equal content
        // does not depend on hash order.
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

bool isBinary(const QByteArray& data)
{
    return data.startsWith("bplist00");
}

// Empty or oversized data and data that does not parse give an invalid QVariant and false. ok may
// be null.
QVariant fromData(const QByteArray& data, bool* ok)
{
    bool good = false;
    QVariant result;
    if (!data.isEmpty() && data.size() <= kMaxPropertyListBytes) {
        plist_t root = nullptr;
        if (isBinary(data))
            plist_from_bin(data.constData(), uint32_t(data.size()), &root);
        else
            plist_from_xml(data.constData(), uint32_t(data.size()), &root);
        if (root) {
            PlistPtr guard(root);
            // Must be true before the call, since toVariant only reports failure.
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

// An empty result means that the value could not be converted.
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
        // The bytes are copied because the buffer belongs to libplist and goes back through the
        // free function that matches the format.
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
    // Set first, because the early return below does not touch it.
    if (ok)
        *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPropertyListBytes)
        return {};
    // Asks for one byte more than allowed: a file that grew after the size check then exceeds the
    // limit and is rejected by fromData, instead of being parsed cut short.
    return fromData(file.read(kMaxPropertyListBytes + 1), ok);
}

bool writeFile(const QString& path, const QVariant& value, Format format)
{
    const QByteArray bytes = toData(value, format);
    // Nothing has been written yet, so a value that cannot be converted leaves an existing file as
    // it was.
    if (bytes.isEmpty())
        return false;
    return writeFileAtomically(path, bytes);
}

} // namespace platform::PropertyList
