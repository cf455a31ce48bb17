// The related-files search of one application (VTRLApplicationsSearchController.h).

#include "core/search/VTRLApplicationsSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "core/search/RelatedFileNames.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/VTRLMetadataQuery.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

using Search = VTRLApplicationsSearchController;

// The result is the key under which records are compared and stored, so two spellings of one path
// must come out equal: "/home/a/x/../y/" gives "/home/a/y". The cleaning is textual and resolves
// no links. A URL that is not a local file gives an empty path, which the callers have to expect.
QString cleanPathOf(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// The root counts as one component, so "/" gives 1 and "/home/a" gives 3. A folder's count is one
// lower than that of its direct content, which the tree building relies on to go level by level.
// The path must be clean.
qsizetype componentCount(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts).size() + 1;
}

// Something is at the path; a dangling link counts.
bool somethingAt(const QString& path)
{
    // exists() follows a link and is false when the target is gone, so the link itself has to be
    // asked about separately.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A file without a rating counts as 0, the least sure, so it pulls down the minimum of any folder
// that holds it.
double ratingOf(const VTRLRelatedFile& file)
{
    return file.rating().value_or(0);
}

QList<QUrl> fileURLs(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// The record at the path in the trees, depth first; null when none is (or the path is empty).
VTRLRelatedFilePtr recordAtPath(const QList<VTRLRelatedFilePtr>& files, const QString& path)
{
    // A URL that is not a local file also cleans to an empty path; without this test two such
    // paths would compare equal.
    if (path.isEmpty())
        return {};
    for (const VTRLRelatedFilePtr& file : files) {
        if (cleanPathOf(file->url()) == path)
            return file;
        // The content of a record is searched before its next sibling, so the whole forest is
        // covered although the caller passes only its top records.
        if (VTRLRelatedFilePtr found = recordAtPath(file->children(), path))
            return found;
    }
    return {};
}

// Hidden items and the insides of packages are skipped; a cancel of the search ends the walk.
platform::DirectoryWalker::Options libraryWalkOptions(const VTRLRelatedFilesSearchContext& context, int depth)
{
    platform::DirectoryWalker::Options options;
    options.descendIntoPackages = false;
    options.includeHidden = false;
    options.maxDepth = depth;
    // The walk keeps a pointer to the flag, not a copy of its value, so a cancel from another
    // thread reaches a walk under way. The context must therefore outlive the options; the callers
    // hold it by shared pointer until their walks are done.
    options.cancel = &context.cancelFlag();
    return options;
}

} // namespace

// ---- Entries -----------------------------------------------------------------------------

void VTRLApplicationsSearchController::searchRelatedFilesForApplicationAtURL(
    const QUrl& url, bool useKwivo, StartBlock startBlock, ApplicationCompletionBlock completionBlock)
{
    // A null application needs no test here: the search below then starts nothing but still calls
    // its completion, and the caller's block receives the null.
    const VTRLApplicationBundlePtr application = addApplicationWithURL(url, true);
    searchRelatedFilesForApplication(
        application, useKwivo, std::move(startBlock),
        [application, completionBlock = std::move(completionBlock)] {
            if (completionBlock)
                platform::MainQueue::async([application, completionBlock] { completionBlock(application); });
        });
}

void VTRLApplicationsSearchController::searchRelatedFilesForApplication(
    const VTRLApplicationBundlePtr& application, bool useKwivo, StartBlock startBlock,
    CompletionBlock completionBlock)
{
    VTRLRelatedFilesSearchContextPtr context;
    {
        // The test for an existing result and the registration share one lock, the same one the
        // run holds when it stores its result. An application that already has its related files
        // is not searched again.
        const std::lock_guard lock(m_relatedFilesSearchesLock);
        if (application && !application->relatedFiles()) {
            context = std::make_shared<VTRLRelatedFilesSearchContext>(application);
            m_relatedFilesSearches.append(context);
        }
    }
    // With a null application or a result already there, the caller still gets its completion,
    // posted to the main queue, but no start block is called.
    if (!context) {
        if (completionBlock)
            platform::MainQueue::async(completionBlock);
        return;
    }
    // The body calls the blocks; a search the queue drops unrun (the program quits) still
    // calls its completion block from the operation's.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto operation = std::make_shared<platform::BlockOperation>(
        [this, context, useKwivo, startBlock, completionBlock, ran] {
            ran->store(true);
            runRelatedFilesSearch(context, useKwivo, startBlock, completionBlock);
        });
    // This completion also follows an ordinary run, where the body has already finished the
    // search; testing the flag keeps the caller's block from being called twice. The flag is
    // shared because two separate blocks use it.
    operation->setCompletionBlock([this, context, completionBlock, ran] {
        if (!ran->load())
            finishRelatedFilesSearch(context, completionBlock);
    });
    // The context gets its operation before the start, because the body may run on another thread
    // as soon as the operation is started.
    context->setOperation(operation);
    startOperation(operation);
}

