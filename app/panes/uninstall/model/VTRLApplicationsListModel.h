#pragma once

#include "core/model/VTRLApplicationBundle.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

// The rows of the Applications pane's list, without a view: which of the applications the
// search publishes are shown (the filter bar's choice, the search words, no relics unless
// the relics are chosen), each once, in the chosen order. Nothing is grouped.
//
// The model keeps the applications it was given (the source) and derives the rows from
// them. Every change below leaves the rows complete and in order, so isConsistent() holds
// after each; a change of an application's fields that the model was not told about (a
// size written by a size calculation) may leave the order stale until
// updateApplication() or setSorting() is called.
//
// Thousands of rows stay cheap: an application is listed at its place (a binary search),
// a batch is sorted on its own and merged into the rows, and an update moves only the
// rows it names. The order is kept by what each row showed when it was placed (its size,
// last use, the collation keys of its names and its place), so the rows stay ordered
// whatever another thread writes meanwhile. The names' collation keys are made once per
// text in the user's first preferred language, which is asked once per change; when it
// changed, every key is made again and the rows sorted again. Equal records are found
// through indexes of the listed applications' places and identifiers, not by comparing
// each row.
//
// Main thread only (it is a plain value; the pane and the probe each own one).
class VTRLApplicationsListModel
{
public:
    // A filter: whether an application belongs to the list.
    using Predicate = std::function<bool(const VTRLApplicationBundle&)>;

    // The filters' tags.
    enum FilterType : int
    {
        kFilterIncompatible = 1,
        kFilterAppStore = 2,
        kFilterSystem = 3,
        kFilterThirdParty = 4,
        kFilterNonAppStore = 5,
        kFilterRelics = 6,
        kFilterAll = 7,
    };
    // The sort orders' tags.
    enum SortingType : int
    {
        kSortingName = 1,
        kSortingSize = 2,
        kSortingUseDate = 3,
    };

    // A choice of the filter bar: tag and title key.
    struct FilterRow
    {
        int tag;
        const char* titleKey;
    };
    // The filter pop-up's rows in their order.
    static const QList<FilterRow>& filterRows();
    // The sort pop-up's rows in their order.
    static const QList<FilterRow>& sortingRows();

    // ---- The rules ------------------------------------------------------------------------
    // The filter table, made afresh: tag -> predicate.
    static std::map<int, Predicate> filters();
    // The list's filter for a tag and a search text: the tag's predicate (none for an
    // unknown tag), each word of the text contained in the display name (case and
    // diacritics ignored), and no relics unless the tag is kFilterRelics.
    static Predicate filterPredicate(int type, const QString& searchText);
    // The tag of the first filter, in ascending tag order, that shows the application.
    static int filterTypeForApplication(const VTRLApplicationBundle& application);
    // Text folded for comparison: decomposed, combining marks removed, case folded.
    static QString foldedForSearch(const QString& text);
    // The order of the list for a sorting tag: by size (largest first, unknown last) or
    // by last use (newest first, never used last), then by name, file name and place;
    // any unknown tag sorts by name.
    static bool applicationLessThan(int sorting, const VTRLApplicationBundlePtr& a,
                                    const VTRLApplicationBundlePtr& b);

    // ---- The state ------------------------------------------------------------------------
    // An empty list: third-party applications, no search words, sorted by name.
    VTRLApplicationsListModel() = default;

    // The source: every application the search publishes, in the search's order; null
    // entries and repeated objects are dropped.
    void setApplications(const QList<VTRLApplicationBundlePtr>& applications);
    const QList<VTRLApplicationBundlePtr>& applications() const { return m_source; }
    // One more application of the source; listed at its place when the filter shows it
    // and no equal one is listed. Whether the rows changed.
    bool addApplication(const VTRLApplicationBundlePtr& application);
    // Several more, as addApplication() for each in turn, listed together: the ones that
    // were listed, in the order given.
    QList<VTRLApplicationBundlePtr> addApplications(const QList<VTRLApplicationBundlePtr>& applications);
    // Every application that is the object or equal to it leaves the source and the
    // rows. Whether the rows changed.
    bool removeApplication(const VTRLModelObjectPtr& object);
    // The fields of the object (or of the source's applications equal to it) changed: it
    // is shown or not as the filter now says, and its row moves to its place.
    void updateApplication(const VTRLModelObjectPtr& object);
    // The same for several.
    void updateApplications(const QList<VTRLModelObjectPtr>& objects);

