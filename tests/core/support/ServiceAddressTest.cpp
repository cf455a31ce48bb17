/*
 * Checks how a service URL is put together from a base address and a path, with the base looked up
 * first in an environment variable and then in a user default. Each table row sets or clears both
 * settings before the lookup, so no row sees what the row before it left behind. Log lines gather
 * over the whole loop and are examined once at the end.
 */
#include "core/support/ServiceAddress.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include "platform/plist/UserDefaults.h"
#include "platform/system/SystemLog.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char* kEnvironment = "VANTREL_EXAMPLE_SERVICE_URL";
constexpr const char* kDefaultsKey = "ExampleServiceURL";

TEST(ServiceAddressTest, TheEnvironmentThenTheUserDefaultGiveAnAllowedBaseWithThePathBelowIt)
{
    FixtureTree fixture;
    ASSERT_TRUE(fixture.isValid());
    ScopedEnvironment environment;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QStringList logged;
    platform::setSystemLogSink([&logged](const QString& line) { logged << line; });
    const struct
    {
        std::optional<QByteArray> environment;
        const char* userDefault; // null: none
        const char* path;
        const char* expected; // null: no URL
        bool hasBase;
    } cases[] = {
        {"https://svc.example/base", nullptr, "userstats.php", "https://svc.example/base/userstats.php",
         true},
        {"http://127.0.0.1:8080/", nullptr, "/userstats.php", "http://127.0.0.1:8080/userstats.php", true},
        {std::nullopt, "http://localhost:1/x/", "a/b", "http://localhost:1/x/a/b", true},
        {"https://first.example", "https://second.example", "p", "https://first.example/p", true},
        {std::nullopt, nullptr, "p", nullptr, false},
        {"http://svc.example/", nullptr, "p", nullptr, false},
        {"ftp://127.0.0.1/", nullptr, "p", nullptr, false},
        {"https://svc.example/?q=1", nullptr, "p", nullptr, false},
        {"https://svc.example/", nullptr, "../p", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.value_or("(unset)").toStdString() + " " + c.path);
        environment.set(kEnvironment, c.environment);
        if (c.userDefault)
            defaults.setValue(QLatin1String(kDefaultsKey), QString::fromUtf8(c.userDefault));
        else
            defaults.remove(QLatin1String(kDefaultsKey));
        const QUrl url = VTRLServiceURL(kEnvironment, kDefaultsKey, QString::fromUtf8(c.path));
        // A null expected turns into QUrl(), so a refusal has to be an empty URL.
        EXPECT_EQ(url, c.expected ? QUrl(QString::fromUtf8(c.expected)) : QUrl());
        EXPECT_EQ(!VTRLServiceBaseURL(kEnvironment, kDefaultsKey).isEmpty(), c.hasBase);
    }
    // The sink holds a reference to the local list, so it is replaced before the list goes away.
    platform::setSystemLogSink({});
    defaults.remove(QLatin1String(kDefaultsKey));
    // An address not taken says so, naming the setting it came from.
    EXPECT_FALSE(logged.filter(QLatin1String(kEnvironment)).isEmpty()) << logged.join(u'\n').toStdString();
}

} // namespace
