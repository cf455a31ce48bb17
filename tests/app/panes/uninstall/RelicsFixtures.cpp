/*
 * Fixtures that let a test drive the relics and related applications panes by hand: a main bundle
 * with known texts, ready-made model objects, and two searches whose end the test decides. Both
 * searches are put into the path search controller manager under the type of the real controller,
 * so code that asks the manager for that type gets the fake. FakeRelicsSearch blocks inside
 * search() on a condition variable until finish() or a stop wakes it, with m_lock guarding its
 * flags and counts. FakeReverseSearch starts no thread: it keeps requests in pending, and answer()
 * or cancel() reports to their handlers.
 */
#include "tests/app/panes/uninstall/RelicsFixtures.h"

#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/plist/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace RelicsFixtures {

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/panes");
    QDir().mkpath(folder);
    return folder;
}

QMap<QString, QString> StringTableBundle::strings()
{
    return {
        {"_RELICS_PANE_POSSIBLE_RELIC_DESCRIPTION_",
         "%@ may still be used by a copy of its application on another system volume."},
        {"_RELICS_PANE_POSSIBLE_RELIC_FILE_HEADER_TITLE_", "Possible relic"},
        {"_RELICS_PANE_RELIC_FILE_HEADER_TITLE_", "Relic"},
        {"_RELICS_PANE_RELATED_APPLICATION_HEADER_TITLE_", "Applications"},
        {"_REVEAL_IN_FINDER_", "Show in files"},
        {"_RELICS_PANE_SCAN_LABEL_", "Looking for relics"},
        {"_RELICS_PANE_KWIVO_INFO_", "Relics need the community service."},
        {"_RELICS_PANE_ENABLE_KWIVO_BUTTON_LABEL_", "Allow"},
        {"_PANE_PLACEHOLDER_VIEW_NO_RESULTS_", "Nothing found."},
        {"_RELOAD_", "Again"},
        {"_TOOLTIP_RELOAD_", "Search again"},
        {"_RELATED_APPLICATIONS_START_LABEL_", "Whose file is it?"},
        {"_RELATED_APPLICATIONS_PANE_SEARCH_LABEL_", "Looking for applications"},
        {"_SELECT_", "Choose"},
        {"_SELECT_FILE_", "Choose a file"},
        {"_TOOLTIP_SELECT_FILE_", "Choose a file or folder"},
    };
}

QString StringTableBundle::text(const char* key)
{
    // A key that is not in the table gives an empty string.
    return strings().value(QLatin1String(key));
}

StringTableBundle::StringTableBundle()
{
    // The application's resources, but for the string tables.
    const QString bundle = m_dir.filePath(QStringLiteral("Fixture.app"));
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    // This also makes Contents, which must exist before Info.plist can be linked into it.
    QDir().mkpath(resources + QStringLiteral("/en.lproj"));
    const QString app = QStringLiteral(VANTREL_APP_BUNDLE);
    QFile::link(app + QStringLiteral("/Contents/Info.plist"),
                bundle + QStringLiteral("/Contents/Info.plist"));
    // Listing plain files leaves out subfolders such as the shipped .lproj ones, so the table
    // written below is the one the bundle has.
    const QDir shipped(app + QStringLiteral("/Contents/Resources"));
    // Copies: the pictures are read only from regular files.
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), resources + QLatin1Char('/') + name);
    QString table;
    const QMap<QString, QString> entries = strings();
    // The two-argument arg() fills both places in one pass, so a percent sign in a text, as in "%@
    // may still be used", is not taken for a place marker. Nothing is escaped: texts must hold no
    // double quotes or backslashes.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        table += QStringLiteral("\"%1\" = \"%2\";\n").arg(it.key(), it.value());
    QFile file(resources + QStringLiteral("/en.lproj/Localizable.strings"));
    if (file.open(QIODevice::WriteOnly))
        file.write(table.toUtf8());
    platform::Bundle::setMainBundlePath(bundle);
}

StringTableBundle::~StringTableBundle()
{
    // Reset here because m_dir removes the folder right after this body, when the members are
    // destroyed.
    platform::Bundle::setMainBundlePath({});
}

InspectedApplicationsPane::InspectedApplicationsPane(QWidget* container,
                                                     const VTRLPaneDescriptionPtr& description,
                                                     const QVariant& item)
    : RecordingPane(container, description)
{
    const auto application =
        std::dynamic_pointer_cast<VTRLApplicationBundle>(VTRLModelObject::fromVariant(item));
    // The base constructor has already logged the making of this pane, so last() is its own line.
    // An item that is no application bundle adds " with ?".
    ShellFixtures::paneLog().last() +=
        QStringLiteral(" with %1").arg(application ? application->identifier() : QStringLiteral("?"));
}

VTRLApplicationBundlePtr relicApplication(const QString& identifier, const QVariantMap& names)
{
    auto application = std::make_shared<VTRLApplicationBundle>();
    application->setURL(QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(identifier)));
    application->setIdentifier(identifier);
    application->setDisplayNames(names);
    application->setIsRelic(true);
    return application;
}

