/*
 * Checks the languages search on application bundles built in a fixture tree: which localization
 * folders it offers as packs, grouped by language, and how it sizes, excludes, removes and
 * preselects them. The marks come from the preferred languages or from a saved configuration file,
 * and decide whether a published language is preselected. Preferences must be written before the
 * controller is made, and exclusions set after the shared revisor exists but before the scan. A
 * full run publishes its results, while languagesOfApplicationBundlesAtURLs() answers through a
 * callback and publishes nothing. Listing hooks hold a scan in place for the tests about stopping
 * and changing marks.
 */
#include "core/search/VTRLLanguagesSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLBundle.h"
#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/community/CommunityService.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/plist/PropertyList.h"

#include "tests/core/search/CleanupSearchFixtures.h"
#include "tests/core/search/ProtectedPathsFixture.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QScopeGuard>

#include <atomic>
#include <thread>

namespace {

VTRLLanguagesSearchController* languagesSearch()
{
    return VTRLPathSearchController::controller<VTRLLanguagesSearchController>();
}

const QString kConfiguration = QString::fromLatin1(VTRLLanguagesSearchController::kConfigurationName);

// Has to run before the controller loads its marks, since the defaults are derived from this list.
// A failed ASSERT in here leaves only this helper, not the calling test.
void setPreferredLanguages(const FixtureTree& fx, const QStringList& languages)
{
    fx.mkdir(fx.homePath("Library/Preferences"));
    ASSERT_TRUE(platform::PropertyList::writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                                                  QVariantMap{{"AppleLanguages", languages}}));
}

// An application <folder>/<name>.app with these localization folders.
QString makeApp(const FixtureTree& fx, const QString& folder, const QString& name,
                const QStringList& localizations, const QString& development = "en")
{
    // The development region is written to the bundle whether or not a folder for it exists. Each
    // localization gets one small strings table, so no pack starts out empty.
    const QString app = fx.makeApplication(folder, name, "com.example." + name, "1.0",
                                           {{"CFBundleDevelopmentRegion", development}});
    for (const QString& l : localizations)
        fx.writeFile(app + "/Contents/Resources/" + l + ".lproj/Localizable.strings",
                     "\"key\" = \"text\";\n");
    return app;
}

// What a controller marks, for the given codes (a code without an entry is left out).
QMap<QString, bool> marksOf(const VTRLLanguagesSearchController& controller, const QStringList& codes)
{
    QMap<QString, bool> marks;
    for (const auto& entry : controller.preferedLanguages())
        if (codes.contains(entry.languageCode))
            marks.insert(entry.languageCode, entry.marked);
    return marks;
}

// Reads the file itself and not the controller, so it shows what has really been saved. The file
// lists the marked codes.
QStringList storedCodes()
{
    return VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(kConfiguration)
        .toStringList();
}

// Each published language's packs, by code: the pack paths relative to `base`, sorted.
QMap<QString, QStringList> offered(VTRLPathSearchController* controller, const QString& base)
{
    // A later entry with the same code would replace an earlier one, so this view relies on one
    // published language per code.
    QMap<QString, QStringList> languages;
    for (const VTRLModelObjectPtr& result : controller->results()) {
        const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result);
        QList<QUrl> urls;
        for (const VTRLPathPtr& pack : language->packs())
            urls.append(pack->url());
        languages.insert(language->code(), relativePaths(urls, base));
    }
    return languages;
}

// Returns the controller's own object, not a copy, so a caller can hold it and watch later
// changes. The answer is null when no result has that code.
std::shared_ptr<VTRLLanguage> publishedLanguage(VTRLPathSearchController* controller, const QString& code)
{
    for (const VTRLModelObjectPtr& result : controller->results())
        if (const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result); language->code() == code)
            return language;
    return nullptr;
}

class LanguagesSearch : public CleanupSearchTest
{
protected:
    // With German and English preferred, "de" starts unmarked while "fr" and "ja" start marked.
    // The tests below build on these defaults.
    void SetUp() override { setPreferredLanguages(fx, {"de", "en"}); }
    // The controller goes (saving its marks) and a new one loads them.
    VTRLLanguagesSearchController* restart()
    {
        // Pointers to the old controller are dead after this, so callers must go on with the
        // returned one.
        VTRLPathSearchControllerManager::destroy();
        return languagesSearch();
    }
};

} // namespace

