// The statistics upload: run files packed into one archive on a thread of its own, every
// archive posted to the service, only the exact reply "OK" deleting one; and the refusal
// notice of a withdrawal.
#include "tests/app/services/stats/StatsFixture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/services/stats/OrbeckStatsSendingManager.h"
#include "platform/plist/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <minizip/unzip.h>

#include <atomic>

namespace {

using Manager = OrbeckStatsSendingManager;
using Reply = LoopbackHttpServer::Reply;

const QString kId = QStringLiteral("id");
const QString kCreated = QStringLiteral("created");
const QString kCollect = QStringLiteral("collect_stats");
// Holds the time at which the last pass ended. A pass whose upload failed writes it too; a stopped
// one does not.
const QString kSent = QStringLiteral("sent");
// Without a leading slash, unlike the path of a received request, which starts with one.
const QByteArray kUploadPath = "userstats.php";

// What the tests compare of one packed file. The default method 0 differs from Z_DEFLATED, so an
// entry never filled in cannot pass for a compressed one.
struct ZipEntry
{
    QString name;
    QByteArray data;
    unsigned long method = 0;
    QDate date;
};

// The entries of a zip archive given as bytes, as minizip's reader sees them.
QList<ZipEntry> zipEntries(const QByteArray& archive)
{
    // unzOpen() wants a path, so the bytes go to a temporary file first. It is flushed because
    // minizip reads through a handle of its own and would miss what is still buffered here.
    QTemporaryFile file;
    if (!file.open() || file.write(archive) != archive.size() || !file.flush())
        return {};
    QList<ZipEntry> entries;
    unzFile zip = unzOpen(QFile::encodeName(file.fileName()).constData());
    if (!zip)
        return {};
    // An error part way breaks out and returns the entries read so far, so callers notice damage
    // by comparing the number of entries. The end of the list stops the loop in the same way, as
    // any result other than UNZ_OK.
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        // The buffer is zeroed and minizip is told it is one byte shorter, so a name that fills it
        // is still terminated.
        char name[512] = {};
        unz_file_info info{};
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // The data is sized in advance from the header and read in one call below. tm_mon counts
        // from 0 while QDate counts months from 1, hence the + 1.
        ZipEntry entry{
            QString::fromUtf8(name), QByteArray(qsizetype(info.uncompressed_size), '\0'),
            info.compression_method,
            QDate(int(info.tmu_date.tm_year), int(info.tmu_date.tm_mon) + 1, int(info.tmu_date.tm_mday))};
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        const int read = unzReadCurrentFile(zip, entry.data.data(), unsigned(entry.data.size()));
        unzCloseCurrentFile(zip);
        // Catches short reads as well as errors, which minizip reports as negative numbers. An
        // empty file reads 0 of 0 bytes and is kept.
        if (read != entry.data.size())
            break;
        entries << entry;
    }
    unzClose(zip);
    return entries;
}

QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

// The archive named in an upload's query; empty when the query is not the expected one.
QString queriedFileName(const LoopbackHttpServer::Request& request, const QString& extension)
{
    // The name must be 36 characters of upper-case hexadecimal digits and hyphens, the length of a
    // UUID without braces, followed by the extension. The anchors refuse any further query item.
    const QRegularExpression pattern(QStringLiteral("^/userstats\\.php\\?filename=([0-9A-F-]{36}\\.%1)$")
                                         .arg(QRegularExpression::escape(extension)));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(request.path));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Gives each test a local server that answers OK unless told otherwise, and points the upload
// address at it through the environment. Managers made here report into m_outcomes, so they must
// not outlive the fixture.
class StatsUploadTest : public StatsTest
{
protected:
    void SetUp() override
    {
        StatsTest::SetUp();
        ASSERT_TRUE(m_server.isListening());
        // Only possible once the server listens, as its address is not known before that.
        m_environment.set(kOrbeckStatsServerURLEnvironment, m_server.url().toEncoded());
        m_server.setReply(kUploadPath, Reply::answer(200, "OK"));
    }

