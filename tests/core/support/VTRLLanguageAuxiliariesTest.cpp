/*
 * Checks size texts, bundle localizations, language names, preferred languages, bundle names and
 * file type descriptions against small bundles and preference files built on disk. makeBundle lays
 * out the folders and property lists of a bundle, and setPreferredLanguages writes the language
 * list that the lookups read from the home folder. Two process-wide or shared inputs steer the
 * results: the default QLocale, swapped for a scope by a guard object, and the preferences file. A
 * test has to put both in place before it calls the lookup under test.
 */
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/PropertyList.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Sets the default locale for one test and restores it.
class DefaultLocale
{
public:
    // m_old is initialised before this body runs, and a default-constructed QLocale takes the
    // current default, so the old locale is saved before it is replaced. With two guards in one
    // test the later one is destroyed first and brings back the earlier one's locale, then that
    // one brings back the original.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// The ASSERT needs a void function and leaves only this helper when it fails; the calling test
// records the failure but carries on.
void setPreferredLanguages(const FixtureTree& fx, const QStringList& languages)
{
    fx.mkdir(fx.homePath("Library/Preferences"));
    ASSERT_TRUE(platform::PropertyList::writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                                                  QVariantMap{{"AppleLanguages", languages}}));
}

// A bundle with the given localization folders; `strings` maps a localization to the
// text of its InfoPlist.strings.
QString makeBundle(const FixtureTree& fx, const QString& name, const QStringList& localizations,
                   const QVariantMap& info = {}, const QMap<QString, QByteArray>& strings = {})
{
    const QString bundle = fx.mkdir(fx.base() + "/" + name);
    fx.mkdir(bundle + "/Contents/Resources");
    for (const QString& l : localizations)
        fx.mkdir(bundle + "/Contents/Resources/" + l + ".lproj");
    for (auto it = strings.cbegin(); it != strings.cend(); ++it)
        fx.writeFile(bundle + "/Contents/Resources/" + it.key() + ".lproj/InfoPlist.strings", it.value());
    // The property list is written even when info is empty, so a bundle without names or a
    // development region still has an Info.plist.
    platform::PropertyList::writeFile(bundle + "/Contents/Info.plist", info);
    return bundle;
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST(VTRLLanguageAuxiliaries, SizeStringsUseDecimalUnitsAndTwoFractionDigits)
{
    DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // The unit changes just above a power of 1000, not at it: 1000 is still bytes and 1001 is the
    // first KB value. 999999 / 1000 is 999.999, which rounds to 1000.00 and stays in KB. GB is the
    // largest unit here, so the greatest quint64 divided by 1000000000 gives 18446744073.71 GB.
    const struct
    {
        quint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Zero bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {1000, "1000 bytes"},
        {1001, "1.00 KB"},
        {999999, "1000.00 KB"}, // rounded, and never grouped
        {1000000, "1000.00 KB"},
        {1000001, "1.00 MB"},
        {1000000000, "1000.00 MB"},
        {1000000001, "1.00 GB"},
        {123456789012, "123.46 GB"},
        {std::numeric_limits<quint64>::max(), "18446744073.71 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VTRLLanguageAuxiliaries::localizedSizeString(c.bytes), QString::fromUtf8(c.text))
            << c.bytes;

    // The locale changes the decimal sign to a comma but not the unit, and 1000,00 still has no
    // grouping dot.
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedSizeString(1001), "1,00 KB");
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedSizeString(999999), "1000,00 KB");
}

TEST(VTRLLanguageAuxiliaries, DeletableLocalizationsAlwaysLeaveOne)
{
    FixtureTree fx;
    // With no development region the English localization is the one kept, under the names "en" or
    // "English" and in any of the letter cases listed; "Base" is not offered either. With a region
    // of "fr" or "FR" it is French that stays. The comparison with keys() depends on order, which
    // is why "German" stands before "de".
    const struct
    {
        const char* name;
        QStringList localizations;
        const char* development;
        QStringList deletable;
    } cases[] = {
        {"EnDe", {"en", "de"}, "", {"de"}},
        {"DeOnly", {"de"}, "", {}},
        {"DevFr", {"de", "fr"}, "fr", {"de"}},
        {"DevFrUpper", {"de", "fr"}, "FR", {"de"}},
        {"Legacy", {"Base", "English", "German", "de"}, "", {"German", "de"}},
        {"Cases", {"BASE", "english", "EN", "ja"}, "", {"ja"}},
        {"AllQualify", {"de", "fr", "it"}, "", {"de", "fr"}}, // the last one is kept back
        {"None", {}, "", {}},
    };
    for (const auto& c : cases) {
        QVariantMap info;
        // An empty string leaves the key out of Info.plist altogether; it is not stored as an
        // empty region.
        if (*c.development)
            info.insert("CFBundleDevelopmentRegion", c.development);
        const QString bundle = makeBundle(fx, QString::fromLatin1(c.name) + ".app", c.localizations, info);
        EXPECT_EQ(VTRLLanguageAuxiliaries::deletableLocalizationsOfBundleAtURL(url(bundle)).keys(),
                  c.deletable)
            << c.name;
    }

    // Both qualify when the development localization is absent: exactly one is offered.
    const QString bundle = makeBundle(fx, "DevEn.app", {"de", "fr"}, {{"CFBundleDevelopmentRegion", "en"}});
    // Which of the two is kept back is left open here, so the size is checked first and then
    // either name is accepted.
    const auto deletable = VTRLLanguageAuxiliaries::deletableLocalizationsOfBundleAtURL(url(bundle));
    ASSERT_EQ(deletable.size(), 1);
    EXPECT_TRUE(deletable.contains("de") || deletable.contains("fr"));

    // A bundle that does not exist gives an empty result, not a failure.
    EXPECT_TRUE(
        VTRLLanguageAuxiliaries::deletableLocalizationsOfBundleAtURL(url(fx.base() + "/missing")).isEmpty());
}

TEST(VTRLLanguageAuxiliaries, LocalizationsKeepTheirNames)
{
    FixtureTree fx;
    const QString bundle = makeBundle(fx, "Old.app", {"English", "German", "French", "zh-Hans"},
                                      {{"CFBundleDevelopmentRegion", "English"}});
    // The result is an optional, so it has to be tested before the arrow is used on it.
    const auto localizations = VTRLLanguageAuxiliaries::localizationsOfBundleAtURL(url(bundle));
    ASSERT_TRUE(localizations);
    // Legacy names come back as the folders spell them: "German" is not turned into "de". The keys
    // are sorted, so "French" precedes "German" although it was created after it.
    EXPECT_EQ(localizations->keys(), (QStringList{"English", "French", "German", "zh-Hans"}));
    EXPECT_EQ(localizations->value("German"), "German");
    EXPECT_EQ(VTRLLanguageAuxiliaries::developmentLocalizationOfBundleAtURL(url(bundle)), "English");

    // A plain file is no bundle and gives nullopt for both questions, which a caller can tell from
    // a bundle that has no localizations. A real bundle without a development region also answers
    // nullopt to the second one.
    const QString file = fx.writeFile(fx.base() + "/file", "");
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizationsOfBundleAtURL(url(file)), std::nullopt);
    EXPECT_EQ(VTRLLanguageAuxiliaries::developmentLocalizationOfBundleAtURL(url(file)), std::nullopt);
    EXPECT_EQ(
        VTRLLanguageAuxiliaries::developmentLocalizationOfBundleAtURL(url(makeBundle(fx, "NoDev.app", {}))),
        std::nullopt);
}

