/*
 * Keeps a filtered, sorted list of applications over an unfiltered source, passing over an
 * application equal to one already listed. A new filter or a new source rebuilds the rows, while
 * single additions, removals and updates change them in place. Each row has an entry in m_listed
 * with the facts it is sorted by, taken when it was entered, and rows are ordered by these stored
 * facts rather than by the live applications. A changed application therefore moves through
 * updateApplications() or a fresh sort. The collator must be prepared before facts are taken, and
 * facts entered before rows are compared.
 */
#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "platform/plist/LinuxApplicationKinds.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Three-way comparison that needs nothing but operator<: order(3, 5) gives -1, order(5, 3) gives 1
// and equal values give 0.
template <class T> int order(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// An unknown value orders before every known one; descending turns both round.
int withUnknownFirst(bool unknownA, bool unknownB, int known)
{
    // Two unknowns tie, so the caller's next criterion decides. The known result is computed
    // before this call, so callers must guard it themselves against reading an absent value.
    if (unknownA || unknownB)
        return unknownA == unknownB ? 0 : unknownA ? -1 : 1;
    return known;
}

// The sizes are dereferenced when both exist; otherwise the 0 passed on is ignored.
int compareSizes(const VTRLApplicationBundle& a, const VTRLApplicationBundle& b)
{
    const std::optional<quint64> sizeA = a.filesize();
    const std::optional<quint64> sizeB = b.filesize();
    return withUnknownFirst(!sizeA, !sizeB, sizeA && sizeB ? order(*sizeA, *sizeB) : 0);
}

// Dates compare as milliseconds since the epoch, so the time zone a date is expressed in has no
// influence.
int compareLastUse(const VTRLApplicationBundle& a, const VTRLApplicationBundle& b)
{
    const QDateTime usedA = a.lastUsedDate();
    const QDateTime usedB = b.lastUsedDate();
    return withUnknownFirst(
        !usedA.isValid(), !usedB.isValid(),
        usedA.isValid() && usedB.isValid() ? order(usedA.toMSecsSinceEpoch(), usedB.toMSecsSinceEpoch()) : 0);
}

// Null means unknown here; an empty but non-null text counts as known and goes through the
// collation.
int compareTexts(const QString& a, const QString& b)
{
    return withUnknownFirst(
        a.isNull(), b.isNull(),
        a.isNull() || b.isNull() ? 0 : StringAdditions::localizedCaseInsensitiveCompare(a, b));
}

// By name as people read it, then by file name, then by place: two applications of the
// same name and file name keep one order.
int compareByName(const VTRLApplicationBundle& a, const VTRLApplicationBundle& b)
{
    if (const int byName = compareTexts(a.displayName(), b.displayName()))
        return byName;
    if (const int byFile = compareTexts(a.localizedFilename(), b.localizedFilename()))
        return byFile;
    const QUrl urlA = a.url();
    const QUrl urlB = b.url();
    return withUnknownFirst(urlA.isEmpty(), urlB.isEmpty(),
                            urlA.isEmpty() || urlB.isEmpty() ? 0 : URLAdditions::compare(urlA, urlB));
}

// Size and last use are negated, so the largest and the latest come first and unknown values last:
// 10, unknown and 20 are listed as 20, 10, unknown. Ties, and any other sorting value, fall
// through to the name order. compareFacts() repeats this order on stored facts, so change the two
// together.
int compareApplications(int sorting, const VTRLApplicationBundle& a, const VTRLApplicationBundle& b)
{
    if (sorting == VTRLApplicationsListModel::kSortingSize) {
        if (const int bySize = -compareSizes(a, b))
            return bySize;
    } else if (sorting == VTRLApplicationsListModel::kSortingUseDate) {
        if (const int byUse = -compareLastUse(a, b))
            return byUse;
    }
    return compareByName(a, b);
}

// The pointer test spares the deeper comparison. The question is put to the listed side, which
// must not be null, because equality can depend on whether the one asked is a relic.
bool sameApplication(const VTRLApplicationBundlePtr& listed, const VTRLModelObjectPtr& other)
{
    return listed == other || listed->isEqual(other);
}

} // namespace