    void TearDown() override
    {
        // The hook is static and captures locals of the test that set it, so it may not stay for
        // the next one.
        Manager::setPackingHookForTests({});
        StatsTest::TearDown();
    }

    // A manager that notes what became of each upload.
    std::unique_ptr<Manager> makeManager()
    {
        auto manager = std::make_unique<Manager>();
        manager->setUploadObserver([this](const Manager::UploadOutcome& outcome) { m_outcomes << outcome; });
        return manager;
    }

    // The collector's sending managers become such managers.
    void useRealSendingManagers()
    {
        // Needs to be called before makeStats(), because a collector can already be sending when
        // makeStats() returns.
        OrbeckStats::setSendingManagerFactory([this] { return makeManager(); });
    }

    // Run files "<prefix>NN.stat.csv" holding "run <prefix>NN\n".
    QStringList writeRunFiles(int count, const QString& prefix = QStringLiteral("RUN"))
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            // Padded to two digits so that the order of names is the order of numbers: RUN02 comes
            // before RUN10. Calling again with the same prefix writes the same files anew.
            const QString name = prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            paths << m_tree.writeFile(statsFolder() + u'/' + name + QStringLiteral(".stat.csv"),
                                      "run " + name.toUtf8() + '\n');
        }
        return paths;
    }

    QStringList archives() const { return Manager::allZipFilesForSending(statsFolder()); }

    // Starts a pass and waits for its end.
    bool runPass(Manager& manager, const QStringList& files)
    {
        // A refused start returns false at once, without waiting for a pass that never began.
        return manager.startSendingFiles(files, statsFolder()) &&
               waitUntil([&manager] { return !manager.isSending(); });
    }

    LoopbackHttpServer m_server;
    ScopedEnvironment m_environment;
    QList<Manager::UploadOutcome> m_outcomes;
};

} // namespace

TEST_F(StatsUploadTest, ElevenFinishedRunsTravelInOneArchiveThatTheServiceAcknowledges)
{
    useRealSendingManagers();
    // The last pass was only a day ago, so it is the number of runs that has to set this one off.
    storeSettings({{kId, QStringLiteral("INSTALLATION")},
                   {kCreated, m_now},
                   {kCollect, true},
                   {kSent, m_now.addDays(-1)}});
    const QStringList runs = writeRunFiles(11);
    // Taken before and after the pass, since midnight may fall between them and the entries carry
    // the day they were packed.
    const QDate before = QDate::currentDate();
    auto stats = makeStats();
    ASSERT_TRUE(stats->isSending()) << "more than ten finished runs are sent whatever the date";
    ASSERT_TRUE(waitUntil([&stats] { return !stats->isSending(); }));
    const QDate after = QDate::currentDate();

    ASSERT_EQ(m_server.requestCount(), 1);
    const LoopbackHttpServer::Request request = m_server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    const QString archiveName = queriedFileName(request, QStringLiteral("zip"));
    EXPECT_FALSE(archiveName.isEmpty()) << request.path.toStdString();
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
    EXPECT_EQ(request.header("Current-Type"), QByteArray("application/zip"));
    EXPECT_TRUE(request.header("Content-Type").isNull()) << request.header("Content-Type").toStdString();

    const QList<ZipEntry> entries = zipEntries(request.body);
    ASSERT_EQ(entries.size(), 11);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name.toStdString());
        // Entries must come in the order of the files handed in.
        EXPECT_EQ(entries[i].name, QFileInfo(runs[i]).fileName());
        // completeBaseName() of RUN00.stat.csv is RUN00.stat; the section before the first dot is
        // RUN00, so the content must be "run RUN00" and a line feed.
        EXPECT_EQ(entries[i].data,
                  "run " + QFileInfo(runs[i]).completeBaseName().section(u'.', 0, 0).toUtf8() + '\n');
        EXPECT_EQ(entries[i].method, unsigned(Z_DEFLATED));
        EXPECT_TRUE(entries[i].date == before || entries[i].date == after)
            << entries[i].date.toString().toStdString();
    }
    for (const QString& run : runs)
        EXPECT_FALSE(QFile::exists(run)) << run.toStdString();
    EXPECT_TRUE(archives().isEmpty()) << "acknowledged, so deleted";
    // The collector's own file for the running session is not a finished run, so it is neither
    // packed nor deleted.
    EXPECT_EQ(statsFolderFiles(), QStringList{QFileInfo(stats->sessionStatsFilePath()).fileName()});
    ASSERT_EQ(m_outcomes.size(), 1);
    EXPECT_EQ(QFileInfo(m_outcomes[0].filePath).fileName(), archiveName);
    EXPECT_TRUE(m_outcomes[0].acknowledged);
    EXPECT_TRUE(m_outcomes[0].deleted);
    EXPECT_EQ(settings().value(kSent).toDateTime(), m_now) << "the pass's end is noted";
}

