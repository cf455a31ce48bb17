/*
 * Tests a download against local servers: where its files land, what they are called, which error
 * a failure reports and what a cancel leaves. The run helper gives a downloader a recording
 * delegate, starts it and serves events until a failure or a finished path is noted; the tests
 * then compare those notes, the folder on disk and the requests the server saw. TMPDIR is moved
 * into the fixture first, so the folders made can be found and listed. The last two tests feed
 * sizes and fractions straight into OBAutoUpdate and watch its progress text under a clock they
 * control.
 */
#include "tests/app/services/update/AutoUpdateFixture.h"

#include "tests/support/WaitUntil.h"

#include "app/services/update/OBAutoUpdateDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>

#include <sys/stat.h>

namespace {

// Notes what a download tells; can cancel it at the first progress.
class RecordingDownloadDelegate : public OBAutoUpdateDownloaderDelegate
{
public:
    void expectedFileSizeReceived(double expectedLength) override { expected << expectedLength; }
    void takeProgress(double fraction) override
    {
        progress << fraction;
        // The cancel comes from inside the downloader's own callback, so the downloader has to
        // cope with being stopped while it is still reporting. The pointer must be set before the
        // start for this to take effect.
        if (cancelAtFirstProgress && downloader)
            downloader->cancelDownload();
    }
    void downloadFailed(const OBAutoUpdateDownloadError& error) override { failures << error; }
    void downloadDone(const QString& path) override { done << path; }
    // A cancelled download fills neither list, so the cancel test waits for progress instead.
    bool ended() const { return !failures.isEmpty() || !done.isEmpty(); }