TEST(VTRLLanguageAuxiliaries, LanguageNamesInTheCurrentLocale)
{
    FixtureTree fx;
    // The preferred language is French while the default locale is German, so the German names
    // below show that the locale decides and the preference does not.
    setPreferredLanguages(fx, {"fr"});
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Underscore and hyphen both separate a region, which is added in brackets. Codes that name no
    // language, "Base" and the empty string among them, give nullopt and not the code itself.
    const struct
    {
        const char* code;
        std::optional<QString> name;
    } cases[] = {
        {"fr", QString::fromUtf8("Franz\u00f6sisch")},
        {"English", QStringLiteral("Englisch")}, // a legacy localization name
        {"de_DE", QStringLiteral("Deutsch (Deutschland)")},
        {"pt-BR", QStringLiteral("Portugiesisch (Brasilien)")},
        {"xx", std::nullopt},
        {"Base", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VTRLLanguageAuxiliaries::displayNameForLanguageCode(QString::fromUtf8(c.code)), c.name)
            << c.code;

    // The locale is consulted at the time of the call, so the German default set above no longer
    // counts.
    DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(VTRLLanguageAuxiliaries::displayNameForLanguageCode("de"), "German");
}

TEST(VTRLLanguageAuxiliaries, PreferredLanguages)
{
    FixtureTree fx;
    setPreferredLanguages(fx, {"fr_CA", "de"});
    // A code with a region is followed by its bare language, so "fr_CA" brings in "fr" ahead of
    // the next preference, "de". Comparing three entries leaves open what comes after them.
    EXPECT_EQ(VTRLLanguageAuxiliaries::preferredSystemLanguageCodes().mid(0, 3),
              (QStringList{"fr_CA", "fr", "de"}));
    EXPECT_EQ(VTRLLanguageAuxiliaries::systemLanguageCode(), "fr_CA");

    // None set anywhere: the system speaks English, which the languages pane must keep.
    {
        // Both sources have to be emptied to reach the fallback: the preferences file and the four
        // locale variables. The calls above already answered "fr_CA", so a result kept from them
        // would fail here.
        QFile::remove(fx.homePath("Library/Preferences/.GlobalPreferences.plist"));
        ScopedEnvironment environment;
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            environment.set(name, std::nullopt);
        EXPECT_EQ(VTRLLanguageAuxiliaries::preferredSystemLanguageCodes(), QStringList{"en"});
        EXPECT_EQ(VTRLLanguageAuxiliaries::systemLanguageCode(), "en");
    }

    // The list holds languages with and without a region, leaves out the "C" locale, and is in
    // ascending QString order, which is by code unit and not by any locale's collation.
    const QStringList all = VTRLLanguageAuxiliaries::systemLanguageCodes();
    EXPECT_TRUE(all.contains("de_DE"));
    EXPECT_TRUE(all.contains("de")) << "the bare language too";
    EXPECT_TRUE(all.contains("en_US"));
    EXPECT_FALSE(all.contains("C"));
    EXPECT_TRUE(std::is_sorted(all.cbegin(), all.cend()));
}

TEST(VTRLLanguageAuxiliaries, BundleNamesPreferTheUsersLocalization)
{
    FixtureTree fx;
    setPreferredLanguages(fx, {"de"});
    // The four names all differ, so each result below tells which key and which file it came from.
    const QString localized = makeBundle(
        fx, "Calculator.app", {"en", "de"}, {{"CFBundleName", "Calculator"}, {"CFBundleDisplayName", "Calc"}},
        {{"de", "\"CFBundleDisplayName\" = \"Rechner\";\n\"CFBundleName\" = \"Rechenmaschine\";"}});
    const QString nameOnly = makeBundle(fx, "Tool.app", {}, {{"CFBundleName", "Tool Name"}});
    const QString emptyDisplay =
        makeBundle(fx, "Empty.app", {}, {{"CFBundleDisplayName", ""}, {"CFBundleName", "Fallback"}});
    const QString wrongType = makeBundle(fx, "Typed.app", {}, {{"CFBundleDisplayName", 42}});
    const QString folder = fx.mkdir(fx.base() + "/X.foo");
    const QString file = fx.writeFile(fx.base() + "/Notes.txt", "");

    // The display name is tried before the bundle name, and the user's localization before
    // Info.plist. An empty display name counts as absent and falls through to "Fallback"; the
    // number 42 is not accepted as a name, so "Typed.app" falls back to its file name without the
    // extension. Ordinary folders and files are named in that last way too.
    const struct
    {
        QString path;
        const char* name;
    } cases[] = {
        {localized, "Rechner"}, {nameOnly, "Tool Name"}, {emptyDisplay, "Fallback"},
        {wrongType, "Typed"},   {folder, "X"},           {file, "Notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VTRLLanguageAuxiliaries::displayNameForBundleAtURL(url(c.path)), QString::fromUtf8(c.name))
            << qPrintable(c.path);

    const platform::Bundle bundle = platform::Bundle::atPath(localized);
    // This lookup takes CFBundleName, so the German answer is "Rechenmaschine" where the display
    // name above was "Rechner".
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedNameOfBundle(bundle, "de"), "Rechenmaschine");
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedNameOfBundle(bundle, "en"), "Calculator")
        << "no strings: unlocalized";
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedNameOfBundle(bundle, "it"), std::nullopt)
        << "no such localization";
    // The "de" folder exists but no name is given anywhere. The answer is nullopt, because this
    // lookup does not fall back to the file name as the display name does.
    const platform::Bundle unnamed = platform::Bundle::atPath(makeBundle(fx, "Unnamed.app", {"de"}));
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedNameOfBundle(unnamed, "de"), std::nullopt);
}

TEST(VTRLLanguageAuxiliaries, TypeDescriptions)
{
    FixtureTree fx;
    // A missing file and an address that is not local both get the fixed word, although the second
    // one ends in .jpg.
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(url(fx.base() + "/missing")), "Unknown");
    EXPECT_EQ(VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(QUrl("https://example.org/a.jpg")),
              "Unknown");
    // The file is empty, so its name is all there is to tell the type by. The wording of the
    // description is left open; it just has to be something other than the fallback.
    const QString jpeg =
        VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(url(fx.writeFile(fx.base() + "/a.jpg", "")));
    EXPECT_FALSE(jpeg.isEmpty());
    EXPECT_NE(jpeg, "Unknown");
    EXPECT_EQ(
        VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(url(fx.makeApplication(fx.base(), "A", "org.a"))),
        "Application");
}