void VTRLApplicationsSearchController::cancelRelatedFileSearch()
{
    {
        // Queued searches are flagged too, not just the running one. A queued one that runs later
        // still calls its blocks, but its walks and its query stop at the flag and it stores no
        // result.
        const std::lock_guard lock(m_relatedFilesSearchesLock);
        for (const VTRLRelatedFilesSearchContextPtr& context : std::as_const(m_relatedFilesSearches))
            context->setCancel(true);
    }
    // The first lock has been released by now. The two locks are not held together anywhere here,
    // so their order cannot cause a deadlock.
    const std::lock_guard lock(m_currentLock);
    if (m_currentContext)
        m_currentContext->setCancel(true);
    // The flag alone would be noticed only when the query delivers its next result, so the query
    // is told directly. Holding the lock keeps it from being reset in the meantime.
    if (m_metadataQuery)
        m_metadataQuery->cancel();
}

QList<VTRLRelatedFilesSearchContextPtr> VTRLApplicationsSearchController::relatedFilesSearches() const
{
    // The caller gets its own copy of the list and can go through it without the lock while
    // searches come and go.
    const std::lock_guard lock(m_relatedFilesSearchesLock);
    return m_relatedFilesSearches;
}

VTRLRelatedFilesSearchContextPtr VTRLApplicationsSearchController::currentContext() const
{
    const std::lock_guard lock(m_currentLock);
    return m_currentContext;
}

// ---- The run -----------------------------------------------------------------------------

void VTRLApplicationsSearchController::runRelatedFilesSearch(const VTRLRelatedFilesSearchContextPtr& context,
                                                             bool useKwivo, const StartBlock& startBlock,
                                                             const CompletionBlock& completionBlock)
{
    {
        // This must come before the sources run: the query and the folder searches fetch their
        // context through currentContext() and return without looking when there is none.
        const std::lock_guard lock(m_currentLock);
        m_currentContext = context;
    }
    // The search waits here until the start block has returned on the main thread, so the main
    // thread must not itself be waiting for this search.
    if (startBlock)
        platform::MainQueue::sync(startBlock);
    const VTRLApplicationBundlePtr application = context->app();
    if (application->isRelic())
        addResult(application);
    // The sources each read the application's facts (its parts, the names its files may
    // carry); the run reads them once.
    const platform::Bundle::CacheScope bundles(platform::Bundle::makeCache());

    // The sources share one map from clean path to record. A path found by several of them keeps a
    // single record whose source bits add up, for instance kSourceName from a folder search and
    // kSourceDaemon from the daemon.
    RelatedFileMap found;
    addApplication(application, found);
    fetchRelatedFilesFromSpotlight(application, found);
    searchRelatedFilesInLibraries(application, found);
    if (!application->isRelic())
        fetchRelatedFilesFromDaemon(application, found);
    if (useKwivo)
        fetchRelatedFilesFromKwivo(application, found);

    RelatedFileSet result;
    QList<std::shared_ptr<VTRLIcon>> icons;
    for (const VTRLRelatedFilePtr& file : std::as_const(found)) {
        if (shouldIgnoreRelateFile(file, application))
            continue;
        updateRelatedFileType(file, application);
        updateRelatedFileRating(file, application);
        // The rating has to be set before this test reads it. Both sides are compared as float, so
        // that a rating equal to the threshold is not lost to the extra digits of a double.
        if ((file->source() & kSourceCommunity) && float(ratingOf(*file)) < kCommunityRatingThreshold)
            continue;
        holdBackUsersOwnFile(file);
        // Measuring a folder can take long, so it comes after the filters and is not spent on
        // files that are dropped. The cancel flag goes along for the same reason.
        file->setFilesize(URLAdditions::filesize(file->url(), &context->cancelFlag()));
        result.insert(file);
        if (std::shared_ptr<VTRLIcon> icon = file->icon())
            icons.append(std::move(icon));
    }
    // The set goes in flat and comes out holding only the top records. The correction after it
    // reads parents and children, so the order of the two steps matters. A cancel skips whatever
    // remains, and the application is then left without a result instead of with a partial one, so
    // a later request can search it again.
    if (!context->cancel())
        buildRelatedFilesHierarchie(result);
    if (!context->cancel())
        correctRatingsAndUpdateAppContainerType(result, application->url());
    if (!context->cancel()) {
        // Under the lock the entries read it with.
        const std::lock_guard lock(m_relatedFilesSearchesLock);
        application->setRelatedFiles(result);
    }
    // This is reached after a cancel as well, so the completion block does not by itself mean that
    // a result was stored.
    finishRelatedFilesSearch(context, completionBlock);
    // The icons load behind the completion, still ahead of the queue's next work: the
    // tree is shown without waiting for every image to be decoded (an icon not loaded
    // yet loads when it is first drawn).
    for (const std::shared_ptr<VTRLIcon>& icon : std::as_const(icons)) {
        if (context->cancel())
            break;
        icon->load();
    }
}

