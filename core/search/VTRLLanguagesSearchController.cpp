#include "core/search/VTRLLanguagesSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLBundle.h"
#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLBundleProtectionManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/plist/Bundle.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/Languages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

bool isEnglish(const QString& code)
{
    const QString lower = code.toLower();
    return lower == QLatin1String("en") || lower == QLatin1String("english");
}

QString displayNameOf(const QString& code)
{
    return VTRLLanguageAuxiliaries::displayNameForLanguageCode(code).value_or(code);
}

// A new language of the code with the mark, no packs and no size.
std::shared_ptr<VTRLLanguage> languageOf(const QString& code, bool marked)
{
    auto language = std::make_shared<VTRLLanguage>();
    language->setCode(code);
    language->setDisplayName(displayNameOf(code));
    language->setSelected(marked);
    return language;
}

// The sizes of the localization folders of `localizations` (their values, without
// ".lproj") that lie in `resources` as folders (not links), by localization, counted as
// URLAdditions::filesize counts a folder: one walk of the resources folder instead of a
// walk (and a path resolution) per folder. nullopt when the resources folder cannot be
// opened; the caller then asks each folder on its own.
std::optional<QHash<QString, quint64>> packSizesInFolder(const QString& resources,
                                                         const QMap<QString, QString>& localizations)
{
    platform::FileDescriptor folder;
    if (resources.isEmpty() || platform::PathResolver::openFolder(QFile::encodeName(resources), folder) != 0)
        return std::nullopt;
    QHash<QByteArray, QString> wanted; // folder name -> localization
    for (const QString& localization : localizations)
        wanted.insert(QFile::encodeName(localization + QStringLiteral(".lproj")), localization);
    QHash<QString, quint64> sizes;
    quint64* current = nullptr;                 // the size of the localization folder being walked
    platform::DirectoryWalker::Options options; // as a folder's size walk: everything, mounts too
    platform::DirectoryWalker::walkAt(folder.get(), {}, options, [&](const platform::WalkEntry& entry) {
        if (entry.depth() == 1) {
            const std::string_view name = entry.nativeName();
            const auto localization = wanted.constFind(QByteArray(name.data(), qsizetype(name.size())));
            if (localization == wanted.cend() || !entry.isDirectory()) {
                current = nullptr;
                return platform::WalkAction::SkipChildren;
            }
            current = &sizes[*localization];
            return platform::WalkAction::Continue;
        }
        if (current && !entry.isDirectory() && entry.hasStatus())
            *current += quint64(entry.status().st_size);
        return platform::WalkAction::Continue;
    });
    return sizes;
}

// The most threads one search looks at applications on, so that a machine with many
// cores does not give them all to work that is mostly the kernel's (listing and sizing
// folders).
constexpr unsigned kMaxSearchThreads = 8;

// Calls work(i) for every i below count, on up to kMaxSearchThreads threads (the calling
// one among them), each taking the next index as it becomes free; returns when all are
// done. work must be safe to run on several threads at once.
void forEachIndexInParallel(size_t count, const std::function<void(size_t index)>& work)
{
    const size_t threads =
        std::min<size_t>({count, std::max(1U, std::thread::hardware_concurrency()), kMaxSearchThreads});
    std::atomic<size_t> next{0};
    const auto take = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(take);
    take();
    for (std::thread& helper : helpers)
        helper.join();
}

// While search() adds its languages (on its own thread): the filtered copy it made of
// each, with each pack's exclusion and blacklist looked up once on the threads that found
// the packs, which shouldPublishResult() and prepareResult() of the same language then
// take.
using FilteredCopies = std::unordered_map<const VTRLLanguage*, std::shared_ptr<VTRLLanguage>>;
thread_local FilteredCopies* t_filteredCopies = nullptr;

} // namespace

VTRLLanguagesSearchController::VTRLLanguagesSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent)
{
    loadPreferedLanguages();
}

VTRLLanguagesSearchController::~VTRLLanguagesSearchController()
{
    cancelAllOperations(true);
    savePreferedLanguages();
}

// ---- Marks ----

