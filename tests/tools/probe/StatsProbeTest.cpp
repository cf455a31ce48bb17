// `stats`: each verb is one run of the application's usage statistics.
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include "app/services/stats/OrbeckStatsSendingManager.h"
#include "platform/system/OwnFolders.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Lets the tests look at run files and archives directly, beside what the probe reports about
// them.
QString statsFolder()
{
    return platform::ownFolder(platform::OwnFolder::Data) + QStringLiteral("/Stats");
}

// Gives bare file names sorted by name, without the folder. A folder that does not exist gives an
// empty list.
QStringList namesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

// Each call is a run of its own, and what links them is the state on disk: the id, the consent and
// the files of earlier runs. The order of the calls is therefore part of the test.
TEST(StatsProbe, LoadsConsentsRecordsAndListsRunsAsTheApplicationWould)
{
    FixtureTree fx;
    // With no server address nothing can be sent, so archives stay in the folder and can be
    // counted.
    const ScopedEnvironment environment{kOrbeckStatsServerURLEnvironment, std::nullopt};
    const QString bundle =
        fx.makeApplication(fx.path("/Applications"), "Vantrel", "com.orbecksoftware.Vantrel", "4.2");

    ProbeResult load = runProbe({"stats", "load"});
    ASSERT_EQ(load.exitCode, 0) << load.standardError.toStdString();
    ASSERT_EQ(load.lines.size(), 1);
    // Kept for later: the id has to be the same after consent is given and in the text of the
    // recorded run.
    const QString id = load.lines.first().value("id").toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(load.lines.first().value("collect_stats"), QJsonValue(false));
    EXPECT_TRUE(load.lines.first().contains("created"));

    // Without consent a run records nothing.
    ProbeResult run = runProbe({"stats", "run", "--count", "fontsDeleteCount"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The key has to be there with a null value. A missing key or a missing line would be
    // undefined, which isNull() does not accept.
    EXPECT_TRUE(run.lines.value(0).value("path").isNull());

    ProbeResult consent = runProbe({"stats", "consent", "yes"});
    ASSERT_EQ(consent.exitCode, 0) << consent.standardError.toStdString();
    EXPECT_EQ(consent.lines.value(0).value("collecting"), QJsonValue(true));
    EXPECT_EQ(consent.lines.value(0).value("id").toString(), id);
    EXPECT_TRUE(consent.lines.value(0).contains("asked"));

    // --count adds one to a counter each time it is given, and --average adds one sample.
    run = runProbe({"stats", "--bundle", bundle, "run", "--count", "fontsDeleteCount", "--count",
                    "fontsDeleteCount", "--average", "scan=1.5", "--average", "scan=2.5"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QString path = run.lines.value(0).value("path").toString();
    const QStringList text = run.lines.value(0).value("text").toString().split('\n');
    EXPECT_TRUE(QFile::exists(path));
    // The version comes from the bundle passed with --bundle.
    EXPECT_TRUE(text.contains("app_version,4.2 (4.2)")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("crashed,N"));
    EXPECT_TRUE(text.contains("id," + id));
    // Two counts of the same name add up to 2. The samples 1.5 and 2.5 give (1.5 + 2.5) / 2 =
    // 2.00000, and the number of samples is written beside the average.
    EXPECT_TRUE(text.contains("#fontsDeleteCount,2"));
    EXPECT_TRUE(text.contains("#scan#_AVG,2.00000"));
    EXPECT_TRUE(text.contains("#scan#_COUNT,2"));
    EXPECT_TRUE(text.contains("#daemonRunning,N"));
    // Earlier runs have already used this data folder, so this one is not the first session.
    EXPECT_FALSE(text.contains("first_session,Y"));

    // The recorded run is finished; the listing run is not. The consent's run was packed by
    // the recorded run's send rule (nothing was ever sent) and, without an address, its
    // archive waits.
    ProbeResult files = runProbe({"stats", "files"});
    ASSERT_EQ(files.exitCode, 0) << files.standardError.toStdString();
    const QJsonArray listed = files.lines.value(0).value("files").toArray();
    // Only the finished run is listed, although the folder holds two run files, because the second
    // belongs to the listing run itself.
    EXPECT_EQ(listed, QJsonArray{path});
    const QString folder = files.lines.value(0).value("folder").toString();
    EXPECT_EQ(QDir(folder).entryList({"*.stat.csv"}, QDir::Files).size(), 2);
    EXPECT_EQ(QDir(folder).entryList({"*.zip"}, QDir::Files).size(), 1);

    consent = runProbe({"stats", "consent", "no"});
    ASSERT_EQ(consent.exitCode, 0) << consent.standardError.toStdString();
    EXPECT_EQ(consent.lines.value(0).value("collect_stats"), QJsonValue(false));
    // Taking the consent back clears what was collected, archives that were never sent included.
    EXPECT_EQ(QDir(folder).entryList({"*.stat.csv", "*.zip"}, QDir::Files), QStringList());

    // Only yes and no are answers, and --average needs a value after the name.
    EXPECT_EQ(runProbe({"stats", "consent", "maybe"}).exitCode, 2);
    EXPECT_EQ(runProbe({"stats", "run", "--average", "scan"}).exitCode, 2);
}

// Two sends in a row: the first upload is refused and its archive kept, the second run sends that
// archive again together with a new one.
TEST(StatsProbe, SendPostsTheFinishedRunsAndReportsWhatBecameOfEachArchive)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const ScopedEnvironment environment{kOrbeckStatsServerURLEnvironment, server.url().toEncoded()};
    // One reply in small letters, then one in capitals, and only the second counts as an
    // acknowledgement. It has to serve both uploads of the second run.
    server.setReplies("userstats.php", {LoopbackHttpServer::Reply::answer(200, "ok"),
                                        LoopbackHttpServer::Reply::answer(200, "OK")});
    // This run leaves the one file that the first send has to pack.
    ASSERT_EQ(runProbe({"stats", "consent", "yes"}).exitCode, 0);
    const QStringList consentRun = namesIn(statsFolder(), "*.stat.csv");
    ASSERT_EQ(consentRun.size(), 1);

    // Never sent: the run's own send rule sends the consent's run; "ok" is no acknowledgement.
    ProbeResult first;
    // The probe must not block this thread, which answers its uploads.
    ASSERT_TRUE(runOffMainThread([&first] { first = runProbe({"stats", "send"}); }));
    ASSERT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    const QJsonObject refused = first.lines.value(0);
    EXPECT_EQ(refused.value("started"), QJsonValue(true));
    const QJsonArray firstUploads = refused.value("uploads").toArray();
    ASSERT_EQ(firstUploads.size(), 1) << first.standardError.toStdString();
    // The name is carried over to the second send, where the same archive has to turn up again.
    const QString kept = firstUploads[0].toObject().value("archive").toString();
    EXPECT_EQ(firstUploads[0].toObject().value("status").toString(), "refused");
    EXPECT_EQ(firstUploads[0].toObject().value("reply").toString(), "ok");
    EXPECT_EQ(firstUploads[0].toObject().value("deleted"), QJsonValue(false));
    // A refused archive stays on disk for another try.
    EXPECT_EQ(refused.value("archives").toArray(), QJsonArray{kept});
    EXPECT_TRUE(refused.value("log").toArray().contains("Zip Stats Files 1"));
    // The time of sending is recorded even though the upload was refused, which is why the send
    // rule waits in the next run.
    EXPECT_FALSE(refused.value("sent").toString().isEmpty());
    // The run file itself is gone, since its content now lives in the archive.
    EXPECT_FALSE(QFile::exists(statsFolder() + '/' + consentRun.first()));

    // Sent just now: the rule waits, the verb sends the last run and the archive kept.
    ProbeResult second;
    ASSERT_TRUE(runOffMainThread([&second] { second = runProbe({"stats", "send"}); }));
    ASSERT_EQ(second.exitCode, 0) << second.standardError.toStdString();
    const QJsonArray uploads = second.lines.value(0).value("uploads").toArray();
    // One upload is the archive kept from before, the other holds the run of the first send, which
    // has finished since.
    ASSERT_EQ(uploads.size(), 2) << second.standardError.toStdString();
    // The names are collected first and searched afterwards, so the order of the uploads does not
    // matter.
    QStringList archives;
    for (const QJsonValue& upload : uploads) {
        archives << upload.toObject().value("archive").toString();
        EXPECT_EQ(upload.toObject().value("status").toString(), "acknowledged");
        EXPECT_EQ(upload.toObject().value("deleted"), QJsonValue(true));
    }
    EXPECT_TRUE(archives.contains(kept));
    // Acknowledged archives are deleted, so none is left.
    EXPECT_EQ(second.lines.value(0).value("archives").toArray(), QJsonArray());
    // One request from the first send and two from the second.
    EXPECT_EQ(server.requestCount("userstats.php"), 3);
    EXPECT_EQ(runProbe({"stats", "send", "extra"}).exitCode, 2);
}

TEST(StatsProbe, AnArchiveThatCannotBeCreatedEndsThePassAndKeepsTheRunFiles)
{
    // Root is not bound by permission bits, so the probe has to run as an ordinary user, and only
    // root can switch to one. Where root is required the test fails instead of being skipped, so
    // that the gap is noticed.
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    }
    FixtureTree fx;
    const ScopedEnvironment environment{kOrbeckStatsServerURLEnvironment, std::nullopt};
    ASSERT_EQ(runProbe({"stats", "consent", "yes"}).exitCode, 0);
    const QStringList runs = namesIn(statsFolder(), "*.stat.csv");
    ASSERT_EQ(runs.size(), 1);
    // The tree is opened to the other user before the one folder is closed, so that 0555 is the
    // mode in force during the run.
    fx.makeWorldWritable();
    const QByteArray folder = QFile::encodeName(statsFolder());
    // Reading and entering stay allowed and writing does not: the run files can still be found,
    // but no archive can be created beside them.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);

    // The mode is opened again right after the run, before an ASSERT can leave the test and the
    // folder behind unwritable.
    const ProbeResult result = runProbeUnprivileged({"stats", "send"});
    ::chmod(folder.constData(), 0777);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QJsonObject object = result.lines.value(0);
    // A failed archive is no failure of the verb: it exits with 0, reports that the pass started,
    // and lists no upload.
    EXPECT_EQ(object.value("started"), QJsonValue(true));
    EXPECT_EQ(object.value("uploads").toArray(), QJsonArray());
    const QJsonArray log = object.value("log").toArray();
    // The exception's text has to be the first entry of the log, with the general message also
    // among the entries.
    EXPECT_TRUE(log.contains("Error creating zip file")) << QJsonDocument(object).toJson().toStdString();
    EXPECT_TRUE(log.first().toString().startsWith("Zip Exception: "))
        << QJsonDocument(object).toJson().toStdString();
    EXPECT_FALSE(object.value("sent").toString().isEmpty()) << "the pass ended";
    EXPECT_EQ(namesIn(statsFolder(), "*.zip"), QStringList());
    // The same names as before the run: the file that could not be packed is kept, and the failed
    // run added none of its own.
    EXPECT_EQ(namesIn(statsFolder(), "*.stat.csv"), runs);
}
