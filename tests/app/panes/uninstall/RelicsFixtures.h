#pragma once

#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLRelic.h"
#include "core/search/VTRLRelatedApplicationsSearchController.h"
#include "core/search/VTRLRelicsSearchController.h"
#include "tests/app/fixtures/ShellFixtures.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <condition_variable>
#include <memory>
#include <mutex>

// What the tests of the relics views and of the relics and related applications panes share.
namespace RelicsFixtures {

// build/Testing/Temporary/panes, made when missing.
QString reviewFolder();

// A main bundle with the application's resources and a string table of known texts, for the
// time of a test: the views' texts are compared with what the fixture says.
class StringTableBundle
{
public:
    StringTableBundle();
    ~StringTableBundle();
    StringTableBundle(const StringTableBundle&) = delete;
    StringTableBundle& operator=(const StringTableBundle&) = delete;

    static QMap<QString, QString> strings();
    // The fixture's text of a key.
    static QString text(const char* key);

private:
    QTemporaryDir m_dir;
};

// The Applications pane as the switcher makes it when an application is inspected: the log
// line of its making ends with "with <the application's identifier>".
class InspectedApplicationsPane : public ShellFixtures::RecordingPane
{
public:
    using RecordingPane::RecordingPane;
    InspectedApplicationsPane(QWidget* container, const VTRLPaneDescriptionPtr& description,
                              const QVariant& item);
};

// An application that is gone, with names by language code.
VTRLApplicationBundlePtr relicApplication(const QString& identifier, const QVariantMap& names = {});
// A relic for the file at the URL.
std::shared_ptr<VTRLRelic> relic(const QUrl& url, const QList<VTRLApplicationBundlePtr>& applications,
                                 bool possible = false);

// The relics search with the search replaced by a wait: a run lasts until the test ends it
// (finish()) or the search is stopped; the test publishes results with addResult().
class FakeRelicsSearch : public VTRLRelicsSearchController
{
    Q_OBJECT
public:
    using VTRLRelicsSearchController::VTRLRelicsSearchController;
    ~FakeRelicsSearch() override;

    // Becomes the shared relics search of the manager (made now, replacing none).
    static FakeRelicsSearch* install();

    void search() override;
    void stopSearch(bool wait) override;
    // Ends the run under way.
    void finish();
    // How many runs began.
    int runs() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_end = false;
    int m_stops = 0;
    int m_runs = 0;
};

// An application a file belongs to, at /Applications/<name>.app, shown by its name.
std::shared_ptr<VTRLRelatedApplication> relatedApplication(const QString& name, std::optional<double> rating);

// The reverse search with the searching replaced by the test's answers: a search of
// several files waits at its current file until the test answers it, then goes on to the
// next; cancel() ends every pending search with nothing, later, as the search does.
class FakeReverseSearch : public VTRLRelatedApplicationsSearchController
{
    Q_OBJECT
public:
    struct Request
    {
        QUrl url; // the file it waits at
        bool useKwivo = false;
        QList<QUrl> urls;
        qsizetype next = 0;
        FilesProgressHandler handler;
    };

    using VTRLRelatedApplicationsSearchController::VTRLRelatedApplicationsSearchController;

    // Becomes the shared reverse search of the manager (made now, replacing none).
    static FakeReverseSearch* install();

    void searchRelatedApplicationsForFilesAtURLs(const QList<QUrl>& urls, bool useKwivo,
                                                 FilesProgressHandler handler) override;
    void cancel() override;
    // Answers the current file of the oldest pending search; nothing cancels that search.
    void answer(const std::optional<RelatedApplicationSet>& applications);

    QList<Request> pending;
    // Every file asked about, as (path, useKwivo).
    QList<QPair<QString, bool>> asked;
    int cancels = 0;
};

} // namespace RelicsFixtures
