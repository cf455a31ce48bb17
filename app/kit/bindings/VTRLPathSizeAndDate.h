#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The text of the size-and-date columns: the size text of the size when there is one,
// else the text of "_INFO_PLACEHOLDER_"; with a date, "_TWO_VALUES_FORMAT_" filled with
// that and the date in the locale's short date and its time with seconds.
namespace VTRLPathSizeAndDate {

QString text(std::optional<quint64> filesize, const QDateTime& date);

} // namespace VTRLPathSizeAndDate
