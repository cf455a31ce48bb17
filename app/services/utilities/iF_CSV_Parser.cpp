/*
 * Both readers share one scanner and differ only in the flag that turns field splitting on and in
 * the callback that collects finished rows. With splitting off, a separator is handled as an
 * ordinary character, so each row arrives as a single field. No state is kept between calls.
 */
#include "app/services/utilities/iF_CSV_Parser.h"

namespace {

constexpr QChar kQuote = u'"';

// Reads the text by the quoting rules; `splitFields` decides whether the separator ends a
// field or stays in it. Each finished row is handed to `addRow`.
template <class AddRow> void readRows(const QString& text, QChar separator, bool splitFields, AddRow addRow)
{
    QStringList row;
    QString field;
    bool inQuotes = false;
    const qsizetype count = text.size();
    qsizetype i = 0;
    while (i < count) {
        const QChar c = text.at(i);
        if (splitFields && c == separator && !inQuotes) {
            row.append(field);
            field.clear();
            ++i;
        } else if (c == kQuote) {
            // The bounds checks come before each look ahead, so a quote at the very end of the
            // text counts as a single one.
            const bool second = i + 1 < count && text.at(i + 1) == kQuote;
            const bool third = second && i + 2 < count && text.at(i + 2) == kQuote;
            // Three must be tested before two, because a run of three also satisfies the test for
            // two. The text """a""" gives "a" with its quotes kept: the first run opens the
            // quoting and the last one closes it.
            if (third) {
                field.append(kQuote);
                inQuotes = !inQuotes;
                i += 3;
            } else if (second) {
                field.append(kQuote);
                i += 2;
            } else {
                inQuotes = !inQuotes;
                ++i;
            }
        } else if (inQuotes) {
            field.append(c);
            ++i;
        } else if (iF_CSV_Parser::isLineBreak(c)) {
            row.append(field);
            field.clear();
            addRow(row);
            row.clear();
            inQuotes = false;
            ++i;
        } else {
            field.append(c);
            ++i;
        }
    }
    // A text that ends in a line break therefore gives one more row: "a" and a line feed make the
    // rows [a] and [empty].
    row.append(field);
    addRow(row);
}

} // namespace

bool iF_CSV_Parser::isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QList<QStringList> iF_CSV_Parser::parseCSVString(const QString& text, QChar separator)
{
    QList<QStringList> rows;
    readRows(text, separator, true, [&rows](const QStringList& row) { rows.append(row); });
    return rows;
}

QStringList iF_CSV_Parser::parseCSVOriginalRows(const QString& text, QChar separator)
{
    QStringList rows;
    readRows(text, separator, false, [&rows](const QStringList& row) { rows.append(row.join(QString())); });
    return rows;
}
