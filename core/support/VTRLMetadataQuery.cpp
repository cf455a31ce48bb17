#include "VTRLMetadataQuery.h"

#include "platform/FileMetadataItem.h"
#include "platform/MetadataPredicate.h"
#include "platform/MetadataSearch.h"

#include <QVariantMap>

namespace {

QVariant nullObject()
{
    return QVariant::fromValue(nullptr);
}

} // namespace

QString VTRLMetadataQuery::escapeString(const QString& value)
{
    return platform::MetadataPredicate::escapeValue(value);
}

QVariant VTRLMetadataQuery::resultFor(const platform::FileMetadataItem& item, const QStringList& attributes)
{
    if (attributes.size() == 1) {
        const QVariant value = item.value(attributes.front());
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
        m_running = true;
        m_results.clear();
        text = m_string;
        options.scopes = m_searchScopes;
        options.limit = m_maximumNumberOfResults;
        attributes = m_attributes;
    }
    options.cancel = &m_cancel;

    bool cancelled = false;
    const auto predicate = platform::MetadataPredicate::parse(text);
    if (predicate) {
        // The limit counts results handed over; an item gone before its result was
        // built adds none.
        const unsigned limit = unsigned(options.limit);
        options.limit = 0;
        unsigned handed = 0;
        platform::searchMetadata(
            *predicate, options,
            [&](const platform::FileMetadataItem& item) {
                const QVariant result = resultFor(item, attributes);
                if (!result.isValid())
                    return true;
                ++handed;
                return handler(result) && (limit == 0 || handed < limit);
            },
            &cancelled);
    }

    std::lock_guard lock(m_mutex);
    m_running = false;
    return predicate && !cancelled && !m_cancel.load();
}

void VTRLMetadataQuery::cancel()
{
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
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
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