bool VTRLLanguagesSearchController::isUsersOwnLanguage(const QString& code, const QStringList& preferred)
{
    const QString canonical = platform::canonicalLanguageCode(code);
    return preferred.contains(canonical) || preferred.contains(canonical.section(u'_', 0, 0));
}

void VTRLLanguagesSearchController::loadPreferedLanguages()
{
    QStringList codes = VTRLLanguageAuxiliaries::systemLanguageCodes();
    codes.removeIf(isEnglish);
    QList<LanguageEntry> entries;
    entries.reserve(codes.size());
    for (const QString& code : std::as_const(codes))
        entries.append({code, QString(), false});
    QHash<QString, qsizetype> byCode;
    for (qsizetype i = 0; i < entries.size(); ++i)
        byCode.insert(entries[i].languageCode, i);
    QList<QByteArray> nameLocales = VTRLLanguageAuxiliaries::languageNameLocales();
    {
        const std::lock_guard lock(m_entriesLock);
        m_entries = entries;
        m_byCode = byCode;
        m_named = false;
        m_nameLocales = std::move(nameLocales);
        ++m_generation;
    }
    const QVariant stored = VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
        QLatin1String(kConfigurationName));
    if (stored.canConvert<QStringList>() && stored.metaType().id() != QMetaType::QString) {
        const QStringList codes = stored.toStringList();
        const QSet<QString> marked(codes.cbegin(), codes.cend());
        setMarks([&](const QString& code) { return marked.contains(code); }, false);
    } else {
        const QStringList preferred = VTRLLanguageAuxiliaries::preferredSystemLanguageCodes();
        setMarks([&](const QString& code) { return !isUsersOwnLanguage(code, preferred); }, false);
    }
    emit preferedLanguagesChanged();
}

void VTRLLanguagesSearchController::resetPreferedLanguages()
{
    const QStringList preferred = VTRLLanguageAuxiliaries::preferredSystemLanguageCodes();
    setMarks([&](const QString& code) { return !isUsersOwnLanguage(code, preferred); }, true);
    emit preferedLanguagesChanged();
}

void VTRLLanguagesSearchController::unmarkAllPreferedLanguages()
{
    setMarks([](const QString&) { return false; }, true);
}

void VTRLLanguagesSearchController::setMarks(const std::function<bool(const QString& code)>& mark, bool save)
{
    QList<std::pair<QString, bool>> changes;
    {
        const std::lock_guard lock(m_entriesLock);
        for (LanguageEntry& entry : m_entries) {
            const bool marked = mark(entry.languageCode);
            if (entry.marked != marked)
                changes.append({entry.languageCode, marked});
            entry.marked = marked;
        }
    }
    if (save)
        savePreferedLanguages();
    for (const auto& [code, marked] : std::as_const(changes))
        emit languageMarkChanged(code, marked);
}

void VTRLLanguagesSearchController::setLanguageMarked(const QString& code, bool marked)
{
    {
        const std::lock_guard lock(m_entriesLock);
        const auto index = m_byCode.find(code);
        if (index == m_byCode.end())
            return;
        m_entries[*index].marked = marked;
    }
    savePreferedLanguages();
    emit languageMarkChanged(code, marked);
}

void VTRLLanguagesSearchController::savePreferedLanguages() const
{
    QVariantList codes;
    for (const QString& code : markedCodes())
        codes.append(code);
    VTRLConfigurationFileAuxiliaries::writePropertyList(codes, QLatin1String(kConfigurationName));
}

QStringList VTRLLanguagesSearchController::markedCodes() const
{
    QStringList codes;
    const std::shared_lock lock(m_entriesLock);
    for (const LanguageEntry& entry : std::as_const(m_entries))
        if (entry.marked)
            codes.append(entry.languageCode);
    return codes;
}

QList<VTRLLanguagesSearchController::LanguageEntry> VTRLLanguagesSearchController::preferedLanguages() const
{
    std::unique_lock lock(m_entriesLock);
    while (!m_named) {
        // Looked up without the lock, which the scans take for every pack; a load in the
        // meantime makes these names stale, and they are looked up again.
        QStringList codes;
        codes.reserve(m_entries.size());
        for (const LanguageEntry& entry : std::as_const(m_entries))
            codes.append(entry.languageCode);
        const QList<QByteArray> locales = m_nameLocales;
        const quint64 generation = m_generation;
        lock.unlock();
        const QList<std::optional<QString>> names =
            VTRLLanguageAuxiliaries::displayNamesForLanguageCodes(codes, locales);
        lock.lock();
        if (generation != m_generation || m_named)
            continue;
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_entries[i].name = names[i].value_or(codes[i]);
        m_named = true;
    }
    return m_entries;
}