TEST_F(StatsUploadTest, AnythingButOKKeepsTheArchiveAndTheNextPassSendsItAgainBesideTheNewOne)
{
    auto stats = makeStats();
    const struct
    {
        const char* what;
        Reply reply;
    } cases[] = {
        {"OK and a line feed", Reply::answer(200, "OK\n")},
        {"ok in lower case", Reply::answer(200, "ok")},
        {"an empty reply", Reply::answer(200)},
        {"a dropped connection", Reply::drop()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, and an archive left by an earlier case would be sent along
        // with this one's.
        for (const QString& path : archives())
            QFile::remove(path);
        m_outcomes.clear();
        // Moves the clock on so that the time noted at the end can only come from this case's
        // pass.
        m_now = m_now.addSecs(60);
        m_server.setReply(kUploadPath, c.reply);
        auto manager = makeManager();
        ASSERT_TRUE(runPass(*manager, writeRunFiles(1, QStringLiteral("A"))));
        const QStringList kept = archives();
        ASSERT_EQ(kept.size(), 1);
        ASSERT_EQ(m_outcomes.size(), 1);
        EXPECT_FALSE(m_outcomes[0].acknowledged);
        EXPECT_FALSE(m_outcomes[0].deleted);
        EXPECT_EQ(settings().value(kSent).toDateTime(), m_now) << "a failed pass ends too";

        // Both archives are posted at once; both acknowledged, both go.
        // (The network layer may have sent a dropped request twice.)
        const int earlier = m_server.requestCount();
        // Holding the replies proves that the uploads overlap: if the second waited for the first
        // to be answered, the wait for two requests below could not succeed.
        m_server.setReply(kUploadPath, Reply::hold(200, "OK"));
        ASSERT_TRUE(manager->startSendingFiles(writeRunFiles(1, QStringLiteral("B")), statsFolder()));
        ASSERT_TRUE(m_server.waitForRequests(earlier + 2));
        EXPECT_EQ(m_server.heldCount(), 2);
        EXPECT_TRUE(manager->isSending());
        m_server.release();
        ASSERT_TRUE(waitUntil([&manager] { return !manager->isSending(); }));
        QStringList posted;
        // Only requests since the hold count, and names are compared because the kept archive must
        // travel again under its old name.
        for (const auto& request : m_server.requests().mid(earlier))
            posted << queriedFileName(request, QStringLiteral("zip"));
        EXPECT_TRUE(posted.contains(QFileInfo(kept.first()).fileName())) << posted.join(u' ').toStdString();
        EXPECT_TRUE(archives().isEmpty());
    }
}

TEST_F(StatsUploadTest, AStartIsRefusedDuringAPassAndWithoutFilesOrFolder)
{
    auto stats = makeStats();
    auto manager = makeManager();
    const QStringList first = writeRunFiles(2, QStringLiteral("A"));
    // Neither refusal may leave the manager in a sending state, or the real start below would be
    // refused as well.
    EXPECT_FALSE(manager->startSendingFiles({}, statsFolder()));
    EXPECT_FALSE(manager->startSendingFiles(first, {}));
    EXPECT_FALSE(manager->isSending());

    // The held reply keeps the pass open for as long as the test needs it.
    m_server.setReply(kUploadPath, Reply::hold(200, "OK"));
    ASSERT_TRUE(manager->startSendingFiles(first, statsFolder()));
    const QStringList second = writeRunFiles(1, QStringLiteral("B"));
    // The first of two refusals during one pass. This one comes right after the start; the next
    // one comes once the archive has reached the server, when packing is over and only the upload
    // is pending.
    EXPECT_FALSE(manager->startSendingFiles(second, statsFolder()));
    ASSERT_TRUE(m_server.waitForRequests(1));
    EXPECT_FALSE(manager->startSendingFiles(second, statsFolder())) << "still uploading";
    m_server.release();
    ASSERT_TRUE(waitUntil([&manager] { return !manager->isSending(); }));
    ASSERT_EQ(m_server.requestCount(), 1);
    QStringList packed;
    for (const ZipEntry& entry : zipEntries(m_server.requests().first().body))
        packed << entry.name;
    // The refused file already lay in the same folder, yet the archive holds exactly the files its
    // pass was started with.
    EXPECT_EQ(packed, fileNames(first));
    EXPECT_TRUE(QFile::exists(second.first())) << "the refused pass touched nothing";
}

TEST_F(StatsUploadTest, APassWhoseArchivesAreAllEmptyEndsAndTheNextOneRuns)
{
    auto stats = makeStats();
    auto manager = makeManager();
    // Zero bytes long, and with the extension that makes it count as an archive waiting to be
    // sent.
    const QString empty = m_tree.writeFile(statsFolder() + QStringLiteral("/EMPTY.zip"));
    // The pass's own archive vanishes while it is written: only the empty one is left.
    Manager::setPackingHookForTests([empty](const QString&, const std::atomic<bool>&) {
        // Runs on the packing thread, so it uses its own copy of the path and asks the static
        // function for the archives instead of touching the fixture.
        for (const QString& path : Manager::allZipFilesForSending(QFileInfo(empty).path()))
            if (path != empty)
                QFile::remove(path);
    });
    ASSERT_TRUE(runPass(*manager, writeRunFiles(1, QStringLiteral("A"))));
    // With nothing to post, no reply will ever arrive to end the pass, so the pass has to notice
    // that by itself.
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_EQ(archives(), QStringList{empty});
    EXPECT_EQ(settings().value(kSent).toDateTime(), m_now);

    Manager::setPackingHookForTests({});
    // Shows that the first pass really left the manager free to start again.
    ASSERT_TRUE(runPass(*manager, writeRunFiles(1, QStringLiteral("B"))));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(archives(), QStringList{empty}) << "an empty archive is never posted and stays";
}

TEST_F(StatsUploadTest, OnlyAnAllowedConfiguredAddressIsPostedTo)
{
    auto stats = makeStats();
    const QByteArray server = m_server.url().toEncoded();
    const struct
    {
        const char* what;
        std::optional<QByteArray> environment;
        QString userDefault;
        bool posted;
    } cases[] = {
        {"the environment", server, {}, true},
        {"the user default", std::nullopt, QString::fromUtf8(server), true},
        {"the environment before the user default", server, QStringLiteral("http://127.0.0.1:9/"), true},
        {"none", std::nullopt, {}, false},
        {"plain http elsewhere", QByteArray("http://statistics.example/"), {}, false},
    };
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& path : archives())
            QFile::remove(path);
        // No value here stands for an unset variable, which lets the user default have its turn.
        m_environment.set(kOrbeckStatsServerURLEnvironment, c.environment);
        if (c.userDefault.isEmpty())
            defaults.remove(QLatin1String(kOrbeckStatsServerURLDefaultsKey));
        else
            defaults.setValue(QLatin1String(kOrbeckStatsServerURLDefaultsKey), c.userDefault);
        m_now = m_now.addSecs(60);
        // The server counts across all cases, so each one looks at the difference.
        const int earlier = m_server.requestCount();
        auto manager = makeManager();
        ASSERT_TRUE(runPass(*manager, writeRunFiles(1)));
        EXPECT_EQ(m_server.requestCount() - earlier, c.posted ? 1 : 0);
        // The run file is packed even when there is no address; what is missing is only the
        // upload, and a later pass can still send the archive.
        EXPECT_EQ(archives().size(), c.posted ? 0 : 1) << "an archive not sent stays";
        EXPECT_EQ(settings().value(kSent).toDateTime(), m_now);

        // The notice follows the same address rule as the archives. Where the address is allowed,
        // it is the second request of the case, after the archive.
        manager->sendDenyInfoWithCSVString(QStringLiteral("id,X\ncollecting_stats_allowed,N\n"));
        EXPECT_EQ(manager->isSending(), c.posted) << "a notice without address starts nothing";
        ASSERT_TRUE(waitUntil([&manager] { return !manager->isSending(); }));
        EXPECT_EQ(m_server.requestCount() - earlier, c.posted ? 2 : 0);
    }
    // The user defaults are shared by the whole process and would otherwise carry the address into
    // later tests.
    defaults.remove(QLatin1String(kOrbeckStatsServerURLDefaultsKey));
}