TEST_F(LanguagesSearch, TheDefaultMarksSpareTheUsersLanguagesInEitherForm)
{
    // Preferences may use a hyphen or an underscore, and one regional form spares the whole
    // language: "de-DE" leaves "de", "de_DE" and also "de_AT" unmarked, while "en_US" is marked
    // because English is not in that list.
    const struct
    {
        QStringList preferred;
        QMap<QString, bool> marks;
    } cases[] = {
        {{"de", "en"}, {{"de", false}, {"de_DE", false}, {"en_US", false}, {"fr", true}, {"ja", true}}},
        {{"de-DE"}, {{"de", false}, {"de_DE", false}, {"de_AT", false}, {"fr", true}, {"en_US", true}}},
        {{"pt_BR", "ja"}, {{"pt", false}, {"pt_BR", false}, {"ja_JP", false}, {"de", true}}},
    };
    for (const auto& c : cases) {
        setPreferredLanguages(fx, c.preferred);
        VTRLPathSearchControllerManager::destroy(); // saves the marks of the last case
        // The order matters: destroying the controller writes the file, so it is removed
        // afterwards. Otherwise the next controller would load the last case's marks instead of
        // working out defaults.
        QFile::remove(VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(kConfiguration, false)
                          .toLocalFile());
        VTRLLanguagesSearchController* controller = languagesSearch();
        // A code without an entry is missing from the left side, so the comparison also proves
        // that each listed code has one.
        EXPECT_EQ(marksOf(*controller, c.marks.keys()), c.marks) << c.preferred.join(",").toStdString();
        for (const auto& entry : controller->preferedLanguages())
            EXPECT_NE(entry.languageCode.toLower(), "en") << "English has no entry";
        // isPreferedLanguage() returns true for a marked language, that is, one the user does not
        // want to keep. The third case lists no "fr" and falls back to true, as French is not
        // preferred there.
        EXPECT_EQ(controller->isPreferedLanguage("fr"), c.marks.value("fr", true));
        EXPECT_FALSE(controller->isPreferedLanguage("no-such-code"));
    }
}

TEST_F(LanguagesSearch, EntriesAreNamedInTheLocaleOfTheirLoad)
{
    // A default-constructed QLocale copies the current default. The guard puts it back even when
    // an ASSERT leaves the test early.
    const QLocale old;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(old); });
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const std::optional<QString> french = VTRLLanguageAuxiliaries::displayNameForLanguageCode("ja");
    // The new controller loads its entries while French is the default, and this fixes their
    // names.
    VTRLLanguagesSearchController* controller = restart();
    // The names are wanted only after the locale changed.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::optional<QString> english = VTRLLanguageAuxiliaries::displayNameForLanguageCode("ja");
    ASSERT_TRUE(french && english);
    // If both locales gave the same name, the checks below could not tell which one was used.
    ASSERT_NE(*french, *english);
    const auto nameOf = [&](const QString& code) {
        QString name;
        for (const auto& entry : controller->preferedLanguages())
            if (entry.languageCode == code)
                name = entry.name;
        return name;
    };
    EXPECT_EQ(nameOf("ja"), *french);
    QString listed;
    // The list of variants is a second way to the same entries and has to give the same name.
    for (const QVariant& entry : controller->preferedLanguagesList())
        if (entry.toMap().value("languageCode") == "ja")
            listed = entry.toMap().value("name").toString();
    EXPECT_EQ(listed, *french);

    // A load names its entries in its own locale.
    controller->loadPreferedLanguages();
    EXPECT_EQ(nameOf("ja"), *english);
}