QVariantList VTRLLanguagesSearchController::preferedLanguagesList() const
{
    QVariantList list;
    for (const LanguageEntry& entry : preferedLanguages())
        list.append(QVariantMap{{QStringLiteral("languageCode"), entry.languageCode},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("marked"), entry.marked}});
    return list;
}

bool VTRLLanguagesSearchController::isPreferedLanguage(const QString& code) const
{
    const std::shared_lock lock(m_entriesLock);
    const auto index = m_byCode.find(code);
    return index != m_byCode.end() && m_entries[*index].marked;
}

// ---- Scans ----

QList<QUrl> VTRLLanguagesSearchController::searchDirectoryURLs()
{
    return URLAdditions::fileURLSet(
        platform::searchPaths(platform::Folder::Applications, platform::UserDomain | platform::LocalDomain));
}

QUrl VTRLLanguagesSearchController::resourceURLForBundleAtURL(const QUrl& url)
{
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    return bundle.isValid() ? QUrl::fromLocalFile(bundle.resourcePath()) : QUrl();
}

QMap<QString, std::shared_ptr<VTRLBundle>>
VTRLLanguagesSearchController::packsOfApplication(const QUrl& application, bool nameFallback) const
{
    QMap<QString, std::shared_ptr<VTRLBundle>> packs;
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    if (revisor && revisor->systemPathProtectionManager()->isProtectedSystemPathAtURL(application))
        return packs;
    // Removing folders from a signed application would break its signature.
    if (VTRLBundleProtectionManager().isCodeSignedBundleAtURL(application))
        return packs;
    const QMap<QString, QString> deletable =
        VTRLLanguageAuxiliaries::deletableLocalizationsOfBundleAtURL(application);
    if (deletable.isEmpty())
        return packs;
    const std::shared_ptr<VTRLIconCache> cache = iconCache();
    const std::shared_ptr<VTRLIcon> icon = cache ? cache->iconForFileAtURL(application) : nullptr;
    QString name = VTRLLanguageAuxiliaries::displayNameForBundleAtURL(application);
    if (name.isEmpty() && nameFallback)
        name = VTRLLanguageAuxiliaries::localizedLastPathComponent(application);
    const QString resources = resourceURLForBundleAtURL(application).toLocalFile();
    const std::optional<QHash<QString, quint64>> sizes = packSizesInFolder(resources, deletable);
    for (auto it = deletable.cbegin(); it != deletable.cend(); ++it) {
        const QString folder = resources + u'/' + it.value() + QStringLiteral(".lproj");
        std::optional<quint64> size;
        if (sizes) {
            const auto found = sizes->constFind(it.value());
            if (found != sizes->cend())
                size = *found;
        } else if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) {
            size = URLAdditions::filesize(QUrl::fromLocalFile(folder));
        }
        if (!size) {
            packs.insert(it.key(), nullptr); // the language is known, without a pack
            continue;
        }
        const QUrl url = QUrl::fromLocalFile(folder);
        auto pack = std::make_shared<VTRLBundle>();
        pack->setURL(url);
        pack->setIcon(icon);
        pack->setFilesize(*size);
        pack->setDisplayName(name);
        pack->setSelected(isPreferedLanguage(it.key()));
        packs.insert(it.key(), pack);
    }
    return packs;
}

