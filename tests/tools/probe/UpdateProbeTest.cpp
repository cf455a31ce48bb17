// `update check`: the update check run headless against the loopback service: the request
// sent, the reply, the result and what the window would do.
#include "FixtureTree.h"
#include "LoopbackHttpServer.h"
#include "ProbeRunner.h"
#include "ScopedEnvironment.h"
#include "WaitUntil.h"

#include "platform/plist/PropertyList.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QByteArray plist(const QVariantMap& map)
{
    return platform::PropertyList::toData(map, platform::PropertyList::Format::Xml);
}

TEST(UpdateProbe, PrintsRequestReplyResultAndWhatTheWindowWouldDo)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ScopedEnvironment environment{"VANTREL_UPDATE_URL", std::nullopt};
    const QString app =
        fx.makeApplication(fx.path("/Applications"), "Vantrel", "com.orbecksoftware.Vantrel", "2.0",
                           {{"AppIdentifier", "Vantrel"}, {"CFBundleVersion", "1200"}});

    // Without an address nothing is asked.
    const ProbeResult without = runProbe({"update", "check", "--manual", "--bundle", app});
    ASSERT_EQ(without.exitCode, 0) << without.standardError.toStdString();
    ASSERT_EQ(without.lines.size(), 1);
    EXPECT_EQ(without.lines[0]["result"], "none configured");
    EXPECT_EQ(without.lines[0]["window"], "nothing");
    EXPECT_TRUE(without.lines[0]["request"].isNull());

    environment.set("VANTREL_UPDATE_URL", server.url("svc").toEncoded());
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
        ProbeResult result;
        ASSERT_TRUE(runOffMainThread([&] {
            result = runProbe(QStringList{"update", "check", "--bundle", app} + c.options);
        }));
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        ASSERT_EQ(result.lines.size(), 1);
        const QJsonObject line = result.lines[0];
        EXPECT_EQ(line["result"], 1);
        EXPECT_EQ(line["window"], c.window);
        EXPECT_EQ(line["reply"].toObject()["build_number"], 1234);
        const QVariantMap sent =
            platform::PropertyList::fromData(line["request"].toString().toUtf8()).toMap();
        EXPECT_EQ(sent.value("product_id").toString(), "Vantrel");
        EXPECT_EQ(sent.value("bundle_id").toLongLong(), 1200);
    }
    EXPECT_EQ(server.requestCount("svc/check"), 2);

    // A reply that says nothing.
    server.setReply("svc/check",
                    LoopbackHttpServer::Reply::answer(200, plist({{"marketing_number", "2.1"}})));
    ProbeResult none;
    ASSERT_TRUE(runOffMainThread([&] { none = runProbe({"update", "check", "--bundle", app}); }));
    ASSERT_EQ(none.lines.size(), 1);
    EXPECT_EQ(none.lines[0]["result"], -1);
    EXPECT_EQ(none.lines[0]["window"], "nothing");

    const ProbeResult bad = runProbe({"update", "look"});
    EXPECT_EQ(bad.exitCode, 2);
}

} // namespace
