/*
 * Holds a CSV reader, an AES wrapper and a multipart form builder to exact expected output. No
 * test leaves state for another: each passes its own input and compares results with literals or
 * with a second call, so a changed byte or row shows. Several expectations pin results a caller
 * may not expect, such as spaces left after decryption or form parts without a header.
 */
#include "app/services/utilities/AESDataAdditions.h"
#include "app/services/utilities/MultipartFormDataAdditions.h"
#include "app/services/utilities/iF_CSV_Parser.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// ---- CSV ---------------------------------------------------------------------------------

struct CSVCase
{
    const char* name;
    QString text;
    QList<QStringList> rows;
    QChar separator = u',';
};

TEST(CSVParser, ReadsFieldsQuotesAndRows)
{
    // A text has at least one row and a row at least one field, so empty text gives one empty
    // field and a closing line break adds one more such row. CR and LF each end a row, but inside
    // quotes line breaks and separators are plain text.
    const QList<CSVCase> cases = {
        {"quoted separator", QStringLiteral("a,\"b,c\",d"), {{"a", "b,c", "d"}}},
        {"doubled quote", QStringLiteral("\"x\"\"y\""), {{"x\"y"}}},
        // Three quotes add one and flip the quoting, before a pair would be taken.
        {"tripled quotes", QStringLiteral("\"\"\"a\"\"\""), {{"\"a\""}}},
        {"pair at the very end", QStringLiteral("a\"\""), {{"a\""}}},
        {"CR LF ends two rows", QStringLiteral("a\r\nb"), {{"a"}, {""}, {"b"}}},
        {"empty text", QString(), {{""}}},
        {"trailing line break", QStringLiteral("a,b\n"), {{"a", "b"}, {""}}},
        {"quoted line break", QStringLiteral("\"a\nb\",c"), {{"a\nb", "c"}}},
        {"other line breaks",
         QString::fromUtf16(u"a\u0085b\u2028c\u2029d\u000Be"),
         {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}},
        {"an unclosed quote takes the rest", QStringLiteral("\"a\nb,c"), {{"a\nb,c"}}},
        {"other separator", QStringLiteral("a;b,c"), {{"a", "b,c"}}, u';'},
    };
    for (const CSVCase& c : cases)
        EXPECT_EQ(iF_CSV_Parser::parseCSVString(c.text, c.separator), c.rows) << c.name;
}

TEST(CSVParser, OriginalRowsKeepSeparatorsAndQuotedLineBreaks)
{
    // Each row comes back as its fields joined by the separator, with the quoting gone: a,"b,c"
    // turns into a,b,c, which would split into three fields instead of two.
    EXPECT_EQ(iF_CSV_Parser::parseCSVOriginalRows(QStringLiteral("a,\"b,c\"\n\"x\ny\",\"\"z\n"), u','),
              (QStringList{"a,b,c", "x\ny,\"z", ""}));
    EXPECT_EQ(iF_CSV_Parser::parseCSVOriginalRows(QString(), u','), QStringList{QString()});
}

// ---- AES ---------------------------------------------------------------------------------

QString keyOfBytes(int count)
{
    // Characters below 128 take one UTF-8 byte each, so a count of 32 gives the key bytes 00 to
    // 1f, the leading zero included.
    QString key;
    for (int i = 0; i < count; ++i)
        key.append(QChar(i));
    return key;
}

TEST(AESDataAdditions, EnciphersTheStandardsVectorAndBack)
{
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray cipher = AESDataAdditions::AESEncryptWithPassphrase(plain, keyOfBytes(32));
    EXPECT_EQ(cipher.toHex(), QByteArray("8ea2b7ca516745bfeafc49904b496089"));
    EXPECT_EQ(AESDataAdditions::AESDecryptWithPassphrase(cipher, keyOfBytes(32)), plain);
}

TEST(AESDataAdditions, FillsTheLastBlockWithSpaces)
{
    const QString passphrase = QStringLiteral("correct horse");
    struct Case
    {
        int length;
        int encrypted;
    };
    // Lengths go up to the next multiple of 16: 17 bytes take 15 spaces and give 32, while 32 and
    // 0 take none. Decryption leaves the spaces in, so a caller who needs the exact length has to
    // keep it elsewhere.
    for (const Case c : {Case{17, 32}, Case{32, 32}, Case{0, 0}, Case{1, 16}}) {
        QByteArray data(c.length, '\0');
        // Bytes run from 0xA0 to at most 0xBF, none of them a space, so data and fill stay
        // distinct.
        for (int i = 0; i < c.length; ++i)
            data[i] = char(0xA0 + i);
        const QByteArray cipher = AESDataAdditions::AESEncryptWithPassphrase(data, passphrase);
        EXPECT_EQ(cipher.size(), c.encrypted) << c.length;
        EXPECT_EQ(AESDataAdditions::AESDecryptWithPassphrase(cipher, passphrase),
                  data + QByteArray(c.encrypted - c.length, ' '))
            << c.length;
    }
    // Blocks stand alone: equal blocks encipher alike.
    const QByteArray twice = AESDataAdditions::AESEncryptWithPassphrase(QByteArray(32, 'x'), passphrase);
    EXPECT_EQ(twice.left(16), twice.mid(16));
}