TEST_F(LanguagesSearch, MarksAreSavedAtOnceAndOutliveARestart)
{
    VTRLLanguagesSearchController* controller = languagesSearch();
    EXPECT_FALSE(VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(kConfiguration, false))
        << "loading saves nothing";
    int notices = 0;
    QObject::connect(controller, &VTRLLanguagesSearchController::languageMarkChanged, [&] { ++notices; });
    controller->setLanguageMarked("fr", false);
    EXPECT_EQ(notices, 1);
    // Checked right after the call, with no event loop in between: the file must be up to date
    // when setLanguageMarked() returns.
    EXPECT_FALSE(storedCodes().contains("fr"));
    EXPECT_TRUE(storedCodes().contains("ja"));

    // A mark the user set on a language of their own is kept as stored.
    controller->setLanguageMarked("de", true);
    controller = restart();
    EXPECT_TRUE(controller->isPreferedLanguage("de"));
    EXPECT_FALSE(controller->isPreferedLanguage("fr"));

    // Goes back to the defaults for German and English, dropping both changes made above. The
    // restart shows that the reset was saved too.
    controller->resetPreferedLanguages();
    controller = restart();
    EXPECT_FALSE(controller->isPreferedLanguage("de"));
    EXPECT_TRUE(controller->isPreferedLanguage("fr"));

    controller->unmarkAllPreferedLanguages();
    EXPECT_TRUE(
        VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(kConfiguration)
            .toList()
            .isEmpty());
    // An empty saved list has to count as a choice. If it were taken for a missing file, the
    // defaults would come back and mark "fr" and "ja" again.
    controller = restart();
    EXPECT_FALSE(controller->isPreferedLanguage("fr"));
    EXPECT_FALSE(controller->isPreferedLanguage("ja"));
}

TEST_F(LanguagesSearch, OffersTheRemovableLocalizationsOfApplicationsByLanguage)
{
    ProtectedPaths protectedPaths("+\nApplications\n+\nProtected.app", fx.base() + "/protected.vxsf");
    const QString applications = fx.mkdir(fx.path("/Applications"));
    makeApp(fx, applications, "Two", {"en", "de"});
    // The development region "ja" has no folder here, so it keeps neither pack from being removed.
    // Offering both would leave the application without a localization; "de" is offered and "fr"
    // stays.
    makeApp(fx, applications, "Pair", {"de", "fr"}, "ja");
    const QString signedApp = makeApp(fx, applications, "Signed", {"en", "de", "es"});
    // The signature folder alone, even empty, makes the application count as signed. "es" occurs
    // only in Signed and Protected, so its absence from the results covers both.
    fx.mkdir(signedApp + "/Contents/_CodeSignature");
    makeApp(fx, applications, "Protected", {"en", "es"});
    makeApp(fx, fx.mkdir(applications + "/Utilities"), "Nested", {"en", "ko"});
    // The real bundle lies outside the searched folders and is the only one with "it", so an
    // Italian entry could come only from following the link.
    makeSymlink(makeApp(fx, fx.mkdir(fx.base() + "/elsewhere"), "Other", {"en", "it"}),
                applications + "/Link.app");
    makeApp(fx, fx.mkdir(fx.homePath("Applications")), "Mine", {"en", "ja"});

    ASSERT_TRUE(runToEnd(languagesSearch(), delegate));
    // The paths start at the fixture's root because packs come from two places, the system's
    // applications folder and the one in the user's home.
    const QMap<QString, QStringList> expected{
        {"de",
         {"Applications/Pair.app/Contents/Resources/de.lproj",
          "Applications/Two.app/Contents/Resources/de.lproj"}},
        {"ja", {"Users/tester/Applications/Mine.app/Contents/Resources/ja.lproj"}},
        {"ko", {"Applications/Utilities/Nested.app/Contents/Resources/ko.lproj"}},
    };
    EXPECT_EQ(offered(languagesSearch(), fx.root()), expected)
        << "signed, protected and linked applications offer nothing; one of de and fr stays in Pair";

    const auto german = publishedLanguage(languagesSearch(), "de");
    const auto japanese = publishedLanguage(languagesSearch(), "ja");
    ASSERT_TRUE(german && japanese);
    // A language's selection follows its mark: "de" is unmarked by default and "ja" is marked.
    // Being unmarked does not keep a language from being offered.
    EXPECT_EQ(german->selected(), false) << "the user's own language is not preselected";
    EXPECT_EQ(japanese->selected(), true);
    quint64 size = 0;
    for (const VTRLPathPtr& pack : german->packs()) {
        // Each pack is a bundle shown under the name of the application it belongs to, not that of
        // its .lproj folder.
        const auto bundle = std::dynamic_pointer_cast<VTRLBundle>(pack);
        ASSERT_TRUE(bundle);
        EXPECT_FALSE(bundle->selected());
        EXPECT_TRUE(bundle->displayName() == "Two" || bundle->displayName() == "Pair")
            << bundle->displayName().toStdString();
        // Adds up the packs' own sizes, to be compared with the total the language reports.
        size += pack->filesize().value_or(0);
    }
    EXPECT_GT(size, 0u);
    EXPECT_EQ(german->filesize(), size);
}