    QList<double> expected;
    QList<double> progress;
    QList<OBAutoUpdateDownloadError> failures;
    QStringList done;
    bool cancelAtFirstProgress = false;
    OBAutoUpdateDownloader* downloader = nullptr;
};

// Answers every request with a head that announces 4 bytes and a chunked body of 64: more
// than was announced arrives (the loopback server always frames by the length it sends).
class OverlongServer : public QObject
{
public:
    OverlongServer()
    {
        // No port is given, so the system picks a free one, which url reads back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // The 40 is the chunk's size in hexadecimal, so 64 bytes follow where
                    // Content-Length announced 4, and the chunk of size 0 ends the body. In HTTP
                    // chunked framing takes precedence over the length, so the body does not stop
                    // at the fourth byte.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n40\r\n" +
                                  QByteArray(64, 'x') + "\r\n0\r\n\r\n");
                    // This closes only after the buffered bytes have gone out, so the reply is not
                    // cut short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/big.zip").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// A file that is missing or can't be opened reads the same as an empty one, so a test that must
// tell them apart asks for the file's existence as well.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AutoUpdateDownloadTest : public AutoUpdateTest
{
protected:
    void SetUp() override
    {
        AutoUpdateTest::SetUp();
        // The downloads' folders go into a temporary folder of the fixture's.
        temporary = fixture.base() + QStringLiteral("/outer/tmp");
        // The folder sits one level down in the fixture, so a name that climbs two levels out of a
        // download's folder still lands inside the fixture, in outer.
        ASSERT_TRUE(QDir().mkpath(temporary));
        // This has to be set before a download starts, because the download's folder is made at
        // the start.
        environment.set("TMPDIR", QFile::encodeName(temporary));
    }

    // Runs the download to its end.
    void run(OBAutoUpdateDownloader& downloader, RecordingDownloadDelegate& delegate)
    {
        // Both pointers are set before the start, so no callback can come too early for them.
        delegate.downloader = &downloader;
        downloader.setDelegate(&delegate);
        downloader.startDownload();
        ASSERT_TRUE(waitUntil([&] { return delegate.ended(); }));
    }

    QString temporary;
};

} // namespace

TEST_F(AutoUpdateDownloadTest, TheUpdateAndThenItsSignatureLandInAPrivateFolder)
{
    const QByteArray update(300'000, 'u');
    server.setReply("/dl/update.zip", LoopbackHttpServer::Reply::answer(200, update));
    server.setReply("/dl/update.zip.sig", LoopbackHttpServer::Reply::answer(200, "signature"));
    // A redirect to this machine is followed, and the signature is asked of the address
    // given, not of the redirect's target.
    LoopbackHttpServer::Reply moved = LoopbackHttpServer::Reply::answer(302);
    moved.headers = {{"Location", server.url(QStringLiteral("dl/update.zip")).toEncoded()}};
    server.setReply("/moved/update.zip", moved);
    server.setReply("/moved/update.zip.sig", LoopbackHttpServer::Reply::answer(200, "signature"));

    // An address with a space and a letter beyond ASCII goes out percent-escaped as UTF-8.
    server.setReply("/dl/caf%C3%A9%20update.zip", LoopbackHttpServer::Reply::answer(200, update));
    server.setReply("/dl/caf%C3%A9%20update.zip.sig", LoopbackHttpServer::Reply::answer(200, "signature"));

    // The third address is joined as text, so its space and accented letter reach the downloader
    // unescaped. The name on disk keeps both, while the request carries their escaped form.
    const struct
    {
        QString address;
        QString name;
    } cases[] = {
        {server.url(QStringLiteral("dl/update.zip")).toString(), QStringLiteral("update.zip")},
        {server.url(QStringLiteral("moved/update.zip")).toString(), QStringLiteral("update.zip")},
        {server.url().toString() + QStringLiteral("dl/caf\u00E9 update.zip"),
         QStringLiteral("caf\u00E9 update.zip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        OBAutoUpdateDownloader downloader(c.address);
        EXPECT_TRUE(downloader.folder().isEmpty()) << "nothing is made before the start";

        RecordingDownloadDelegate delegate;
        run(downloader, delegate);
        ASSERT_TRUE(delegate.failures.isEmpty())
            << delegate.failures.value(0).localizedDescription.toStdString();
        const QString folder = downloader.folder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_EQ(QFileInfo(folder).absolutePath(), temporary);
        struct stat info = {};
        // lstat does not follow links, so a link in the folder's place would fail the next check.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 07777 keeps the set-user, set-group and sticky bits along with the permissions,
        // so 0700 means that none of those three is set either.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(QFileInfo(downloader.tempFilePath()).absolutePath(), folder);
        const QString final = folder + u'/' + c.name;
        EXPECT_EQ(delegate.done, QStringList{final});
        EXPECT_EQ(readAll(final), update);
        // The signature is looked for once done has been told, so both files must be in place by
        // then.
        EXPECT_EQ(readAll(final + QStringLiteral(".sig")), QByteArray("signature"));
        EXPECT_FALSE(QFileInfo::exists(downloader.tempFilePath())) << "moved to its final name";
        // The size is announced once, for the update; the signature's 9 bytes are not announced.
        EXPECT_EQ(delegate.expected, QList<double>{double(update.size())});
        ASSERT_FALSE(delegate.progress.isEmpty());
        EXPECT_EQ(delegate.progress.last(), 1.0);
        // The fractions belong to the update alone. If the signature reported its own progress,
        // the list would fall back from 1.0 and no longer be sorted.
        EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
        // The count stays at the update's 300000 bytes; the signature is not added to it.
        EXPECT_EQ(downloader.bytesRead(), double(update.size()));
    }
    const QList<LoopbackHttpServer::Request> requests = server.requests();
    // The plain address takes two requests, the moved one three because the redirect costs one
    // more, and the escaped one two: 2 + 3 + 2 = 7. Indexes 2 and 3 are the redirect and its
    // target, so the signature of the moved update is at index 4.
    ASSERT_EQ(requests.size(), 7);
    EXPECT_EQ(requests[0].path, QByteArray("/dl/update.zip"));
    EXPECT_EQ(requests[1].path, QByteArray("/dl/update.zip.sig"));
    EXPECT_EQ(requests[4].path, QByteArray("/moved/update.zip.sig"));
    EXPECT_EQ(requests[5].path, QByteArray("/dl/caf%C3%A9%20update.zip"));
    EXPECT_EQ(requests[6].path, QByteArray("/dl/caf%C3%A9%20update.zip.sig"));
    EXPECT_EQ(requests[0].method, QByteArray("GET"));
}

TEST_F(AutoUpdateDownloadTest, TheSuggestedNameNeverLeavesTheDownloadsFolder)
{
    struct Case
    {
        const char* name;
        const char* path;
        QByteArray disposition; // empty: no header
        const char* expected;   // null: the download's unique name
    };
    // Just the last component of a suggested name counts, so ../../evil and /etc/evil both become
    // evil. A name that is empty, "." or ".." falls back to the unique name. The encoded filename*
    // wins over the plain filename even when it comes second. Without a header the address gives
    // the name, and dl/ has no last component to give.
    const Case cases[] = {
        {"climbing out", "dl/update.zip", "attachment; filename=\"../../evil\"", "evil"},
        {"an absolute name", "dl/update.zip", "attachment; filename=/etc/evil", "evil"},
        {"empty", "dl/update.zip", "attachment; filename=\"\"", nullptr},
        {"the parent", "dl/update.zip", "attachment; filename=\"..\"", nullptr},
        {"the folder itself", "dl/update.zip", "attachment; filename=.", nullptr},
        {"UTF-8 before the plain name", "dl/update.zip",
         "attachment; filename=\"plain.zip\"; filename*=UTF-8''caf%C3%A9.zip", "caf\xC3\xA9.zip"},
        {"the address's last component", "dl/update.zip", {}, "update.zip"},
        {"an address ending in a slash", "dl/", {}, nullptr},
    };
    // What the climbing names aim at, kept as they were.
    const QString outside = QDir::cleanPath(temporary + QStringLiteral("/../evil"));
    // Seen from a download's folder, which is a child of temporary, ../../evil is this very file,
    // so a name taken literally would overwrite "keep".
    fixture.writeFile(outside, "keep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::answer(200, "zip");
        if (!c.disposition.isEmpty())
            reply.headers = {{"Content-Disposition", c.disposition}};
        server.setReply(QByteArray("/") + c.path, reply);
        // The signature's address is the download's with .sig added, so for dl/ it is /dl/.sig;
        // the suggested name plays no part in it.
        server.setReply(QByteArray("/") + c.path + ".sig", LoopbackHttpServer::Reply::answer(200, "sig"));
        OBAutoUpdateDownloader downloader(server.url(QString::fromLatin1(c.path)).toString());
        RecordingDownloadDelegate delegate;
        run(downloader, delegate);
        ASSERT_EQ(delegate.done.size(), 1);
        // Where no usable name was suggested the update stays under its unique name, so
        // tempFilePath is then also the final path.
        const QString name =
            c.expected ? QString::fromUtf8(c.expected) : QFileInfo(downloader.tempFilePath()).fileName();
        EXPECT_EQ(delegate.done[0], downloader.folder() + u'/' + name);
        EXPECT_EQ(readAll(delegate.done[0]), QByteArray("zip"));
        EXPECT_EQ(readAll(delegate.done[0] + QStringLiteral(".sig")), QByteArray("sig"));
        // The two items are the update and its signature. System adds broken links and special
        // files to what is listed.
        EXPECT_EQ(QDir(downloader.folder())
                      .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                      .size(),
                  2);
        EXPECT_EQ(readAll(outside), QByteArray("keep"));
    }
}

TEST_F(AutoUpdateDownloadTest, AFailureNamesItsCauseAndKeepsWhatArrived)
{
    // This server has a port of its own, so its requests do not count at the loopback server, and
    // its case expects 0 there.
    OverlongServer overlong;
    LoopbackHttpServer::Reply away = LoopbackHttpServer::Reply::answer(302);
    away.headers = {{"Location", "http://198.51.100.7/update.zip"}};
    server.setReply("/away/update.zip", away);
    LoopbackHttpServer::Reply toFile = LoopbackHttpServer::Reply::answer(301);
    toFile.headers = {{"Location", "file:///etc/passwd"}};
    server.setReply("/file/update.zip", toFile);
    server.setReply("/nosig/update.zip", LoopbackHttpServer::Reply::answer(200, "zip"));
    server.setReply("/big/update.zip", LoopbackHttpServer::Reply::stream(200, 64 * 1024));
    // At 128 KiB the signature is large enough to be refused for its size, while the 64 KiB update
    // before it is accepted.
    server.setReply("/big/update.zip.sig", LoopbackHttpServer::Reply::stream(200, 128 * 1024));

    struct Case
    {
        const char* name;
        QString url;
        const char* domain;
        int code;
        int requests;           // the loopback server got
        const char* keptUpdate; // where the update's bytes are afterwards; null: no folder made
    };
    // The code depends on the domain: StatusCode carries the HTTP status, Network the
    // QNetworkReply error, and Address and Size have 0. A refused address costs no request, and a
    // refused redirect costs the one that led to it. A missing or oversized signature fails the
    // whole download after two requests, even though the update itself arrived complete.
    const Case cases[] = {
        {"not found", server.url(QStringLiteral("missing/update.zip")).toString(), "StatusCode", 404, 1,
         "temporary"},
        {"a file address", QStringLiteral("file:///etc/passwd"), "Address", 0, 0, nullptr},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/update.zip"), "Address", 0, 0, nullptr},
        {"http off this machine", QStringLiteral("http://198.51.100.7/update.zip"), "Address", 0, 0, nullptr},
        {"redirected off this machine", server.url(QStringLiteral("away/update.zip")).toString(), "Address",
         0, 1, "temporary"},
        // The network layer refuses that one itself.
        {"redirected to a file", server.url(QStringLiteral("file/update.zip")).toString(), "Network",
         QNetworkReply::ProtocolUnknownError, 1, "temporary"},
        {"more than announced", overlong.url(), "Size", 0, 0, "temporary"},
        {"no signature", server.url(QStringLiteral("nosig/update.zip")).toString(), "StatusCode", 404, 2,
         "final"},
        {"an oversized signature", server.url(QStringLiteral("big/update.zip")).toString(), "Size", 0, 2,
         "final"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's counter runs on through the cases, so each case is judged by the
        // difference.
        const int before = server.requestCount();
        const QStringList foldersBefore = QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        OBAutoUpdateDownloader downloader(c.url);
        RecordingDownloadDelegate delegate;
        run(downloader, delegate);
        // One failure and no finished path: a download must not report both ends, nor the same end
        // twice.
        ASSERT_EQ(delegate.failures.size(), 1);
        EXPECT_TRUE(delegate.done.isEmpty());
        EXPECT_EQ(delegate.failures[0].domain, QString::fromLatin1(c.domain));
        EXPECT_EQ(delegate.failures[0].code, c.code);
        EXPECT_FALSE(delegate.failures[0].localizedDescription.isEmpty());
        EXPECT_EQ(server.requestCount() - before, c.requests);
        if (!c.keptUpdate) {
            // A refused address makes no folder in the temporary folder.
            EXPECT_TRUE(downloader.folder().isEmpty());
            EXPECT_TRUE(downloader.tempFilePath().isEmpty());
            EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), foldersBefore);
            continue;
        }
        // A failure at the signature finds the update already under its final name. A failure
        // before that leaves the bytes in the temporary file.
        const QString kept = QString::fromLatin1(c.keptUpdate) == QLatin1String("final")
                                 ? downloader.folder() + QStringLiteral("/update.zip")
                                 : downloader.tempFilePath();
        EXPECT_TRUE(QFileInfo(kept).isFile()) << "what was received stays";
        // Nothing was read from this machine's files.
        EXPECT_FALSE(readAll(kept).contains("root:"));
    }
}

TEST_F(AutoUpdateDownloadTest, CancelEndsTheDownloadSilentlyAndRemovesItsFile)
{
    // The body is 16 MiB, so that data is still to come when the first progress cancels the
    // download.
    server.setReply("/dl/update.zip", LoopbackHttpServer::Reply::stream(200, 16 * 1024 * 1024));
    OBAutoUpdateDownloader downloader(server.url(QStringLiteral("dl/update.zip")).toString());
    RecordingDownloadDelegate delegate;
    delegate.cancelAtFirstProgress = true;
    // The steps of run are written out here because run waits for an end, which a cancelled
    // download does not report.
    delegate.downloader = &downloader;
    downloader.setDelegate(&delegate);
    downloader.startDownload();
    ASSERT_TRUE(waitUntil([&] { return !delegate.progress.isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(downloader.tempFilePath()));
    EXPECT_FALSE(downloader.isRunning());
    // Silence can only be shown by waiting: events are served for a while, in which neither
    // another progress nor an end may arrive.
    serveEventsForNegativeCheck(200);
    EXPECT_EQ(delegate.progress.size(), 1);
    EXPECT_FALSE(delegate.ended());
    // Starting again does nothing: the download has ended.
    downloader.startDownload();
    EXPECT_FALSE(downloader.isRunning());
}

TEST_F(AutoUpdateDownloadTest, TheExpectedSizeIsShownInTheLargestUnitThatFits)
{
    // 1024 bytes already read as 1.00 KB, but the larger units start one byte above their power of
    // 1024: 1048576 still reads 1024.00 KB and 1048577 reads 1.00 MB. The received part uses the
    // unit of the expected size. ldexp(1.0, 30) is 2 to the 30th, and a double holds that and the
    // number after it exactly, so the boundary cases are not blurred by rounding.
    const struct
    {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 Bytes / 0.00 Bytes"},
        {1023, "0.00 Bytes / 1023.00 Bytes"},
        {1024, "0.00 KB / 1.00 KB"},
        {1048576, "0.00 KB / 1024.00 KB"},
        {1048577, "0.00 MB / 1.00 MB"},
        {std::ldexp(1.0, 30), "0.00 MB / 1024.00 MB"},
        {std::ldexp(1.0, 30) + 1, "0.00 GB / 1.00 GB"},
        {std::ldexp(1.0, 40), "0.00 GB / 1024.00 GB"},
        {std::ldexp(1.0, 40) + 1, "0.00 TB / 1.00 TB"},
        {-1, "0.00 Bytes / -1.00 Bytes"}, // unknown
    };
    double clock = 100;
    OBAutoUpdate::setProgressClock([&clock] { return clock; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The clock stands still at 100, so a checker kept from the case before could hold its
        // text back as too soon; each case gets a new one.
        OBAutoUpdate update;
        QStringList shown;
        QObject::connect(&update, &OBAutoUpdate::progressShown,
                         [&shown](double, const QString& text) { shown << text; });
        update.expectedFileSizeReceived(c.bytes);
        // Progress 0 is shown at once.
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.text)});
        EXPECT_EQ(update.progressValue(), 0.0);
    }
    // The hook is static and refers to the local clock, so it is cleared before that local goes
    // out of scope.
    OBAutoUpdate::setProgressClock({});
}

TEST_F(AutoUpdateDownloadTest, ProgressIsShownOnlyWhenMoreThanTheIntervalPassed)
{
    double clock = 100;
    OBAutoUpdate::setProgressClock([&clock] { return clock; });
    OBAutoUpdate update;
    QStringList shown;
    QObject::connect(&update, &OBAutoUpdate::progressShown,
                     [&shown](double, const QString& text) { shown << text; });
    // Times a double holds exactly, but for the first step.
    const struct
    {
        double time;
        double fraction; // negative: the expected size arrives (and progress 0 with it)
    } steps[] = {
        {100.0, -1},       {100.02, 0.25},    {100.0390625, 0.3},
        {100.046875, 0.5}, {100.078125, 0.6}, {100.125, 0.75},
    };
    for (const auto& step : steps) {
        clock = step.time;
        // An expected size of 2048 bytes reads as 2.00 KB, so a fraction of 0.5 shows 1.00 KB and
        // 0.75 shows 1.50 KB.
        if (step.fraction < 0)
            update.expectedFileSizeReceived(2048);
        else
            update.takeProgress(step.fraction);
    }
    // The time is measured from the last text shown, not from the last progress received. After
    // 100.0 the steps 0.02 and 0.0390625 later are held back and the one 0.046875 later is shown.
    // Counting from there, 0.03125 is too soon again and 0.078125 is enough, which leaves three
    // texts from six steps.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0.00 KB / 2.00 KB"), QStringLiteral("1.00 KB / 2.00 KB"),
                                  QStringLiteral("1.50 KB / 2.00 KB")}));
    EXPECT_EQ(update.progressValue(), 0.75);
    OBAutoUpdate::setProgressClock({});
}
