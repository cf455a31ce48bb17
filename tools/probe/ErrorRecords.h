#pragma once

#include "core/files/VTRLFileManagerError.h"

#include <QJsonArray>
#include <QList>
#include <QUrl>

// The file manager's error records as the probe's verbs print them.
namespace probe {

// Each record as {"code", "description", "reason", "systemReason", "file", "realPath"}.
QJsonArray jsonFromErrors(const QList<VTRLFileManagerError>& errors);

// Says why an operation of the file manager answered `result` (not 1): each record's
// message with the system's reason, for its real path; without records, each input
// that cannot be read, else what the result code means. Answers kFailed.
int failedWithRecords(const QList<VTRLFileManagerError>& errors, int result, const QList<QUrl>& inputs);

} // namespace probe
