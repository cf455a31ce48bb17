#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/search/engine/VTRLFilesystemWatcherDelegate.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "platform/proc/MainQueue.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Writes down each report as "<directory> <- <item>" with the fixture's base cut off
// ("-" for no directory).
class ReportRecorder : public VTRLFilesystemWatcherDelegate
{
public:
    explicit ReportRecorder(QString base) : m_base(std::move(base)) {}

    void filesystemWatcherDidWatchFilesystemEventInDirectory(VTRLFilesystemWatcher*, const QUrl& directory,
                                                             const QUrl& item) override
    {
        onMainThread = onMainThread && platform::MainQueue::isMainThread();
        reports.append((directory.isEmpty() ? QStringLiteral("-") : local(directory)) + " <- " + local(item));
    }

    bool sawReport(const QString& report) const { return reports.contains(report); }

    QStringList reports;
    bool onMainThread = true;

private:
    QString local(const QUrl& url) const { return url.toLocalFile().mid(m_base.size()); }
    QString m_base;
};

class FilesystemWatcherTest : public testing::Test
{
protected:
    FilesystemWatcherTest() { QDir().mkpath(base + "/W/a/b"); }

    // A watcher over the folders (beneath base), quick to deliver, reporting to `seen`.
    std::unique_ptr<VTRLFilesystemWatcher>
    watcher(const QStringList& folders, qint32 requestType = VTRLFilesystemWatcher::kFileLevelEvents)
    {
        auto made = std::make_unique<VTRLFilesystemWatcher>(requestType);
        QList<QUrl> urls;
        for (const QString& folder : folders)
            urls.append(QUrl::fromLocalFile(base + folder));
        made->setURLs(urls);
        made->setDelegate(&seen);
        made->setLatency(20ms);
        return made;
    }
    void write(const QString& file) { ASSERT_FALSE(fixture.writeFile(base + file).isEmpty()); }
    // Waits for a report; once it came, what happened before it was reported too.
    bool reported(const QString& report)
    {
        return waitUntil([&] { return seen.sawReport(report); });
    }

    FixtureTree fixture;
    const QString base = fixture.base();
    ReportRecorder seen{base};
};

} // namespace

TEST_F(FilesystemWatcherTest, FileLevelReportsTheItemAndTheFolderThatHoldsIt)
{
    const auto w = watcher({"/W"});
    w->start();
    EXPECT_TRUE(w->isWatching());

    write("/W/a/b/file");
    ASSERT_TRUE(reported("/W <- /W/a/b/file"));
    EXPECT_TRUE(reported("/W <- /W/a/b")) << seen.reports.join('\n').toStdString();

    // Deleted: the item and the folder it was in.
    seen.reports.clear();
    ASSERT_TRUE(QFile::remove(base + "/W/a/b/file"));
    ASSERT_TRUE(reported("/W <- /W/a/b/file"));
    EXPECT_TRUE(reported("/W <- /W/a/b"));

    // A change of the watched folder itself comes without a directory.
    ASSERT_EQ(::chmod(QFile::encodeName(base + "/W").constData(), 0750), 0);
    ASSERT_TRUE(reported("- <- /W"));
    EXPECT_TRUE(seen.onMainThread);
}

TEST_F(FilesystemWatcherTest, FolderLevelReportsTheFolderOfEachChange)
{
    const auto w = watcher({"/W"}, 2);
    w->start();
    write("/W/a/b/file");
    ASSERT_TRUE(reported("/W <- /W/a/b"));
    write("/W/top");
    ASSERT_TRUE(reported("- <- /W"));
    for (const QString& report : seen.reports)
        EXPECT_FALSE(report.endsWith("/file") || report.endsWith("/top")) << report.toStdString();
}

TEST_F(FilesystemWatcherTest, FoldersMadeAfterStartAreWatchedToo)
{
    const auto w = watcher({"/W"});
    w->start();
    ASSERT_TRUE(QDir().mkpath(base + "/W/new/deeper"));
    ASSERT_TRUE(reported("/W <- /W/new"));
    write("/W/new/deeper/file");
    ASSERT_TRUE(reported("/W <- /W/new/deeper/file"));
}

TEST_F(FilesystemWatcherTest, AWatchedFolderMissingAtStartIsReportedAndWatchedOnceMade)
{
    // Like a Trash that is made on first use: hidden, and missing at first.
    const auto w = watcher({"/W", "/home/.Trash"});
    w->start();
    ASSERT_TRUE(QDir().mkpath(base + "/home/.Trash"));
    ASSERT_TRUE(reported("- <- /home/.Trash"));
    write("/home/.Trash/thrown");
    ASSERT_TRUE(reported("/home/.Trash <- /home/.Trash/thrown"));
}

TEST_F(FilesystemWatcherTest, LostEventsReportEveryWatchedFolder)
{
    const auto w = watcher({"/W/a", "/W/b2"});
    QDir().mkpath(base + "/W/b2");
    w->start();
    w->injectOverflowForTesting();
    ASSERT_TRUE(reported("- <- /W/a"));
    ASSERT_TRUE(reported("- <- /W/b2"));
}

TEST_F(FilesystemWatcherTest, OnlyChangesOfTheCurrentWatchAreReported)
{
    const auto w = watcher({"/W"});
    w->start();
    w->stop();
    EXPECT_FALSE(w->isWatching());
    write("/W/a/between");
    w->start();
    write("/W/a/after");
    ASSERT_TRUE(reported("/W <- /W/a/after"));
    EXPECT_FALSE(seen.sawReport("/W <- /W/a/between"));

    // Started with no folders: the running watch ends and none begins.
    w->setURLs({});
    w->start();
    EXPECT_FALSE(w->isWatching());
    seen.reports.clear();
    write("/W/a/unwatched");
    // Another watcher over the same folder sees the change; the first says nothing.
    ReportRecorder other(base);
    auto witness = watcher({"/W"});
    witness->setDelegate(&other);
    witness->start();
    write("/W/a/seen");
    ASSERT_TRUE(waitUntil([&] { return other.sawReport("/W <- /W/a/seen"); }));
    EXPECT_TRUE(seen.reports.isEmpty());
}
