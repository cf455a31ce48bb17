#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <mutex>

namespace platform {
class FileMetadataItem;
}

// One metadata query run to its end, its results returned as a list, on whatever thread
// calls it. The query text is in the metadata query language (platform/query/MetadataPredicate.h).
//
// Use: set the text (and where wanted attributes, scopes and a limit) on a fresh object,
// call executeSynchronous() once; cancel() may be called from another thread meanwhile.
//
// Result shape, by the number of attributes asked for:
//   one: the attribute's value (for kMDItemPath the path), or the null object;
//   several: a QVariantMap of the attributes the item has, or the null object when it
//     has none of them;
//   none: a QVariantMap of every attribute the item has; an item that is gone adds nothing.
// The null object is a QVariant holding std::nullptr_t (isNull() is true, isValid() too).
class VTRLMetadataQuery
{
public:
    VTRLMetadataQuery() = default;
    VTRLMetadataQuery(const VTRLMetadataQuery&) = delete;
    VTRLMetadataQuery& operator=(const VTRLMetadataQuery&) = delete;

    // The one escaping of a value placed between apostrophes in a query text: "\", "'"
    // and "*" get a backslash, so no name or identifier can widen or break a query while
    // the caller's own wildcards outside the value keep working.
    static QString escapeString(const QString& value);

    // The clause that holds when the attribute's value lies in the range, bounds
    // included: "(A >= lower)", "(A <= upper)" or "(A >= lower && A <= upper)"; an
    // absent bound (an invalid or null QVariant) leaves that side open. Bounds are
    // numbers or dates; a date is written as "$time.iso(2024-01-02 03:04:05 +0100)",
    // its default textual form in its own zone, to the second. Empty (no clause) when
    // the attribute is not a plain name (a letter, then letters, digits and "_"), a bound
    // is neither a number nor a date, or both are absent: nothing else reaches the text.
    static QString rangePredicate(const QString& attribute, const QVariant& lowerBound,
                                  const QVariant& upperBound = {});

    // Runs the query: walks the scopes (the default scopes when there are none), building
    // each result as its item is found. Answers the results (empty when there are none).
    // Runs nothing and answers the current results when the text is empty, a run is in
    // progress, or the object was cancelled: a cancelled object serves no further run. A
    // text that is not a query gives no results.
    QVariantList executeSynchronous();

    // Runs the query as executeSynchronous() does, but hands each result to `handler`
    // when its item is found and keeps none, so a run's memory does not grow with the
    // number of matches. The handler runs on the calling thread and answers false to end
    // the run. Answers false when nothing ran (as above) or the run was cancelled; the
    // results handed over before a cancel stand.
    using ResultHandler = std::function<bool(const QVariant& result)>;
    bool executeWithResultHandler(const ResultHandler& handler);

    // Ends a run early, from any thread: the run stops at the next item and answers no
    // results.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }

    QString string() const;
    void setString(const QString& string);
    // Folders to search, as real paths or file URLs.
    QStringList searchScopes() const;
    void setSearchScopes(const QStringList& paths);
    void setSearchScopes(const QList<QUrl>& urls);
    QStringList attributes() const;
    void setAttributes(const QStringList& attributes);
    // 0 means no limit.
    unsigned maximumNumberOfResults() const;
    void setMaximumNumberOfResults(unsigned limit);

private:
    // The result for an item: only what the attributes asked for is read.
    static QVariant resultFor(const platform::FileMetadataItem& item, const QStringList& attributes);

    mutable std::mutex m_mutex; // guards the properties and the results
    QString m_string;
    QStringList m_searchScopes;
    QStringList m_attributes;
    unsigned m_maximumNumberOfResults = 0;
    QVariantList m_results;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
};