TEST_F(LanguagesSearch, EachPackIsSizedAsAFolderOfItsOwn)
{
    const QString app =
        makeApp(fx, fx.mkdir(fx.path("/Applications")), "Sized", {"en", "de", "fr", "es", "it"});
    const QString resources = app + "/Contents/Resources/";
    fx.writeFile(resources + "de.lproj/deeper/still/Deep.strings", QByteArray(3000, 'd'));
    // Different sizes per language, so a size given to the wrong pack shows up.
    fx.writeFile(resources + "fr.lproj/Big.strings", QByteArray(5000, 'f'));
    // A link inside a pack counts as itself, never as what it points to.
    const QString outside = fx.writeFile(fx.base() + "/outside/Huge.strings", QByteArray(70000, 'h'));
    ASSERT_TRUE(makeSymlink(outside, resources + "fr.lproj/Linked.strings"));
    // A pack that is a link to a folder elsewhere is no pack.
    ASSERT_TRUE(QDir(resources + "es.lproj").removeRecursively());
    ASSERT_TRUE(makeSymlink(fx.mkdir(fx.base() + "/outside/es.lproj"), resources + "es.lproj"));
    // Leaves an empty "it" folder, which is still offered as a pack, with size 0.
    ASSERT_TRUE(QFile::remove(resources + "it.lproj/Localizable.strings"));

    ASSERT_TRUE(runToEnd(languagesSearch(), delegate));
    // The literal's closing null is not counted, so the table is 16 bytes. "de" then comes to 16 +
    // 3000 = 3016, the nested file included, and "fr" to 16 + 5000 plus the link.
    const quint64 table = QByteArray("\"key\" = \"text\";\n").size();
    // A symbolic link's own size is the length in bytes of the path it stores, hence the
    // conversion to UTF-8 before counting.
    const quint64 link =
        quint64(QFileInfo(resources + "fr.lproj/Linked.strings").symLinkTarget().toUtf8().size());
    const QMap<QString, quint64> expected{{"de", table + 3000}, {"fr", table + 5000 + link}, {"it", 0}};
    QMap<QString, quint64> sizes;
    for (const VTRLModelObjectPtr& result : languagesSearch()->results()) {
        const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result);
        // With a single application, each language can have just one pack.
        ASSERT_EQ(language->packs().size(), 1u) << language->code().toStdString();
        const VTRLPathPtr pack = *language->packs().begin();
        // The size found by the search must agree with measuring the folder on its own.
        EXPECT_EQ(pack->filesize(), URLAdditions::filesize(pack->url())) << language->code().toStdString();
        EXPECT_EQ(language->filesize(), pack->filesize());
        sizes.insert(language->code(), pack->filesize().value_or(0));
    }
    EXPECT_EQ(sizes, expected);
}

TEST_F(LanguagesSearch, PacksInExcludedFoldersAreLeftOut)
{
    const QString applications = fx.mkdir(fx.path("/Applications"));
    const QString excluded = fx.mkdir(applications + "/Excluded");
    // "it" exists only in this excluded application and "ko" in both, so one language must vanish
    // while the other loses a pack.
    makeApp(fx, excluded, "Hidden", {"en", "it", "ko"});
    makeApp(fx, applications, "Shown", {"en", "ko"});
    languagesSearch(); // makes the shared revisor
    VTRLPathProtectionRevisor::revisor()->directoryExclusionManager()->setExcludedDirectoryURLs(
        QSet<QUrl>{QUrl::fromLocalFile(excluded)});
    ASSERT_TRUE(runToEnd(languagesSearch(), delegate));
    EXPECT_EQ(offered(languagesSearch(), applications),
              (QMap<QString, QStringList>{{"ko", {"Shown.app/Contents/Resources/ko.lproj"}}}))
        << "a language with only excluded packs is not published";
    const auto korean = publishedLanguage(languagesSearch(), "ko");
    // The single visible pack, from Shown. The language's size also counts the excluded pack in
    // Hidden, so it must be larger.
    const quint64 shown = korean->packs().begin()->get()->filesize().value_or(0);
    EXPECT_GT(korean->filesize().value_or(0), shown) << "the size stays that of all its packs";
}