void VTRLApplicationsSearchController::finishRelatedFilesSearch(
    const VTRLRelatedFilesSearchContextPtr& context, const CompletionBlock& completionBlock)
{
    // The block is only posted here and may run before the lines below, so it must not count on
    // the search having left the list.
    if (completionBlock)
        platform::MainQueue::async(completionBlock);
    {
        const std::lock_guard lock(m_relatedFilesSearchesLock);
        m_relatedFilesSearches.removeOne(context);
    }
    const std::lock_guard lock(m_currentLock);
    // A search that was dropped unrun ends here too, possibly while another one is current; the
    // comparison leaves that other context in place.
    if (m_currentContext == context)
        m_currentContext.reset();
}

// ---- Sources -----------------------------------------------------------------------------

VTRLApplicationsSearchController::NameTests
VTRLApplicationsSearchController::nameTestsFor(const VTRLApplicationBundle& application)
{
    NameTests tests;
    tests.identifier = application.identifier().toLower();
    const platform::Bundle bundle = platform::Bundle::atURL(application.url());
    // Null means that the application is not one of the desktop kinds. That decides below whether
    // extra names are added, and later whether names match as words or as any part of a file name.
    const platform::LinuxApplicationKind* kind = platform::linuxApplicationKindOf(bundle);
    const bool desktopKind = kind != nullptr;
    const QFileInfo file(application.filename());
    // A kind whose item is a folder (a deployment, a tree) names it like its application
    // ("org.example.Painter"): its name has no extension to drop, and its first components
    // alone would match every application of the same maker.
    const bool folderKind = kind && kind->isFolder;
    const QString name = folderKind ? file.fileName() : file.completeBaseName();
    QStringList candidates;
    // A name of one or two characters would match far too many files. The limit applies to the
    // item's own name only; the bundle's extra names are taken as they come.
    if (name.size() > 2)
        candidates << name;
    if (desktopKind)
        candidates << bundle.extraNames();
    // Names that differ only in case are kept once: "Kiln" followed by "kiln" leaves the first.
    // The query text uses the original spelling, while sourceFor compares the lower-case list.
    for (const QString& candidate : std::as_const(candidates)) {
        const QString lower = candidate.toLower();
        if (tests.lowerNames.contains(lower))
            continue;
        tests.names << candidate;
        tests.lowerNames << lower;
    }
    tests.desktopKind = desktopKind;
    if (desktopKind)
        tests.foldedOwnNames = RelatedFileNames::foldedOwnNames(bundle);
    return tests;
}

