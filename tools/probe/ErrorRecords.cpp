/*
 * Reports file manager errors in two ways: as a JSON array with one object per record, or as
 * failure messages for a verb that is about to end with kFailed.
 */
#include "tools/probe/ErrorRecords.h"

#include "tools/probe/Probe.h"

#include <QJsonObject>

namespace probe {

QJsonArray jsonFromErrors(const QList<VTRLFileManagerError>& errors)
{
    QJsonArray array;
    for (const VTRLFileManagerError& error : errors)
        array.append(QJsonObject{{QStringLiteral("code"), error.code()},
                                 {QStringLiteral("description"), error.description()},
                                 {QStringLiteral("reason"), error.reason()},
                                 {QStringLiteral("systemReason"), error.systemReason()},
                                 {QStringLiteral("file"), error.file()},
                                 {QStringLiteral("realPath"), error.realPath()}});
    return array;
}

// Tries three sources in turn and stops at the first that has something to say: the error records,
// then inputs that cannot be read, then the bare result code. So at least one message is given
// whenever this returns.
int failedWithRecords(const QList<VTRLFileManagerError>& errors, int result, const QList<QUrl>& inputs)
{
    for (const VTRLFileManagerError& error : errors) {
        const QString why = error.systemReason().isEmpty()
                                ? error.description()
                                : error.description() + QStringLiteral(": ") + error.systemReason();
        // The resolved path is preferred, with the path as given standing in when it is empty.
        failed(why.isEmpty() ? error.reason() : why,
               error.realPath().isEmpty() ? error.file() : error.realPath());
    }
    if (!errors.isEmpty())
        return kFailed;
    bool told = false;
    for (const QUrl& input : inputs) {
        const QString unreadable = unreadableReason(input.toLocalFile());
        if (!unreadable.isEmpty()) {
            failed(unreadable, input.toLocalFile());
            told = true;
        }
    }
    if (!told) {
        // A temporary error is built only to look up the text for the code.
        const QString meaning = VTRLFileManagerError(QString(), result, QString()).reason();
        failed(meaning.isEmpty() ? QStringLiteral("result %1").arg(result) : meaning);
    }
    return kFailed;
}

} // namespace probe