// The passphrase's UTF-8 bytes are cut or zero-filled to 32. The character 0xE9 takes two bytes,
// so 16 of them fill the key and the last 4 of 20 change nothing.
TEST(AESDataAdditions, KeyIsTheFirst32BytesZeroFilled)
{
    const QByteArray data("sixteen byte blk");
    const QString long40 = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    EXPECT_EQ(AESDataAdditions::AESEncryptWithPassphrase(data, long40),
              AESDataAdditions::AESEncryptWithPassphrase(data, long40.left(32)));
    // With 31 characters the last key byte is zero, with 32 it is 'v'.
    EXPECT_NE(AESDataAdditions::AESEncryptWithPassphrase(data, long40.left(31)),
              AESDataAdditions::AESEncryptWithPassphrase(data, long40.left(32)));
    // A null passphrase is the zero key, as 32 zero bytes are.
    EXPECT_EQ(AESDataAdditions::AESEncryptWithPassphrase(data, QString()),
              AESDataAdditions::AESEncryptWithPassphrase(data, QString(32, QChar(0))));
    // Multi-byte characters count by their UTF-8 bytes.
    EXPECT_EQ(AESDataAdditions::AESEncryptWithPassphrase(data, QString(20, QChar(0xE9))),
              AESDataAdditions::AESEncryptWithPassphrase(data, QString(16, QChar(0xE9))));
}

TEST(AESDataAdditions, DecryptingARaggedLengthGivesNothing)
{
    // 17 bytes hold one whole block, yet nothing of it is returned. Empty input also decrypts to
    // empty, so the result alone does not tell a refused length from no data.
    EXPECT_TRUE(
        AESDataAdditions::AESDecryptWithPassphrase(QByteArray(17, 'a'), QStringLiteral("k")).isEmpty());
    EXPECT_TRUE(
        AESDataAdditions::AESDecryptWithPassphrase(QByteArray(5, 'a'), QStringLiteral("k")).isEmpty());
}

// ---- Multipart form ----------------------------------------------------------------------

using Parts = MultipartFormDataAdditions::Parts;

TEST(MultipartForm, StringPartsAndTheClosingLine)
{
    const Parts parts = {{"first", QStringLiteral("Ann")}, {"second", QString::fromUtf8("Zoë")}};
    EXPECT_EQ(MultipartFormDataAdditions::dataForPOSTWithDictionary(parts, {}, QStringLiteral("B")),
              QByteArray("--B\r\nContent-Disposition: form-data; name=\"first\"\r\n\r\nAnn\r\n"
                         "--B\r\nContent-Disposition: form-data; name=\"second\"\r\n\r\nZo\xC3\xAB\r\n"
                         "--B--\r\n"));
    EXPECT_EQ(MultipartFormDataAdditions::dataForPOSTWithDictionary({}, {}, QStringLiteral("B")),
              QByteArray("--B--\r\n"));
}

TEST(MultipartForm, FilesAndBytesCarryAFileNameAndTheirBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.bin"));
    {
        // Leaving this block closes the file, so its buffered bytes are on disk before the form
        // builder reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\x01zz", 4));
    }
    // The variant's type decides the part: a file URL sends the file's bytes under its own name, a
    // byte array takes its file name from the map or else from the part, and an invalid variant
    // leaves a boundary and a blank line. The body follows the order given here, which is not
    // sorted.
    const Parts parts = {{"upload", QUrl::fromLocalFile(path)},
                         {"named", QByteArray("AB")},
                         {"unnamed", QByteArray("CD")},
                         {"other", QVariant()}};
    const QByteArray body = MultipartFormDataAdditions::dataForPOSTWithDictionary(
        parts, {{QStringLiteral("named"), QStringLiteral("n.dat")}}, QStringLiteral("B"));
    EXPECT_EQ(
        body,
        QByteArray("--B\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"notes.bin\"\r\n"
                   "Content-Type: application/octet-stream\r\n\r\n") +
            QByteArray("\x00\x01zz", 4) +
            QByteArray("\r\n--B\r\nContent-Disposition: form-data; name=\"named\"; filename=\"n.dat\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nAB\r\n"
                       "--B\r\nContent-Disposition: form-data; name=\"unnamed\"; filename=\"unnamed\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nCD\r\n"
                       "--B\r\n\r\n--B--\r\n"));
}

TEST(MultipartForm, NumbersAreDecimalOrOmitted)
{
    // 7.9 comes out as 7, cut and not rounded. Omitted drops header and value but keeps each
    // part's boundary and blank line.
    const Parts parts = {{"n", 42}, {"d", 7.9}};
    EXPECT_EQ(MultipartFormDataAdditions::dataForPOSTWithDictionary(parts, {}, QStringLiteral("B")),
              QByteArray("--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n42\r\n"
                         "--B\r\nContent-Disposition: form-data; name=\"d\"\r\n\r\n7\r\n--B--\r\n"));
    EXPECT_EQ(MultipartFormDataAdditions::dataForPOSTWithDictionary(
                  parts, {}, QStringLiteral("B"), MultipartFormDataAdditions::NumberParts::Omitted),
              QByteArray("--B\r\n\r\n--B\r\n\r\n--B--\r\n"));
}

} // namespace
