/*
 * Turns the bytes of a string table into a map from key to value by one of two routes. Bytes that
 * look like a property list go to PropertyList::fromData, and others are decoded to text and
 * walked once, left to right, by Parser. read() checks the size before loading the file and then
 * hands over to parse(), which checks it again for callers that bring their own bytes. Success is
 * all or nothing: a single syntax error in the text form empties the whole table.
 */
#include "platform/plist/StringsFile.h"

#include "platform/plist/PropertyList.h"

#include <QFile>
#include <QStringDecoder>

namespace platform::StringsFile {

// The mark is cut off before decoding. U+FEFF is neither a space nor a bare character, so one left
// at the front would make Parser fail on the first key.
QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

namespace {

class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    // Reads entries until the text ends between two of them, the only place where ending counts as
    // success; the last entry needs its semicolon too. A repeated key keeps its last value. On
    // failure the entries read so far stay in `out`, and the caller drops them.
    bool parse(QMap<QString, QString>& out)
    {
        for (;;) {
            if (!skipSpaceAndComments())
                return false;
            if (atEnd())
                return true;
            QString key, value;
            if (!readString(key))
                return false;
            if (!skipSpaceAndComments())
                return false;
            if (peek() == u'=') {
                ++m_pos;
                if (!skipSpaceAndComments() || !readString(value))
                    return false;
                if (!skipSpaceAndComments())
                    return false;
            } else {
                value = key; // `"key";` maps the key to itself
            }
            if (peek() != u';')
                return false;
            ++m_pos;
            out.insert(key, value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, which equals none of the characters tested for, so
    // callers may peek without asking atEnd() first.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    // Fails only on a block comment that is never closed. A line comment may run to the end of the
    // text.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("/*")) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("//")) {
                const qsizetype end = m_text.indexOf(u'\n', m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // The slash is allowed, so comments are recognised only between tokens: in a//b; the bare word
    // is a//b.
    static bool isBareChar(QChar c)
    {
        return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'/' || c == u':' ||
               c == u'-';
    }

    // An unquoted word must have at least one character, while a quoted one may be empty: key =
    // ""; is accepted and key = ; is not.
    bool readString(QString& out)
    {
        out.clear();
        if (peek() != u'"') {
            while (!atEnd() && isBareChar(peek()))
                out.append(m_text.at(m_pos++));
            return !out.isEmpty();
        }
        ++m_pos;
        while (!atEnd()) {
            QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return false;
            c = m_text.at(m_pos++);
            switch (c.unicode()) {
            case 'n':
                out.append(u'\n');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case 'a':
                out.append(QChar(7));
                break;
            case 'b':
                out.append(QChar(8));
                break;
            case 'f':
                out.append(QChar(12));
                break;
            case 'v':
                out.append(QChar(11));
                break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                // Near the end of the text mid() returns fewer than four digits, which may still
                // convert, so the length is checked separately. Each escape yields one UTF-16
                // unit; a character beyond U+FFFF takes two escapes in a row, a surrogate pair.
                if (!ok || m_pos + 4 > m_text.size())
                    return false;
                m_pos += 4;
                out.append(QChar(char16_t(code)));
                break;
            }
            default:
                if (c >= u'0' && c <= u'7') {
                    // Octal, at most three digits: \101 goes 1, then 1*8+0 = 8, then 8*8+1 = 65,
                    // the letter A. The largest, \777, is 511 and fits one unit.
                    uint code = c.unicode() - '0';
                    for (int i = 0; i < 2 && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++i)
                        code = code * 8 + (m_text.at(m_pos++).unicode() - '0');
                    out.append(QChar(char16_t(code)));
                } else {
                    // Any other escaped character stands for itself, which is how a quote or a
                    // backslash gets into a string.
                    out.append(c);
                }
            }
        }
        return false;
    }

    // Held by reference, so the text must outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

QMap<QString, QString> parse(const QByteArray& bytes, bool* ok)
{
    QMap<QString, QString> table;
    bool good = false;
    if (bytes.size() <= kMaxStringsFileBytes) {
        const QByteArray head = bytes.left(64).trimmed();
        if (PropertyList::isBinary(bytes) || head.startsWith("<?xml") || head.startsWith("<plist")) {
            const QVariant value = PropertyList::fromData(bytes, &good);
            if (good && value.typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = value.toMap();
                // Values that are not strings are passed over without making the table fail.
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    if (it.value().typeId() == QMetaType::QString)
                        table.insert(it.key(), it.value().toString());
            } else {
                // A well-formed property list whose root is not a dictionary, such as an array,
                // counts as a failure too.
                good = false;
            }
        } else {
            const QString text = decodeText(bytes);
            good = Parser(text).parse(table);
            if (!good)
                table.clear();
        }
    }
    if (ok)
        *ok = good;
    return table;
}

QMap<QString, QString> read(const QString& path, bool* ok)
{
    QFile file(path);
    // Tested before readAll(), so that an oversized file is never brought into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStringsFileBytes) {
        if (ok)
            *ok = false;
        return {};
    }
    return parse(file.readAll(), ok);
}

} // namespace platform::StringsFile
