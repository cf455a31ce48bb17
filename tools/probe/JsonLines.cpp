#include "tools/probe/JsonLines.h"

#include <QJsonDocument>
#include <QStringEncoder>

#include <cstdio>
#include <cstring>

namespace probe {

namespace {

constexpr qsizetype kBatchBytes = 64 * 1024;

// A JSON string, quotes included, escaped as QJsonDocument escapes it: quotes,
// backslashes and control characters; other text, UTF-8 included, as it is.
void appendJsonString(QByteArray& out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype plain = 0; // start of the run of bytes that need no escape
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.sliced(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append(utf8.sliced(plain));
    out.append('"');
}

// True when a byte of the text needs an escape in JSON: a control character, a quote or
// a backslash. Eight bytes at a time, since every line's text passes through here.
bool needsEscape(const char* text, qsizetype length)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    auto hasZero = [](quint64 v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 w;
        std::memcpy(&w, text + i, sizeof w);
        // Bytes below 0x20 (those of 0x80 and above never count), then '"' and '\\'.
        if (((w - 0x20 * kOnes) & ~w & kHighs) != 0 || hasZero(w ^ ('"' * kOnes)) ||
            hasZero(w ^ ('\\' * kOnes)))
            return true;
    }
    for (; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return true;
    }
    return false;
}

// The same from UTF-16 text, converted straight into the buffer: a text that needs no
// escape (paths nearly never do) costs one conversion and one scan.
void appendJsonString(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + 2 + 3 * text.size()); // UTF-8 takes at most 3 bytes per unit
    char* const first = out.data() + start + 1;
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* const end = encoder.appendToBuffer(first, text);
    if (!needsEscape(first, end - first)) {
        *end = '"';
        out[start] = '"';
        out.resize(end + 1 - out.constData());
        return;
    }
    const QByteArray utf8(first, end - first);
    out.resize(start);
    appendJsonString(out, QByteArrayView(utf8));
}

} // namespace

void JsonLines::append(const QJsonObject& object)
{
    m_bytes += QJsonDocument(object).toJson(QJsonDocument::Compact);
    lineEnded();
}

void JsonLines::appendStringMember(QByteArrayView key, QStringView text)
{
    m_bytes.append('{');
    appendJsonString(m_bytes, key);
    m_bytes.append(':');
    appendJsonString(m_bytes, text);
    m_bytes.append('}');
    lineEnded();
}

void JsonLines::lineEnded()
{
    m_bytes.append('\n');
    if (m_bytes.size() >= kBatchBytes)
        flush();
}

void JsonLines::flush()
{
    if (!m_bytes.isEmpty()) {
        std::fwrite(m_bytes.constData(), 1, size_t(m_bytes.size()), stdout);
        m_bytes.resize(0); // keeps its room for the next batch
    }
    std::fflush(stdout);
}

} // namespace probe