// ---- The rules ----------------------------------------------------------------------------

const QList<VTRLApplicationsListModel::FilterRow>& VTRLApplicationsListModel::filterRows()
{
    // Built on the first call and kept, so the returned reference stays valid. The order of these
    // rows is independent of the tag order that filterTypeForApplication() walks.
    static const QList<FilterRow> rows = {
        {kFilterAll, "_APPLICATIONS_PANE_FILTER_ALL_APPLICATIONS_LABEL_"},
        {kFilterThirdParty, "_APPLICATIONS_PANE_FILTER_THIRD_PARTY_APPLICATIONS_LABEL_"},
        {kFilterSystem, "_APPLICATIONS_PANE_FILTER_SYSTEM_APPLICATIONS_LABEL_"},
        {kFilterAppStore, "_APPLICATIONS_PANE_FILTER_APP_STORE_APPLICATIONS_LABEL_"},
        {kFilterNonAppStore, "_APPLICATIONS_PANE_FILTER_NON_APP_STORE_APPLICATIONS_LABEL_"},
        {kFilterIncompatible, "_APPLICATIONS_PANE_FILTER_INCOMPATIBLE_APPLICATIONS_LABEL_"},
        {kFilterRelics, "_APPLICATIONS_PANE_FILTER_RELIC_APPS_LABEL_"},
    };
    return rows;
}

const QList<VTRLApplicationsListModel::FilterRow>& VTRLApplicationsListModel::sortingRows()
{
    static const QList<FilterRow> rows = {
        {kSortingName, "_APPLICATIONS_PANE_SORTING_NAME_LABEL_"},
        {kSortingSize, "_APPLICATIONS_PANE_SORTING_SIZE_LABEL_"},
        {kSortingUseDate, "_APPLICATIONS_PANE_SORTING_USE_DATE_LABEL_"},
    };
    return rows;
}

// Builds a fresh table on each call. The helper lambdas are captured by value because the
// predicates outlive this function. The map's ascending tag order is what
// filterTypeForApplication() relies on.
std::map<int, VTRLApplicationsListModel::Predicate> VTRLApplicationsListModel::filters()
{
    const auto protection = [](const VTRLApplicationBundle& application, int bit) {
        return (application.pathProtection() & bit) != 0;
    };
    // On this desktop the system's own applications are those a package manager installed
    // (a package's entry, a Flatpak deployment, a package's /opt tree): the protection's
    // store bit on an application of a Linux kind, found by its name alone.
    const auto installedByPackageManager = [protection](const VTRLApplicationBundle& application) {
        // The cheap bit test comes first, so the kinds are walked just for applications that carry
        // the store bit.
        if (!protection(application, VTRLPathProtectionRevisor::AppStoreApp))
            return false;
        const QString path = application.url().toLocalFile();
        const std::span<const platform::LinuxApplicationKind> kinds = platform::linuxApplicationKinds();
        // A kind without a hasName test is passed over rather than called.
        return std::any_of(kinds.begin(), kinds.end(), [&path](const platform::LinuxApplicationKind& kind) {
            return kind.hasName && kind.hasName(path);
        });
    };
    return {
        {kFilterIncompatible,
         [](const VTRLApplicationBundle& application) {
             const std::shared_ptr<VTRLExecutableFile> executable = application.mainExecutable();
             // Without a main executable there is nothing to judge, so the application does not
             // count as incompatible.
             if (!executable)
                 return false;
             // Executables whose architectures are unknown (not the platform's own
             // executable format) tell nothing about compatibility.
             const QSet<QString> architectures = executable->architectures();
             // With {arm64} the application is incompatible; with {arm64, x86_64} or an empty set
             // it is not.
             return !architectures.isEmpty() && !architectures.contains(QStringLiteral("i386")) &&
                    !architectures.contains(QStringLiteral("x86_64"));
         }},
        {kFilterAppStore,
         [protection](const VTRLApplicationBundle& application) {
             return protection(application, VTRLPathProtectionRevisor::AppStoreApp);
         }},
        {kFilterSystem,
         [protection](const VTRLApplicationBundle& application) {
             return protection(application, VTRLPathProtectionRevisor::SystemPath);
         }},
        {kFilterThirdParty,
         [protection, installedByPackageManager](const VTRLApplicationBundle& application) {
             // All three conditions must hold. A store bit alone does not exclude an application:
             // it must also be of a kind that installedByPackageManager recognises. The prefix is
             // matched without regard to case, and a missing identifier passes that test.
             return !application.identifier().startsWith(QStringLiteral("com.apple."), Qt::CaseInsensitive) &&
                    !protection(application, VTRLPathProtectionRevisor::SystemPath) &&
                    !installedByPackageManager(application);
         }},
        {kFilterNonAppStore,
         [protection](const VTRLApplicationBundle& application) {
             // The exact complement of the store filter. It does not look at the system bit, so
             // system applications without the store bit pass too.
             return !protection(application, VTRLPathProtectionRevisor::AppStoreApp);
         }},
        {kFilterRelics, [](const VTRLApplicationBundle& application) { return application.isRelic(); }},
        {kFilterAll, [](const VTRLApplicationBundle&) { return true; }},
    };
}

