#pragma once

#include "core/model/VTRLModelObject.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

// Archive values as JSON for the probe's verbs. Plain JSON maps onto strings, numbers,
// booleans, arrays and dictionaries; the other kinds are one-key objects:
//   {"$url": "file:///a"}  {"$date": "2020-01-02T03:04:05.000Z"}  {"$data": "<base64>"}
//   {"$set": [...]}  {"$dictionary": [[key, value], ...]}  {"$null": true} (NSNull)
// JSON null is an invalid QVariant. A model object prints as its description (see describeObject()).
namespace probe {

QJsonValue jsonFromArchiveValue(const QVariant& value);

// Nullopt (and *error set) for JSON that names no archive value.
std::optional<QVariant> archiveValueFromJson(const QJsonValue& json, QString* error);

// The same from the text of one JSON value as given on a command line ("3", "\"text\"",
// "null", an object); nullopt (and *error set) for text that is not one JSON value or
// names no archive value.
std::optional<QVariant> archiveValueFromJsonText(const QString& text, QString* error);

// {"class": name, field: value, ...}: the object's fields, through its key lookup.
QJsonObject describeObject(const std::shared_ptr<VTRLModelObject>& object);

} // namespace probe
