#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A reader of comma-separated text (nothing in the application calls it). The text is read
// one UTF-16 unit at a time; the double quote quotes. At each unit, in this order: the
// separator outside quotes ends the field; a quote followed by two more adds one quote and
// flips the quoting, one followed by exactly one more adds one quote, any other quote flips
// the quoting; anything inside quotes belongs to the field; a line break (U+000A to U+000D,
// U+0085, U+2028, U+2029) outside quotes ends the field and the row; anything else belongs
// to the field. The last field and row are always added, so an empty text is one row of one
// empty field, and a CR LF pair ends two rows.
class iF_CSV_Parser
{
public:
    // The rows, each a list of its fields.
    static QList<QStringList> parseCSVString(const QString& text, QChar separator);
    // The rows as text, quotes resolved as above, separators and quoted line breaks kept.
    // The separator plays no part; it is taken to match parseCSVString().
    static QStringList parseCSVOriginalRows(const QString& text, QChar separator);

    static bool isLineBreak(QChar c);
};