std::shared_ptr<VTRLRelic> relic(const QUrl& url, const QList<VTRLApplicationBundlePtr>& applications,
                                 bool possible)
{
    auto made = std::make_shared<VTRLRelic>();
    made->setURL(url);
    made->setLocalizedURL(url);
    made->setApplications(VTRLRelic::Applications(applications.begin(), applications.end()));
    made->setIsPossibleRelic(possible);
    return made;
}

FakeRelicsSearch::~FakeRelicsSearch()
{
    // The run must be over before the members it waits on go.
    FakeRelicsSearch::stopSearch(true);
}

FakeRelicsSearch* FakeRelicsSearch::install()
{
    // The cast holds only if this call runs the factory, so install() has to come before anything
    // else asks the manager for this type.
    return static_cast<FakeRelicsSearch*>(
        VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(
            typeid(VTRLRelicsSearchController),
            [](std::shared_ptr<platform::OperationQueue> queue, std::shared_ptr<VTRLIconCache> icons) {
                return std::make_unique<FakeRelicsSearch>(std::move(queue), std::move(icons));
            }));
}

void FakeRelicsSearch::search()
{
    std::unique_lock lock(m_lock);
    ++m_runs;
    // A stop ends the run that is under way when it comes; one that came just before the
    // run began has cleared isRunning already.
    const int stops = m_stops;
    if (!isRunning())
        return;
    // m_end stays set if finish() comes before the run gets here, so the run then ends at once
    // instead of missing the wake-up. A stop shows as a changed count: with stops at 0,
    // stopSearch() makes m_stops 1 and the wait is over.
    m_wake.wait(lock, [&] { return m_end || m_stops != stops; });
    // Cleared so that the next run waits for a finish() of its own.
    m_end = false;
}

void FakeRelicsSearch::stopSearch(bool wait)
{
    {
        const std::lock_guard lock(m_lock);
        ++m_stops;
    }
    m_wake.notify_all();
    // Called last and without m_lock: a stop that waits for the run can return only after search()
    // has woken, and search() needs the lock for that.
    VTRLRelicsSearchController::stopSearch(wait);
}

void FakeRelicsSearch::finish()
{
    {
        const std::lock_guard lock(m_lock);
        m_end = true;
    }
    m_wake.notify_all();
}

int FakeRelicsSearch::runs() const
{
    const std::lock_guard lock(m_lock);
    return m_runs;
}

std::shared_ptr<VTRLRelatedApplication> relatedApplication(const QString& name, std::optional<double> rating)
{
    auto application = std::make_shared<VTRLRelatedApplication>();
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(name));
    application->setURL(url);
    application->setLocalizedURL(url);
    application->setDisplayName(name);
    // The name "Foo" gives com.example.foo, at /Applications/Foo.app.
    application->setIdentifier(QStringLiteral("com.example.") + name.toLower());
    application->setRating(rating);
    return application;
}

FakeReverseSearch* FakeReverseSearch::install()
{
    return static_cast<FakeReverseSearch*>(
        VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(
            typeid(VTRLRelatedApplicationsSearchController),
            [](std::shared_ptr<platform::OperationQueue> queue, std::shared_ptr<VTRLIconCache> icons) {
                return std::make_unique<FakeReverseSearch>(std::move(queue), std::move(icons));
            }));
}

void FakeReverseSearch::searchRelatedApplicationsForFilesAtURLs(const QList<QUrl>& urls, bool useKwivo,
                                                                FilesProgressHandler handler)
{
    // Without files the handler is not called.
    if (urls.isEmpty())
        return;
    // Just the first file is logged now; answer() logs each later one when the search reaches it.
    asked.append({urls.first().toLocalFile(), useKwivo});
    pending.append(Request{urls.first(), useKwivo, urls, 0, std::move(handler)});
}

void FakeReverseSearch::cancel()
{
    ++cancels;
    // pending is emptied before any handler runs, so a search started from a handler is not
    // dropped with these.
    const QList<Request> cancelled = std::exchange(pending, {});
    for (const Request& request : cancelled) {
        FilesProgress progress;
        progress.done = request.next;
        progress.total = request.urls.size();
        progress.finished = true;
        progress.cancelled = true;
        // The handler runs from the event loop, after cancel() has returned. With this object as
        // context, nothing is called once it is destroyed.
        QTimer::singleShot(0, this, [handler = request.handler, progress] { handler(progress); });
    }
}

void FakeReverseSearch::answer(const std::optional<RelatedApplicationSet>& applications)
{
    if (pending.isEmpty())
        return;
    Request& request = pending.first();
    FilesProgress progress;
    progress.total = request.urls.size();
    if (applications) {
        // With two files, the first answer reports 1 of 2 and the search stays pending; the second
        // reports 2 of 2, finished.
        progress.answers = {*applications};
        progress.done = ++request.next;
        progress.finished = request.next == request.urls.size();
    } else {
        // No value cancels the whole search, remaining files included; done stays at the number
        // answered before.
        progress.done = request.next;
        progress.finished = true;
        progress.cancelled = true;
    }
    // Copied, because removeFirst() destroys the request it is read from.
    const FilesProgressHandler handler = request.handler;
    if (progress.finished) {
        pending.removeFirst();
    } else {
        request.url = request.urls.at(request.next);
        asked.append({request.url.toLocalFile(), request.useKwivo});
    }
    // Called last, with pending up to date, since a handler may itself start or cancel a search.
    handler(progress);
}

} // namespace RelicsFixtures
