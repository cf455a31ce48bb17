// `update check`: the update check run headless against the loopback service: the request
// sent, the reply, the result and what the window would do. `update verify` and `update
// install`: the verdict on a signed update and the installer's steps.
#include "tests/app/services/update/UpdateSigning.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Replies go out as XML property lists. The tests read the printed request back with fromData(),
// so keys are compared and not the XML text.
QByteArray plist(const QVariantMap& map)
{
    return platform::PropertyList::toData(map, platform::PropertyList::Format::Xml);
}

TEST(UpdateProbe, PrintsRequestReplyResultAndWhatTheWindowWouldDo)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Unset first, so that an address in the caller's own environment cannot reach the first run.
    // It is set further down, once that run is checked.
    ScopedEnvironment environment{"VANTREL_UPDATE_URL", std::nullopt};
    // The two extra Info.plist values come back in the request: AppIdentifier as product_id and
    // CFBundleVersion as bundle_id.
    const QString app =
        fx.makeApplication(fx.path("/Applications"), "Vantrel", "com.orbecksoftware.Vantrel", "2.0",
                           {{"AppIdentifier", "Vantrel"}, {"CFBundleVersion", "1200"}});

    // Without an address nothing is asked.
    const ProbeResult without = runProbe({"update", "check", "--manual", "--bundle", app});
    // Having no address is not an error: the exit code stays 0, and the line says so with a null
    // request.
    ASSERT_EQ(without.exitCode, 0) << without.standardError.toStdString();
    ASSERT_EQ(without.lines.size(), 1);
    EXPECT_EQ(without.lines[0]["result"], "none configured");
    EXPECT_EQ(without.lines[0]["window"], "nothing");
    EXPECT_TRUE(without.lines[0]["request"].isNull());

    environment.set("VANTREL_UPDATE_URL", server.url("svc").toEncoded());
    // The offered build 1234 is above the application's 1200.
    const QVariantMap offer{
        {"new_version_available", true}, {"marketing_number", "2.1"}, {"build_number", 1234}};
    server.setReply("svc/check", LoopbackHttpServer::Reply::answer(200, plist(offer)));
    struct Case
    {
        QStringList options;
        const char* window;
    };
    // The first offer is shown; Skip was never pressed, so an automatic check offers it too.
    for (const Case& c : {Case{{"--manual"}, "offer"}, Case{{}, "offer"}}) {
        // The lambda writes the result by reference. It is read only after runOffMainThread() has
        // returned true.
        ProbeResult result;
        ASSERT_TRUE(runOffMainThread([&] {
            result = runProbe(QStringList{"update", "check", "--bundle", app} + c.options);
        }));
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        ASSERT_EQ(result.lines.size(), 1);
        const QJsonObject line = result.lines[0];
        // The result is a number once the service was asked: 1 for this offer, -1 for the reply
        // below that lacks new_version_available. Without an address it was a text.
        EXPECT_EQ(line["result"], 1);
        EXPECT_EQ(line["window"], c.window);
        EXPECT_EQ(line["reply"].toObject()["build_number"], 1234);
        const QVariantMap sent =
            platform::PropertyList::fromData(line["request"].toString().toUtf8()).toMap();
        EXPECT_EQ(sent.value("product_id").toString(), "Vantrel");
        // Despite its key, bundle_id holds the build number, 1200, and not the identifier
        // com.orbecksoftware.Vantrel.
        EXPECT_EQ(sent.value("bundle_id").toLongLong(), 1200);
    }
    // One request for each of the two checks in the loop; a check that asked twice would show
    // here.
    EXPECT_EQ(server.requestCount("svc/check"), 2);

    // A reply that says nothing.
    server.setReply("svc/check",
                    LoopbackHttpServer::Reply::answer(200, plist({{"marketing_number", "2.1"}})));
    ProbeResult none;
    ASSERT_TRUE(runOffMainThread([&] { none = runProbe({"update", "check", "--bundle", app}); }));
    ASSERT_EQ(none.lines.size(), 1);
    EXPECT_EQ(none.lines[0]["result"], -1);
    EXPECT_EQ(none.lines[0]["window"], "nothing");

    // An unknown word after "update" is wrong usage, exit code 2, as distinct from a check that
    // ran.
    const ProbeResult bad = runProbe({"update", "look"});
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(UpdateProbe, TheBuiltApplicationAsksWithTheBuildNumberOfItsBuild)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ScopedEnvironment environment{"VANTREL_UPDATE_URL", server.url("svc").toEncoded()};
    // The reply offers nothing, since it has no new_version_available. Only the request matters in
    // this test.
    server.setReply("svc/check",
                    LoopbackHttpServer::Reply::answer(200, plist({{"marketing_number", "5.0"}})));

    ProbeResult result;
    ASSERT_TRUE(runOffMainThread([&] {
        // The bundle is the one the build made, not a fixture, so the number sent must come from
        // its real Info.plist. Both macros are set by the build.
        result = runProbe({"update", "check", "--manual", "--bundle", QStringLiteral(VANTREL_APP_BUNDLE)});
    }));
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_EQ(result.lines.size(), 1);
    const QVariantMap sent =
        platform::PropertyList::fromData(result.lines[0]["request"].toString().toUtf8()).toMap();
    EXPECT_EQ(sent.value("bundle_id").toLongLong(), VANTREL_BUILD_NUMBER);
    EXPECT_EQ(sent.value("product_id").toString(), "Vantrel");
    // The logging service's application, which the assistant compares with the installed
    // one, carries the same number.
    EXPECT_EQ(platform::PropertyList::readFile(QStringLiteral(VANTREL_DAEMON_BUNDLE "/Contents/Info.plist"))
                  .toMap()
                  .value("CFBundleVersion")
                  .toString(),
              QString::number(VANTREL_BUILD_NUMBER));
}

