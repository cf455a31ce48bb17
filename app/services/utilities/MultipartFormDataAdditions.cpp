/*
 * Turns a list of keys and variants into one multipart body held entirely in memory. The main
 * function picks a branch by each value's exact type, while the helpers above it write the part
 * headers and reduce numbers to integers. Files are read whole while the body is built.
 */
#include "app/services/utilities/MultipartFormDataAdditions.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Has no line end, so the caller can either add a file name or close the headers.
QByteArray dispositionLine(const QString& key)
{
    return "Content-Disposition: form-data; name=\"" + key.toUtf8() + "\"";
}

QByteArray fileHeaders(const QString& key, const QString& fileName)
{
    return dispositionLine(key) + "; filename=\"" + fileName.toUtf8() +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

// Goes by the stored type: the string "12" is text, while a bool counts as a number and is sent as
// 1 or 0.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Floating values are cut toward zero and held to the 32-bit range: -3.7 gives -3, 1e12 gives
// 2147483647. Integer types pass through in 64 bits and are narrowed by the caller.
qint64 wholeNumber(const QVariant& value)
{
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return value.toLongLong();
    const double number = std::trunc(value.toDouble());
    // Tested before the clamp, which would let NaN through to the integer conversion.
    if (std::isnan(number))
        return 0;
    return qint64(std::clamp(number, double(std::numeric_limits<qint32>::min()),
                             double(std::numeric_limits<qint32>::max())));
}

} // namespace

QByteArray
MultipartFormDataAdditions::dataForPOSTWithDictionary(const Parts& parts,
                                                      const QHash<QString, QString>& fileNamesForDatas,
                                                      const QString& boundary, NumberParts numbers)
{
    // The request's Content-Type header must name this same boundary, and the boundary must not
    // occur inside a part.
    const QByteArray boundaryBytes = boundary.toUtf8();
    QByteArray body;
    // Keys may repeat; each entry becomes its own part.
    for (const auto& [key, value] : parts) {
        body += "--" + boundaryBytes + "\r\n";
        const int type = value.typeId();
        if (type == QMetaType::QString) {
            body += dispositionLine(key) + "\r\n\r\n" + value.toString().toUtf8();
        } else if (isNumber(value)) {
            if (numbers == NumberParts::Decimal) {
                // The integer value as a 32-bit "%d" prints it: fractions cut off.
                const auto number = static_cast<qint32>(wholeNumber(value));
                body += dispositionLine(key) + "\r\n\r\n" + QByteArray::number(number);
            }
        } else if (type == QMetaType::QUrl && value.toUrl().isLocalFile()) {
            const QString path = value.toUrl().toLocalFile();
            body += fileHeaders(key, QFileInfo(path).fileName());
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                body += file.readAll();
        } else if (type == QMetaType::QByteArray) {
            body += fileHeaders(key, fileNamesForDatas.value(key, key)) + value.toByteArray();
        }
        // This line end belongs to the next boundary, not to the content, so file bytes arrive
        // unchanged.
        body += "\r\n";
    }
    // With no parts this closing line is the whole body.
    body += "--" + boundaryBytes + "--\r\n";
    return body;
}