TEST_F(LanguagesSearch, ManyApplicationsEachKeepTheirOwnPacksSizesAndExclusions)
{
    // More applications than a search has threads, each with its own set of languages,
    // its own pack sizes and name; every third lies in an excluded folder. A pack given
    // to the wrong application, or the exclusion of one application's pack applied to
    // another's, changes an answer below.
    const QString applications = fx.mkdir(fx.path("/Applications"));
    const QString excluded = fx.mkdir(applications + "/Excluded");
    const QStringList codes{"de", "fr", "ja", "ko", "it"};
    QMap<QString, QStringList> expected;  // offered packs by code, relative to applications
    QMap<QString, quint64> sizes;         // the size of every pack of the code
    QMap<QString, QString> applicationOf; // pack path -> its application's name
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("App%1").arg(i, 2, 10, QChar(u'0'));
        const bool hidden = i % 3 == 0;
        QStringList localizations{"en"};
        // The low five bits of i choose the codes, and i % 5 adds one so that no application is
        // left without a pack. For i = 10, bits 1 and 3 give "fr" and "ko", and 10 % 5 = 0 adds
        // "de". For i = 32 none of the five bits is set, and 32 % 5 = 2 gives "ja".
        for (int c = 0; c < codes.size(); ++c)
            if ((i >> c) & 1 || c == i % codes.size())
                localizations.append(codes[c]);
        const QString app = makeApp(fx, hidden ? excluded : applications, name, localizations);
        // Skips the leading "en", which is the development region and not expected among the
        // packs.
        for (const QString& code : localizations.mid(1)) {
            const QString pack = app + "/Contents/Resources/" + code + ".lproj";
            // The length depends on the application, for example 100 * 10 + 2 = 1002 bytes for
            // App10, so a size taken from another application does not match.
            const QByteArray table(100 * i + code.size(), 'x');
            fx.writeFile(pack + "/Sized.strings", table);
            // Counted for excluded applications too, unlike the expected paths below.
            sizes[code] += URLAdditions::filesize(QUrl::fromLocalFile(pack));
            applicationOf.insert(pack, name);
            if (!hidden)
                expected[code].append(QDir(applications).relativeFilePath(pack));
        }
    }
    // The offered paths come sorted, so the expected ones have to be as well.
    for (QStringList& packs : expected)
        packs.sort();
    languagesSearch(); // makes the shared revisor
    VTRLPathProtectionRevisor::revisor()->directoryExclusionManager()->setExcludedDirectoryURLs(
        QSet<QUrl>{QUrl::fromLocalFile(excluded)});
    ASSERT_TRUE(runToEnd(languagesSearch(), delegate));

    EXPECT_EQ(offered(languagesSearch(), applications), expected);
    for (const VTRLModelObjectPtr& result : languagesSearch()->results()) {
        const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result);
        SCOPED_TRACE(language->code().toStdString());
        EXPECT_EQ(language->filesize(), sizes.value(language->code()))
            << "the size stays that of all its packs, the excluded ones among them";
        for (const VTRLPathPtr& pack : language->packs()) {
            const auto bundle = std::dynamic_pointer_cast<VTRLBundle>(pack);
            ASSERT_TRUE(bundle);
            // A path that belongs to no application looks up an empty name, so an unexpected pack
            // fails here too.
            EXPECT_EQ(bundle->displayName(), applicationOf.value(pack->url().toLocalFile()));
            EXPECT_EQ(pack->filesize(), URLAdditions::filesize(pack->url()));
        }
    }
}

