// The text of a run file: one "key,value" line per value, LF-ended, in a fixed order,
// closed by a hash line over everything before it.
#include "app/services/stats/OrbeckStats.h"

#include <QList>
#include <QTimeZone>

#include <algorithm>

namespace {

// The comparison the application values are ordered by: case and diacritics folded.
QString foldedKey(const QString& key)
{
    // Decomposing splits an accented letter into its base letter and a combining mark, and the
    // loop drops the mark: "É" becomes "E" here and "e" after case folding.
    const QString decomposed = key.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!c.isMark())
            folded += c;
    return folded.toCaseFolded();
}

QString numberText(const OrbeckStatsNumber& number)
{
    switch (number.statsType()) {
    // Booleans are "Y" or "N" in the file, where description() says "YES" or "NO".
    case OrbeckStatsNumber::Boolean:
        return number.boolValue() ? QStringLiteral("Y") : QStringLiteral("N");
    case OrbeckStatsNumber::Double:
        return QString::asprintf("%f", number.doubleValue());
    case OrbeckStatsNumber::Signed:
        return QString::asprintf("%lli", number.longLongValue());
    case OrbeckStatsNumber::Unsigned:
        return QString::asprintf("%llu", number.unsignedLongLongValue());
    }
    // A number without a kind gives empty text; its line is still written, with nothing after the
    // comma.
    return {};
}

} // namespace

QString OrbeckStats::csvStringFromString(const QString& text)
{
    const bool special = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u',' || c == u'"' || c == u'\n' || c == u'\r';
    });
    if (!special)
        return text;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too. The text a,"b" becomes "a,""b""".
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString OrbeckStats::csvStringFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    // Digits only, so the user's locale plays no part.
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// 64-bit FNV-1a: each byte is mixed in by exclusive-or before the multiplication, whose overflow
// wraps as unsigned arithmetic defines. The cast to unsigned char keeps bytes above 127 from being
// sign-extended where char is signed, so the hash is the same on every platform.
quint64 OrbeckStats::statsHash(const QByteArray& bytes)
{
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : bytes) {
        hash ^= quint64(static_cast<unsigned char>(byte));
        hash *= 1099511628211ULL;
    }
    return hash;
}

QByteArray OrbeckStats::statsFileText() const
{
    // Without a run the result is wholly empty, with no hash line either.
    if (!m_statsDict)
        return {};
    const RunValues& run = *m_statsDict;
    QString text;
    // Writes both parts as they are; quoting is up to the caller.
    const auto line = [&text](const QString& key, const QString& value) {
        text += key + u',' + value + u'\n';
    };
    // An absent value leaves out its line, while a present but empty one is written as "key,".
    const auto csvLine = [&line](const char* key, const std::optional<QString>& value) {
        if (value)
            line(QString::fromLatin1(key), csvStringFromString(*value));
    };
    const auto yesNo = [](bool value) { return value ? QStringLiteral("Y") : QStringLiteral("N"); };

    csvLine("app_name", run.appName);
    csvLine("app_version", run.appVersion);
    if (run.sysName)
        line(QStringLiteral("sys_name"), *run.sysName);
    csvLine("sys_version", run.sysVersion);
    csvLine("sys_language", run.sysLanguage);
    // The offset is the one in force when the text is made, not at the run's start. Two hours
    // ahead of UTC gives 7200.
    line(QStringLiteral("date_secs_from_gmt"),
         QString::asprintf("%li", long(now().toLocalTime().offsetFromUtc())));
    if (run.start.isValid())
        line(QStringLiteral("start"), csvStringFromDate(run.start));
    if (run.end.isValid())
        line(QStringLiteral("end"), csvStringFromDate(run.end));
    if (run.duration)
        line(QStringLiteral("duration"), QString::asprintf("%.2f", *run.duration));
    line(QStringLiteral("crashed"), yesNo(run.crashed));
    if (run.firstSession)
        line(QStringLiteral("first_session"), yesNo(*run.firstSession));
    csvLine("id", run.id);
    csvLine("hw_model", run.hwModel);
    if (run.mem)
        line(QStringLiteral("mem"), QString::asprintf("%llu", static_cast<unsigned long long>(*run.mem)));
    if (run.cpus)
        line(QStringLiteral("cpus"), QString::asprintf("%lu", *run.cpus));

    QStringList keys = m_appStatsDict.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        // Keys that fold alike fall back to a plain comparison, which keeps their order fixed:
        // "Size" comes before "size".
        const int order = foldedKey(a).compare(foldedKey(b));
        return order != 0 ? order < 0 : a < b;
    });
    for (const QString& key : keys) {
        const Value& value = m_appStatsDict.value(key);
        // A counter spreads over four lines. Key "t" holding 1 and 2 gives "#t#_AVG,1.50000",
        // "#t#_MIN,1.00000", "#t#_MAX,2.00000" and "#t#_COUNT,2".
        if (const auto* counter = std::get_if<OrbeckStatsAvgCounter>(&value)) {
            const QString average = QStringLiteral("#%1#_").arg(key);
            line(csvStringFromString(average + QStringLiteral("AVG")),
                 QString::asprintf("%.5f", counter->avg()));
            line(csvStringFromString(average + QStringLiteral("MIN")),
                 QString::asprintf("%.5f", counter->min()));
            line(csvStringFromString(average + QStringLiteral("MAX")),
                 QString::asprintf("%.5f", counter->max()));
            line(csvStringFromString(average + QStringLiteral("COUNT")),
                 QString::asprintf("%lu", static_cast<unsigned long>(counter->count())));
            continue;
        }
        QString written;
        if (const auto* number = std::get_if<OrbeckStatsNumber>(&value))
            written = numberText(*number);
        else if (const auto* string = std::get_if<QString>(&value))
            written = csvStringFromString(*string);
        else if (const auto* date = std::get_if<QDateTime>(&value))
            written = csvStringFromDate(*date);
        // The "#" keeps application keys apart from the fixed names above: an application value
        // "id" is written as "#id". It is added before quoting, so it ends up inside the quotes.
        line(csvStringFromString(u'#' + key), written);
    }

    QByteArray bytes = text.toUtf8();
    // The hash is taken over the UTF-8 bytes, including the last line's LF, before the hash line
    // is appended. Anything added to the text must therefore come before this step.
    bytes += "hash," + QByteArray::number(statsHash(bytes)) + '\n';
    return bytes;
}
