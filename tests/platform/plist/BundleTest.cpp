/*
 * Tests string tables, the order of the user's languages and bundle lookups by comparing answers
 * with known files and environment values. The bundle tests build an application through
 * FixtureTree, open it with Bundle::atPath and question it; some then change the folder and ask
 * again, because the moment at which facts are reread is the point there. The language variables
 * and the main bundle path belong to the whole process, so a test sets them before it asks. Cache
 * scopes work by lifetime: one serves lookups on its thread until it is destroyed.
 */
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/StringsFile.h"
#include "platform/system/Languages.h"

#include "tests/support/FixtureTree.h"

#include <QDir>
#include <QStringEncoder>

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// The encoder writes no byte order mark unless told to, so the little-endian mark is put in front
// by hand: "a" becomes FF FE 61 00.
QByteArray utf16WithBom(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    return bytes;
}

} // namespace

TEST(StringsFile, ParsesTheTextForm)
{
    const QByteArray text = "/* comment */\n"
                            "\"KEY\" = \"Value with \\\"quotes\\\" and \\n newline\";\n"
                            "// line comment\n"
                            "bare_key = \"x\";\n"
                            "\"only\";\n"
                            "\"uni\" = \"\\U00e9\";\n";
    bool ok = false;
    const auto table = StringsFile::parse(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(table.value("KEY"), "Value with \"quotes\" and \n newline");
    EXPECT_EQ(table.value("bare_key"), "x");
    // An entry with no equals sign takes its key as its value.
    EXPECT_EQ(table.value("only"), "only");
    EXPECT_EQ(table.value("uni"), QString::fromUtf8("é"));
}

TEST(StringsFile, ReadsUtf16WithBomAndRefusesBrokenText)
{
    bool ok = false;
    const auto table = StringsFile::parse(utf16WithBom(QString::fromUtf8("\"a\" = \"Grüße\";")), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(table.value("a"), QString::fromUtf8("Grüße"));

    // In turn: no closing semicolon, no value, an open string, an open comment. ok is still true
    // from the parse above, so the first round shows that parse itself writes false on failure.
    for (const char* broken : {"\"a\" = \"b\"", "\"a\" = ;", "\"unterminated", "/* open comment"}) {
        StringsFile::parse(broken, &ok);
        EXPECT_FALSE(ok) << broken;
    }
}

TEST(Languages, PreferredLanguagesFromGlobalPreferencesThenEnvironment)
{
    FixtureTree fx;
    // Empty variables count as unset here, which leaves LANG to decide: fr_CA.UTF-8 loses its
    // codeset and is followed by its bare language, giving fr_CA, fr.
    qputenv("LANGUAGE", "");
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "");
    qputenv("LANG", "fr_CA.UTF-8");
    EXPECT_EQ(preferredLanguages(), (QStringList{"fr_CA", "fr"}));
    // LANG still asks for French, so the German answer shows that the preferences file wins. de-DE
    // becomes de_DE and then de, while en has no region and gives one entry.
    fx.writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                 PropertyList::toData(QVariantMap{{"AppleLanguages", QStringList{"de-DE", "en"}}},
                                      PropertyList::Format::Binary));
    EXPECT_EQ(preferredLanguages(), (QStringList{"de_DE", "de", "en"}));
}

// The full code is tried before its bare language, so pt_BR picks pt_BR where it exists and pt
// where only that does. Old-style folder names match too: de finds German. When no language fits,
// as with ja, the development language answers, and without one some available localization still
// does.
TEST(Languages, PreferredLocalizationsMatchCodeThenLanguageThenDevelopment)
{
    struct Case
    {
        QStringList available;
        QString development;
        QStringList languages;
        QString best;
    } cases[] = {
        {{"English", "German"}, "English", {"de_DE", "de"}, "German"},
        {{"en", "fr", "pt_BR"}, "en", {"pt_BR", "pt"}, "pt_BR"},
        {{"en", "fr", "pt"}, "en", {"pt_BR", "pt"}, "pt"},
        {{"en", "fr"}, "fr", {"ja"}, "fr"},
        {{"en", "fr"}, "", {"ja"}, "en"},
        {{"it"}, "", {"ja"}, "it"},
    };
    // value(0) gives an empty string for an empty list, so a missing answer fails the comparison
    // instead of stopping the run.
    for (const Case& c : cases)
        EXPECT_EQ(preferredLocalizations(c.available, c.development, c.languages).value(0), c.best)
            << c.available.join(",").toStdString();
    EXPECT_TRUE(preferredLocalizations({}, "en", {"en"}).isEmpty());
}

