#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Builds the body of a multipart form (UTF-8 throughout), part by part in the list's order:
// "--<boundary>\r\n", the part, "\r\n"; then "--<boundary>--\r\n". By the value's kind:
// - a string: a Content-Disposition header naming the key, an empty line, the text;
// - a number: the same header and its integer value in decimal (or nothing at all, for
//   forms that send no numbers);
// - a file URL: the header with the file's last path component as file name, then
//   "Content-Type: application/octet-stream", an empty line and the file's bytes (none
//   when it cannot be read);
// - bytes: the same, with the file name from `fileNamesForDatas` under the key, else the key;
// - anything else: nothing between the boundary line and the line end.
class MultipartFormDataAdditions
{
public:
    using Parts = QList<QPair<QString, QVariant>>;

    enum class NumberParts
    {
        Decimal, // a number is a text part with its integer value
        Omitted, // a number gives no part content
    };

    static QByteArray dataForPOSTWithDictionary(const Parts& parts,
                                                const QHash<QString, QString>& fileNamesForDatas,
                                                const QString& boundary,
                                                NumberParts numbers = NumberParts::Decimal);
};
