#include "VTRLMetadataQuery.h"

#include "platform/FileMetadataItem.h"
#include "platform/MetadataPredicate.h"
#include "platform/MetadataSearch.h"

#include <QFile>
#include <QVariantMap>

#include <sys/stat.h>

namespace {

QVariant nullObject()
{
    return QVariant::fromValue(nullptr);
}

bool itemExists(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString VTRLMetadataQuery::escapeString(const QString& value)
{
    return platform::MetadataPredicate::escapeValue(value);
}

QVariant VTRLMetadataQuery::resultFor(const QString& path, const QStringList& attributes) const
{
    const platform::FileMetadataItem item(path);
    if (attributes.size() == 1) {
        const QVariant value = item.value(attributes.front());
        return value.isValid() ? value : nullObject();
    }
    if (attributes.isEmpty()) {
        if (!itemExists(path))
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
    QString text;
    platform::MetadataSearchOptions options;
    QStringList attributes;
    {
        std::lock_guard lock(m_mutex);
        if (m_string.isEmpty() || m_running || m_cancel.load())
            return m_results;
        m_running = true;
        m_results.clear();
        text = m_string;
        options.scopes = m_searchScopes;
        options.limit = m_maximumNumberOfResults;
        attributes = m_attributes;
    }
    options.cancel = &m_cancel;

    QVariantList results;
    if (const auto predicate = platform::MetadataPredicate::parse(text)) {
        bool cancelled = false;
        const QStringList paths = platform::searchMetadata(*predicate, options, &cancelled);
        if (!cancelled) {
            for (const QString& path : paths) {
                if (m_cancel.load())
                    break;
                const QVariant result = resultFor(path, attributes);
                if (result.isValid())
                    results.append(result);
            }
        }
    }

    std::lock_guard lock(m_mutex);
    m_results = results;
    m_running = false;
    return m_results;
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