TEST(Bundle, ReadsInfoResourcesAndStringTables)
{
    FixtureTree fx;
    qputenv("LANGUAGE", "de");
    const QString app = fx.makeApplication(fx.path("/Applications"), "Demo", "com.example.demo", "2.0",
                                           {{"CFBundleDevelopmentRegion", "en"}});
    // ONLY_EN is left out of the German table on purpose, so that looking it up has to go on to
    // English.
    fx.writeFile(app + "/Contents/Resources/en.lproj/Localizable.strings",
                 "\"HELLO\" = \"Hello\";\"ONLY_EN\"=\"E\";");
    fx.writeFile(app + "/Contents/Resources/de.lproj/Localizable.strings",
                 utf16WithBom(QString::fromUtf8("\"HELLO\" = \"Hallo\";")));
    fx.writeFile(app + "/Contents/Resources/de.lproj/InfoPlist.strings",
                 "\"CFBundleName\" = \"Vorführung\";");
    fx.writeFile(app + "/Contents/Resources/icon.icns", "x");

    // The trailing slash must not survive: bundlePath() is compared with the path without it.
    const Bundle b = Bundle::atPath(app + "/");
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.bundlePath(), app);
    EXPECT_EQ(b.bundleIdentifier(), "com.example.demo");
    EXPECT_EQ(b.executablePath(), app + "/Contents/MacOS/Demo");
    EXPECT_EQ(b.localizations(), (QStringList{"de", "en"}));
    EXPECT_EQ(b.preferredLocalizations().value(0), "de");
    EXPECT_EQ(b.localizedString("HELLO"), "Hallo");
    EXPECT_EQ(b.localizedString("ONLY_EN"), "E") << "falls back to the next localization";
    EXPECT_EQ(b.localizedString("MISSING"), "MISSING") << "a missing key answers the key";
    EXPECT_EQ(b.localizedString("MISSING", "default"), "default");
    // This lookup prefers the value from InfoPlist.strings of the chosen localization, while
    // infoDictionary() below keeps the plain Info.plist value.
    EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleName").toString(), QString::fromUtf8("Vorführung"));
    EXPECT_EQ(b.infoDictionary().value("CFBundleName").toString(), "Demo");
    EXPECT_EQ(b.pathForResource("icon", "icns"), app + "/Contents/Resources/icon.icns");
    EXPECT_EQ(b.pathForResource("nothing", "icns"), QString());

    EXPECT_FALSE(Bundle::atPath(app + "/Contents/Info.plist").isValid()) << "a file is no bundle";
    EXPECT_EQ(Bundle().localizedString("K"), "K");
    // The variable outlives the test, so it is removed before other tests ask for languages.
    qunsetenv("LANGUAGE");
}

TEST(Bundle, LocalizationsFollowTheResourceFolder)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.path("/Applications"), "Demo", "com.example.demo", "2.0",
                                           {{"CFBundleDevelopmentRegion", "en"}});
    const QString resources = app + "/Contents/Resources";
    fx.writeFile(resources + "/en.lproj/Localizable.strings", "\"HELLO\" = \"Hello\";");
    // Opened once, before any change: every step asks this same object, so it may not hold on to
    // the localizations it saw first.
    const Bundle b = Bundle::atPath(app);
    qputenv("LANGUAGE", "fr");
    struct Step
    {
        const char* what;
        std::function<void()> change; // done to the resource folder first
        QStringList localizations;
        const char* hello;
    };
    // The steps build on each other and must keep their order: the rename needs the fr.lproj of
    // the step before, the removal needs the de.lproj it leaves. After the rename the French text
    // sits under de, which nobody asked for, so HELLO falls back to English.
    const Step steps[] = {
        {"as made", [] {}, {"en"}, "Hello"},
        {"asked again", [] {}, {"en"}, "Hello"},
        {"a localization added",
         [&] { fx.writeFile(resources + "/fr.lproj/Localizable.strings", "\"HELLO\" = \"Bonjour\";"); },
         {"en", "fr"},
         "Bonjour"},
        {"one renamed",
         [&] { ASSERT_TRUE(QDir().rename(resources + "/fr.lproj", resources + "/de.lproj")); },
         {"de", "en"},
         "Hello"},
        {"one removed",
         [&] { ASSERT_TRUE(QDir(resources + "/de.lproj").removeRecursively()); },
         {"en"},
         "Hello"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(b.localizations(), step.localizations) << step.what;
        EXPECT_EQ(b.localizedString("HELLO"), step.hello) << step.what;
    }
    qunsetenv("LANGUAGE");
}