void VTRLLanguagesSearchController::search()
{
    using platform::WalkAction;
    // The packages in the Applications folders, in the order of the walk. Each is looked
    // at on its own below; the walk itself only lists them.
    QList<QUrl> packages;
    platform::DirectoryWalker::Options options;
    options.includeHidden = false;
    options.descendIntoPackages = false;
    const auto visit = [&](const platform::WalkEntry& entry) {
        if (!entry.isDirectory())
            return WalkAction::SkipChildren; // links, aliases and files: no application bundle
        if (!entry.isPackage())
            return WalkAction::Continue;
        packages.append(QUrl::fromLocalFile(entry.path()));
        return WalkAction::SkipChildren;
    };
    for (const QUrl& folder : searchDirectoryURLs())
        platform::DirectoryWalker::walk(folder.toLocalFile(), options, visit);

    // Each application's packs, and which of them may be offered, found on several
    // threads at once; the answers keep the order of the walk, so that they are merged
    // as one thread would have.
    struct Found
    {
        QMap<QString, std::shared_ptr<VTRLBundle>> packs;
        QSet<const VTRLPath*> offerable;
    };
    std::vector<Found> found(size_t(packages.size()));
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    forEachIndexInParallel(found.size(), [&](size_t i) {
        // Each application's Info.plist and localizations are read once, into a cache of
        // its own: they are read on this thread only, and a cache the threads shared would
        // make them wait for each other.
        const platform::Bundle::CacheScope scope(platform::Bundle::makeCache());
        const QUrl& url = packages[qsizetype(i)];
        if (!fileManager->isApplicationAtURL(url))
            return;
        found[i].packs = packsOfApplication(url, true);
        for (const std::shared_ptr<VTRLBundle>& pack : std::as_const(found[i].packs))
            if (pack && isOfferablePackAtURL(pack->url()))
                found[i].offerable.insert(pack.get());
    });
    QMap<QString, VTRLPathSet> packsByCode;
    QSet<const VTRLPath*> offerable;
    for (const Found& application : found) {
        for (auto it = application.packs.cbegin(); it != application.packs.cend(); ++it) {
            VTRLPathSet& same = packsByCode[it.key()];
            if (it.value())
                same.insert(it.value());
        }
        offerable.unite(application.offerable);
    }

    // Each language's filtered copy is made here from the offerability found above, for
    // shouldPublishResult() and prepareResult() to take.
    FilteredCopies filteredCopies;
    t_filteredCopies = &filteredCopies;
    const auto forget = qScopeGuard([] { t_filteredCopies = nullptr; });
    for (auto it = packsByCode.cbegin(); it != packsByCode.cend(); ++it) {
        const std::shared_ptr<VTRLLanguage> language = languageOf(it.key(), isPreferedLanguage(it.key()));
        language->setPacksWithTheirSize(it.value());
        const std::shared_ptr<VTRLLanguage> copy = VTRLCopyOf(*language);
        VTRLPathSet kept;
        for (const VTRLPathPtr& pack : language->packs())
            if (offerable.contains(pack.get()))
                kept.insert(pack);
        copy->setPacks(kept);
        filteredCopies.insert_or_assign(language.get(), copy);
        addResult(language);
    }
}

void VTRLLanguagesSearchController::languagesOfApplicationBundlesAtURLs(const QList<QUrl>& urls,
                                                                        LanguagesHandler handler)
{
    // The work asks its own operation whether it was cancelled.
    auto itself = std::make_shared<std::weak_ptr<platform::Operation>>();
    auto operation = std::make_shared<platform::BlockOperation>([this, urls, handler = std::move(handler),
                                                                 itself] {
        const std::weak_ptr<platform::Operation> weakOperation = *itself;
        QMap<QString, std::shared_ptr<VTRLLanguage>> byCode;
        std::optional<VTRLObjectSet<VTRLLanguage>> found;
        const platform::Bundle::CacheScope scope(platform::Bundle::makeCache());
        for (const QUrl& url : urls) {
            const QMap<QString, std::shared_ptr<VTRLBundle>> packs = packsOfApplication(url, false);
            for (auto it = packs.cbegin(); it != packs.cend(); ++it) {
                std::shared_ptr<VTRLLanguage>& language = byCode[it.key()];
                if (!language)
                    language = languageOf(it.key(), isPreferedLanguage(it.key()));
                // The packs of an excluded or blacklisted application (or folder) are no
                // more offered here than by the whole search.
                if (!it.value() || !isOfferablePackAtURL(it.value()->url()))
                    continue;
                VTRLPathSet packsOfLanguage = language->packs();
                packsOfLanguage.insert(it.value());
                language->setPacks(packsOfLanguage);
                language->setFilesize(language->filesize().value_or(0) + it.value()->filesize().value_or(0));
                if (!found)
                    found.emplace();
                found->insert(language);
            }
        }
        const std::shared_ptr<platform::Operation> self = weakOperation.lock();
        if (!self || self->isCancelled())
            return;
        // A stop that comes while the answer travels to the main thread still holds it back.
        platform::MainQueue::async([handler, found, self] {
            if (!self->isCancelled() && handler)
                handler(found);
        });
    });
    *itself = operation;
    startOperation(operation);
}