// Decomposes the text, drops the combining marks and folds the case, so "É" becomes "E" plus an
// accent and then "e". The search words and the names must both go through here, or accented names
// would not match.
QString VTRLApplicationsListModel::foldedForSearch(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // Works on single UTF-16 units. The halves of a surrogate pair have a category of their
        // own, so characters beyond the basic plane are copied whole.
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        folded.append(c);
    }
    return folded.toCaseFolded();
}

// Joins the type's own rule, one test per search word and the exclusion of relics; all must hold.
// Words may match anywhere and in any order, so "off lib" finds "LibreOffice".
VTRLApplicationsListModel::Predicate VTRLApplicationsListModel::filterPredicate(int type,
                                                                                const QString& searchText)
{
    QList<Predicate> predicates;
    const std::map<int, Predicate> table = filters();
    // A type missing from the table adds no rule, which makes it behave like kFilterAll.
    if (const auto it = table.find(type); it != table.end())
        predicates.append(it->second);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& piece : searchText.split(whitespace, Qt::SkipEmptyParts)) {
        const QString word = foldedForSearch(piece.trimmed());
        // A piece made of nothing but combining marks folds to an empty word and sets no
        // condition.
        if (word.isEmpty())
            continue;
        // The word is folded once and captured by value, while the display name is read and folded
        // at each test, so a changed name is seen the next time the filter is asked.
        predicates.append([word](const VTRLApplicationBundle& application) {
            return foldedForSearch(application.displayName()).contains(word);
        });
    }
    // This keeps relics out of kFilterAll as well, whose own predicate accepts everything.
    if (type != kFilterRelics)
        predicates.append([](const VTRLApplicationBundle& application) { return !application.isRelic(); });
    // The list is captured by value, since the returned predicate is kept beyond this call.
    return [predicates](const VTRLApplicationBundle& application) {
        return std::all_of(predicates.begin(), predicates.end(),
                           [&application](const Predicate& predicate) { return predicate(application); });
    };
}

int VTRLApplicationsListModel::filterTypeForApplication(const VTRLApplicationBundle& application)
{
    // Ascending tags: the most specific filter that shows the application. A relic is
    // shown by the relics filter only.
    for (const auto& [tag, predicate] : filters()) {
        // The table's bare predicate is not enough: it could accept a relic under an ordinary
        // filter. filterPredicate() with an empty search text adds the exclusion of relics.
        Q_UNUSED(predicate)
        if (filterPredicate(tag, QString())(application))
            return tag;
    }
    return kFilterAll;
}

bool VTRLApplicationsListModel::applicationLessThan(int sorting, const VTRLApplicationBundlePtr& a,
                                                    const VTRLApplicationBundlePtr& b)
{
    // Nothing before nothing; nothing before any application.
    if (!a || !b)
        return !a && b;
    // Reads the live applications, unlike rowLessThan(), which reads the facts stored for the
    // rows.
    return compareApplications(sorting, *a, *b) < 0;
}

// ---- The state ------------------------------------------------------------------------------

