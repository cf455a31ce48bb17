/*
 * Turns archive values and model objects into JSON, and JSON back into archive values. On the way
 * out, jsonFromArchiveValue and describeObject lead into each other: an object met inside a value
 * is described, and a described field that is neither an object nor a list goes back through the
 * value conversion. The way in, archiveValueFromJson, never rebuilds model objects, so a
 * description read back is a plain map with a "class" entry. The state kept between calls is a
 * per-thread cache of the fields to describe for each class.
 */
#include "tools/probe/ArchiveJson.h"

#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelClass.h"
#include "core/model/VTRLModelField.h"
#include "platform/plist/KeyedArchive.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <utility>
#include <vector>

namespace probe {

namespace {

// The keys a description shows, by the class that adds them.
const QList<std::pair<const char*, QStringList>>& describedKeys()
{
    // The class names must match what archivedClassNames() answers, and the keys what field()
    // knows; a key that matches nothing is dropped silently. Descriptions follow these keys into
    // nested objects without remembering which were visited, so a key that leads back to its owner
    // would recurse without end.
    static const QList<std::pair<const char*, QStringList>> table{
        {"VTRLPath",
         {"url", "localizedURL", "uti", "filetype", "localizedFiletype", "filesize", "modificationDate",
          "creationDate", "accessDate", "lastUsedDate", "pathProtection", "selected"}},
        {"VTRLFile", {"md5Hash"}},
        {"VTRLExecutableFile", {"architectures", "deletableArchitectures"}},
        {"VTRLBundle", {"identifier", "version", "versionsString", "displayName", "localizations"}},
        {"VTRLApplicationBundle", {"executableFiles", "mainExecutable", "isRelic"}},
        {"VTRLRelatedApplication", {"source", "rating"}},
        {"VTRLKernelExtension", {"index", "children"}},
        {"VTRLRelatedFile",
         {"source", "type", "display", "rating", "isContainerFile", "hideChildren", "isUsersOwnFile"}},
        {"VTRLRelic", {"applications", "isPossibleRelic"}},
        {"VTRLMobileDeviceBackup", {"deviceName", "deviceDisplayName", "osVersion", "date", "displayName"}},
        {"VTRLContainer", {"bundleIdentifier", "name", "contents", "application"}},
        {"VTRLContainerContent", {"type", "filesize", "directoryURL", "rootPaths"}},
        {"VTRLLanguage", {"code", "displayName", "filesize", "selected", "packs"}},
        {"VTRLDuplicatesGroup",
         {"package", "filesize", "filetype", "localizedFiletype", "uti", "viewed", "duplicatesWereDeleted",
          "duplicates"}},
    };
    return table;
}

// The fields describedKeys() names for objects of the class, in the table's order, each
// with its key (keys no class of the chain has are left out: value(key) answers nothing
// for them). Found once per class and thread: a listing describes thousands of objects
// of a few classes, and looking each key up anew took most of the time.
using DescribedFields = std::vector<std::pair<QString, const VTRLModelField*>>;
const DescribedFields& describedFieldsOf(const VTRLModelClass& modelClass)
{
    // One cache per thread needs no lock. The key is the class's address, so a class object has to
    // outlive the cache.
    thread_local QHash<const VTRLModelClass*, DescribedFields> known;
    const auto found = known.constFind(&modelClass);
    if (found != known.cend())
        return *found;
    DescribedFields fields;
    // The chain decides which rows of the table apply, so one object collects the keys of several
    // rows: a class whose chain holds both VTRLPath and VTRLFile gets "url" and the rest of that
    // row, then "md5Hash".
    const QStringList chain = modelClass.archivedClassNames();
    for (const auto& [cls, keys] : describedKeys()) {
        if (!chain.contains(QLatin1String(cls)))
            continue;
        for (const QString& key : keys)
            if (const VTRLModelField* field = modelClass.field(key))
                fields.emplace_back(key, field);
    }
    return *known.insert(&modelClass, fields);
}

// Works on values as fields answer them, where an object sits directly in the variant. Lists are
// walked here rather than in jsonFromArchiveValue, so that their members get the same object
// check.
QJsonValue jsonFromKeyValue(const QVariant& value)
{
    if (auto object = VTRLModelObject::fromVariant(value))
        return describeObject(object);
    if (value.metaType().id() == QMetaType::QVariantList) {
        QJsonArray array;
        for (const QVariant& v : value.toList())
            array.append(jsonFromKeyValue(v));
        return array;
    }
    return jsonFromArchiveValue(value);
}

} // namespace

std::optional<QVariant> archiveValueFromJsonText(const QString& text, QString* error)
{
    QJsonParseError parseError{};
    // Wrapped in an array, so that a bare value parses too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &parseError);
    // The size check refuses what the wrapping lets through: "3, 4" parses as two members and an
    // empty text as none.
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        if (error)
            *error = QStringLiteral("not one JSON value: %1").arg(text);
        return std::nullopt;
    }
    return archiveValueFromJson(document.array().first(), error);
}

QJsonObject describeObject(const std::shared_ptr<VTRLModelObject>& object)
{
    if (!object)
        return {};
    // QJsonObject keeps its keys sorted, so the table's order does not show in the output.
    QJsonObject json{{QStringLiteral("class"), object->modelClass().name()}};
    // The field's value is what value(key) answers, without the key's lookup.
    for (const auto& [key, field] : describedFieldsOf(object->modelClass())) {
        const QVariant value = field->value(*object);
        // A field without a value is left out instead of printed as null.
        if (value.isValid())
            json.insert(key, jsonFromKeyValue(value));
    }
    return json;
}