TEST_F(StatsUploadTest, AStoppedPassPacksNoFurtherFileDeletesItsArchiveAndKeepsTheRunFiles)
{
    auto stats = makeStats();
    auto manager = makeManager();
    const QStringList runs = writeRunFiles(3);
    // The hook runs on the packing thread while the test reads the list from its own, so the list
    // has a mutex and the two flags are atomic.
    QMutex mutex;
    QStringList seen;
    std::atomic<bool> holding = false;
    std::atomic<bool> giveUp = false;
    // Holds the packer at the second of three files until it is cancelled. That gives the stop a
    // fixed moment: one file is done, one is in progress and one must never be reached.
    Manager::setPackingHookForTests([&](const QString& path, const std::atomic<bool>& cancelled) {
        {
            const QMutexLocker locker(&mutex);
            seen << path;
        }
        if (path != runs[1])
            return;
        holding = true;
        while (!cancelled && !giveUp)
            QThread::yieldCurrentThread();
    });
    ASSERT_TRUE(manager->startSendingFiles(runs, statsFolder()));
    const bool held = waitUntil([&holding] { return holding.load(); });
    // Set before the ASSERT, which may leave the function. If the hook was late and began to wait
    // afterwards, nothing else would release it, and the locals it refers to would be gone.
    giveUp = !held;
    ASSERT_TRUE(held);
    EXPECT_EQ(archives().size(), 1) << "being written";

    manager->stop();
    // The manager counts as idle at once, while the thread may still be clearing up. That is why
    // the archive's disappearance is waited for and not checked directly.
    EXPECT_FALSE(manager->isSending());
    ASSERT_TRUE(waitUntil([this] { return archives().isEmpty(); }));
    {
        const QMutexLocker locker(&mutex);
        // The second file was announced before the stop came, so two names are right and the third
        // would be wrong.
        EXPECT_EQ(seen, runs.mid(0, 2)) << "no file after the stop";
    }
    // Run files may go only when their archive is complete; deleting them one by one while packing
    // would lose data here.
    for (const QString& run : runs)
        EXPECT_TRUE(QFile::exists(run)) << run.toStdString();
    EXPECT_FALSE(settings().contains(kSent)) << "a stop is no end of a pass";

    // The next pass packs everything.
    Manager::setPackingHookForTests({});
    // The same manager takes the same files again, so a stop leaves behind neither a cancelled
    // flag nor a busy state.
    ASSERT_TRUE(runPass(*manager, runs));
    ASSERT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(zipEntries(m_server.requests().first().body).size(), 3);
}