void VTRLApplicationsListModel::setApplications(const QList<VTRLApplicationBundlePtr>& applications)
{
    // The list and its three indexes describe the same records and must be emptied together.
    m_source.clear();
    m_sourceObjects.clear();
    m_sourceByURL.clear();
    m_sourceByIdentifier.clear();
    for (const VTRLApplicationBundlePtr& application : applications) {
        // Drops nulls and repeats of the same object. Distinct records that are equal both stay in
        // the source, and rebuild() chooses which one is listed.
        if (application && !m_sourceObjects.contains(application.get()))
            addToSource(application);
    }
    rebuild();
}

// Returns true when a row was added. On false the application may still have joined the source,
// hidden by the filter or standing behind an equal listed one.
bool VTRLApplicationsListModel::addApplication(const VTRLApplicationBundlePtr& application)
{
    if (!application)
        return false;
    // Entered before the filter is asked, so that a later filter can show an application that is
    // hidden now.
    addToSource(application);
    if (!m_filter(*application) || listedEqualTo(*application))
        return false;
    // Must come before insertRow(): keys made for another language cannot be compared with the new
    // ones, so the existing rows may first have to be sorted again.
    prepareCollation(true);
    insertRow(application);
    return true;
}

// Returns the applications that gained a row, in the order given and not in the order listed.
// Sorting the batch and merging it once avoids shifting the rows for each newcomer.
QList<VTRLApplicationBundlePtr>
VTRLApplicationsListModel::addApplications(const QList<VTRLApplicationBundlePtr>& applications)
{
    QList<VTRLApplicationBundlePtr> added;
    for (const VTRLApplicationBundlePtr& application : applications) {
        if (!application)
            continue;
        addToSource(application);
        if (!m_filter(*application) || listedEqualTo(*application))
            continue;
        // Done before the first entry of the batch. sortRows() refreshes just the facts of
        // applications in m_rows, so a later call would leave batch entries with keys of the old
        // language.
        if (added.isEmpty())
            prepareCollation(true);
        // Entered at once, so that an equal one later in the batch finds it.
        enterListed(application);
        // From here until the merged rows are stored, m_listed holds entries that have no row yet,
        // so no row lookup belongs in between.
        added.append(application);
    }
    if (added.isEmpty())
        return added;
    // The batch in order on its own, then merged: what was listed before stays before an
    // equal newcomer, as a newcomer's binary search would place it.
    QList<VTRLApplicationBundlePtr> sorted = added;
    const auto less = [this](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
        return rowLessThan(a, b);
    };
    std::stable_sort(sorted.begin(), sorted.end(), less);
    QList<VTRLApplicationBundlePtr> rows;
    rows.reserve(m_rows.size() + sorted.size());
    // On a tie std::merge takes from the first range. Rows A, C and a batch of B and C2, where C2
    // ties with C, give A, B, C, C2.
    std::merge(m_rows.cbegin(), m_rows.cend(), sorted.cbegin(), sorted.cend(), std::back_inserter(rows),
               less);
    m_rows = std::move(rows);
    return added;
}

// Removes every source record equal to the object, and every such row. The result tells whether a
// row went; it is false if just hidden records were removed.
bool VTRLApplicationsListModel::removeApplication(const VTRLModelObjectPtr& object)
{
    if (!object)
        return false;
    m_source.removeIf([&](const VTRLApplicationBundlePtr& application) {
        if (!sameApplication(application, object))
            return false;
        // The indexes hold raw pointers, so a record's entries must go along with it or they would
        // outlive the application.
        const Key key = application.get();
        m_sourceObjects.remove(key);
        m_sourceByURL.remove(application->url(), key);
        m_sourceByIdentifier.remove(application->identifier(), key);
        return true;
    });
    bool removed = false;
    // Walks from the bottom, so a removal does not shift the rows still to be visited.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (sameApplication(m_rows.at(row), object)) {
            removeRowAt(row);
            removed = true;
        }
    }
    return removed;
}

void VTRLApplicationsListModel::updateApplication(const VTRLModelObjectPtr& object)
{
    updateApplications({object});
}

