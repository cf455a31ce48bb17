// data: the small data utilities the application carries and nothing calls: the CSV
// reader, the passphrase cipher and the multipart form builder.
#include "tools/probe/Probe.h"

#include "app/services/utilities/AESDataAdditions.h"
#include "app/services/utilities/MultipartFormDataAdditions.h"
#include "app/services/utilities/iF_CSV_Parser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace {

// csv FILE [--separator C] [--rows]: one line per row, its fields (or, with --rows, the
// row's text with its separators).
int runCSV(QStringList args)
{
    QChar separator = u',';
    bool rows = false;
    QString path;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--rows")) {
            rows = true;
        } else if (arg == QLatin1String("--separator")) {
            // The separator has to be exactly one UTF-16 unit: ";" passes, while a backslash
            // followed by t, or a character outside the basic plane, has size 2 and is refused.
            if (args.isEmpty() || args.first().size() != 1)
                return probe::usage("data");
            separator = args.takeFirst().at(0);
        } else if (path.isEmpty()) {
            path = arg;
        } else {
            return probe::usage("data");
        }
    }
    if (path.isEmpty())
        return probe::usage("data");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return probe::failed(file.errorString(), path);
    // The whole file is held in memory and decoded as UTF-8, where invalid bytes turn into
    // replacement characters instead of an error.
    const QString text = QString::fromUtf8(file.readAll());
    if (rows) {
        for (const QString& row : iF_CSV_Parser::parseCSVOriginalRows(text, separator))
            probe::printJson({{QStringLiteral("row"), row}});
    } else {
        for (const QStringList& fields : iF_CSV_Parser::parseCSVString(text, separator))
            probe::printJson({{QStringLiteral("fields"), QJsonArray::fromStringList(fields)}});
    }
    return probe::kDone;
}

// aes encrypt|decrypt PASSPHRASE: the bytes given as hex on standard input.
int runAES(const QStringList& args)
{
    if (args.size() != 2)
        return probe::usage("data");
    // The word is checked before standard input is read, so a mistyped one fails at once instead
    // of waiting for input.
    const bool encrypt = args.first() == QLatin1String("encrypt");
    if (!encrypt && args.first() != QLatin1String("decrypt"))
        return probe::usage("data");
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return probe::failed(QStringLiteral("standard input cannot be read"));
    // simplified() trims the ends and turns each run of tabs, line breaks and spaces into one
    // space, which replace() then drops: "0a 1b", a line break and "2C" become "0a1b2C".
    const QByteArray hex = input.readAll().simplified().replace(' ', QByteArray());
    const auto decoded = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits and reports nothing, so encoding the bytes
    // again is what finds bad input. "zz" decodes to nothing, and "abc" decodes to 0a bc, which
    // gives "0abc"; both differ from what was typed. toHex writes lower case, hence toLower. Empty
    // input passes as zero bytes.
    if (decoded.toHex() != hex.toLower())
        return probe::failed(QStringLiteral("standard input is not hex"));
    const QByteArray result = encrypt ? AESDataAdditions::AESEncryptWithPassphrase(decoded, args.at(1))
                                      : AESDataAdditions::AESDecryptWithPassphrase(decoded, args.at(1));
    probe::printJson({{QStringLiteral("hex"), QString::fromLatin1(result.toHex())}});
    return probe::kDone;
}

// multipart BOUNDARY KEY=VALUE...: the body of text parts in the order given.
int runMultipart(QStringList args)
{
    if (args.isEmpty())
        return probe::usage("data");
    const QString boundary = args.takeFirst();
    MultipartFormDataAdditions::Parts parts;
    for (const QString& arg : args) {
        // Splits at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c", and
        // "a=" gives an empty value.
        const qsizetype equals = arg.indexOf(u'=');
        // Covers both -1, no equals sign at all, and 0, an empty key as in "=x".
        if (equals <= 0)
            return probe::usage("data");
        // Appending keeps the order given, and a repeated key adds another part instead of
        // replacing the first.
        parts.append({arg.left(equals), arg.mid(equals + 1)});
    }
    const QByteArray body = MultipartFormDataAdditions::dataForPOSTWithDictionary(parts, {}, boundary);
    probe::printJson({{QStringLiteral("body"), QString::fromUtf8(body)}});
    return probe::kDone;
}

int runData(const QStringList& arguments)
{
    // A copy, because takeFirst() changes the list; each sub-verb then gets the words after its
    // own name.
    QStringList args = arguments;
    if (args.isEmpty())
        return probe::usage("data");
    const QString what = args.takeFirst();
    if (what == QLatin1String("csv"))
        return runCSV(args);
    if (what == QLatin1String("aes"))
        return runAES(args);
    if (what == QLatin1String("multipart"))
        return runMultipart(args);
    return probe::usage("data");
}

probe::Registration data{"data",
                         "data csv FILE [--separator C] [--rows] | aes encrypt|decrypt PASSPHRASE (hex on "
                         "standard input) | multipart BOUNDARY KEY=VALUE...",
                         &runData};

} // namespace
