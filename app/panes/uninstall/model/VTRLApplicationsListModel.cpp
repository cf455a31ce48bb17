#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/protection/VTRLPathProtectionRevisor.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

template <class T> int order(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// An unknown value orders before every known one; descending turns both round.
int withUnknownFirst(bool unknownA, bool unknownB, int known)
{
    if (unknownA || unknownB)
        return unknownA == unknownB ? 0 : unknownA ? -1 : 1;
    return known;
}

int compareSizes(const VTRLApplicationBundle& a, const VTRLApplicationBundle& b)
{
    const std::optional<quint64> sizeA = a.filesize();
    const std::optional<quint64> sizeB = b.filesize();
    return withUnknownFirst(!sizeA, !sizeB, sizeA && sizeB ? order(*sizeA, *sizeB) : 0);
}

int compareLastUse(const VTRLApplicationBundle& a, const VTRLApplicationBundle& b)
{
    const QDateTime usedA = a.lastUsedDate();
    const QDateTime usedB = b.lastUsedDate();
    return withUnknownFirst(
        !usedA.isValid(), !usedB.isValid(),
        usedA.isValid() && usedB.isValid() ? order(usedA.toMSecsSinceEpoch(), usedB.toMSecsSinceEpoch()) : 0);
}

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

bool sameApplication(const VTRLApplicationBundlePtr& listed, const VTRLModelObjectPtr& other)
{
    return listed == other || listed->isEqual(other);
}

} // namespace

// ---- The rules ----------------------------------------------------------------------------

const QList<VTRLApplicationsListModel::FilterRow>& VTRLApplicationsListModel::filterRows()
{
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

std::map<int, VTRLApplicationsListModel::Predicate> VTRLApplicationsListModel::filters()
{
    const auto protection = [](const VTRLApplicationBundle& application, int bit) {
        return (application.pathProtection() & bit) != 0;
    };
    return {
        {kFilterIncompatible,
         [](const VTRLApplicationBundle& application) {
             const std::shared_ptr<VTRLExecutableFile> executable = application.mainExecutable();
             if (!executable)
                 return false;
             // Executables whose architectures are unknown (not the platform's own
             // executable format) tell nothing about compatibility.
             const QSet<QString> architectures = executable->architectures();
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
         [](const VTRLApplicationBundle& application) {
             return !application.identifier().startsWith(QStringLiteral("com.apple."), Qt::CaseInsensitive);
         }},
        {kFilterNonAppStore,
         [protection](const VTRLApplicationBundle& application) {
             return !protection(application, VTRLPathProtectionRevisor::AppStoreApp);
         }},
        {kFilterRelics, [](const VTRLApplicationBundle& application) { return application.isRelic(); }},
        {kFilterAll, [](const VTRLApplicationBundle&) { return true; }},
    };
}

QString VTRLApplicationsListModel::foldedForSearch(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        folded.append(c);
    }
    return folded.toCaseFolded();
}

VTRLApplicationsListModel::Predicate VTRLApplicationsListModel::filterPredicate(int type,
                                                                                const QString& searchText)
{
    QList<Predicate> predicates;
    const std::map<int, Predicate> table = filters();
    if (const auto it = table.find(type); it != table.end())
        predicates.append(it->second);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& piece : searchText.split(whitespace, Qt::SkipEmptyParts)) {
        const QString word = foldedForSearch(piece.trimmed());
        if (word.isEmpty())
            continue;
        predicates.append([word](const VTRLApplicationBundle& application) {
            return foldedForSearch(application.displayName()).contains(word);
        });
    }
    if (type != kFilterRelics)
        predicates.append([](const VTRLApplicationBundle& application) { return !application.isRelic(); });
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
    return compareApplications(sorting, *a, *b) < 0;
}

// ---- The state ------------------------------------------------------------------------------

void VTRLApplicationsListModel::setApplications(const QList<VTRLApplicationBundlePtr>& applications)
{
    m_source.clear();
    QSet<const VTRLApplicationBundle*> seen;
    for (const VTRLApplicationBundlePtr& application : applications) {
        if (application && !seen.contains(application.get())) {
            seen.insert(application.get());
            m_source.append(application);
        }
    }
    rebuild();
}