TEST_F(LanguagesSearch, DeletedPacksLeaveTheirLanguage)
{
    const QString applications = fx.mkdir(fx.path("/Applications"));
    makeApp(fx, applications, "One", {"en", "de", "ja"});
    makeApp(fx, applications, "Two", {"en", "de"});
    ASSERT_TRUE(runToEnd(languagesSearch(), delegate));
    // Builds a new bundle that carries nothing but a URL. The controller must therefore find its
    // own pack by URL, not by object identity.
    const auto pack = [&](const QString& app, const QString& code) {
        auto bundle = std::make_shared<VTRLBundle>();
        bundle->setURL(
            QUrl::fromLocalFile(applications + "/" + app + ".app/Contents/Resources/" + code + ".lproj"));
        return bundle;
    };
    const auto german = publishedLanguage(languagesSearch(), "de");
    // Read before the deletion, so that a total kept from this point would be caught by the size
    // check further down.
    ASSERT_TRUE(german->filesize().has_value());
    EXPECT_EQ(languagesSearch()->languageForPack(pack("One", "de")), german);
    languagesSearch()->addDelegate(&delegate);
    // Nothing is removed from disk; the controller is only told. "de" still has its pack in Two
    // and stays, while "ja" loses its only pack and must go, with one notice to the delegate.
    languagesSearch()->notePathsWereDeleted({pack("One", "de"), pack("One", "ja")});
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(offered(languagesSearch(), applications),
              (QMap<QString, QStringList>{{"de", {"Two.app/Contents/Resources/de.lproj"}}}));
    // The object fetched before the deletion has changed in place, so holders of a language see
    // its packs shrink.
    ASSERT_EQ(german->packs().size(), 1u);
    const VTRLPathPtr kept = *german->packs().begin();
    ASSERT_TRUE(kept->filesize().has_value());
    EXPECT_EQ(german->filesize(), kept->filesize()) << "the size is what is left";
    ASSERT_EQ(objectsOf(delegate, "remove").size(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<VTRLLanguage>(objectsOf(delegate, "remove").first())->code(), "ja");

    // The results are emptied without a notice, so the count of one below is still the removal of
    // "ja".
    languagesSearch()->invalidate();
    EXPECT_TRUE(languagesSearch()->results().empty());
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(objectsOf(delegate, "remove").size(), 1) << "invalidate tells nobody";
}

TEST_F(LanguagesSearch, GivenApplicationsThatAreExcludedOrBlacklistedOfferNoPacks)
{
    const QString applications = fx.mkdir(fx.path("/Applications"));
    const QString excludedFolder = fx.mkdir(applications + "/Excluded");
    const QString normal = makeApp(fx, applications, "Normal", {"en", "de"});
    const QString blacklisted = makeApp(fx, applications, "Blocked", {"en", "de"});
    const QString inExcludedFolder = makeApp(fx, excludedFolder, "Hidden", {"en", "de"});
    const QString excludedItself = makeApp(fx, applications, "Skipped", {"en", "de"});
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    // The blacklist's cached list, read when the shared revisor starts.
    const QString cache = VTRLBlacklistManager::blacklistURL().toLocalFile();
    // The cache folder may not exist yet in a fresh fixture, and the list must be in place before
    // the revisor is made.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(platform::PropertyList::writeFile(
        cache, QVariantMap{{"paths", QStringList{"/Applications/Blocked.app"}},
                           {"createDate", QDateTime::currentDateTimeUtc()}}));
    languagesSearch(); // makes the shared revisor
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    // The list becomes available some time after the revisor is made. Asking earlier could find
    // Blocked.app not yet listed and offer its pack.
    ASSERT_TRUE(waitUntil([&] {
        return revisor->blacklistManager()->isBlacklistedFileAtURL(QUrl::fromLocalFile(blacklisted));
    }));
    // Covers both ways to exclude an application: through a folder above it and by naming the
    // bundle itself.
    revisor->directoryExclusionManager()->setExcludedDirectoryURLs(
        QSet<QUrl>{QUrl::fromLocalFile(excludedFolder), QUrl::fromLocalFile(excludedItself)});

    const struct
    {
        const char* what;
        QString application;
        QStringList packs; // the answer's packs, relative to the applications folder
    } cases[] = {
        {"a normal application", normal, {"Normal.app/Contents/Resources/de.lproj"}},
        {"a blacklisted application", blacklisted, {}},
        {"an application in an excluded folder", inExcludedFolder, {}},
        {"an excluded application", excludedItself, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The outer optional tells whether the callback has run, the inner one whether it was
        // given a set. A plain optional could not tell "no answer yet" from "answered, but no
        // packs".
        std::optional<std::optional<VTRLObjectSet<VTRLLanguage>>> answer;
        languagesSearch()->languagesOfApplicationBundlesAtURLs(
            {QUrl::fromLocalFile(c.application)}, [&](const auto& languages) { answer.emplace(languages); });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        QList<QUrl> packs;
        // Without a set the list stays empty, which is what the three refused applications expect.
        if (answer->has_value())
            for (const std::shared_ptr<VTRLLanguage>& language : **answer)
                for (const VTRLPathPtr& pack : language->packs())
                    packs.append(pack->url());
        EXPECT_EQ(relativePaths(packs, applications), c.packs);
        EXPECT_EQ(answer->has_value(), !c.packs.isEmpty()) << "no pack: no set";
    }
}