// The order of the checks matters: the null marker, model objects, sets and dictionaries are
// recognised by their own types before the switch, whose default would hand them to Qt's generic
// conversion.
QJsonValue jsonFromArchiveValue(const QVariant& value)
{
    // An invalid variant and the archive's null marker stay apart: the first prints as JSON null,
    // the second as {"$null": true}.
    if (!value.isValid())
        return QJsonValue::Null;
    if (platform::KeyedArchive::isNull(value))
        return QJsonObject{{QStringLiteral("$null"), true}};
    if (auto object = VTRLModelArchiving::objectOf<VTRLModelObject>(value))
        return describeObject(object);
    if (value.metaType() == QMetaType::fromType<platform::KeyedArchive::Set>()) {
        QJsonArray members;
        for (const QVariant& m : value.value<platform::KeyedArchive::Set>().members)
            members.append(jsonFromArchiveValue(m));
        return QJsonObject{{QStringLiteral("$set"), members}};
    }
    if (value.metaType() == QMetaType::fromType<platform::KeyedArchive::Dictionary>()) {
        QJsonArray entries;
        // Entries are written as pairs because a key may be any archive value, while a JSON object
        // takes only strings as keys. Pairs also keep the entries' order.
        for (const auto& [k, v] : value.value<platform::KeyedArchive::Dictionary>().entries)
            entries.append(QJsonArray{jsonFromArchiveValue(k), jsonFromArchiveValue(v)});
        return QJsonObject{{QStringLiteral("$dictionary"), entries}};
    }
    switch (value.metaType().id()) {
    case QMetaType::QUrl:
        // Fully encoded, since reading back parses in strict mode, which rejects a bare space, for
        // example.
        return QJsonObject{{QStringLiteral("$url"), value.toUrl().toString(QUrl::FullyEncoded)}};
    case QMetaType::QDateTime:
        // Converted to UTC first, so the text does not depend on the value's time zone: 05:04:05
        // at +02:00 prints as 03:04:05.000Z.
        return QJsonObject{{QStringLiteral("$date"),
                            value.toDateTime().toTimeZone(QTimeZone::utc()).toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& v : value.toList())
            array.append(jsonFromArchiveValue(v));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonFromArchiveValue(it.value()));
        return object;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return QJsonValue(value.toLongLong());
    default:
        return QJsonValue::fromVariant(value);
    }
}

// Recurses through arrays and objects. The first member that fails ends the whole conversion, so
// no partly filled value is returned.
std::optional<QVariant> archiveValueFromJson(const QJsonValue& json, QString* error)
{
    // Lets a branch set the message and return in one expression; callers may pass a null error.
    auto refuse = [error](const QString& why) -> std::optional<QVariant> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    switch (json.type()) {
    case QJsonValue::Null:
        // A successful result that holds an invalid QVariant, not a failure. Callers must test the
        // optional before the variant.
        return QVariant();
    case QJsonValue::Bool:
        return QVariant(json.toBool());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // JSON has a single number type, so whole numbers are turned into integers here: 3 and 3.0
        // both give the integer 3, while 3.5 stays a double.
        if (d == double(qint64(d)) && std::abs(d) < 9e15)
            return QVariant(qint64(d));
        return QVariant(d);
    }
    case QJsonValue::String:
        return QVariant(json.toString());
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& v : json.toArray()) {
            auto member = archiveValueFromJson(v, error);
            if (!member)
                return std::nullopt;
            list.append(*member);
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (object.size() == 1) {
            const QString key = object.begin().key();
            const QJsonValue v = object.begin().value();
            if (key == QLatin1String("$url")) {
                const QUrl url(v.toString(), QUrl::StrictMode);
                return url.isValid() && !url.isEmpty() ? std::optional<QVariant>(url) : refuse("bad $url");
            }
            if (key == QLatin1String("$date")) {
                // Text without a Z or an offset is read as local time.
                const QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
                return date.isValid() ? std::optional<QVariant>(date) : refuse("bad $date");
            }
            if (key == QLatin1String("$data"))
                return QVariant(QByteArray::fromBase64(v.toString().toLatin1()));
            if (key == QLatin1String("$null"))
                return platform::KeyedArchive::null();
            if (key == QLatin1String("$set")) {
                auto members = archiveValueFromJson(v, error);
                // A failure inside the members ends here too, and this message then replaces the
                // inner one.
                if (!members || members->metaType().id() != QMetaType::QVariantList)
                    return refuse("$set needs an array");
                return QVariant::fromValue(platform::KeyedArchive::Set{members->toList()});
            }
            if (key == QLatin1String("$dictionary")) {
                platform::KeyedArchive::Dictionary dictionary;
                for (const QJsonValue& entry : v.toArray()) {
                    const QJsonArray pair = entry.toArray();
                    // Both halves are needed: [["a", 1]] gives one entry, [["a"]] is refused.
                    if (pair.size() != 2)
                        return refuse("$dictionary needs [key, value] pairs");
                    auto k = archiveValueFromJson(pair[0], error);
                    auto val = archiveValueFromJson(pair[1], error);
                    if (!k || !val)
                        return std::nullopt;
                    dictionary.entries.append({*k, *val});
                }
                return QVariant::fromValue(dictionary);
            }
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto member = archiveValueFromJson(it.value(), error);
            if (!member)
                return std::nullopt;
            map.insert(it.key(), *member);
        }
        return QVariant(map);
    }
    // What remains is an undefined value, such as a lookup of an absent key answers.
    default:
        return refuse("unsupported JSON value");
    }
}

} // namespace probe