qint64 VTRLApplicationsSearchController::NameTests::sourceFor(const QString& path) const
{
    // Only the last component is compared, so "/home/a/kiln/notes.txt" is tested as "notes.txt"
    // and does not match by its folder's name. Lower-casing here pairs with the lower-case
    // identifier and names.
    const QString lower = path.mid(path.lastIndexOf(u'/') + 1).toLower();
    // A name of the desktop's applications is a word or two that other programs' names hold
    // as well ("kiln" in "kilnworks"): it counts only as a word of its own.
    const auto holds = [&](const QString& name) {
        return desktopKind ? RelatedFileNames::containsWord(lower, name) : lower.contains(name);
    };
    // The bits add up and 0 means no match. With the identifier "org.example.kiln" and the name
    // "kiln", a file "org.example.kiln.conf" holds both under the plain substring test and gets
    // both bits.
    qint64 source = 0;
    // An empty identifier has to be excluded first, since every string contains the empty string
    // and each file would match.
    if (!identifier.isEmpty() && holds(identifier))
        source |= kSourceBundleIdentifier;
    if (std::any_of(lowerNames.cbegin(), lowerNames.cend(), holds))
        source |= kSourceName;
    // The own names are a looser match, so they count only together with a place known for
    // leftovers. Such a hit carries the same bit as one by identifier.
    if (desktopKind && RelatedFileNames::hasOwnName(path, foldedOwnNames) &&
        RelatedFileNames::isLeftoverPlace(path))
        source |= kSourceBundleIdentifier;
    return source;
}

VTRLRelatedFilePtr VTRLApplicationsSearchController::relatedFileWithURL(const QUrl& url,
                                                                        RelatedFileMap& relatedFiles) const
{
    const QString path = cleanPathOf(url);
    // Records exist only for absolute local paths. An empty path comes from a URL of another kind
    // and would otherwise become a key in the map.
    if (path.isEmpty() || !path.startsWith(u'/'))
        return {};
    // A known path returns its existing record, so the caller must add its source bit to those
    // already there, as in source() | bit. Assigning the bit alone would wipe what earlier sources
    // found.
    if (const VTRLRelatedFilePtr known = relatedFiles.value(path))
        return known;
    // A source may report a path that is no longer there; it gets no record, and the callers skip
    // the null.
    if (!somethingAt(path))
        return {};
    auto file = std::make_shared<VTRLRelatedFile>();
    const QUrl location = QUrl::fromLocalFile(path);
    file->setURL(location);
    file->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(location).value_or(QUrl()));
    if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
        file->setIcon(cache->iconForFileAtURL(location));
    relatedFiles.insert(path, file);
    return file;
}

void VTRLApplicationsSearchController::addApplication(const VTRLApplicationBundlePtr& application,
                                                      RelatedFileMap& relatedFiles) const
{
    if (const VTRLRelatedFilePtr file = relatedFileWithURL(application->url(), relatedFiles))
        file->setSource(file->source() | kSourceApplication);
    // An application can consist of more than the item at its URL. Its parts get the same source
    // bit, and a part equal to the URL meets the record made above.
    for (const QString& part : platform::Bundle::atURL(application->url()).parts())
        if (const VTRLRelatedFilePtr file = relatedFileWithURL(QUrl::fromLocalFile(part), relatedFiles))
            file->setSource(file->source() | kSourceApplication);
}

void VTRLApplicationsSearchController::fetchRelatedFilesFromSpotlight(
    const VTRLApplicationBundlePtr& application, RelatedFileMap& relatedFiles)
{
    const QString identifier = application->identifier();
    const NameTests tests = nameTestsFor(*application);
    QStringList clauses;
    // The identifier must begin the file name, while a name may stand anywhere in it; the trailing
    // c ignores case. For "org.example.kiln" and "Kiln" the patterns are org.example.kiln* and
    // *Kiln*.
    if (!identifier.isEmpty())
        clauses << QStringLiteral("(kMDItemFSName == '%1*'c)").arg(escapeString(identifier));
    for (const QString& name : tests.names)
        clauses << QStringLiteral("(kMDItemFSName == '*%1*'c)").arg(escapeString(name));
    const VTRLRelatedFilesSearchContextPtr context = currentContext();
    // Without clauses the text would open with an empty pair of brackets, which is no valid query.
    if (clauses.isEmpty() || !context || context->cancel())
        return;
    // The names first: the type of an item is looked at only when its name matched.
    const QString text = u'(' + clauses.join(QLatin1String(" || ")) +
                         QStringLiteral(") && (kMDItemContentTypeTree != 'com.apple.application')");

    auto query = std::make_shared<VTRLMetadataQuery>();
    query->setString(text);
    query->setAttributes({QStringLiteral("kMDItemPath")});
    {
        // The query is stored before it runs so that cancelRelatedFileSearch can reach it from
        // another thread.
        const std::lock_guard lock(m_currentLock);
        m_metadataQuery = query;
    }
    // A cancel that came before the query was kept did not reach it.
    if (!context->cancel()) {
        // The handler captures local variables by reference, so it may only be called while this
        // call is still running.
        query->executeWithResultHandler([&](const QVariant& result) {
            if (context->cancel())
                return false;
            if (result.typeId() != QMetaType::QString)
                return true;
            const QString path = result.toString();
            // The query matched the names anywhere in an item's name; a desktop application's
            // take only those that hold them as words.
            const qint64 source = tests.sourceFor(path);
            // For other applications a hit is kept even when it adds no source bit, because the
            // query's own match is enough there.
            if (tests.desktopKind && !source)
                return true;
            if (const VTRLRelatedFilePtr file = relatedFileWithURL(QUrl::fromLocalFile(path), relatedFiles))
                file->setSource(file->source() | source);
            return true;
        });
    }
    // The query has ended, so a later cancel must not find it any more.
    const std::lock_guard lock(m_currentLock);
    m_metadataQuery.reset();
}