// Takes fresh facts for the rows of the given applications and moves, removes or adds rows as the
// filter now says. Objects that match nothing in the source change nothing.
void VTRLApplicationsListModel::updateApplications(const QList<VTRLModelObjectPtr>& objects)
{
    prepareCollation(true);
    for (const VTRLModelObjectPtr& object : objects) {
        if (!object)
            continue;
        // The source's own records: the search may report a copy equal to one. A row
        // stays its listed application's while the filter shows that one; an equal record
        // the filter hides takes no row away.
        for (const VTRLApplicationBundlePtr& application : sourceApplicationsEqualTo(object)) {
            // The listed one may be another record equal to this one, so the filter is asked about
            // the listed record first.
            if (const Key listed = listedEqualTo(*application)) {
                const int row = rowOfListed(listed);
                if (row < 0)
                    continue;
                // Replacing the row reads its facts anew and finds its new place, even if the
                // filter's answer did not change.
                if (m_filter(*listed)) {
                    replaceRow(row);
                    continue;
                }
                // The place is now free, and the test below may give it to this record. If A was
                // listed and is now hidden while its equal B passes, A's row goes and B gets one
                // when its turn comes.
                removeRowAt(row);
            }
            if (m_filter(*application) && !listedEqualTo(*application))
                insertRow(application);
        }
    }
}

void VTRLApplicationsListModel::setFilterType(int type)
{
    setFilter(type, m_searchText);
}

void VTRLApplicationsListModel::setSearchText(const QString& text)
{
    setFilter(m_filterType, text);
}

// Type and text are set together, so changing both costs one rebuild instead of two.
void VTRLApplicationsListModel::setFilter(int type, const QString& searchText)
{
    m_filterType = type;
    m_searchText = searchText;
    m_filter = filterPredicate(type, searchText);
    rebuild();
}

// Tells what the filter says, not whether there is a row: an application standing behind an equal
// listed one is accepted too.
bool VTRLApplicationsListModel::accepts(const VTRLApplicationBundle& application) const
{
    return m_filter(application);
}

// The same applications stay listed, so the filter is not asked again. The collation is prepared
// without a sort of its own because sortRows() follows at once and takes all facts anew; m_sorting
// must be set before that, as the comparison reads it.
void VTRLApplicationsListModel::setSorting(int sorting)
{
    m_sorting = sorting;
    prepareCollation(false);
    sortRows();
}

// ---- The rows -------------------------------------------------------------------------------

VTRLApplicationBundlePtr VTRLApplicationsListModel::applicationAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

// Finds the row of an equal application too, not just of the same object; -1 if there is none.
int VTRLApplicationsListModel::rowOf(const VTRLModelObjectPtr& application) const
{
    if (!application)
        return -1;
    const Key listed = listedEqualTo(*application);
    return listed ? rowOfListed(listed) : -1;
}

