// `folders`: every row of the folder table, the containers roots, the program's own folders
// and the desktop's base folders in use.
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ScopedEnvironment.h"

#include <QJsonArray>

#include <optional>

#include <gtest/gtest.h>

namespace {

// The first line holding `key` with that value, or an empty object.
QJsonObject lineWith(const ProbeResult& result, const char* key, const QString& value)
{
    // The output mixes several kinds of line. One without the key yields an empty string here and
    // is passed over, provided the value looked for is not empty.
    for (const QJsonObject& line : result.lines)
        if (line.value(QLatin1String(key)).toString() == value)
            return line;
    return {};
}

} // namespace

TEST(FoldersProbe, PrintsTheTableTheContainersRootsAndTheFoldersInUse)
{
    FixtureTree fx;
    // With nullopt the variable is unset for the run, and the probe has to fall back on
    // /usr/local/share and /usr/share.
    const struct
    {
        const char* what;
        std::optional<QByteArray> dataDirs;
    } cases[] = {
        {"the defaults", std::nullopt},
        {"the desktop's shared folders set", "/opt/share:/usr/share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be in place before the probe starts, since a new process takes over the environment
        // as it is at that moment.
        ScopedEnvironment environment("XDG_DATA_DIRS", c.dataDirs);
        const ProbeResult result = runProbe({"folders"});
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();

        // Two rows are called Caches, Library/Caches and .cache, so rows are looked up by path.
        // The own flag tells them apart.
        const QJsonObject own = lineWith(result, "path", fx.homePath("Library/Caches"));
        EXPECT_EQ(own.value("folder").toString(), "Caches");
        EXPECT_EQ(own.value("domain").toString(), "user");
        EXPECT_EQ(own.value("own"), QJsonValue(true));
        const QJsonObject linux = lineWith(result, "path", fx.homePath(".cache"));
        EXPECT_EQ(linux.value("folder").toString(), "Caches");
        // Compared with a JSON false and not through toBool(), which would also give false if the
        // key were missing.
        EXPECT_EQ(linux.value("own"), QJsonValue(false));
        EXPECT_EQ(lineWith(result, "path", fx.path("/usr/share/fonts")).value("domain").toString(), "system");

        EXPECT_EQ(
            lineWith(result, "containers", fx.homePath("Library/Containers")).value("layout").toString(),
            "library");
        EXPECT_EQ(lineWith(result, "containers", fx.homePath(".var/app")).value("layout").toString(),
                  "flatpak");
        EXPECT_EQ(lineWith(result, "ownFolder", "config").value("path").toString(),
                  fx.homePath(".config/vantrel"));

        const QJsonObject xdg = lineWith(result, "xdg", "in use");
        EXPECT_EQ(xdg.value("cacheHome").toString(), fx.homePath(".cache"));
        // The list is split at the colon with its order kept, and each entry is expected beneath
        // the fixture's root: /opt/share comes back as fx.path("/opt/share").
        const QJsonArray expectedDirs = c.dataDirs
                                            ? QJsonArray{fx.path("/opt/share"), fx.path("/usr/share")}
                                            : QJsonArray{fx.path("/usr/local/share"), fx.path("/usr/share")};
        EXPECT_EQ(xdg.value("dataDirs").toArray(), expectedDirs);
    }
}