TEST_F(LanguagesSearch, GivenApplicationsAreAnsweredOnTheMainThreadUnlessStopped)
{
    const QString applications = fx.mkdir(fx.path("/Applications"));
    const QString two = makeApp(fx, applications, "Two", {"en", "de"});
    // Neither "en", the development region, nor "Base" can be offered, so this application has
    // localizations but no pack.
    const QString english = makeApp(fx, applications, "English", {"en", "Base"});
    std::optional<std::optional<VTRLObjectSet<VTRLLanguage>>> answer;
    languagesSearch()->languagesOfApplicationBundlesAtURLs(
        {QUrl::fromLocalFile(two)}, [&](const auto& languages) { answer.emplace(languages); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    ASSERT_EQ((*answer)->size(), 1u);
    EXPECT_EQ((*answer)->begin()->get()->code(), "de");
    EXPECT_TRUE(languagesSearch()->results().empty()) << "not published";

    // Cleared so that the next wait can't be satisfied by the previous answer.
    answer.reset();
    languagesSearch()->languagesOfApplicationBundlesAtURLs(
        {QUrl::fromLocalFile(english)}, [&](const auto& languages) { answer.emplace(languages); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "no pack: no set";

    // Stopped while it measures a pack: no answer at all.
    answer.reset();
    std::atomic<bool> reached{false};
    std::atomic<bool> stopped{false};
    // Holds the scan inside its first folder listing until the stopped flag is set.
    platform::DirectoryWalker::setListingFaultForTesting([&](std::string_view) {
        reached = true;
        while (!stopped)
            std::this_thread::yield();
        return 0;
    });
    languagesSearch()->languagesOfApplicationBundlesAtURLs(
        {QUrl::fromLocalFile(two)}, [&](const auto& languages) { answer.emplace(languages); });
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    // Fetched before the stop, so that the helper thread has the running operation to watch.
    const auto operations = languagesSearch()->operations();
    ASSERT_EQ(operations.size(), 1u);
    // A waited stop blocks this thread until the scan ends, and the scan is held in the hook, so
    // another thread has to let it go. It waits for the cancellation first; releasing earlier
    // could let the scan finish and answer.
    std::thread release([&] {
        while (!operations.front()->isCancelled())
            std::this_thread::yield();
        stopped = true;
    });
    languagesSearch()->stopSearch(true);
    release.join();
    // Gives an answer that was queued after all the chance to arrive, so the check below does not
    // pass merely by being early.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(answer.has_value()) << "a stopped scan delivers nothing";
}

TEST_F(LanguagesSearch, MarksChangeOnTheMainThreadWhileAScanReadsThem)
{
    const QString applications = fx.mkdir(fx.path("/Applications"));
    for (int i = 0; i < 12; ++i)
        makeApp(fx, applications, QStringLiteral("App%1").arg(i), {"en", "fr", "ja"});
    VTRLLanguagesSearchController* controller = languagesSearch();
    // The scan waits at its first pack until the marks have begun to change.
    std::atomic<int> changes{0};
    // exchange() returns true for one caller only, so a single listing waits and any others carry
    // on.
    std::atomic<bool> first{true};
    platform::DirectoryWalker::setListingFaultForTesting([&](std::string_view) {
        if (first.exchange(false))
            while (changes < 10)
                std::this_thread::yield();
        return 0;
    });
    controller->addDelegate(&delegate);
    // The delegate may have counted stops already, so the loop looks for a change from this
    // number.
    const int stops = delegate.count("stop");
    controller->startSearch();
    bool marked = false;
    // This loop must keep turning: the scan waits for ten changes, and the stop notice arrives
    // only through processEvents(). Blocking here would leave both sides waiting.
    while (delegate.count("stop") == stops) {
        // Flips the mark on each pass, starting with true, so the scan meets writes of both
        // values.
        controller->setLanguageMarked("fr", marked = !marked);
        ++changes;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(serveWhatIsQueued());
    // Marks affect the preselection, not what is offered, so both languages must appear however
    // often "fr" was flipped.
    EXPECT_EQ(offered(controller, applications).keys(), (QStringList{"fr", "ja"}));
    // Shows that the scan really was held while the marks changed, and did not end before the
    // overlap.
    EXPECT_GE(changes.load(), 10);
}