// Gives ascending rows without repeats, leaving out applications that are not listed. Two equal
// applications yield one row.
QList<int> VTRLApplicationsListModel::rowsOf(const QList<VTRLApplicationBundlePtr>& applications) const
{
    QList<int> rows;
    for (const VTRLApplicationBundlePtr& application : applications) {
        const int row = rowOf(application);
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Checks the list against its rules using the live applications, not the stored facts, so a change
// not yet passed to updateApplications() can make it false. It compares rows pairwise, which takes
// quadratic time.
bool VTRLApplicationsListModel::isConsistent() const
{
    // Asked both ways, since a relic and an ordinary application judge equality differently.
    const auto listedEither = [](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
        return a == b || a->isEqual(b) || b->isEqual(a);
    };
    if (m_listed.size() != m_rows.size())
        return false;
    for (int row = 0; row < m_rows.size(); ++row) {
        const VTRLApplicationBundlePtr& application = m_rows.at(row);
        if (!application || !m_sourceObjects.contains(application.get()) || !m_filter(*application) ||
            !m_listed.contains(application.get()))
            return false;
        for (int other = row + 1; other < m_rows.size(); ++other) {
            if (listedEither(application, m_rows.at(other)))
                return false;
        }
        // Just a strict inversion fails; neighbours that tie may stand in either order.
        if (row > 0 && applicationLessThan(m_sorting, application, m_rows.at(row - 1)))
            return false;
    }
    // Every source record the filter accepts must be represented, by its own row or by that of an
    // equal one.
    for (const VTRLApplicationBundlePtr& application : m_source) {
        if (!m_filter(*application))
            continue;
        if (std::none_of(m_rows.begin(), m_rows.end(), [&](const VTRLApplicationBundlePtr& listed) {
                return listedEither(listed, application);
            }))
            return false;
    }
    return true;
}

// ---- Order --------------------------------------------------------------------------------------

void VTRLApplicationsListModel::rebuild()
{
    // In the source's order first, so that of two equal applications the earlier is
    // listed; then sorted.
    m_rows.clear();
    m_listed.clear();
    m_listedByURL.clear();
    m_listedRelics.clear();
    // There are no rows to sort again at this point, but the collator must be ready before
    // enterListed() makes keys.
    prepareCollation(false);
    for (const VTRLApplicationBundlePtr& application : std::as_const(m_source)) {
        if (m_filter(*application) && !listedEqualTo(*application)) {
            enterListed(application);
            m_rows.append(application);
        }
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
                         return rowLessThan(a, b);
                     });
}

void VTRLApplicationsListModel::sortRows()
{
    // All facts are refreshed before sorting starts, because the comparison reads them from
    // m_listed and a mix of old and new keys would have no consistent order.
    for (const VTRLApplicationBundlePtr& application : std::as_const(m_rows))
        m_listed[application.get()].facts = factsOf(*application);
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
                         return rowLessThan(a, b);
                     });
}

// Makes the collator match the current language; a change discards all cached keys. With
// resortRows the listed facts are rebuilt too; callers that sort everything themselves pass false.
// It must run before keyOf(), which uses the collator unchecked.
void VTRLApplicationsListModel::prepareCollation(bool resortRows)
{
    const QString language = StringAdditions::localizedCollationLanguage();
    if (m_collator && language == m_collationLanguage)
        return;
    m_collationLanguage = language;
    m_collator = StringAdditions::localizedCaseInsensitiveCollator(language);
    m_keys.clear();
    if (resortRows)
        sortRows();
}

// Caches one sort key per text; a null text has none and so orders as unknown. With 100 source
// applications the cache is emptied once it exceeds 4 * (100 + 256) = 1424 keys. Keys are returned
// by value, so the facts of listed rows survive that.
std::optional<QCollatorSortKey> VTRLApplicationsListModel::keyOf(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    if (const auto it = m_keys.constFind(text); it != m_keys.cend())
        return *it;
    // Names that went away keep their keys only for a while.
    if (m_keys.size() > 4 * (m_source.size() + 256))
        m_keys.clear();
    return *m_keys.insert(text, m_collator->sortKey(text));
}

// Reads from the application all that ordering needs, so sorting does not query it at each
// comparison. An invalid date leaves lastUsed unset, which means unknown.
VTRLApplicationsListModel::SortFacts
VTRLApplicationsListModel::factsOf(const VTRLApplicationBundle& application)
{
    SortFacts facts;
    facts.size = application.filesize();
    const QDateTime used = application.lastUsedDate();
    if (used.isValid())
        facts.lastUsed = used.toMSecsSinceEpoch();
    facts.name = keyOf(application.displayName());
    facts.file = keyOf(application.localizedFilename());
    facts.url = application.url();
    return facts;
}

