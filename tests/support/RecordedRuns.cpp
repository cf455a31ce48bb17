/*
 * Reads the records by counting up from run-0 until a file cannot be opened, so a gap in the
 * numbers ends the list.
 */
#include "tests/support/RecordedRuns.h"

#include <QByteArray>
#include <QFile>

QList<QStringList> recordedRuns(const QString& folder)
{
    QList<QStringList> all;
    for (int n = 0;; ++n) {
        QFile record(folder + QStringLiteral("/run-") + QString::number(n));
        if (!record.open(QIODevice::ReadOnly))
            break;
        QStringList line;
        for (const QByteArray& part : record.readAll().split('\0'))
            line << QString::fromUtf8(part);
        // An empty record splits into one empty text, and so becomes a run without arguments.
        if (!line.isEmpty())
            line.removeLast(); // after the final separator
        all << line;
    }
    return all;
}
