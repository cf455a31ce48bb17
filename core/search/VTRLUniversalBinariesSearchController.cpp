/*
 * Finds bundles and single tools from which processor architectures can be removed, along two
 * paths: search() runs a metadata query and publishes through the base, while a check of given
 * URLs hands its answer to a handler. Both build a bundle through thinnableBundleAtURL(), which
 * walks it for executables and then narrows what each may lose to what the whole bundle can spare.
 * Two shared signals govern stopping: m_cancel ends the work in progress and is cleared again for
 * the next, while m_stops only grows and so marks earlier checks as stale.
 */
#include "core/search/VTRLUniversalBinariesSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLBundleProtectionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/VTRLMetadataQuery.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/query/MetadataItem.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

constexpr char kFrameworkExtension[] = "framework";

// Applications, frameworks and executables, by their type trees.
QString queryText()
{
    // An item's type tree holds its own type and the types it conforms to, so one comparison per
    // kind also matches derived types.
    const QString tree = QLatin1String(platform::MetadataAttribute::kContentTypeTree);
    return QStringLiteral("(%1 == 'com.apple.application') || (%1 == 'public.unix-executable') || "
                          "(%1 == 'com.apple.framework')")
        .arg(tree);
}

// A package, or a folder named like a framework: what is searched as a bundle.
bool isBundleAtURL(const QUrl& url)
{
    // The suffix is compared in lower case, so "Foo.Framework" counts as well. The directory test
    // keeps out a plain file that merely has that suffix.
    return URLAdditions::isPackage(url) ||
           (URLAdditions::isDirectory(url) &&
            QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String(kFrameworkExtension));
}

bool isCodeSignedBundleAtURL(const QUrl& url)
{
    // Without a revisor a temporary manager answers instead, so signed bundles are still
    // recognised.
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    return revisor ? revisor->bundleProtectionManager()->isCodeSignedBundleAtURL(url)
                   : VTRLBundleProtectionManager().isCodeSignedBundleAtURL(url);
}

bool isProtectedSystemPathAtURL(const QUrl& url)
{
    // Unlike the code-signing test above, this one has no fallback: without a revisor no path
    // counts as protected.
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    return revisor && revisor->systemPathProtectionManager()->isProtectedSystemPathAtURL(url);
}

// The family whose architectures a machine of the given family also runs, or of which
// it is the 64-bit form.
QString siblingFamily(const QString& family)
{
    // Each pair is entered in both directions. A family that is not listed gives a null string,
    // which the caller reads as having no sibling.
    static const QHash<QString, QString> siblings{{QStringLiteral("i386"), QStringLiteral("x86_64")},
                                                  {QStringLiteral("x86_64"), QStringLiteral("i386")},
                                                  {QStringLiteral("ppc"), QStringLiteral("ppc64")},
                                                  {QStringLiteral("ppc64"), QStringLiteral("ppc")}};
    return siblings.value(family);
}

// Used for bundles and executables alike. The localized URL is set only when there is one, and
// without an icon cache the item simply gets no icon.
template <class T> std::shared_ptr<T> makePath(const QUrl& url, const std::shared_ptr<VTRLIconCache>& icons)
{
    const auto path = std::make_shared<T>();
    path->setURL(url);
    if (const std::optional<QUrl> localized = VTRLLanguageAuxiliaries::localizedFileURL(url))
        path->setLocalizedURL(*localized);
    if (icons)
        path->setIcon(icons->iconForFileAtURL(url));
    return path;
}

QSet<QString> toSet(const QStringList& names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

} // namespace

VTRLUniversalBinariesSearchController::VTRLUniversalBinariesSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent)
{}

VTRLUniversalBinariesSearchController::~VTRLUniversalBinariesSearchController()
{
    // The work still queued runs this object's code: it ends before the members go.
    m_cancel = true;
    // Answers already on their way to the main thread hold this counter, not the controller. The
    // new count differs from the one they captured, so they drop themselves.
    ++*m_stops;
    cancelAllOperations(true);
}

