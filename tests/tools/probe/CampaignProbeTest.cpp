/*
 * Runs the probe's `campaign query` against a local HTTP server whose address reaches the probe
 * through an environment variable. For a reply that holds a campaign and for one that does not, it
 * compares the printed request address, campaign identifier and reason. It then removes the
 * variable and expects a reason without any request, and ends with two wrong command lines. The
 * server's request count near the end covers the whole test, so a run added before it changes the
 * expected number.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "platform/plist/PropertyList.h"

#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;

TEST(CampaignProbe, QueryPrintsItsAddressAndTheCampaignOrWhyThereIsNone)
{
    FixtureTree tree;
    ASSERT_TRUE(tree.isValid());
    // The product version in this file is what the expected addresses carry as
    // systemVersion=10.12.6, a value that is not given on the command line.
    tree.writeFile(tree.path("/System/Library/CoreServices/SystemVersion.plist"),
                   platform::PropertyList::toData(QVariantMap{{"ProductVersion", "10.12.6"}},
                                                  platform::PropertyList::Format::Xml));
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ScopedEnvironment environment("VANTREL_CAMPAIGN_URL", server.url().toString().toUtf8());
    const QString base = server.url("currentcampaign.php").toString();
    const QVariantMap campaign{{"campaignID", "C7"},
                               {"campaignTitle", "Spring"},
                               {"displayURL", "https://campaigns.example/c7.html"},
                               {"promotedURL", "https://shop.example/c7"}};

    struct Case
    {
        const char* name;
        QStringList options;
        Reply reply;
        QString url;
        // A default QJsonValue is null, which is not equal to the undefined value of a missing
        // key, so the probe has to print campaignID even when there is none.
        QJsonValue campaignID;
        QString reason;
    };
    // An option that is left out is left out of the address as well: the second case gives only
    // the identifier, and its address has neither version nor language.
    const Case cases[] = {
        {"found",
         {"--version", "5.0", "--identifier", "Vantrel", "--language", "de"},
         Reply::answer(200, platform::PropertyList::toData(campaign, platform::PropertyList::Format::Binary)),
         base + "?version=5.0&appIdentifier=Vantrel&language=de&systemVersion=10.12.6",
         "C7",
         {}},
        {"none",
         {"--identifier", "Vantrel"},
         Reply::answer(200, "no campaign today"),
         base + "?appIdentifier=Vantrel&systemVersion=10.12.6",
         QJsonValue(),
         "not a property list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("currentcampaign.php", c.reply);
        ProbeResult result;
        // The runs that need an answer from the server are made off the main thread, while the
        // later ones, which ask it nothing, call the probe directly.
        ASSERT_TRUE(runOffMainThread([&] {
            result = runProbe(QStringList{"campaign", "query"} + c.options);
        }));
        // Holds for both cases: a reply without a campaign is a result with a reason, not a failed
        // run.
        ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
        ASSERT_EQ(result.lines.size(), 1);
        const QJsonObject line = result.lines.first();
        EXPECT_EQ(line.value("url").toString(), c.url);
        EXPECT_EQ(line.value("campaignID"), c.campaignID);
        EXPECT_EQ(line.value("reason").toString(), c.reason);
    }

    // Takes the variable out of the environment altogether, so the probe has no address to ask.
    environment.set("VANTREL_CAMPAIGN_URL", std::nullopt);
    const ProbeResult unset = runProbe({"campaign", "query", "--version", "5.0"});
    ASSERT_EQ(unset.exitCode, 0);
    ASSERT_EQ(unset.lines.size(), 1);
    EXPECT_EQ(unset.lines.first().value("url").toString(), "");
    EXPECT_TRUE(unset.lines.first().value("campaignID").isNull());
    EXPECT_EQ(unset.lines.first().value("reason").toString(), "no campaign service address");
    // One request for each of the two cases, so the run without an address sent none.
    EXPECT_EQ(server.requestCount(), 2);

    // An option without its value and an unknown word after `campaign` are both bad usage.
    EXPECT_EQ(runProbe({"campaign", "query", "--version"}).exitCode, 2);
    EXPECT_EQ(runProbe({"campaign", "ask"}).exitCode, 2);
}

} // namespace
