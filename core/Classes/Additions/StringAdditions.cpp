#include "core/Classes/Additions/StringAdditions.h"

#include "platform/system/Languages.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>

#include <array>

namespace StringAdditions {

std::optional<QString> stringWithData(QByteArrayView data)
{
    // Bytes below 0x80 (most paths are all such) are their own characters, in UTF-8 as in
    // Latin-1, whose conversion needs no decoder.
    unsigned char high = 0;
    for (const char byte : data)
        high |= static_cast<unsigned char>(byte);
    if (!data.isEmpty() && high < 0x80)
        return QString::fromLatin1(data);
    // QString::fromUtf8 never fails (it substitutes U+FFFD); a decoder reports errors.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components << QStringLiteral("/");
    components << path.split(u'/', Qt::SkipEmptyParts);
    return components;
}

bool containsPathComponent(const QString& path, const QString& component)
{
    return pathComponents(path).contains(component);
}

QString stringWithFormat(const QString& format, const QStringList& arguments)
{
    // Longest first, so "%llu" is not read as "%l" followed by text.
    static const std::array<QLatin1StringView, 6> placeholders = {
        QLatin1StringView("%llu"), QLatin1StringView("%lu"), QLatin1StringView("%@"),
        QLatin1StringView("%d"),   QLatin1StringView("%i"),  QLatin1StringView("%u"),
    };
    QString text;
    text.reserve(format.size());
    qsizetype next = 0;
    qsizetype at = 0;
    while (at < format.size()) {
        if (format.at(at) != u'%') {
            text += format.at(at++);
            continue;
        }
        const QStringView rest = QStringView(format).mid(at);
        if (rest.startsWith(u"%%")) {
            text += u'%';
            at += 2;
            continue;
        }
        qsizetype length = 0;
        for (const QLatin1StringView& placeholder : placeholders) {
            if (rest.startsWith(placeholder)) {
                length = placeholder.size();
                break;
            }
        }
        if (length == 0) {
            text += u'%';
            ++at;
            continue;
        }
        if (next < arguments.size())
            text += arguments.at(next++);
        else
            text += rest.left(length);
        at += length;
    }
    return text;
}

namespace {

QCollator caseInsensitiveCollator(const QString& language)
{
    QCollator collator{QLocale(language)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

QString localizedCollationLanguage()
{
    return platform::preferredLanguages().value(0, QStringLiteral("en"));
}

int localizedCaseInsensitiveCompare(const QString& a, const QString& b)
{
    // A collator is costly to make and not safe to share between threads: one per thread,
    // made again when the first preferred language changed.
    struct Collation
    {
        QString language;
        std::optional<QCollator> collator;
    };
    thread_local Collation collation;
    const QString language = localizedCollationLanguage();
    if (!collation.collator || collation.language != language) {
        collation.language = language;
        collation.collator.emplace(caseInsensitiveCollator(language));
    }
    const int order = collation.collator->compare(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

QCollator localizedCaseInsensitiveCollator()
{
    return caseInsensitiveCollator(localizedCollationLanguage());
}

QCollator localizedCaseInsensitiveCollator(const QString& language)
{
    return caseInsensitiveCollator(language);
}

} // namespace StringAdditions