void VTRLUniversalBinariesSearchController::stopSearch(bool wait)
{
    {
        // The lock keeps search() from resetting m_query between the test and the call.
        const std::lock_guard lock(m_queryLock);
        if (m_query)
            m_query->cancel();
    }
    m_cancel = true;
    // The flag may be cleared by the next piece of work, so it cannot tell an older check that it
    // was stopped. The count is never lowered and can.
    ++*m_stops;
    VTRLPathSearchController::stopSearch(wait);
    // Without a wait, work may still be running that has to find the flag set, so it stays set;
    // search() and the check clear it themselves.
    if (wait)
        m_cancel = false;
}

QList<QUrl> VTRLUniversalBinariesSearchController::searchDirectories()
{
    QStringList paths = platform::allApplicationsSearchPaths(platform::UserDomain | platform::LocalDomain);
    paths << platform::folderPath(platform::Folder::Desktop, platform::UserDomain)
          << platform::folderPath(platform::Folder::Downloads, platform::UserDomain);
    // Cleaning makes "/Applications/" and "/Applications" the same string, which
    // removeDuplicates() needs. A folder that has no path stays empty and is dropped just below.
    for (QString& path : paths)
        path = QDir::cleanPath(path);
    paths.removeAll(QString());
    paths.sort();
    paths.removeDuplicates();
    QList<QUrl> urls;
    for (const QString& path : std::as_const(paths))
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

QList<std::shared_ptr<VTRLExecutableFile>>
VTRLUniversalBinariesSearchController::thinnableApplicationsAtURL(const QUrl& url)
{
    QList<std::shared_ptr<VTRLExecutableFile>> found;
    if (!url.isLocalFile())
        return found;
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    const std::shared_ptr<VTRLIconCache> icons = iconCache();
    platform::DirectoryWalker::Options options;
    options.includeHidden = false;
    options.descendIntoPackages = true;
    // The walker reads the same flag that stopSearch() sets, so the list may be partial after a
    // stop. That does no lasting harm: search() withdraws its results and a check drops its
    // answer.
    options.cancel = &m_cancel;
    platform::DirectoryWalker::walk(url.toLocalFile(), options, [&](const platform::WalkEntry& entry) {
        // Folders are entered (packages too); links are never followed.
        if (entry.isDirectory() || entry.isSymlink())
            return platform::WalkAction::Continue;
        const QUrl item = QUrl::fromLocalFile(entry.path());
        bool iOSApplication = false;
        // The order matters: isApplicationAtURL() fills in iOSApplication, which is read only
        // after that call has said yes. The variable starts as false for each entry, so no value
        // carries over from the previous one.
        if (URLAdditions::isAlias(item) || !fileManager->isApplicationAtURL(item, &iOSApplication) ||
            iOSApplication)
            return platform::WalkAction::Continue;
        // A file with nothing removable is left out of the list, so it does not count when the
        // families common to all executables are worked out. Nothing is trimmed from it either.
        const QStringList deletable = fileManager->deletableArchitecturesOfApplicationAtURL(item);
        if (deletable.isEmpty())
            return platform::WalkAction::Continue;
        const auto executable = makePath<VTRLExecutableFile>(item, icons);
        executable->setArchitectures(
            toSet(fileManager->architecturesOfApplicationAtURL(item).value_or(QStringList())));
        executable->setDeletableArchitectures(toSet(deletable));
        found.append(executable);
        return platform::WalkAction::Continue;
    });
    return found;
}

void VTRLUniversalBinariesSearchController::updateDeletableArchitecturesInApplicationBundle(
    const std::shared_ptr<VTRLApplicationBundle>& bundle)
{
    if (!bundle)
        return;
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    const QString machineFamily = fileManager->CPUTypeForSubtype(platform::SystemInfo::machine());
    const QString sibling = siblingFamily(machineFamily);
    const QList<std::shared_ptr<VTRLExecutableFile>> executables = bundle->executableFiles();

    // Each executable counts once for every family it holds: one with two architectures
    // of a family must not make up for another that has none, whose slices would then
    // all be removable.
    QHash<QString, qsizetype> holders;
    for (const std::shared_ptr<VTRLExecutableFile>& executable : executables) {
        // Breaking off leaves every count below the number of executables, so no family can be
        // kept and all removable sets are cleared. A half-counted bundle therefore offers nothing
        // for removal.
        if (m_cancel)
            break;
        QSet<QString> families;
        for (const QString& architecture : executable->architectures())
            if (const QString family = fileManager->CPUTypeForSubtype(architecture); !family.isEmpty())
                families.insert(family);
        for (const QString& family : std::as_const(families))
            ++holders[family];
    }
    const qsizetype count = executables.size();
    QString kept;
    // Example for an x86_64 machine and two executables, one holding the families i386 and x86_64,
    // the other i386 and ppc: x86_64 is counted once, which is not 2, but its sibling i386 is
    // counted twice, so i386 is kept. Had the second held only ppc, neither would reach 2 and kept
    // would stay empty.
    if (!machineFamily.isEmpty() && holders.value(machineFamily) == count)
        kept = machineFamily;
    else if (!sibling.isEmpty() && holders.value(sibling) == count)
        kept = sibling;

    const QStringList keptNames =
        kept.isEmpty() ? QStringList() : fileManager->CPUSubtypesForType(kept).value_or(QStringList());
    for (const std::shared_ptr<VTRLExecutableFile>& executable : executables) {
        // With no common family every set becomes empty, which also overwrites what the file
        // manager had called deletable for the single file.
        QSet<QString> deletable = kept.isEmpty() ? QSet<QString>() : executable->deletableArchitectures();
        for (const QString& name : keptNames)
            deletable.remove(name);
        executable->setDeletableArchitectures(deletable);
    }
}

std::shared_ptr<VTRLApplicationBundle>
VTRLUniversalBinariesSearchController::thinnableBundleAtURL(const QUrl& url)
{
    const QList<std::shared_ptr<VTRLExecutableFile>> executables = thinnableApplicationsAtURL(url);
    if (executables.isEmpty())
        return nullptr;
    const auto bundle = makePath<VTRLApplicationBundle>(url, iconCache());
    bundle->setExecutableFiles(executables);
    updateDeletableArchitecturesInApplicationBundle(bundle);
    return bundle;
}

std::shared_ptr<VTRLExecutableFile>
VTRLUniversalBinariesSearchController::thinnableToolAtURL(const QUrl& url) const
{
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    const QStringList deletable = fileManager->deletableArchitecturesOfApplicationAtURL(url);
    const QStringList architectures =
        fileManager->architecturesOfApplicationAtURL(url).value_or(QStringList());
    // A file with a single architecture is turned down whatever the file manager calls deletable,
    // since nothing would be left after removing it.
    if (deletable.isEmpty() || architectures.size() < 2)
        return nullptr;
    const auto tool = makePath<VTRLExecutableFile>(url, iconCache());
    tool->setArchitectures(toSet(architectures));
    tool->setDeletableArchitectures(toSet(deletable));
    return tool;
}

void VTRLUniversalBinariesSearchController::universalBinariesOfApplciationAtURLs(
    const QList<QUrl>& urls, CompletionHandler completionHandler)
{
    // Read on the caller's thread before the operation is queued, so that a stop arriving while
    // the check still waits its turn is noticed as well.
    const quint64 stopsBefore = m_stops->load();
    // The operation looks at itself: a cancel that reaches it while it runs drops its answer.
    const auto self = std::make_shared<std::weak_ptr<platform::Operation>>();
    const auto operation = std::make_shared<platform::BlockOperation>(
        [this, urls, completionHandler = std::move(completionHandler), stops = m_stops, stopsBefore, self] {
            // A flag left over from an earlier stop would end this check at once. Clearing it
            // loses no stop meant for this check, because the count has moved and current() will
            // say so.
            m_cancel = false;
            BundleSet found;
            for (const QUrl& url : urls) {
                if (m_cancel)
                    break;
                // These bundles do not pass through shouldPublishResult(), so signed ones have to
                // be turned down here. Testing before thinnableBundleAtURL() also spares walking
                // the folders of a bundle that cannot qualify.
                if (isProtectedSystemPathAtURL(url) || isCodeSignedBundleAtURL(url) || !isBundleAtURL(url))
                    continue;
                if (const std::shared_ptr<VTRLApplicationBundle> bundle = thinnableBundleAtURL(url))
                    found.insert(bundle);
            }
            // Captures only shared state and not the controller, because the copy run on the main
            // thread may outlive it. When the operation is already gone, lock() gives null and the
            // count alone decides.
            const auto current = [stops, stopsBefore, self] {
                const std::shared_ptr<platform::Operation> operation = self->lock();
                return stops->load() == stopsBefore && !(operation && operation->isCancelled());
            };
            const bool answer = current();
            m_cancel = false;
            if (!answer)
                return;
            std::optional<BundleSet> bundles;
            if (!found.empty())
                bundles = std::move(found);
            // A stop that comes before the main thread gets to it still drops the answer.
            platform::MainQueue::async([completionHandler, bundles, current] {
                if (current() && completionHandler)
                    completionHandler(bundles);
            });
        });
    *self = operation;
    // The operation may run as soon as it is started, so self has to be filled in before. It is a
    // weak pointer because the operation owns the lambda that holds it: a strong one would form a
    // cycle and neither would be freed.
    startOperation(operation);
}

bool VTRLUniversalBinariesSearchController::shouldPublishResult(const VTRLModelObjectPtr& result)
{
    // A result that is not a path has no URL to test, so the base rule alone decides on it.
    const auto path = std::dynamic_pointer_cast<VTRLPath>(result);
    if (path && isCodeSignedBundleAtURL(path->url()))
        return false;
    return VTRLPathSearchController::shouldPublishResult(result);
}

void VTRLUniversalBinariesSearchController::search()
{
    removeAllResults();
    m_cancel = false;

    const auto query = std::make_shared<VTRLMetadataQuery>();
    query->setSearchScopes(searchDirectories());
    query->setString(queryText());
    query->setAttributes({QLatin1String(platform::MetadataAttribute::kPath)});
    {
        const std::lock_guard lock(m_queryLock);
        m_query = query;
        // A stop that came before the query was there still ends it.
        if (m_cancel)
            query->cancel();
    }
    const QVariantList found = query->executeSynchronous();

    for (const QVariant& value : found) {
        if (m_cancel) {
            removeAllResults();
            break;
        }
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            continue;
        const QUrl url = QUrl::fromLocalFile(value.toString());
        // A bundle is judged by the executables beneath it, anything else as a single file. Signed
        // bundles are walked here too and are held back only by shouldPublishResult().
        if (isBundleAtURL(url)) {
            if (const std::shared_ptr<VTRLApplicationBundle> bundle = thinnableBundleAtURL(url))
                addResult(bundle);
        } else if (const std::shared_ptr<VTRLExecutableFile> tool = thinnableToolAtURL(url)) {
            addResult(tool);
        }
    }
    // A stop may arrive while the last item is being examined, after the loop's last look at the
    // flag, so the results are withdrawn here as well.
    if (m_cancel)
        removeAllResults();

    {
        const std::lock_guard lock(m_queryLock);
        // Once the query is let go, a later stopSearch() finds none and does not cancel one that
        // has already finished.
        m_query.reset();
    }
    m_cancel = false;
}
