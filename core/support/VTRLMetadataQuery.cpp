/*
 * Builds range clauses for metadata queries and runs a query to its end on the calling thread. A
 * run copies the text, scopes, attributes and limit under the mutex, then parses and searches
 * without holding it, turning each item found into a result for the handler. executeSynchronous()
 * is the same run with a handler that collects the results into a list. The running flag admits
 * one run at a time, and the cancel flag, once set, stays set.
 */
#include "core/support/VTRLMetadataQuery.h"

#include "platform/query/FileMetadataItem.h"
#include "platform/query/MetadataPredicate.h"
#include "platform/query/MetadataSearch.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Places after the point of a fractional bound.
constexpr int kDecimals = 6;

QVariant nullObject()
{
    return QVariant::fromValue(nullptr);
}

// An attribute name as the query language writes it: a letter, then letters, digits and
// "_". Nothing else is ever placed into a clause.
bool isAttributeName(const QString& name)
{
    // isLetter() also accepts letters such as "é", so the ASCII limit is tested separately.
    if (name.isEmpty() || !name.front().isLetter() || name.front().unicode() >= 0x80)
        return false;
    return std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_'); });
}

// A bound as the query language writes it; empty when the value is neither a number
// nor a date.
QString boundText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        // Unsigned values have their own branch because those above the signed 64-bit maximum
        // would turn negative in toLongLong().
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Digits and a point only: the language has no exponents.
        const double number = value.toDouble();
        // 0.1 becomes "0.100000"; infinity and NaN have no digits to write and give the empty
        // text.
        return std::isfinite(number) ? QString::number(number, 'f', kDecimals) : QString();
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return {};
        // The date's default textual form, in its own zone, to the second.
        const int offset = date.offsetFromUtc();
        // The sign is written separately, so hours and minutes come from the absolute value: an
        // offset of -12600 seconds is 210 minutes and gives "-0330".
        const int minutes = std::abs(offset) / 60;
        return QStringLiteral("$time.iso(%1 %2%3%4)")
            .arg(QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    default:
        return {};
    }
}

} // namespace

QString VTRLMetadataQuery::escapeString(const QString& value)
{
    return platform::MetadataPredicate::escapeValue(value);
}

QString VTRLMetadataQuery::rangePredicate(const QString& attribute, const QVariant& lowerBound,
                                          const QVariant& upperBound)
{
    if (!isAttributeName(attribute))
        return {};
    QStringList comparisons;
    for (const auto& [bound, op] : {std::pair{&lowerBound, ">="}, std::pair{&upperBound, "<="}}) {
        if (!bound->isValid() || bound->isNull())
            continue;
        const QString text = boundText(*bound);
        // A bound that is present but cannot be written voids the whole clause; skipping it would
        // leave that side open and match more than was asked for.
        if (text.isEmpty())
            return {};
        comparisons.append(attribute + u' ' + QLatin1String(op) + u' ' + text);
    }
    if (comparisons.isEmpty())
        return {};
    // Bounds 10 and 20 on "size" give "(size >= 10 && size <= 20)". The parentheses keep the
    // clause whole when a caller joins it to others.
    return u'(' + comparisons.join(QLatin1String(" && ")) + u')';
}

QVariant VTRLMetadataQuery::resultFor(const platform::FileMetadataItem& item, const QStringList& attributes)
{
    if (attributes.size() == 1) {
        const QVariant value = item.value(attributes.front());
        // The null object is a valid QVariant, so an item without the attribute still yields a
        // result and counts towards the limit.
        return value.isValid() ? value : nullObject();
    }
    if (attributes.isEmpty()) {
        if (!item.exists())
            return {}; // its attributes cannot be read: adds nothing
        return item.allValues();
    }
    QVariantMap values;
    for (const QString& attribute : attributes) {
        const QVariant value = item.value(attribute);
        if (value.isValid())
            values.insert(attribute, value);
    }
    return values.isEmpty() ? nullObject() : QVariant(values);
}

