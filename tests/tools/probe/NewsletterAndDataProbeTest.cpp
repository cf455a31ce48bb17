// `newsletter subscribe` and `data`: the sign-up without its sheet, and the data utilities.
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/services/newsletter/OBNewsletterSender.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The probe runs off the main thread, where the test's loopback server answers meanwhile.
ProbeResult runProbeServing(const QStringList& arguments)
{
    ProbeResult result;
    // The lambda fills the local result by reference, so the call must have finished before the
    // return. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(runOffMainThread([&] { result = runProbe(arguments); }));
    return result;
}

} // namespace

TEST(NewsletterProbe, ChecksPostsAndRemembers)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ScopedEnvironment environment{OBNewsletterSender::kServerURLEnvironment,
                                  server.url().toString().toUtf8()};
    // The replies are used up in order: the first post gets 500, the second 302. Another post in
    // between would shift them.
    server.setReplies("_newsletter/subscribe",
                      {LoopbackHttpServer::Reply::answer(500), LoopbackHttpServer::Reply::answer(302)});

    // Refused before anything is sent, so no server has to answer and the plain runProbe will do.
    // A post here would use up the 500 and upset the request count below.
    const ProbeResult invalid = runProbe({"newsletter", "subscribe", "--email", "a@b."});
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_EQ(invalid.lines.value(0).value("outcome").toString(), "invalid address");

    const ProbeResult refused = runProbeServing({"newsletter", "subscribe", "--email", "ann@example.org"});
    EXPECT_EQ(refused.exitCode, 1) << refused.standardError.toStdString();
    // value(0) gives an empty object if nothing was printed, so the check fails without reading
    // past the end.
    EXPECT_EQ(refused.lines.value(0).value("status").toInt(), 500);
    EXPECT_EQ(refused.lines.value(0).value("subscribed"), QJsonValue(false));

    const ProbeResult subscribed = runProbeServing(
        {"newsletter", "subscribe", "--email", "ann@example.org", "--first", "Ann", "--german"});
    EXPECT_EQ(subscribed.exitCode, 0) << subscribed.standardError.toStdString();
    // A redirect counts as success: 302 comes with the outcome "subscribed" and exit code 0.
    EXPECT_EQ(subscribed.lines.value(0).value("status").toInt(), 302);
    EXPECT_EQ(subscribed.lines.value(0).value("outcome").toString(), "subscribed");
    EXPECT_EQ(subscribed.lines.value(0).value("subscribed"), QJsonValue(true));
    EXPECT_EQ(subscribed.lines.value(0).value("lng").toString(), "de");
    ASSERT_EQ(server.requestCount(), 2);
    // The second request is the one with a first name. A blank line parts the field's header from
    // its value in the form.
    EXPECT_TRUE(server.requests().at(1).body.contains("name=\"firstname\"\r\n\r\nAnn\r\n"));

    // Takes the address away again. The count staying at 2 shows that the probe gave up without
    // posting to the server it had used before.
    const ScopedEnvironment noServer{OBNewsletterSender::kServerURLEnvironment, std::nullopt};
    const ProbeResult unset = runProbe({"newsletter", "subscribe", "--email", "ann@example.org"});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.lines.value(0).value("outcome").toString(), "no server address");
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(DataProbe, ReadsCSVEnciphersAndBuildsForms)
{
    FixtureTree fx;
    const QString csv = fx.path("/table.csv");
    {
        // The inner block closes the file, which flushes it, before the probe opens it.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Quotes protect a separator in the first record and a line break in the second. Three
        // lines of text are therefore two records, and the last one ends without a newline.
        file.write("a;\"b;c\"\n\"x\ny\";z");
    }
    const ProbeResult fields = runProbe({"data", "csv", csv, "--separator", ";"});
    ASSERT_EQ(fields.exitCode, 0) << fields.standardError.toStdString();
    ASSERT_EQ(fields.lines.size(), 2);
    EXPECT_EQ(fields.lines[0].value("fields").toArray(), QJsonArray({"a", "b;c"}));
    EXPECT_EQ(fields.lines[1].value("fields").toArray(), QJsonArray({"x\ny", "z"}));
    const ProbeResult rows = runProbe({"data", "csv", csv, "--rows"});
    ASSERT_EQ(rows.lines.size(), 2);
    // The row comes back joined with a semicolon and without its quotes, the line break still
    // inside the field.
    EXPECT_EQ(rows.lines[1].value("row").toString(), "x\ny;z");

    // B is the boundary: --B opens a part and --B-- closes the form.
    const ProbeResult form = runProbe({"data", "multipart", "B", "k=v"});
    EXPECT_EQ(form.lines.value(0).value("body").toString(),
              "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--B--\r\n");

    // The cipher reads hex on standard input.
    QProcess probe;
    probe.setProgram(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"));
    probe.setArguments({"data", "aes", "encrypt", "secret"});
    probe.start();
    ASSERT_TRUE(probe.waitForStarted());
    probe.write("00112233445566778899aabbccddeeff00\n");
    // Ends the probe's input, so that it does not wait for more.
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QByteArray out = probe.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("{\"hex\":\"")) << out.toStdString();
    // The input is 34 hex digits, or 17 bytes, one more than an AES block. Padded to two blocks it
    // makes 32 bytes, which are the 64 hex digits added here to the length of the empty JSON line.
    EXPECT_EQ(out.trimmed().size(), QByteArray("{\"hex\":\"\"}").size() + 64);
}