TEST(UpdateProbe, VerifyPrintsTheVerdictAndInstallItsStepsThenTheAnswer)
{
    FixtureTree fx;
    const QString base = fx.base();
    // The key is made for this test alone. Its exported public half becomes the keyring that the
    // probe is told to trust further down.
    const UpdateSigning::ThrowAwayKey key(base + "/key", "Updates <updates@example.invalid>");
    ASSERT_TRUE(key.isValid());
    ASSERT_TRUE(key.exportKeyring(base + "/trusted.pub"));
    const QString record = base + "/arguments";
    const QByteArray tool = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + "'\n";
    const QString image = base + "/Vantrel.zip";
    // The archive holds the two entries that the steps "tool found" and "marker found" look for.
    ASSERT_TRUE(UpdateSigning::writeZip(
        image, {{".update/OrbeckUpdateInstaller", tool}, {".update/appnamefile", "Vantrel"}}));
    // Signed only after the zip is complete, because a detached signature covers its exact bytes.
    // The verbs below get just the image's path, so the signature must lie beside it as
    // <image>.sig.
    ASSERT_TRUE(key.signDetached(image, image + ".sig"));
    ScopedEnvironment environment{"VANTREL_UPDATE_KEYRING", std::nullopt};

    // The signature is good, but without a keyring there is no key to hold it against: the verdict
    // must be "refused" with exit code 1, never accepted by default.
    const ProbeResult unconfigured = runProbe({"update", "verify", image});
    EXPECT_EQ(unconfigured.exitCode, 1);
    ASSERT_EQ(unconfigured.lines.size(), 1);
    EXPECT_EQ(unconfigured.lines[0]["verdict"], "refused");
    EXPECT_TRUE(unconfigured.lines[0]["keyring"].isNull());

    environment.set("VANTREL_UPDATE_KEYRING", QFile::encodeName(base + "/trusted.pub"));
    const ProbeResult verified = runProbe({"update", "verify", image});
    EXPECT_EQ(verified.exitCode, 0) << verified.standardError.toStdString();
    ASSERT_EQ(verified.lines.size(), 1);
    EXPECT_EQ(verified.lines[0]["verdict"], "accepted");
    // The status holds GnuPG's machine-readable lines. VALIDSIG may stand anywhere among them, so
    // all are searched.
    bool valid = false;
    for (const QJsonValue line : verified.lines[0]["status"].toArray())
        valid = valid || line.toString().startsWith("[GNUPG:] VALIDSIG ");
    EXPECT_TRUE(valid);

    // The bundle's path is handed on to the tool, which merely records it, so the test creates no
    // such application.
    const ProbeResult installed =
        runProbe({"update", "install", image, "--bundle", "/Applications/Vantrel.app"});
    EXPECT_EQ(installed.exitCode, 0) << installed.standardError.toStdString();
    QStringList steps;
    for (const QJsonObject& line : installed.lines)
        steps << line["step"].toString();
    // Six lines name a step. The seventh carries the answer and has no step, which adds the empty
    // string at the end.
    EXPECT_EQ(steps,
              (QStringList{"verified", "unpacked", "tool found", "marker found", "tool run", "removed", ""}));
    // Stops here if a line is missing, because the checks below index the lines: 4 is "tool run"
    // and 5 is "removed".
    ASSERT_EQ(installed.lines.size(), 7);
    EXPECT_EQ(installed.lines.last()["answer"], 11);
    const QJsonObject run = installed.lines[4];
    EXPECT_EQ(run["status"], 0);
    const QStringList arguments = run["arguments"].toVariant().toStringList();
    // The tool gets the application, a second argument that is not compared with a fixed value,
    // the folder the update was unpacked to, and the image.
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments[0], "/Applications/Vantrel.app");
    EXPECT_EQ(arguments[2], installed.lines[5]["mountPoint"].toString());
    EXPECT_EQ(arguments[3], image);
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // Each argument ends with a newline, so the split leaves an empty part at the end, which is
    // skipped. An empty argument would be skipped too and make the lists differ.
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts), arguments);
    // The "removed" step must really have deleted the unpacked folder, not just reported it.
    EXPECT_FALSE(QFileInfo::exists(arguments[2]));
}

} // namespace
