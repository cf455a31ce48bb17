/*
 * Parses a trash record line by line and stops at the first thing that breaks the format, leaving
 * the reason in error. valid is set only at the very end, so path or date may already be filled in
 * a result that is not valid.
 */
#include "tests/support/TrashInfo.h"

#include <QFile>
#include <QRegularExpression>

TrashInfo readTrashInfo(const QString& file)
{
    TrashInfo info;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        info.error = QStringLiteral("cannot be read");
        return info;
    }
    const QList<QByteArray> lines = in.readAll().split('\n');
    if (lines.value(0) != "[Trash Info]") {
        info.error = QStringLiteral("the first line is not [Trash Info]");
        return info;
    }
    bool havePath = false;
    bool haveDate = false;
    // The + asks for at least one character, so an empty Path= fails here too.
    static const QRegularExpression encoded(
        QStringLiteral("^([A-Za-z0-9._~!$&'()*+,;=:@/-]|%[0-9A-Fa-f]{2})+$"));
    for (const QByteArray& line : lines.mid(1)) {
        if (line.startsWith("Path=")) {
            const QByteArray value = line.mid(5);
            if (!encoded.match(QString::fromLatin1(value)).hasMatch()) {
                info.error = QStringLiteral("Path= is not percent-encoded: ") + QString::fromLatin1(value);
                return info;
            }
            // Escapes become bytes first and text second: %C3%A9 is two bytes but one letter.
            info.path = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
            havePath = true;
        } else if (line.startsWith("DeletionDate=")) {
            info.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)),
                                                      QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            // 13 is the length of the key and 19 that of the date, so the line must be exactly 32
            // bytes.
            haveDate = info.deletionDate.isValid() && line.size() == 13 + 19;
        } else if (!line.isEmpty()) {
            info.error = QStringLiteral("an unknown line: ") + QString::fromUtf8(line);
            return info;
        }
    }
    if (!havePath || !haveDate) {
        info.error = QStringLiteral("Path= or DeletionDate= is missing or malformed");
        return info;
    }
    info.valid = true;
    return info;
}