TEST(Bundle, MainBundleCanBeOverridden)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.path("/Applications"), "Main", "com.example.main");
    Bundle::setMainBundlePath(app);
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.example.main");
    // An empty path takes the override away. Without this call, later users of Bundle::main() in
    // the process would still get the fixture.
    Bundle::setMainBundlePath({});
    EXPECT_NE(Bundle::main().bundlePath(), app);
}

TEST(Bundle, ACacheScopeReadsEachBundleOnceOnItsThread)
{
    // The second look at a bundle comes after its Info.plist and localizations changed:
    // a look served by the first one's cache still sees them as they were.
    struct Case
    {
        const char* name;
        bool scoped;       // the looks happen inside a scope
        bool otherThread;  // the second look happens on a thread without a scope
        bool seesOldFacts; // the second look answers what the first read
    };
    const Case cases[] = {
        {"without a scope, every look reads anew", false, false, false},
        {"inside a scope, the first read serves", true, false, true},
        {"a thread without a scope is not served by another's", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree fx;
        const QString app = fx.makeApplication(fx.path("/Applications"), "Demo", "com.example.old");
        fx.writeFile(app + "/Contents/Resources/en.lproj/Localizable.strings", "\"K\" = \"v\";");
        // The optional lets a scope start conditionally yet live until the end of the round; a
        // plain local inside the if would end before the first look.
        std::optional<Bundle::CacheScope> scope;
        if (c.scoped)
            scope.emplace(Bundle::makeCache());
        const Bundle first = Bundle::atPath(app);
        // These two checks also fill the cache. Identifier and localizations must both be read
        // before the change below, or a scope would have no old facts to serve.
        ASSERT_EQ(first.bundleIdentifier(), "com.example.old");
        ASSERT_EQ(first.localizations(), QStringList{"en"});

        fx.makeApplication(fx.path("/Applications"), "Demo", "com.example.new");
        fx.mkdir(app + "/Contents/Resources/fr.lproj");
        QString identifier;
        QStringList localizations;
        // Opens a new Bundle, so old answers can come only from the cache and not from the object
        // held in first.
        const auto look = [&] {
            const Bundle second = Bundle::atPath(app);
            identifier = second.bundleIdentifier();
            localizations = second.localizations();
        };
        // join() returns after the look has finished, so the results it wrote through references
        // can be read below.
        if (c.otherThread)
            std::thread(look).join();
        else
            look();
        EXPECT_EQ(identifier, c.seesOldFacts ? "com.example.old" : "com.example.new");
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        EXPECT_EQ(localizations, c.seesOldFacts ? QStringList{"en"} : (QStringList{"en", "fr"}));
    }
    EXPECT_EQ(Bundle::atPath(QString()).isValid(), false);
}

TEST(Bundle, ScopesNestAndTheOuterServesAgainOnceTheInnerEnds)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.path("/Applications"), "Demo", "com.example.a");
    const Bundle::CacheScope outer(Bundle::makeCache());
    ASSERT_EQ(Bundle::atPath(app).bundleIdentifier(), "com.example.a");
    fx.makeApplication(fx.path("/Applications"), "Demo", "com.example.b");
    {
        // Takes over from the outer scope until this block closes; its cache starts empty, so the
        // new identifier is read from disk.
        const Bundle::CacheScope inner(Bundle::makeCache());
        EXPECT_EQ(Bundle::atPath(app).bundleIdentifier(), "com.example.b") << "the inner cache reads anew";
    }
    // The disk still says com.example.b, so this answer proves that the outer cache was kept, not
    // emptied, while the inner one was in force.
    EXPECT_EQ(Bundle::atPath(app).bundleIdentifier(), "com.example.a") << "the outer cache serves again";
}
