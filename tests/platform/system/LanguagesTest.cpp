// The user's preferred languages are read once and again only when their setting changed:
// the global preferences file, HOME or one of the locale variables.
#include "platform/system/Languages.h"

#include "platform/plist/PropertyList.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace platform;

namespace {

// The languages are stored as a list under AppleLanguages in a binary property list; writing again
// replaces the whole setting.
void writeGlobalPreferences(const FixtureTree& fx, const QStringList& languages)
{
    fx.writeFile(
        fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
        PropertyList::toData(QVariantMap{{"AppleLanguages", languages}}, PropertyList::Format::Binary));
}

} // namespace

// The steps run in order on one environment, each starting from what the step before left, so they
// cannot be reordered or dropped singly.
TEST(Languages, TheSettingIsReadAgainOnlyWhenItChanged)
{
    FixtureTree fx;
    FixtureTree other;
    ScopedEnvironment environment;
    // Cleared so that the locale of the machine running the test cannot decide; LANG alone gives
    // the first answer.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.set(name, std::nullopt);
    environment.set("LANG", QByteArrayLiteral("fr_CA.UTF-8"));
    environment.set("HOME", fx.home().toUtf8());

    struct Step
    {
        const char* what;
        std::function<void()> change;
        QStringList languages;
        bool read;
    };
    // fr_CA.UTF-8 loses its codeset and gives fr_CA, then plain fr. LANGUAGE replaces LANG
    // altogether, so no fr remains after de:en. The preferences file outranks both while it
    // exists, with sv-SE answered as sv_SE; once the file is removed or HOME leads away from it,
    // de:en answers again.
    const Step steps[] = {
        {"first asked", [] {}, {"fr_CA", "fr"}, true},
        {"nothing changed", [] {}, {"fr_CA", "fr"}, false},
        {"LANGUAGE set",
         [&] { environment.set("LANGUAGE", QByteArrayLiteral("de:en")); },
         {"de", "en"},
         true},
        {"the same value again",
         [&] { environment.set("LANGUAGE", QByteArrayLiteral("de:en")); },
         {"de", "en"},
         false},
        {"global preferences written", [&] { writeGlobalPreferences(fx, {"sv-SE"}); }, {"sv_SE", "sv"}, true},
        {"nothing changed since", [] {}, {"sv_SE", "sv"}, false},
        {"global preferences replaced", [&] { writeGlobalPreferences(fx, {"ja"}); }, {"ja"}, true},
        {"another home, without them",
         [&] { environment.set("HOME", other.home().toUtf8()); },
         {"de", "en"},
         true},
        {"the first home again", [&] { environment.set("HOME", fx.home().toUtf8()); }, {"ja"}, true},
        {"global preferences removed",
         [&] { QFile::remove(fx.homePath("Library/Preferences/.GlobalPreferences.plist")); },
         {"de", "en"},
         true},
        {"asked once more", [] {}, {"de", "en"}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The counter keeps growing across calls, so the difference is what this one call added:
        // one read after a change, none otherwise.
        const quint64 before = preferredLanguagesReadCount();
        EXPECT_EQ(preferredLanguages(), step.languages);
        EXPECT_EQ(preferredLanguagesReadCount() - before, step.read ? 1u : 0u);
    }
}

// Nothing set, or only the C locale: no language at all, not a guessed one; each caller
// chooses its own fallback ("unknown" in the statistics, English in the update request).
TEST(Languages, NoLanguageWhenNothingIsSet)
{
    FixtureTree fx;
    ScopedEnvironment environment;
    environment.set("HOME", fx.home().toUtf8());
    struct Case
    {
        const char* name;
        // Without a value the variable is unset, with "" it is set but empty; both have to count
        // as no language.
        std::optional<QByteArray> language, all, messages, lang;
        QStringList expected;
    };
    // In the last case the C in LC_MESSAGES does not end the search: LANG below it still gives
    // de_DE and de.
    const Case cases[] = {
        {"no variable", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"all empty", "", "", "", "", {}},
        {"C", std::nullopt, std::nullopt, std::nullopt, "C", {}},
        {"C.UTF-8 and POSIX", std::nullopt, "C.UTF-8", "POSIX", std::nullopt, {}},
        {"C over a language below it", std::nullopt, std::nullopt, "C", "de_DE.UTF-8", {"de_DE", "de"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four variables are assigned in each pass, so nothing carries over from the case
        // before.
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.all);
        environment.set("LC_MESSAGES", c.messages);
        environment.set("LANG", c.lang);
        EXPECT_EQ(preferredLanguages(), c.expected);
    }
}