void VTRLApplicationsSearchController::searchRelatedFilesInLibraries(
    const VTRLApplicationBundlePtr& application, RelatedFileMap& relatedFiles) const
{
    using platform::Folder;
    const unsigned domains = platform::UserDomain | platform::LocalDomain;
    // In these folders an application's files normally lie directly under its name, so one level
    // is enough. Logs are walked in depth further down, since a matching file may lie inside a
    // folder of another name.
    QStringList shallow;
    for (const Folder folder :
         {Folder::Preferences, Folder::PreferencePanes, Folder::ApplicationSupport, Folder::Caches})
        shallow << platform::searchPaths(folder, domains);
    shallow << platform::searchPaths(Folder::SavedApplicationState, platform::UserDomain);
    searchShallowInLibraryDirectories(fileURLs(shallow), application, relatedFiles);
    searchHiddenEntriesOfHome(application, relatedFiles);
    searchDeepInLibraryDirectories(fileURLs(platform::searchPaths(Folder::Logs, domains)), application,
                                   relatedFiles);
    searchInContainerDirectories(application, relatedFiles);
}

void VTRLApplicationsSearchController::searchShallowInLibraryDirectories(
    const QList<QUrl>& directories, const VTRLApplicationBundlePtr& application,
    RelatedFileMap& relatedFiles) const
{
    searchLibraryDirectories(directories, application, relatedFiles, 1);
}

void VTRLApplicationsSearchController::searchDeepInLibraryDirectories(
    const QList<QUrl>& directories, const VTRLApplicationBundlePtr& application,
    RelatedFileMap& relatedFiles) const
{
    searchLibraryDirectories(directories, application, relatedFiles, platform::DirectoryWalker::kMaxDepth);
}

void VTRLApplicationsSearchController::searchLibraryDirectories(const QList<QUrl>& directories,
                                                                const VTRLApplicationBundlePtr& application,
                                                                RelatedFileMap& relatedFiles, int depth) const
{
    const VTRLRelatedFilesSearchContextPtr context = currentContext();
    // Outside a run there is no context and so no cancel flag to hand to the walk.
    if (!context)
        return;
    // The tests read the bundle, so they are built once for all directories and not per entry.
    const NameTests tests = nameTestsFor(*application);
    const platform::DirectoryWalker::Options options = libraryWalkOptions(*context, depth);
    for (const QUrl& directory : directories) {
        if (context->cancel())
            return;
        // The rule for links to folders holds for deep walks only. At depth 1 nothing is entered
        // anyway, so such a link is tested by its name like any other entry.
        platform::DirectoryWalker::walk(
            cleanPathOf(directory), options, [&](const platform::WalkEntry& entry) {
                // A link to a folder is neither tested nor entered; a matching folder is
                // recorded and still entered.
                if (entry.isSymlink() && entry.isLinkToDirectory() && depth > 1)
                    return platform::WalkAction::SkipChildren;
                if (const qint64 source = tests.sourceFor(entry.path()))
                    if (const VTRLRelatedFilePtr file =
                            relatedFileWithURL(QUrl::fromLocalFile(entry.path()), relatedFiles))
                        file->setSource(file->source() | source);
                return platform::WalkAction::Continue;
            });
    }
}