// ---- Results ----

bool VTRLLanguagesSearchController::isOfferablePackAtURL(const QUrl& url)
{
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    return !revisor || (!revisor->directoryExclusionManager()->isExcludedFileAtURL(url) &&
                        !revisor->blacklistManager()->isBlacklistedFileAtURL(url));
}

std::shared_ptr<VTRLLanguage>
VTRLLanguagesSearchController::languageCopyWithFilteredURLs(const VTRLLanguage& language) const
{
    const std::shared_ptr<VTRLLanguage> copy = VTRLCopyOf(language);
    VTRLPathSet kept;
    for (const VTRLPathPtr& pack : language.packs())
        if (isOfferablePackAtURL(pack->url()))
            kept.insert(pack);
    copy->setPacks(kept);
    return copy;
}

bool VTRLLanguagesSearchController::shouldPublishResult(const VTRLModelObjectPtr& result)
{
    const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result);
    if (!language)
        return false;
    if (t_filteredCopies) {
        const auto made = t_filteredCopies->find(language.get());
        if (made != t_filteredCopies->end()) {
            if (!made->second->packs().empty())
                return true;
            t_filteredCopies->erase(made);
            return false;
        }
    }
    return !languageCopyWithFilteredURLs(*language)->packs().empty();
}

VTRLModelObjectPtr VTRLLanguagesSearchController::prepareResult(const VTRLModelObjectPtr& result)
{
    const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result);
    if (!language)
        return nullptr;
    if (t_filteredCopies) {
        const auto made = t_filteredCopies->find(language.get());
        if (made != t_filteredCopies->end()) {
            std::shared_ptr<VTRLLanguage> copy = std::move(made->second);
            t_filteredCopies->erase(made);
            return copy;
        }
    }
    return languageCopyWithFilteredURLs(*language);
}

void VTRLLanguagesSearchController::invalidate()
{
    const std::lock_guard lock(controllerLock());
    rawResults().clear();
    preparedResults().clear();
    resultMap().clear();
}

std::shared_ptr<VTRLLanguage> VTRLLanguagesSearchController::languageForPack(const VTRLPathPtr& pack) const
{
    if (!pack)
        return nullptr;
    for (const VTRLModelObjectPtr& published : results()) {
        const auto language = std::dynamic_pointer_cast<VTRLLanguage>(published);
        if (language && language->packs().contains(pack))
            return language;
    }
    return nullptr;
}

void VTRLLanguagesSearchController::notePathsWereDeleted(const QList<VTRLModelObjectPtr>& packs)
{
    VTRLPathSet deleted;
    for (const VTRLModelObjectPtr& object : packs)
        if (auto pack = std::dynamic_pointer_cast<VTRLPath>(object))
            deleted.insert(std::move(pack));
    QList<std::shared_ptr<VTRLLanguage>> emptied;
    {
        const std::lock_guard lock(controllerLock());
        for (const VTRLPathPtr& pack : deleted) {
            const std::shared_ptr<VTRLLanguage> language = languageForPack(pack);
            if (!language || emptied.contains(language))
                continue;
            VTRLPathSet remaining;
            for (const VTRLPathPtr& kept : language->packs())
                if (!deleted.contains(kept))
                    remaining.insert(kept);
            if (remaining.empty())
                emptied.append(language);
            else if (remaining.size() != language->packs().size())
                language->setPacksWithTheirSize(remaining);
        }
    }
    for (const std::shared_ptr<VTRLLanguage>& language : std::as_const(emptied))
        removeResult(language);
}
