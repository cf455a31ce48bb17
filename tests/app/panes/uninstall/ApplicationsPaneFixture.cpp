/*
 * Gives the pane's tests a controlled environment and a search they can drive by hand. The
 * constructor points the bundle path and user defaults at test values, has the search manager
 * create the fake search, and shows a container widget; the destructor takes this down again.
 * runSearch stores records that the fake's search() then publishes as results, while related-files
 * searches are only noted in requests until a test calls their blocks. Much of this setup is
 * process-wide, so one fixture must be gone before the next is made.
 */
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"

#include "core/search/VTRLPathSearchControllerDelegate.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

FakeApplicationsSearch::FakeApplicationsSearch(std::shared_ptr<platform::OperationQueue> queue,
                                               std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLApplicationsSearchController(std::move(queue), std::move(iconCache))
{}

void FakeApplicationsSearch::setInstalled(const QList<VTRLApplicationBundlePtr>& applications)
{
    // The list is replaced on the main thread while a run may be reading it on another, hence the
    // lock here and in search().
    std::lock_guard lock(m_mutex);
    m_installed = applications;
}

void FakeApplicationsSearch::search()
{
    // The records are copied under the lock and published after it is released, so addResult never
    // runs with m_mutex held. A list set after the copy is first seen by the next run.
    QList<VTRLApplicationBundlePtr> installed;
    {
        std::lock_guard lock(m_mutex);
        installed = m_installed;
    }
    for (const VTRLApplicationBundlePtr& application : installed)
        addResult(application);
}

void FakeApplicationsSearch::searchRelatedFilesForApplicationAtURL(const QUrl& url, bool useKwivo,
                                                                   StartBlock startBlock,
                                                                   ApplicationCompletionBlock completionBlock)
{
    // The values follow the field order of Request, so the two must change together. Neither block
    // is called here; a search by URL has a null application and leaves completion empty, which
    // lets a test tell it from a search by record.
    requests.append({nullptr, url, useKwivo, std::move(startBlock), {}, std::move(completionBlock)});
}

void FakeApplicationsSearch::searchRelatedFilesForApplication(const VTRLApplicationBundlePtr& application,
                                                              bool useKwivo, StartBlock startBlock,
                                                              CompletionBlock completionBlock)
{
    // The counterpart of the search by URL: the application is set, while the URL and
    // applicationCompletion stay empty.
    requests.append({application, {}, useKwivo, std::move(startBlock), std::move(completionBlock), {}});
}

// Counts the runs that start.
class ApplicationsPaneFixture::StartCounter : public VTRLPathSearchControllerDelegate
{
public:
    explicit StartCounter(int& starts) : m_starts(starts) {}
    void pathSearchControllerDidAddResult(VTRLPathSearchController*, const VTRLModelObjectPtr&) override {}
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController*, const VTRLModelObjectPtr&) override {}
    void pathSearchControllerWillStart(VTRLPathSearchController*) override { ++m_starts; }

private:
    // Refers to the fixture's own counter, so searchStarts() sees each start at once. The fixture
    // must outlive this object.
    int& m_starts;
};

ApplicationsPaneFixture::ApplicationsPaneFixture()
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    // The domain is switched before the value below is written, so the setting lands in the test
    // domain.
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.applications"));
    // No consent question unless a test asks for one.
    platform::UserDefaults::standard().setValue(QStringLiteral("AskForKwivoUsage"), false);
    // State the pane keeps for the whole process would otherwise carry over from an earlier test.
    VTRLApplicationsPaneController::resetProcessWideState();
    // The fake is registered under the type of the real search, so a pane asking the manager for
    // that type gets the fake. The cast holds because the destructor destroys the manager, which
    // makes this call the one that creates the controller.
    search = static_cast<FakeApplicationsSearch*>(
        VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(
            typeid(VTRLApplicationsSearchController),
            VTRLBasePathSearchController::factoryOf<FakeApplicationsSearch>()));
    m_counter = std::make_unique<StartCounter>(m_starts);
    // Added before a pane can exist, so the start caused by the first opening is counted too.
    search->addDelegate(m_counter.get());
    container = std::make_unique<QWidget>();
    container->resize(1000, 700);
    container->show();
    EXPECT_TRUE(waitUntilExposed(container.get()));
}

ApplicationsPaneFixture::~ApplicationsPaneFixture()
{
    // The order matters: the pane goes while its search and container still exist, and the counter
    // is taken off the search before the manager that provides it is destroyed.
    close();
    search->removeDelegate(m_counter.get());
    VTRLPathSearchControllerManager::destroy();
    VTRLApplicationsPaneController::resetProcessWideState();
    container.reset();
    platform::UserDefaults::setStandardDomain(QString());
    platform::Bundle::setMainBundlePath(QString());
}

VTRLApplicationBundlePtr ApplicationsPaneFixture::record(const QString& name, const QString& identifier,
                                                         qint32 protection) const
{
    auto application = std::make_shared<VTRLApplicationBundle>();
    // This sets a path without creating anything there. Tests that need a bundle on disk also call
    // makeApplication.
    application->setURL(QUrl::fromLocalFile(fx.path(QStringLiteral("/Applications/%1.app").arg(name))));
    application->setDisplayName(name);
    application->setIdentifier(identifier);
    application->setPathProtection(protection);
    return application;
}

void ApplicationsPaneFixture::runSearch(const QList<VTRLApplicationBundlePtr>& applications)
{
    // Set before the restart, so the new run reads the new records even if an older run was under
    // way.
    search->setInstalled(applications);
    search->stopSearch();
    search->startSearch();
    // didRun is checked as well because a search that has not begun is not running either.
    ASSERT_TRUE(waitUntil([this] { return search->didRun() && !search->isRunning(); }));
    // The additions were queued for the main thread before the run ended.
    ASSERT_TRUE(serveWhatIsQueued());
}

VTRLApplicationsPaneController* ApplicationsPaneFixture::open(const QVariant& item)
{
    // The old pane is closed first, so the new one opens with what closing and earlier choices
    // left behind. Pointers from an earlier open() are invalid from here on.
    close();
    auto description = std::make_shared<VTRLPaneDescription>();
    description->setIdentifier(QStringLiteral("applications"));
    description->setIconName(QStringLiteral("ApplicationsPaneIcon.svg"));
    description->setControllerClassName(QStringLiteral("VTRLApplicationsPaneController"));
    pane = std::make_unique<VTRLApplicationsPaneController>(container.get(), description, item);
    return pane.get();
}

void ApplicationsPaneFixture::close()
{
    // Makes a second close harmless, as when a test has closed the pane and the destructor closes
    // again.
    if (!pane)
        return;
    pane->willBeClosed();
    pane.reset();
}

QStringList ApplicationsPaneFixture::listedNames() const
{
    QStringList names;
    if (pane) {
        for (const VTRLApplicationBundlePtr& application : pane->applications())
            names.append(application->displayName());
    }
    return names;
}

QString paneReviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/uninstall");
    QDir().mkpath(folder);
    return folder;
}