void VTRLApplicationsSearchController::searchHiddenEntriesOfHome(const VTRLApplicationBundlePtr& application,
                                                                 RelatedFileMap& relatedFiles) const
{
    const VTRLRelatedFilesSearchContextPtr context = currentContext();
    if (!context || context->cancel())
        return;
    const NameTests tests = nameTestsFor(*application);
    // Programs on this desktop keep their data in "~/.<name>" as well; the rest of the
    // home is the user's own and is not listed here.
    platform::DirectoryWalker::Options options = libraryWalkOptions(*context, 1);
    // The shared options leave out hidden items, which are the very ones wanted here.
    options.includeHidden = true;
    platform::DirectoryWalker::walk(platform::homeFolder(), options, [&](const platform::WalkEntry& entry) {
        // The depth test leaves out anything that is not directly in the home, and the dot test
        // the user's visible files. "~/.kiln" goes on to the name tests, "~/kiln" does not.
        if (entry.depth() != 1 || !entry.name().startsWith(u'.'))
            return platform::WalkAction::Continue;
        if (const qint64 source = tests.sourceFor(entry.path()))
            if (const VTRLRelatedFilePtr file =
                    relatedFileWithURL(QUrl::fromLocalFile(entry.path()), relatedFiles))
                file->setSource(file->source() | source);
        return platform::WalkAction::Continue;
    });
}

void VTRLApplicationsSearchController::searchInContainerDirectories(
    const VTRLApplicationBundlePtr& application, RelatedFileMap& relatedFiles) const
{
    const VTRLRelatedFilesSearchContextPtr context = currentContext();
    if (!context)
        return;
    const platform::DirectoryWalker::Options options = libraryWalkOptions(*context, 1);
    for (const ContainerOfApplication& container : containersOfApplication(*application)) {
        const QFileInfo info(container.path);
        // A container that is itself a link would lead the walk to a place outside it, so only a
        // real folder is taken.
        if (!info.isDir() || info.isSymLink())
            continue;
        for (const platform::ContainerKindFolder& kind : platform::containerKindFolders(container.layout)) {
            if (context->cancel())
                return;
            const QString path = container.path + u'/' + kind.relativePath;
            platform::DirectoryWalker::walk(path, options, [&](const platform::WalkEntry& entry) {
                // Links and aliases stand for items kept elsewhere, often the user's own folders,
                // and are passed over. What remains needs no name test, because it lies in the
                // application's own container.
                if (entry.isSymlink() || URLAdditions::isAlias(QUrl::fromLocalFile(entry.path())))
                    return platform::WalkAction::Continue;
                if (const VTRLRelatedFilePtr file =
                        relatedFileWithURL(QUrl::fromLocalFile(entry.path()), relatedFiles))
                    file->setSource(file->source() | kSourceContainer);
                return platform::WalkAction::Continue;
            });
        }
    }
}

void VTRLApplicationsSearchController::fetchRelatedFilesFromDaemon(
    const VTRLApplicationBundlePtr& application, RelatedFileMap& relatedFiles) const
{
    VTRLDaemonManager* daemon = VTRLDaemonManager::sharedInstance();
    // The daemon is optional: when it is not running or gives no answer, the search goes on with
    // the other sources.
    if (!daemon || !daemon->running())
        return;
    const std::optional<QVariantList> paths =
        daemon->fetchRelatedFilesOfApplicationAtURL(application->url(), false);
    if (!paths)
        return;
    for (const QVariant& entry : *paths) {
        // Path texts; a daemon that sends one map per file names it under "path".
        const QString path = entry.typeId() == QMetaType::QString
                                 ? entry.toString()
                                 : entry.toMap().value(QStringLiteral("path")).toString();
        // An entry that is neither a text nor a map with a "path" turns into an empty string and
        // is dropped here, together with relative paths.
        if (!path.startsWith(u'/'))
            continue;
        if (const VTRLRelatedFilePtr file = relatedFileWithURL(QUrl::fromLocalFile(path), relatedFiles))
            file->setSource(file->source() | kSourceDaemon);
    }
}

// ---- The tree ----------------------------------------------------------------------------

double VTRLApplicationsSearchController::smallestChildRating(const VTRLRelatedFile& relatedFile)
{
    // A record without children gives 1, the highest starting value. With children rated 0.9 and
    // 0.7, and a grandchild rated 0.4 below the first, the result is about 0.4.
    float smallest = 1.0f;
    for (const VTRLRelatedFilePtr& child : relatedFile.children()) {
        smallest = std::min(smallest, float(ratingOf(*child)));
        smallest = std::min(smallest, float(smallestChildRating(*child)));
    }
    return smallest;
}