int VTRLApplicationsListModel::compareFacts(const SortFacts& a, const SortFacts& b) const
{
    // As compareApplications() orders the applications themselves.
    if (m_sorting == kSortingSize) {
        if (const int bySize =
                -withUnknownFirst(!a.size, !b.size, a.size && b.size ? order(*a.size, *b.size) : 0))
            return bySize;
    } else if (m_sorting == kSortingUseDate) {
        if (const int byUse = -withUnknownFirst(
                !a.lastUsed, !b.lastUsed, a.lastUsed && b.lastUsed ? order(*a.lastUsed, *b.lastUsed) : 0))
            return byUse;
    }
    const auto compareKeys = [](const std::optional<QCollatorSortKey>& x,
                                const std::optional<QCollatorSortKey>& y) {
        // At least one key is missing here, so the known result is irrelevant and 0 stands in for
        // it.
        if (!x || !y)
            return withUnknownFirst(!x, !y, 0);
        const int byKey = x->compare(*y);
        return byKey < 0 ? -1 : byKey > 0 ? 1 : 0;
    };
    if (const int byName = compareKeys(a.name, b.name))
        return byName;
    if (const int byFile = compareKeys(a.file, b.file))
        return byFile;
    return withUnknownFirst(a.url.isEmpty(), b.url.isEmpty(),
                            a.url.isEmpty() || b.url.isEmpty() ? 0 : URLAdditions::compare(a.url, b.url));
}

bool VTRLApplicationsListModel::rowLessThan(const VTRLApplicationBundlePtr& a,
                                            const VTRLApplicationBundlePtr& b) const
{
    // Both applications must already be in m_listed: the lookups are not checked.
    return compareFacts(m_listed.find(a.get())->facts, m_listed.find(b.get())->facts) < 0;
}

// ---- Listed applications ------------------------------------------------------------------------

VTRLApplicationsListModel::Key VTRLApplicationsListModel::listedEqualTo(const VTRLModelObject& object) const
{
    const auto* application = dynamic_cast<const VTRLApplicationBundle*>(&object);
    if (!application)
        return nullptr; // only an application bundle equals one
    // The same object counts as listed even if its place or identifier has changed since it was
    // entered.
    if (m_listed.contains(application))
        return application;
    // A listed application equals another by its place, a listed relic by its identifier
    // (VTRLApplicationBundle::isEqualToObject()).
    const auto equal = [&object](Key listed) { return listed && listed->isEqual(&object); };
    const QUrl url = application->url();
    if (!url.isEmpty()) {
        // The index is keyed by the place stored at entry, so its answer is a mere candidate;
        // isEqual() confirms it against the listed application as it is now.
        if (const Key listed = m_listedByURL.value(url); equal(listed))
            return listed;
    }
    const QString identifier = application->identifier();
    if (!identifier.isNull()) {
        if (const Key listed = m_listedRelics.value(identifier); equal(listed))
            return listed;
    }
    return nullptr;
}

// Binary search for the first row with these facts, then a walk along the ties until the object
// itself is met.
int VTRLApplicationsListModel::rowOfListed(Key listed) const
{
    const auto it = m_listed.constFind(listed);
    if (it == m_listed.cend())
        return -1;
    // The stored facts, not fresh ones: the rows are sorted by them, so the row is still found
    // after the application's name or size has changed.
    const SortFacts& facts = it->facts;
    auto row = std::lower_bound(m_rows.cbegin(), m_rows.cend(), facts,
                                [this](const VTRLApplicationBundlePtr& application, const SortFacts& wanted) {
                                    return compareFacts(m_listed.find(application.get())->facts, wanted) < 0;
                                });
    for (; row != m_rows.cend() && compareFacts(m_listed.find(row->get())->facts, facts) == 0; ++row) {
        if (row->get() == listed)
            return int(row - m_rows.cbegin());
    }
    // Not where its facts put it: only a bug would do that, and the list still answers.
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).get() == listed)
            return index;
    }
    return -1;
}

// Registers an application for lookup and ordering but adds no row; the caller must do that. Each
// entry goes into one index at most: relics by identifier, others by place.
void VTRLApplicationsListModel::enterListed(const VTRLApplicationBundlePtr& application)
{
    Listed entry;
    entry.facts = factsOf(*application);
    if (application->isRelic()) {
        // The entry keeps the value it was indexed under, so removeRowAt() can clear the index
        // even after the application itself has changed.
        entry.identifier = application->identifier();
        if (!entry.identifier.isNull())
            m_listedRelics.insert(entry.identifier, application.get());
    } else {
        entry.url = application->url();
        if (!entry.url.isEmpty())
            m_listedByURL.insert(entry.url, application.get());
    }
    m_listed.insert(application.get(), std::move(entry));
}

