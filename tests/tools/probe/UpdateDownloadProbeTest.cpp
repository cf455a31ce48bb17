// `update download URL`: an update and its signature downloaded as the update window would,
// the progress as it shows it, then the signature's and the update's paths; a failure's
// domain and code.
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(UpdateDownloadProbe, PrintsTheProgressThenTheSignatureAndTheUpdateOrWhyItFailed)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The probe puts its download below the temporary folder, so TMPDIR names one of the fixture's
    // before the probe starts. The check on the private folder below depends on it.
    const QString temporary = fx.base() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    ScopedEnvironment environment{"TMPDIR", QFile::encodeName(temporary)};
    // 5000 / 1024 is 4.8828, which the progress text shows as 4.88 KB.
    const QByteArray update(5000, 'u');
    server.setReply("dl/update.zip", LoopbackHttpServer::Reply::answer(200, update));
    server.setReply("dl/update.zip.sig", LoopbackHttpServer::Reply::answer(200, "signature"));

    ProbeResult done;
    ASSERT_TRUE(runOffMainThread([&] {
        done = runProbe({"update", "download", server.url("dl/update.zip").toString()});
    }));
    ASSERT_EQ(done.exitCode, 0) << done.standardError.toStdString();
    // One progress line, the signature and the update make three. How many progress lines come is
    // not fixed, so the last two are found from the end.
    ASSERT_GE(done.lines.size(), 3);
    EXPECT_EQ(done.lines[0]["text"], "0.00 KB / 4.88 KB");
    EXPECT_EQ(done.lines[0]["progress"], 0);
    const QString path = done.lines.last()["path"].toString();
    EXPECT_EQ(QFileInfo(path).fileName(), "update.zip");
    // The first absolutePath() gives the update's folder, the second that folder's parent: the
    // update must lie exactly one folder below TMPDIR.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), temporary) << "a private folder";
    EXPECT_EQ(done.lines[done.lines.size() - 2]["signature"], path + ".sig");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), update);

    const struct
    {
        QString url;
        const char* domain;
        // For an HTTP failure the code is the status itself. No reply is set for missing.zip, so
        // the server answers 404, while the file: URL fails on its address with code 0.
        int code;
    } failures[] = {
        {server.url("dl/missing.zip").toString(), "StatusCode", 404},
        {"file:///etc/passwd", "Address", 0},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.url.toStdString());
        ProbeResult failed;
        ASSERT_TRUE(runOffMainThread([&] { failed = runProbe({"update", "download", c.url}); }));
        EXPECT_EQ(failed.exitCode, 1);
        // A failure is the only line: no progress may be printed before it.
        ASSERT_EQ(failed.lines.size(), 1);
        EXPECT_EQ(failed.lines[0]["domain"], c.domain);
        EXPECT_EQ(failed.lines[0]["code"], c.code);
        EXPECT_FALSE(failed.standardError.isEmpty());
    }
}

} // namespace
