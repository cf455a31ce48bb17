// `search relics`: the preference files of applications that are gone, as the community
// service names their owners; nothing without a service address.
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/support/community/CommunityService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(RelicsSearchProbe, PublishesFilesTheServiceAttributesToApplicationsThatAreGone)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ScopedEnvironment environment{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    // Two preference files are set against each other: the one of Tool, which is installed, and
    // one whose owner has no bundle in the tree. Only the second may be published.
    fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
    fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"), "x");
    const QString gone = fx.writeFile(fx.homePath("Library/Preferences/com.gone.app.plist"), "x");
    // The service's answer is keyed by the path in its ~ form and lists the owners, each with an
    // identifier and names by language.
    const QJsonObject reply{{"~/Library/Preferences/com.gone.app.plist",
                             QJsonArray{QJsonObject{{"BundleIdentifier", "com.gone.app"},
                                                    {"Name", QJsonObject{{"en", "Gone"}}}}}}};
    server.setReply("svc/relics", LoopbackHttpServer::Reply::answer(200, QJsonDocument(reply).toJson()));

    // Without an address nothing is asked, so nothing is a relic.
    const ProbeResult without = runProbe({"search", "relics"});
    ASSERT_EQ(without.exitCode, 0) << without.standardError.toStdString();
    EXPECT_TRUE(without.lines.isEmpty());

    environment.set(kVTRLCommunityServiceURLEnvironment, server.url("svc/").toEncoded());
    ProbeResult result;
    // Now the service is asked, so the probe runs on another thread while this one answers.
    ASSERT_TRUE(runOffMainThread([&] { result = runProbe({"search", "relics"}); }));
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_EQ(result.lines.size(), 1) << result.standardError.toStdString();
    EXPECT_EQ(result.lines[0].value("class").toString(), "VTRLRelic");
    EXPECT_EQ(result.lines[0].value("path").toString(), gone);
    // Compared as a JSON value: a missing key would be undefined and not false, so the key has to
    // be there.
    EXPECT_EQ(result.lines[0].value("isPossibleRelic"), QJsonValue(false));
    // One request over both runs, which also shows that the run without an address sent none.
    EXPECT_EQ(server.requestCount("svc/relics"), 1);

    // The surplus argument is wrong usage even with an address set, and the error text has to
    // mention the address the search depends on.
    const ProbeResult extra = runProbe({"search", "relics", "extra"});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_TRUE(extra.standardError.contains("community service address"))
        << extra.standardError.toStdString();
}

} // namespace
