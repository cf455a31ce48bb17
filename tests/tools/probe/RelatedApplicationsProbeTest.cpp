// `related-apps FILE [--community]`: the applications a file belongs to; `related APP
// --community` and `related-apps --community` reach the community service.
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/support/community/CommunityService.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Runs the probe while this thread serves the loopback server.
ProbeResult runProbeServing(const QStringList& arguments)
{
    // The lambda writes this local by reference, so it is read only after runOffMainThread has
    // returned. The check is an EXPECT because a gtest ASSERT returns without a value and cannot
    // stand in a function that returns a result.
    ProbeResult result;
    EXPECT_TRUE(runOffMainThread([&] { result = runProbe(arguments); }));
    return result;
}

TEST(RelatedApplicationsProbe, PrintsEachApplicationWithSourceAndRating)
{
    FixtureTree fx;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // No service address is set while the files are made; the loopback address goes in further
    // down, before the first run.
    ScopedEnvironment environment{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    const QString tool = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
    const QString preferences = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"));
    const QString plain = fx.writeFile(fx.homePath("Documents/a.txt"));

    struct Case
    {
        // name labels the case in a failure, and the rest is what the printed line must carry.
        // Ratings are compared as exact doubles, hence the long digits of the first one.
        const char* name;
        QStringList arguments;
        double rating;
        int source;
    } cases[] = {
        {"identifier", {"related-apps", preferences}, 0.9000000134110451, 2},
        {"community", {"related-apps", plain, "--community"}, 0.42, 8},
    };
    environment.set(kVTRLCommunityServiceURLEnvironment, server.url("svc/").toEncoded());
    // The reply maps a bundle identifier to a rating. The probe has to turn com.maker.Tool into
    // the path of the installed bundle, and 0.42 must come back unchanged as the rating.
    server.setReply("svc/related_apps", LoopbackHttpServer::Reply::answer(200, "{\"com.maker.Tool\":0.42}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult result = runProbeServing(c.arguments);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        ASSERT_EQ(result.lines.size(), 1) << result.standardError.toStdString();
        const QJsonObject& line = result.lines[0];
        EXPECT_EQ(line.value("class").toString(), "VTRLRelatedApplication");
        EXPECT_EQ(line.value("path").toString(), tool);
        EXPECT_EQ(line.value("source").toInt(), c.source);
        EXPECT_EQ(line.value("rating").toDouble(), c.rating);
    }
    // Both cases ran with the address set, yet the count is 1: without --community the service
    // must not be asked.
    EXPECT_EQ(server.requestCount("svc/related_apps"), 1);

    // The related files of the application ask the service too.
    server.setReply("svc/upload_token", LoopbackHttpServer::Reply::answer(200, "tok"));
    server.setReply("svc/upload", LoopbackHttpServer::Reply::answer(200, "{}"));
    // For a related run the community part is two requests, one for a token and one for the
    // upload, each made exactly once.
    const ProbeResult related = runProbeServing({"related", tool, "--community"});
    EXPECT_EQ(related.exitCode, 0) << related.standardError.toStdString();
    EXPECT_EQ(server.requestCount("svc/upload_token"), 1);
    EXPECT_EQ(server.requestCount("svc/upload"), 1);

    // Exit code 2 stands for wrong usage, here a missing file argument or an unknown option. A
    // well-formed call on a file that does not exist ends with 1 and an error text.
    EXPECT_EQ(runProbe({"related-apps"}).exitCode, 2);
    EXPECT_EQ(runProbe({"related-apps", plain, "--other"}).exitCode, 2);
    const ProbeResult missing = runProbe({"related-apps", fx.homePath("gone.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(errorsOf(missing).isEmpty());
}

} // namespace