    // The filter tag and the search words; each setter rebuilds the rows from the source.
    int filterType() const { return m_filterType; }
    QString searchText() const { return m_searchText; }
    void setFilterType(int type);
    void setSearchText(const QString& text);
    void setFilter(int type, const QString& searchText);
    // Whether the current filter and search words show the application.
    bool accepts(const VTRLApplicationBundle& application) const;

    // The sort tag; setting it (even to the same tag) sorts the rows again, by what the
    // applications show now.
    int sorting() const { return m_sorting; }
    void setSorting(int sorting);

    // ---- The rows ---------------------------------------------------------------------------
    const QList<VTRLApplicationBundlePtr>& rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    // The application of a row; null outside the rows.
    VTRLApplicationBundlePtr applicationAt(int row) const;
    // The row of the application or of a listed one equal to it; -1 when none.
    int rowOf(const VTRLModelObjectPtr& application) const;
    // The rows of these applications, ascending, each once; unlisted ones add none.
    QList<int> rowsOf(const QList<VTRLApplicationBundlePtr>& applications) const;

    // The rules hold: every row comes from the source and passes the filter and the
    // search words; every application of the source they show is listed (itself or an
    // equal one); no row is listed twice; the rows are in the sort's order.
    bool isConsistent() const;

private:
    // What a row is ordered by, as it was when the row was placed or last updated.
    struct SortFacts
    {
        std::optional<quint64> size;
        std::optional<qint64> lastUsed;       // milliseconds since the epoch
        std::optional<QCollatorSortKey> name; // none: no name
        std::optional<QCollatorSortKey> file;
        QUrl url;
    };
    // A listed application: its facts and the keys it is indexed under.
    struct Listed
    {
        SortFacts facts;
        QUrl url;           // a listed application that is no relic, by its place
        QString identifier; // a listed relic, by its identifier
    };
    using Key = const VTRLApplicationBundle*;

    // The rows afresh from the source.
    void rebuild();
    // Every row's facts as its application shows them now, then sorted.
    void sortRows();
    // Makes the collator of the first preferred language when there is none or the language
    // changed; then (unless the rows are being made afresh anyway) every row's keys are
    // made again and the rows sorted.
    void prepareCollation(bool resortRows);
    SortFacts factsOf(const VTRLApplicationBundle& application);
    std::optional<QCollatorSortKey> keyOf(const QString& text);
    // -1, 0 or 1 in the order of the sort tag.
    int compareFacts(const SortFacts& a, const SortFacts& b) const;
    bool rowLessThan(const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) const;

    // The listed application that is the object or equal to it; null when none is.
    Key listedEqualTo(const VTRLModelObject& object) const;
    // The row of a listed application.
    int rowOfListed(Key listed) const;
    // Enters the application as listed (not yet among the rows).
    void enterListed(const VTRLApplicationBundlePtr& application);
    // Takes the row away with its entries.
    void removeRowAt(int row);
    // Lists the application at its place in the order.
    void insertRow(const VTRLApplicationBundlePtr& application);
    // Moves a listed row to its place by what its application shows now.
    void replaceRow(int row);

    void addToSource(const VTRLApplicationBundlePtr& application);
    // The source's applications that are the object or equal to it, in the source's order.
    QList<VTRLApplicationBundlePtr> sourceApplicationsEqualTo(const VTRLModelObjectPtr& object) const;

    QList<VTRLApplicationBundlePtr> m_source;
    // The source by object, by place and by identifier.
    QHash<Key, VTRLApplicationBundlePtr> m_sourceObjects;
    QMultiHash<QUrl, Key> m_sourceByURL;
    QMultiHash<QString, Key> m_sourceByIdentifier;
    QList<VTRLApplicationBundlePtr> m_rows;
    QHash<Key, Listed> m_listed;
    QHash<QUrl, Key> m_listedByURL;
    QHash<QString, Key> m_listedRelics;
    int m_filterType = kFilterThirdParty;
    QString m_searchText;
    Predicate m_filter = filterPredicate(kFilterThirdParty, QString());
    int m_sorting = kSortingName;
    // The names' order: the language it was made for, the collator, and the keys made so far.
    QString m_collationLanguage;
    std::optional<QCollator> m_collator;
    QHash<QString, QCollatorSortKey> m_keys;
};
