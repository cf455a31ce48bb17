#include "JsonLines.h"

#include <QJsonDocument>

#include <cstdio>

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
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append(utf8.sliced(plain));
    out.append('"');
}

// The same from UTF-16 text. Text that is all ASCII (paths nearly always are) is written
// straight into the buffer; other text goes through UTF-8 first.
void appendJsonString(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + 2 + 6 * text.size()); // room for every unit escaped
    char* p = out.data() + start;
    *p++ = '"';
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x80) {
            out.resize(start);
            appendJsonString(out, QByteArrayView(text.toUtf8()));
            return;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            *p++ = char(c);
            continue;
        }
        static const char hex[] = "0123456789abcdef";
        *p++ = '\\';
        switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[c >> 4];
            *p++ = hex[c & 0xf];
        }
    }
    *p++ = '"';
    out.resize(p - out.constData());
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