QVariantList VTRLMetadataQuery::executeSynchronous()
{
    {
        // The lock must end with this block: executeWithResultHandler() takes the same mutex,
        // which is not recursive.
        std::lock_guard lock(m_mutex);
        if (m_string.isEmpty() || m_running || m_cancel.load())
            return m_results;
    }
    QVariantList results;
    const bool ran = executeWithResultHandler([&](const QVariant& result) {
        results.append(result);
        return true;
    });
    std::lock_guard lock(m_mutex);
    // A run that was cancelled or whose text did not parse leaves an empty list, not the part
    // collected so far.
    m_results = ran ? results : QVariantList();
    return m_results;
}

bool VTRLMetadataQuery::executeWithResultHandler(const ResultHandler& handler)
{
    QString text;
    platform::MetadataSearchOptions options;
    QStringList attributes;
    {
        std::lock_guard lock(m_mutex);
        if (m_string.isEmpty() || m_running || m_cancel.load())
            return false;
        // Tested and set under one lock, so two threads cannot both start a run. The copies below
        // keep later setter calls out of this run.
        m_running = true;
        m_results.clear();
        text = m_string;
        options.scopes = m_searchScopes;
        options.limit = m_maximumNumberOfResults;
        attributes = m_attributes;
    }
    // The search holds a pointer to the member, so the object must outlive the run.
    options.cancel = &m_cancel;

    bool cancelled = false;
    const auto predicate = platform::MetadataPredicate::parse(text);
    if (predicate) {
        // The limit counts results handed over; an item gone before its result was
        // built adds none.
        const unsigned limit = unsigned(options.limit);
        // The search itself runs unlimited, since it would count items and not results. With a
        // limit of 2, no attributes named and the first item gone, it goes on to the third item.
        options.limit = 0;
        unsigned handed = 0;
        platform::searchMetadata(
            *predicate, options,
            [&](const platform::FileMetadataItem& item) {
                const QVariant result = resultFor(item, attributes);
                if (!result.isValid())
                    return true;
                ++handed;
                // The handler is called before the limit is tested, so the result that reaches the
                // limit is still delivered. It runs without the mutex held and may therefore use
                // the setters or cancel().
                return handler(result) && (limit == 0 || handed < limit);
            },
            &cancelled);
    }

    std::lock_guard lock(m_mutex);
    m_running = false;
    // Reading m_cancel again also catches a cancel() that came after the search had ended.
    return predicate && !cancelled && !m_cancel.load();
}

void VTRLMetadataQuery::cancel()
{
    // Atomic, so a cancel does not wait for the mutex.
    m_cancel.store(true);
}

QString VTRLMetadataQuery::string() const
{
    std::lock_guard lock(m_mutex);
    return m_string;
}

void VTRLMetadataQuery::setString(const QString& string)
{
    std::lock_guard lock(m_mutex);
    m_string = string;
}

QStringList VTRLMetadataQuery::searchScopes() const
{
    std::lock_guard lock(m_mutex);
    return m_searchScopes;
}

void VTRLMetadataQuery::setSearchScopes(const QStringList& paths)
{
    std::lock_guard lock(m_mutex);
    m_searchScopes = paths;
}

void VTRLMetadataQuery::setSearchScopes(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        // URLs that are not local files are dropped; if none remain, the scopes are empty and the
        // default ones apply.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // The overload for paths takes the lock, so it must not be held here.
    setSearchScopes(paths);
}

QStringList VTRLMetadataQuery::attributes() const
{
    std::lock_guard lock(m_mutex);
    return m_attributes;
}

void VTRLMetadataQuery::setAttributes(const QStringList& attributes)
{
    std::lock_guard lock(m_mutex);
    m_attributes = attributes;
}

unsigned VTRLMetadataQuery::maximumNumberOfResults() const
{
    std::lock_guard lock(m_mutex);
    return m_maximumNumberOfResults;
}

void VTRLMetadataQuery::setMaximumNumberOfResults(unsigned limit)
{
    std::lock_guard lock(m_mutex);
    m_maximumNumberOfResults = limit;
}