bool VTRLApplicationsListModel::addApplication(const VTRLApplicationBundlePtr& application)
{
    if (!application)
        return false;
    if (!m_source.contains(application))
        m_source.append(application);
    if (!m_filter(*application) || rowOf(application) >= 0)
        return false;
    insertRow(application);
    return true;
}

bool VTRLApplicationsListModel::removeApplication(const VTRLModelObjectPtr& object)
{
    if (!object)
        return false;
    m_source.removeIf([&object](const VTRLApplicationBundlePtr& application) {
        return sameApplication(application, object);
    });
    return m_rows.removeIf([&object](const VTRLApplicationBundlePtr& application) {
        return sameApplication(application, object);
    }) > 0;
}

void VTRLApplicationsListModel::updateApplication(const VTRLModelObjectPtr& object)
{
    if (object) {
        // The source's own record: the search may report a copy equal to it.
        for (const VTRLApplicationBundlePtr& application : std::as_const(m_source)) {
            if (!sameApplication(application, object))
                continue;
            const int row = rowOf(application);
            const bool shown = m_filter(*application);
            if (row >= 0 && !shown)
                m_rows.removeAt(row);
            else if (row < 0 && shown)
                m_rows.append(application);
        }
    }
    sortRows();
}

void VTRLApplicationsListModel::setFilterType(int type)
{
    setFilter(type, m_searchText);
}

void VTRLApplicationsListModel::setSearchText(const QString& text)
{
    setFilter(m_filterType, text);
}

void VTRLApplicationsListModel::setFilter(int type, const QString& searchText)
{
    m_filterType = type;
    m_searchText = searchText;
    m_filter = filterPredicate(type, searchText);
    rebuild();
}

bool VTRLApplicationsListModel::accepts(const VTRLApplicationBundle& application) const
{
    return m_filter(application);
}

void VTRLApplicationsListModel::setSorting(int sorting)
{
    m_sorting = sorting;
    sortRows();
}

// ---- The rows -------------------------------------------------------------------------------

VTRLApplicationBundlePtr VTRLApplicationsListModel::applicationAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int VTRLApplicationsListModel::rowOf(const VTRLModelObjectPtr& application) const
{
    if (!application)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (sameApplication(m_rows.at(row), application))
            return row;
    }
    return -1;
}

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

bool VTRLApplicationsListModel::isConsistent() const
{
    const auto listedEither = [](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
        return a == b || a->isEqual(b) || b->isEqual(a);
    };
    for (int row = 0; row < m_rows.size(); ++row) {
        const VTRLApplicationBundlePtr& application = m_rows.at(row);
        if (!application || !m_source.contains(application) || !m_filter(*application))
            return false;
        for (int other = row + 1; other < m_rows.size(); ++other) {
            if (listedEither(application, m_rows.at(other)))
                return false;
        }
        if (row > 0 && applicationLessThan(m_sorting, application, m_rows.at(row - 1)))
            return false;
    }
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

void VTRLApplicationsListModel::rebuild()
{
    // In the source's order first, so that of two equal applications the earlier is
    // listed; then sorted.
    m_rows.clear();
    for (const VTRLApplicationBundlePtr& application : std::as_const(m_source)) {
        if (m_filter(*application) && rowOf(application) < 0)
            m_rows.append(application);
    }
    sortRows();
}

void VTRLApplicationsListModel::sortRows()
{
    std::stable_sort(
        m_rows.begin(), m_rows.end(),
        [sorting = m_sorting](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
            return applicationLessThan(sorting, a, b);
        });
}

void VTRLApplicationsListModel::insertRow(const VTRLApplicationBundlePtr& application)
{
    const auto place = std::upper_bound(
        m_rows.begin(), m_rows.end(), application,
        [sorting = m_sorting](const VTRLApplicationBundlePtr& a, const VTRLApplicationBundlePtr& b) {
            return applicationLessThan(sorting, a, b);
        });
    m_rows.insert(place, application);
}
