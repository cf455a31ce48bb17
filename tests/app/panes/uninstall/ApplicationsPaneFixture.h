#pragma once

#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/FixtureTree.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <mutex>

// An applications search whose runs publish a given list of records and whose related-files
// searches are recorded, for the test to start and complete when it chooses.
class FakeApplicationsSearch : public VTRLApplicationsSearchController
{
    Q_OBJECT

public:
    struct Request
    {
        VTRLApplicationBundlePtr application; // null for a search by URL
        QUrl url;
        bool useKwivo = false;
        StartBlock start;
        CompletionBlock completion;
        ApplicationCompletionBlock applicationCompletion;
    };

    FakeApplicationsSearch(std::shared_ptr<platform::OperationQueue> queue,
                           std::shared_ptr<VTRLIconCache> iconCache);

    // What the next runs publish. Main thread.
    void setInstalled(const QList<VTRLApplicationBundlePtr>& applications);
    // Publishes these records, as a run does.
    void search() override;

    void searchRelatedFilesForApplicationAtURL(const QUrl& url, bool useKwivo, StartBlock startBlock,
                                               ApplicationCompletionBlock completionBlock) override;
    void searchRelatedFilesForApplication(const VTRLApplicationBundlePtr& application, bool useKwivo,
                                          StartBlock startBlock, CompletionBlock completionBlock) override;
    void cancelRelatedFileSearch() override { ++cancels; }

    // Main thread.
    QList<Request> requests;
    int cancels = 0;

private:
    std::mutex m_mutex;
    QList<VTRLApplicationBundlePtr> m_installed;
};

// What the pane's tests share: a fixture home, user defaults of a test domain (no
// question about the community service unless a test asks for it), the test seams (a
// statistics collector, a recording batch delete in a main controller, dialogs answered),
// the fake search in the search manager, and a shown container for the pane.
class ApplicationsPaneFixture
{
public:
    ApplicationsPaneFixture();
    ~ApplicationsPaneFixture();
    ApplicationsPaneFixture(const ApplicationsPaneFixture&) = delete;
    ApplicationsPaneFixture& operator=(const ApplicationsPaneFixture&) = delete;

    // A record of an application at /Applications/<name>.app (not made on disk).
    VTRLApplicationBundlePtr record(const QString& name, const QString& identifier,
                                    qint32 protection = 0) const;
    // Publishes the records through a run of the search and waits until it ended.
    void runSearch(const QList<VTRLApplicationBundlePtr>& applications);
    // Opens a new pane on the item in the container (closing the one open).
    VTRLApplicationsPaneController* open(const QVariant& item = QVariant());
    void close();
    // The number of runs of the search that started since the fixture was made.
    int searchStarts() const { return m_starts; }

    // The names shown by the list, in order.
    QStringList listedNames() const;

    FixtureTree fx;
    PaneTestSeams seams;
    FakeApplicationsSearch* search = nullptr;
    std::unique_ptr<QWidget> container;
    std::unique_ptr<VTRLApplicationsPaneController> pane;

private:
    class StartCounter;
    std::unique_ptr<StartCounter> m_counter;
    int m_starts = 0;
};

// build/Testing/Temporary/uninstall, made when missing.
QString paneReviewFolder();