void VTRLApplicationsSearchController::buildRelatedFilesHierarchie(RelatedFileSet& relatedFiles) const
{
    struct Entry
    {
        VTRLRelatedFilePtr file;
        QString path;
        qsizetype components = 0;
    };
    QList<Entry> list;
    for (const VTRLRelatedFilePtr& file : relatedFiles) {
        const QString path = cleanPathOf(file->url());
        list.append({file, path, componentCount(path)});
    }
    // A folder has fewer components than anything inside it, so it sorts before its content and
    // the loop below meets it first. The path as second key makes the order the same in every run.
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return a.components != b.components ? a.components < b.components : a.path < b.path;
    });

    for (qsizetype i = 0; i < list.size(); ++i) {
        // This is a copy because the list is changed while the entry is in use.
        const Entry top = list[i];
        QList<Entry> below;
        // Going backwards keeps the indexes still to be visited valid after a removal, and
        // prepending restores the sorted order. Whatever is moved to below is gone from the list,
        // so the entries left at the end are exactly the top records.
        for (qsizetype j = list.size() - 1; j > i; --j) {
            if (URLAdditions::isParentDirectoryOfURL(top.file->url(), list[j].file->url())) {
                below.prepend(list[j]);
                list.removeAt(j);
            }
        }
        if (below.isEmpty())
            continue;

        QList<Entry> subtree{top};
        QList<Entry> groupings;
        QList<Entry> previous{top};
        // Levels without records are passed through with an empty list. The loop ends because
        // everything below the top has more components than it and is taken out at its own level.
        for (qsizetype level = top.components + 1; !below.isEmpty(); ++level) {
            QList<Entry> current;
            for (qsizetype j = 0; j < below.size();) {
                if (below[j].components == level)
                    current.append(below.takeAt(j));
                else
                    ++j;
            }
            // Folder -> the records of this level in it that have no parent record.
            QStringList orphanFolders;
            // The hash has no stable order, so orphanFolders remembers the order in which the
            // folders first appeared.
            QHash<QString, QList<VTRLRelatedFilePtr>> orphans;
            for (const Entry& entry : std::as_const(current)) {
                const QString folder = QFileInfo(entry.path).path();
                // A direct parent has exactly one component less, so it can only be among the
                // records of the previous level.
                const auto parent = std::find_if(previous.cbegin(), previous.cend(),
                                                 [&folder](const Entry& p) { return p.path == folder; });
                if (parent != previous.cend()) {
                    entry.file->setParent(parent->file);
                    parent->file->children().append(entry.file);
                    continue;
                }
                if (!orphans.contains(folder))
                    orphanFolders.append(folder);
                orphans[folder].append(entry.file);
            }
            // The folder between a record and its nearest known ancestor was not found by any
            // source, so a record is made up for it. Below a top "/home/a/.config", a lone
            // "/home/a/.config/x/y/z" gets the grouping "/home/a/.config/x/y"; no record is made
            // for "x".
            for (const QString& folder : std::as_const(orphanFolders)) {
                auto grouping = std::make_shared<VTRLRelatedFile>();
                const QUrl url = QUrl::fromLocalFile(folder);
                grouping->setURL(url);
                grouping->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
                if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
                    grouping->setIcon(cache->iconForFileAtURL(url));
                grouping->setFilesize(URLAdditions::filesize(url));
                grouping->setSource(kSourceParentDirectory);
                for (const VTRLRelatedFilePtr& child : orphans.value(folder)) {
                    child->setParent(grouping);
                    grouping->children().append(child);
                }
                // All records directly in one folder share a level, so a folder gets at most one
                // grouping. Groupings are collected from the shallowest level to the deepest,
                // which the rating pass at the end depends on.
                groupings.append({grouping, folder, componentCount(folder)});
            }
            subtree << current;
            // An empty level replaces the previous one as well, so records after a gap are treated
            // as orphans and grouped.
            previous = current;
        }

        // Each grouping record hangs below the nearest record (or grouping record) above
        // its folder; the top record always is one.
        const QList<Entry> candidates = subtree + groupings;
        // This waits until all levels are done, because a grouping's nearest ancestor may be
        // another grouping. The more components a candidate has, the nearer it is. In the example
        // above "y" has no record for "x" to hang on, so it goes directly below ".config". Rating
        // deepest first matters because a nested grouping not yet rated would count as 0.
        for (const Entry& grouping : std::as_const(groupings)) {
            const Entry* nearest = nullptr;
            for (const Entry& candidate : candidates)
                if (candidate.components < grouping.components &&
                    (!nearest || candidate.components > nearest->components) &&
                    URLAdditions::isParentDirectoryOfURL(candidate.file->url(), grouping.file->url()))
                    nearest = &candidate;
            grouping.file->setParent(nearest->file);
            nearest->file->children().append(grouping.file);
        }
        // Rated once their whole content is in place, the deepest first.
        for (auto it = groupings.crbegin(); it != groupings.crend(); ++it)
            it->file->setRating(smallestChildRating(*it->file));
    }

    // The caller's set now holds only the top records; the others are reached through children().
    relatedFiles.clear();
    for (const Entry& entry : std::as_const(list))
        relatedFiles.insert(entry.file);
}