TEST_F(StatsUploadTest, WithdrawalDuringPackingStopsTheThreadBeforeItsNextFile)
{
    useRealSendingManagers();
    // No time of a last pass is stored, and three runs are enough to start one here.
    storeSettings({{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}});
    const QStringList runs = writeRunFiles(3);
    QMutex mutex;
    QStringList seen;
    std::atomic<bool> holding = false;
    std::atomic<bool> giveUp = false;
    Manager::setPackingHookForTests([&](const QString& path, const std::atomic<bool>& cancelled) {
        {
            const QMutexLocker locker(&mutex);
            seen << path;
        }
        // Holds at the very first file, so that any later name in the list would prove the thread
        // went on after the withdrawal.
        if (path != runs[0])
            return;
        holding = true;
        while (!cancelled && !giveUp)
            QThread::yieldCurrentThread();
    });
    auto stats = makeStats();
    ASSERT_TRUE(stats->isSending());
    const bool held = waitUntil([&holding] { return holding.load(); });
    giveUp = !held;
    ASSERT_TRUE(held);

    // The collector drops its manager, which waits for the thread.
    stats->setCollectingStatsAllowed(false);
    EXPECT_FALSE(stats->isSending());
    {
        const QMutexLocker locker(&mutex);
        EXPECT_EQ(seen, QStringList{runs[0]});
    }
    // Unlike a stop, a withdrawal removes the run files too, along with the unfinished archive.
    EXPECT_TRUE(statsFolderFiles().isEmpty());
    // Gives anything still queued its chance to reach the server before the requests are counted.
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(StatsUploadTest, AWithdrawalIsToldLaterInTwoLinesUnlessConsentComesBackFirst)
{
    useRealSendingManagers();
    // The last pass is as recent as the clock, so none starts and the notice will be the only
    // request.
    storeSettings(
        {{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}, {kSent, m_now}});
    auto stats = makeStats();
    ASSERT_FALSE(stats->isSending());
    // Shortens the wait before a notice, which is read when the withdrawal happens and so has to
    // be set first.
    OrbeckStats::timings().refusalNoticeDelayMs = 50;

    // The first withdrawal is taken back within the wait; only the second is told.
    stats->setCollectingStatsAllowed(false);
    stats->setCollectingStatsAllowed(true);
    stats->setCollectingStatsAllowed(false);
    EXPECT_EQ(m_server.requestCount(), 0) << "not at once";
    ASSERT_TRUE(m_server.waitForRequests(1));
    // A notice due with it would have come by the time a timer due later fires.
    bool later = false;
    // Five times the delay, 250 ms here, counted from after the first request. A notice left over
    // from the first withdrawal would have been due well before that.
    QTimer::singleShot(OrbeckStats::timings().refusalNoticeDelayMs * 5, [&later] { later = true; });
    ASSERT_TRUE(waitUntil([&later] { return later; }));
    ASSERT_EQ(m_server.requestCount(), 1);

    const LoopbackHttpServer::Request request = m_server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    const QString named = queriedFileName(request, QStringLiteral("csv"));
    EXPECT_FALSE(named.isEmpty()) << request.path.toStdString();
    // The name exists only in the query; the text is sent from memory and leaves no file in the
    // folder.
    EXPECT_FALSE(QFile::exists(statsFolder() + u'/' + named));
    // The identifier stored at the start must still be in the notice, although the withdrawal has
    // cleared the collected data.
    EXPECT_EQ(request.body, QByteArray("id,INSTALLATION\ncollecting_stats_allowed,N\n"));
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
    EXPECT_EQ(request.header("Current-Type"), QByteArray("application/zip"));
    EXPECT_TRUE(request.header("Content-Type").isNull());
    // The request has arrived, but its reply may still be on the way, so the test lets the upload
    // end before the collector is destroyed.
    ASSERT_TRUE(waitUntil([&stats] { return !stats->isSending(); }));
}