// The row must be valid. The raw key can be used throughout because m_rows still holds the
// application until the last step.
void VTRLApplicationsListModel::removeRowAt(int row)
{
    const Key key = m_rows.at(row).get();
    const auto it = m_listed.find(key);
    if (it != m_listed.end()) {
        // The index entry may by now belong to another application entered under the same place,
        // and then it must stay.
        if (!it->url.isEmpty() && m_listedByURL.value(it->url) == key)
            m_listedByURL.remove(it->url);
        if (!it->identifier.isNull() && m_listedRelics.value(it->identifier) == key)
            m_listedRelics.remove(it->identifier);
        m_listed.erase(it);
    }
    m_rows.removeAt(row);
}

void VTRLApplicationsListModel::insertRow(const VTRLApplicationBundlePtr& application)
{
    // Must come first: the search below looks up the newcomer's facts in m_listed.
    enterListed(application);
    // The upper bound places a newcomer after the rows it ties with, as the merge in
    // addApplications() does.
    const auto place =
        std::upper_bound(m_rows.begin(), m_rows.end(), application,
                         [this](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
                             return rowLessThan(a, b);
                         });
    m_rows.insert(place, application);
}

void VTRLApplicationsListModel::replaceRow(int row)
{
    // A copy, not a reference: removing the row destroys its element, and the application must
    // stay alive until it is inserted again.
    const VTRLApplicationBundlePtr application = m_rows.at(row);
    removeRowAt(row);
    insertRow(application);
}

// ---- The source ---------------------------------------------------------------------------------

void VTRLApplicationsListModel::addToSource(const VTRLApplicationBundlePtr& application)
{
    const Key key = application.get();
    // Tests the identity of the object, not equality, so equal records can stand side by side in
    // the source.
    if (m_sourceObjects.contains(key))
        return;
    m_source.append(application);
    m_sourceObjects.insert(key, application);
    // Only what can make two records equal: a place, a relic's identifier.
    if (const QUrl url = application->url(); !url.isEmpty())
        m_sourceByURL.insert(url, key);
    // Entered for ordinary applications as well as relics. A shared identifier merely makes a
    // candidate; sourceApplicationsEqualTo() settles whether two records are equal.
    if (const QString identifier = application->identifier(); !identifier.isNull())
        m_sourceByIdentifier.insert(identifier, key);
}

QList<VTRLApplicationBundlePtr>
VTRLApplicationsListModel::sourceApplicationsEqualTo(const VTRLModelObjectPtr& object) const
{
    QList<VTRLApplicationBundlePtr> equal;
    const auto* application = dynamic_cast<const VTRLApplicationBundle*>(object.get());
    if (!application)
        return equal; // only an application bundle equals one
    // The candidates: the object itself, those at its place and those of its identifier
    // (a relic's equality); each then asked as the list asks.
    QSet<Key> candidates{application};
    const QUrl url = application->url();
    // Several records may share a place; entries with the same key lie next to each other, so the
    // walk ends at the first different one. An empty place is not looked up.
    for (auto it = m_sourceByURL.constFind(url);
         !url.isEmpty() && it != m_sourceByURL.cend() && it.key() == url; ++it)
        candidates.insert(it.value());
    const QString identifier = application->identifier();
    for (auto it = m_sourceByIdentifier.constFind(identifier);
         !identifier.isNull() && it != m_sourceByIdentifier.cend() && it.key() == identifier; ++it)
        candidates.insert(it.value());
    // The set gives each candidate once but in no useful order, hence the sort below. The order
    // matters to updateApplications(), where the first accepted record of several equal ones gets
    // the row, as in rebuild().
    for (const Key candidate : std::as_const(candidates)) {
        // Null when the object is itself not in the source, as with a copy reported by the search;
        // it is then left out.
        const VTRLApplicationBundlePtr source = m_sourceObjects.value(candidate);
        if (source && sameApplication(source, object))
            equal.append(source);
    }
    // In the source's order, as a walk of the source would meet them.
    if (equal.size() > 1)
        std::sort(equal.begin(), equal.end(),
                  [this](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
                      return m_source.indexOf(a) < m_source.indexOf(b);
                  });
    return equal;
}