VTRLRelatedFilePtr
VTRLApplicationsSearchController::searchAppInRelatedFiles(const QList<VTRLRelatedFilePtr>& relatedFiles)
{
    // The search goes depth first in the given order, so with several applications in the trees
    // the first one met is returned.
    for (const VTRLRelatedFilePtr& file : relatedFiles) {
        if (file->type() & kTypeApplication)
            return file;
        if (VTRLRelatedFilePtr found = searchAppInRelatedFiles(file->children()))
            return found;
    }
    return {};
}

QList<VTRLRelatedFilePtr>
VTRLApplicationsSearchController::childrenOfRelatedFile(const VTRLRelatedFile& relatedFile)
{
    // The record itself is not included, only its descendants, and each child is followed by its
    // own content.
    QList<VTRLRelatedFilePtr> all;
    for (const VTRLRelatedFilePtr& child : relatedFile.children()) {
        all.append(child);
        all << childrenOfRelatedFile(*child);
    }
    return all;
}

void VTRLApplicationsSearchController::correctRatingsAndUpdateAppContainerType(
    const RelatedFileSet& relatedFiles, const QUrl& applicationURL)
{
    // The sorted order makes the fallback below pick the same application in every run, which the
    // bare set would not promise.
    const QList<VTRLRelatedFilePtr> tops = VTRLSortedMembers(relatedFiles);
    // The exact path is the surest sign; the type is consulted only when the application's own
    // item is not in the trees.
    VTRLRelatedFilePtr holder = recordAtPath(tops, cleanPathOf(applicationURL));
    if (!holder)
        holder = searchAppInRelatedFiles(tops);
    if (holder) {
        // The mark belongs on the top record of the tree, so the climb goes on until there is no
        // parent. An application that is itself a top record is marked directly.
        while (VTRLRelatedFilePtr parent = holder->parent())
            holder = parent;
        holder->setType(holder->type() | kTypeHoldsApplication);
    }
    for (const VTRLRelatedFilePtr& top : tops) {
        if (top->children().isEmpty())
            continue;
        // Only the direct children are checked. One child of another type is enough to show the
        // content open and leave the top's rating as it is.
        const bool cachesOrSupport = std::all_of(
            top->children().cbegin(), top->children().cend(), [](const VTRLRelatedFilePtr& child) {
                return child->type() & (kTypeApplicationSupport | kTypeCaches);
            });
        if (!cachesOrSupport) {
            top->setHideChildren(false);
            continue;
        }
        // A folder is offered no more surely than its weakest content; one whose content
        // is as sure as itself shows collapsed.
        const double own = ratingOf(*top);
        // Only ratings below the top's own count. With a top of 0.9 over 0.9, 0.6 and 0.7 the
        // lowest is 0.6: the top drops to 0.6 and its content is shown. With nothing below 0.9
        // there is no lowest, so the rating stays and the content is collapsed.
        std::optional<double> lowest;
        for (const VTRLRelatedFilePtr& file : childrenOfRelatedFile(*top)) {
            const double rating = ratingOf(*file);
            if (rating < own && (!lowest || rating < *lowest))
                lowest = rating;
        }
        top->setHideChildren(!lowest);
        if (lowest)
            top->setRating(*lowest);
    }
}
