// The Applications list's rows without a view: which applications are shown for a filter,
// search words and order, and that the rows stay right through additions, removals and
// changes of the listed applications.
#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"
#include "core/model/VTRLExecutableFile.h"
#include "core/protection/VTRLPathProtectionRevisor.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Model = VTRLApplicationsListModel;

// A fixed moment, so the dates do not depend on when the tests run. Larger day numbers in the
// fixtures mean more recent use.
const QDateTime kDay(QDate(2026, 3, 1), QTime(9, 0));

// One line of the table below, with plain values only; make() turns it into an application.
struct Fixture
{
    const char* name;
    // The bundle's name on disk without ".app". It is apart from the display name, which may hold
    // spaces and accents, as with "Café Studio" in Cafe.app.
    const char* file;
    const char* identifier;
    qint32 protection;
    // No value means the size is not known yet, which is not the same as a size of 0.
    std::optional<quint64> size;
    int usedDay; // days after kDay; -1: never used
    bool relic;
    const char* architecture; // of the main executable; none: no executable
};

// Six applications, one of each kind a filter tells apart: a system one, a store one
// without a size yet, a relic, an incompatible one without identifier, and two of the same
// size whose names share a word.
const Fixture kFixture[] = {
    {"Atlas", "Atlas", "org.atlas", 0, 300, 2, false, "x86_64"},
    {"Beacon", "Beacon", "com.apple.beacon", VTRLPathProtectionRevisor::SystemPath, 100, 5, false, nullptr},
    {"Café Studio", "Cafe", "org.cafe", VTRLPathProtectionRevisor::AppStoreApp, std::nullopt, 1, false,
     nullptr},
    {"Drift", "Drift", "org.drift", 0, 20, 3, true, nullptr},
    {"Echo", "Echo", "", 0, 50, -1, false, "ppc"},
    {"Atlas Pro", "AtlasPro", "org.atlas.pro", 0, 300, 2, false, nullptr},
};

// Builds a new application from one line. What the line leaves out stays unset instead of getting
// a default: no use date for a negative day, no executable without an architecture.
VTRLApplicationBundlePtr make(const Fixture& f)
{
    auto application = std::make_shared<VTRLApplicationBundle>();
    const QString file = QString::fromUtf8(f.file);
    application->setURL(QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(file)));
    application->setDisplayName(QString::fromUtf8(f.name));
    application->setIdentifier(QString::fromUtf8(f.identifier));
    application->setPathProtection(f.protection);
    application->setFilesize(f.size);
    if (f.usedDay >= 0)
        application->setLastUsedDate(kDay.addDays(f.usedDay));
    application->setIsRelic(f.relic);
    // Only some lines name an architecture. An application without an executable is not taken for
    // an incompatible one, as the expected rows of that filter show.
    if (f.architecture) {
        auto executable = std::make_shared<VTRLExecutableFile>();
        executable->setURL(
            QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app/Contents/MacOS/%1").arg(file)));
        executable->setArchitectures({QString::fromLatin1(f.architecture)});
        application->setExecutableFiles({executable});
    }
    return application;
}

// Gives new objects at each call, so a test may change them without touching another. Tests pick
// applications by their place in the table: 0 Atlas, 1 Beacon, 2 Café Studio, 3 Drift, 4 Echo, 5
// Atlas Pro. New lines therefore belong at the end.
QList<VTRLApplicationBundlePtr> fixture()
{
    QList<VTRLApplicationBundlePtr> applications;
    for (const Fixture& f : kFixture)
        applications.append(make(f));
    return applications;
}

// Lists are compared by display name, in their given order, so a failure prints something
// readable.
QStringList names(const QList<VTRLApplicationBundlePtr>& applications)
{
    QStringList list;
    for (const VTRLApplicationBundlePtr& application : applications)
        list.append(application->displayName());
    return list;
}

// The rows the model should show, worked out from scratch: the filter over the source,
// the first of equal applications, sorted.
QStringList expectedRows(const QList<VTRLApplicationBundlePtr>& source, int filter, const QString& text,
                         int sorting)
{
    // The filter and the order come from the model's own functions, so this proves that the rows
    // are kept up properly, not that the rules are right. The rules are checked against
    // written-out lists in the first test.
    const Model::Predicate predicate = Model::filterPredicate(filter, text);
    QList<VTRLApplicationBundlePtr> rows;
    for (const VTRLApplicationBundlePtr& application : source) {
        // Only rows already accepted are searched. An application that the filter drops therefore
        // does not keep out a later equal one that passes.
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const VTRLApplicationBundlePtr& row) {
            return row->isEqual(application);
        });
        if (predicate(*application) && !listed)
            rows.append(application);
    }
    // Stable, so applications that tie in every respect keep the order of the source.
    std::stable_sort(rows.begin(), rows.end(), [sorting](const auto& a, const auto& b) {
        return Model::applicationLessThan(sorting, a, b);
    });
    return names(rows);
}

} // namespace

// Pins the rules of filter, search and order to lists written by hand, without using
// expectedRows().
TEST(ApplicationsListModel, ShowsTheApplicationsOfTheFilterAndSearchWordsInTheChosenOrder)
{
    struct Case
    {
        int filter;
        int sorting;
        QString text;
        QStringList expected;
    };
    // By size, Atlas and Atlas Pro tie at 300 and fall back to their names; Echo has 50 and Café
    // Studio no size. By use, Beacon comes first with day 5, the two at day 2 follow by name, then
    // day 1, then Echo without a date. Drift is a relic and appears only under the relic filter.
    const Case cases[] = {
        // Relics only under their own filter; by name.
        {Model::kFilterAll, Model::kSortingName, "", {"Atlas", "Atlas Pro", "Beacon", "Café Studio", "Echo"}},
        {Model::kFilterRelics, Model::kSortingName, "", {"Drift"}},
        // Largest first, equal sizes by name, the one without a size last.
        {Model::kFilterThirdParty, Model::kSortingSize, "", {"Atlas", "Atlas Pro", "Echo", "Café Studio"}},
        // Newest use first, never used last.
        {Model::kFilterAll,
         Model::kSortingUseDate,
         "",
         {"Beacon", "Atlas", "Atlas Pro", "Café Studio", "Echo"}},
        // Every word, whatever its case and accents.
        {Model::kFilterAll, Model::kSortingName, "cafe STUDIO", {"Café Studio"}},
        {Model::kFilterThirdParty, Model::kSortingSize, "atlas", {"Atlas", "Atlas Pro"}},
        {Model::kFilterThirdParty, Model::kSortingName, "pro atlas", {"Atlas Pro"}},
        {Model::kFilterSystem, Model::kSortingName, "atlas", {}},
        {Model::kFilterSystem, Model::kSortingName, "", {"Beacon"}},
        {Model::kFilterAppStore, Model::kSortingName, "", {"Café Studio"}},
        {Model::kFilterNonAppStore, Model::kSortingSize, "", {"Atlas", "Atlas Pro", "Beacon", "Echo"}},
        {Model::kFilterIncompatible, Model::kSortingName, "", {"Echo"}},
        // A tag that names no filter shows every application but the relics.
        {99, Model::kSortingName, "", {"Atlas", "Atlas Pro", "Beacon", "Café Studio", "Echo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "filter " << c.filter << " sorting " << c.sorting << " text \""
                                          << c.text.toStdString() << "\"");
        // The applications go in first and the filter and order follow, so both setters have to
        // rebuild rows that are already there. The next test does it the other way round.
        Model model;
        model.setApplications(fixture());
        model.setFilter(c.filter, c.text);
        model.setSorting(c.sorting);
        EXPECT_EQ(names(model.rows()), c.expected);
        EXPECT_TRUE(model.isConsistent());
    }
}

// Runs the same chain of changes for 7 filters, 3 orders and 3 search texts, 63 combinations.
// After each step the rows kept up by the model must match those worked out from scratch.
TEST(ApplicationsListModel, EveryChangeLeavesTheRowsAsAFreshListWouldShowThem)
{
    const int filters[] = {Model::kFilterIncompatible, Model::kFilterAppStore,    Model::kFilterSystem,
                           Model::kFilterThirdParty,   Model::kFilterNonAppStore, Model::kFilterRelics,
                           Model::kFilterAll};
    const int sortings[] = {Model::kSortingName, Model::kSortingSize, Model::kSortingUseDate};
    const QString texts[] = {QString(), QStringLiteral("a"), QStringLiteral("ATLAS")};

    for (const int filter : filters) {
        for (const int sorting : sortings) {
            for (const QString& text : texts) {
                SCOPED_TRACE(::testing::Message() << "filter " << filter << " sorting " << sorting
                                                  << " text \"" << text.toStdString() << "\"");
                const QList<VTRLApplicationBundlePtr> applications = fixture();
                // Starts with Atlas, Beacon and Café Studio; the other three are added one at a
                // time. This list mirrors what the model was given and has to be changed along
                // with it.
                QList<VTRLApplicationBundlePtr> source = applications.mid(0, 3);
                // What the list is set to, as the steps below change it.
                int shownFilter = filter;
                QString shownText = text;
                int shownSorting = sorting;
                Model model;
                model.setSorting(sorting);
                model.setFilter(filter, text);
                model.setApplications(source);
                // Compares the rows with the outside calculation and also asks the model for its
                // own verdict. The two can fail separately.
                const auto check = [&](const char* step) {
                    SCOPED_TRACE(step);
                    EXPECT_EQ(names(model.rows()),
                              expectedRows(source, shownFilter, shownText, shownSorting));
                    EXPECT_TRUE(model.isConsistent());
                };
                check("first applications");

                for (int i = 3; i < applications.size(); ++i) {
                    model.addApplication(applications[i]);
                    source.append(applications[i]);
                    check("added");
                }

                // The store application's size comes; the largest one shrinks.
                applications[2]->setFilesize(1000);
                model.updateApplication(applications[2]);
                applications[0]->setFilesize(1);
                model.updateApplication(applications[0]);
                check("sizes changed");

                // A rename that the search words may now miss, or newly meet.
                applications[5]->setDisplayName(QStringLiteral("Zenith"));
                model.updateApplication(applications[5]);
                applications[1]->setDisplayName(QStringLiteral("Beacon Atlas"));
                model.updateApplication(applications[1]);
                check("renamed");

                // The relic is installed again.
                applications[3]->setIsRelic(false);
                model.updateApplication(applications[3]);
                check("no longer a relic");

                // Removed by an equal record: the search hands over the one it holds.
                model.removeApplication(VTRLCopyOf(*applications[4]));
                // This compares pointers, so it has to be given the original and not the copy.
                source.removeAll(applications[4]);
                check("removed");

                // An equal record of a listed application is not listed twice.
                const VTRLApplicationBundlePtr twin = VTRLCopyOf(*applications[0]);
                model.addApplication(twin);
                source.append(twin);
                check("equal one added");

                // The three setters are called one by one, each with its own check, since each of
                // them has to refresh the rows without help from the others.
                shownFilter = Model::kFilterAll;
                model.setFilterType(shownFilter);
                check("filter changed");
                shownText = QStringLiteral("o");
                model.setSearchText(shownText);
                check("search words changed");
                // Picks an order other than the one under test: by name if it was by size, by size
                // otherwise.
                shownSorting = sorting == Model::kSortingSize ? Model::kSortingName : Model::kSortingSize;
                model.setSorting(shownSorting);
                check("order changed");
                // Back to the combination under test.
                shownFilter = filter;
                shownText = text;
                shownSorting = sorting;
                model.setFilter(filter, text);
                model.setSorting(sorting);
                check("back");
            }
        }
    }
}

// Proves that isConsistent() can fail at all; the other tests would show nothing if it were true
// whatever the rows hold.
TEST(ApplicationsListModel, TheSelfCheckNoticesAChangeNobodyReported)
{
    struct Case
    {
        const char* what;
        int filter;
        int sorting;
        QString text;
        // Works on the object inside the model without telling it. Each change has to make the
        // first row wrong, either in its place or in being listed.
        std::function<void(VTRLApplicationBundle&)> change; // of the first row
    };
    // In the first case Atlas falls from 300 to 1 and belongs below Echo with 50. In the second
    // "Zenith" stands before Atlas Pro in order of name. In the last two the row no longer meets
    // its filter: Atlas becomes a relic, and Beacon is no longer under system protection.
    const Case cases[] = {
        {"a size that moves the row", Model::kFilterAll, Model::kSortingSize, QString(),
         [](VTRLApplicationBundle& a) { a.setFilesize(1); }},
        {"a rename out of the search words", Model::kFilterAll, Model::kSortingName, QStringLiteral("atlas"),
         [](VTRLApplicationBundle& a) { a.setDisplayName(QStringLiteral("Zenith")); }},
        {"a relic mark", Model::kFilterThirdParty, Model::kSortingName, QString(),
         [](VTRLApplicationBundle& a) { a.setIsRelic(true); }},
        {"a protection that leaves the filter", Model::kFilterSystem, Model::kSortingName, QString(),
         [](VTRLApplicationBundle& a) { a.setPathProtection(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        model.setApplications(fixture());
        model.setFilter(c.filter, c.text);
        model.setSorting(c.sorting);
        ASSERT_TRUE(model.isConsistent());
        // Without a first row there would be nothing to change, and applicationAt(0) would give
        // null.
        ASSERT_GT(model.rowCount(), 0);
        // The model hands out the object it holds, not a copy, which is what makes a change behind
        // its back possible. The pointer kept here also outlasts the row if the update takes it
        // away.
        const VTRLApplicationBundlePtr changed = model.applicationAt(0);
        c.change(*changed);
        EXPECT_FALSE(model.isConsistent());
        // Told, the model puts it right.
        model.updateApplication(changed);
        EXPECT_TRUE(model.isConsistent());
        EXPECT_EQ(names(model.rows()), expectedRows(model.applications(), c.filter, c.text, c.sorting));
    }
}

// Looks up rows with copies, hidden and unknown applications and null, then checks the ends of the
// row range and null input to the source.
TEST(ApplicationsListModel, RowsOfApplicationsAreFoundThroughEqualRecords)
{
    Model model;
    model.setApplications(fixture());
    model.setFilter(Model::kFilterAll, QString());
    ASSERT_EQ(names(model.rows()), QStringList({"Atlas", "Atlas Pro", "Beacon", "Café Studio", "Echo"}));

    const VTRLApplicationBundlePtr beacon = VTRLCopyOf(*model.applicationAt(2));
    EXPECT_EQ(model.rowOf(beacon), 2);
    EXPECT_EQ(model.rowOf(nullptr), -1);
    // Hidden and unknown applications add no row; repeats count once.
    const VTRLApplicationBundlePtr relic = model.applications().at(3);
    const VTRLApplicationBundlePtr stranger =
        make({"Nobody", "Nobody", "org.nobody", 0, 1, -1, false, nullptr});
    // The answer is in ascending order whatever the order of the question: asked for 4, then 2,
    // then 0, then 2 again, it gives 0, 2, 4.
    EXPECT_EQ(model.rowsOf({model.applicationAt(4), relic, beacon, stranger, model.applicationAt(0), beacon}),
              QList<int>({0, 2, 4}));
    // Five rows are numbered 0 to 4, so 5 is the first number past the end. Both ends give null
    // instead of failing.
    EXPECT_EQ(model.applicationAt(5), nullptr);
    EXPECT_EQ(model.applicationAt(-1), nullptr);

    // Null entries and the same object twice are dropped from the source.
    model.setApplications({nullptr, beacon, beacon});
    EXPECT_EQ(model.applications().size(), 1);
    // Adding or removing null is refused with false and must leave the rows as they were.
    EXPECT_FALSE(model.addApplication(nullptr));
    EXPECT_FALSE(model.removeApplication(nullptr));
    EXPECT_TRUE(model.isConsistent());
}

// Tests the predicate directly on single applications; no list is involved.
TEST(ApplicationsListModel, ThirdPartyLeavesOutWhatThePlatformOrAPackageManagerInstalled)
{
    using Revisor = VTRLPathProtectionRevisor;
    constexpr qint32 kPackaged = Revisor::SystemPath | Revisor::AppStoreApp;
    // Protection alone does not settle the answer. /opt/tool and Store.app have the same value,
    // AppStoreApp, and yet only the second counts as third-party, so the rule has to look further
    // than the flags. SystemPath rules an application out wherever it lies.
    const struct
    {
        const char* path;
        const char* identifier;
        qint32 protection;
        bool thirdParty;
    } cases[] = {
        {"/usr/share/applications/geany.desktop", "geany", kPackaged, false},
        {"/var/lib/flatpak/app/org.example.Painter", "org.example.Painter", kPackaged, false},
        // A package's /opt tree that its list does not name: only its entry says whose it is.
        {"/opt/tool", "tool", Revisor::AppStoreApp, false},
        {"/home/nu/.local/share/applications/notes.desktop", "notes", 0, true},
        {"/home/nu/Applications/Sample_Editor-2.1-x86_64.AppImage", "", 0, true},
        {"/home/nu/.local/opt/loomly-paint", "loomly-paint", 0, true},
        // The store's applications are other makers' too; the system's own are not.
        {"/Applications/Store.app", "com.maker.store", Revisor::AppStoreApp, true},
        {"/Applications/Clock.app", "com.apple.clock", Revisor::SystemPath, false},
        {"/Applications/Tool.app", "com.maker.tool", Revisor::SystemPath, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VTRLApplicationBundle application;
        application.setURL(QUrl::fromLocalFile(QString::fromLatin1(c.path)));
        application.setIdentifier(QString::fromLatin1(c.identifier));
        application.setPathProtection(c.protection);
        EXPECT_EQ(Model::filterPredicate(Model::kFilterThirdParty, QString())(application), c.thirdParty);
        // The filter for all applications takes every case, so an application left out above is
        // still reachable there.
        EXPECT_TRUE(Model::filterPredicate(Model::kFilterAll, QString())(application));
    }
}

// Gives the same 48 applications to one model as a batch and to another one by one, and expects
// the same rows and the same answer about which were added.
TEST(ApplicationsListModel, ABatchIsListedAsOneApplicationAfterTheOtherWouldBe)
{
    // Names that tie, sizes and uses that tie or are unknown, equal records, relics: every
    // rule of the order and of "each once" meets a batch.
    QList<VTRLApplicationBundlePtr> applications;
    const QStringList titles = {"Delta", "alpha", "Bravo", "delta", "Éclair", "Alpha", "charlie", "Bravo"};
    for (int i = 0; i < 48; ++i) {
        // Every eleventh is a relic: 0, 11, 22, 33 and 44, so the relic filter also has something
        // to sort.
        const Fixture f{"", "", "", 0, std::nullopt, -1, i % 11 == 0, nullptr};
        VTRLApplicationBundlePtr application = make(f);
        application->setDisplayName(titles.at(i % titles.size()));
        // Paths repeat after 40 and identifiers after 37, so application 40 shares the path of 0
        // and the identifier of 3. No two of them share both.
        application->setURL(QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(i % 40)));
        application->setIdentifier(QStringLiteral("org.app%1").arg(i % 37));
        // Multiples of 3 have no size. Multiples of 5 among the rest have a known size of 0, such
        // as 5 itself, so unknown and zero meet in one list.
        if (i % 3)
            application->setFilesize(quint64(i % 5) * 100);
        if (i % 4)
            application->setLastUsedDate(kDay.addDays(i % 6));
        applications.append(application);
    }
    for (const int filter : {Model::kFilterAll, Model::kFilterRelics}) {
        for (const int sorting : {Model::kSortingName, Model::kSortingSize, Model::kSortingUseDate}) {
            SCOPED_TRACE(::testing::Message() << "filter " << filter << " sorting " << sorting);
            Model batch;
            batch.setFilter(filter, QString());
            batch.setSorting(sorting);
            // Ten applications are there beforehand, so the batch of 38 has to be merged into
            // existing rows and checked against them for equal records.
            batch.setApplications(applications.mid(0, 10));
            const QList<VTRLApplicationBundlePtr> added = batch.addApplications(applications.mid(10));
            Model single;
            single.setFilter(filter, QString());
            single.setSorting(sorting);
            single.setApplications(applications.mid(0, 10));
            QList<VTRLApplicationBundlePtr> addedOneByOne;
            for (const VTRLApplicationBundlePtr& application : applications.mid(10)) {
                if (single.addApplication(application))
                    addedOneByOne.append(application);
            }
            // This compares pointers and not names, so of equal records both models must list the
            // very same object.
            EXPECT_EQ(batch.rows(), single.rows());
            // The batch reports the applications for which the single call returns true, in the
            // order they were handed over.
            EXPECT_EQ(added, addedOneByOne);
            EXPECT_EQ(names(batch.rows()), expectedRows(applications, filter, QString(), sorting));
            EXPECT_TRUE(batch.isConsistent());

            // Every size and use changes, reported together.
            QList<VTRLModelObjectPtr> changed;
            // Changes every second application in place, 24 of the 48; number 2 gets 14 % 9 = 5,
            // so a size of 50, and day 10 % 7 = 3. The changes stay for the next combination,
            // which does no harm because expectedRows() reads the same objects.
            for (int i = 0; i < applications.size(); i += 2) {
                applications[i]->setFilesize(quint64((i * 7) % 9) * 10);
                applications[i]->setLastUsedDate(kDay.addDays((i * 5) % 7));
                // Copied after the change and reported as copies, so the model has to find its own
                // records by equality.
                changed.append(VTRLCopyOf(*applications[i]));
            }
            batch.updateApplications(changed);
            EXPECT_TRUE(batch.isConsistent());
            EXPECT_EQ(names(batch.rows()), expectedRows(applications, filter, QString(), sorting));
        }
    }
}

TEST(ApplicationsListModel, NamesFollowTheLanguageOfTheMomentAndAreSortedAgainWhenItChanges)
{
    ScopedEnvironment environment;
    // These variables also choose a language, so they are unset to leave the choice to LANGUAGE
    // alone.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        environment.set(name, std::nullopt);
    environment.set("LANGUAGE", QByteArrayLiteral("de"));
    Model model;
    model.setFilter(Model::kFilterAll, QString());
    QList<VTRLApplicationBundlePtr> applications;
    for (const char* name : {"Zebra", "Öl", "Ost"}) {
        applications.append(make({name, name, name, 0, std::nullopt, -1, false, nullptr}));
        model.addApplication(applications.last());
    }
    // German puts "ö" with "o", Swedish after "z".
    EXPECT_EQ(names(model.rows()), QStringList({"Öl", "Ost", "Zebra"}));
    // Nobody tells the model about the new language. It has to notice at the next addition and
    // sort the old rows again; putting "Alfa" into the German order would leave "Öl" in front of
    // "Ost".
    environment.set("LANGUAGE", QByteArrayLiteral("sv"));
    model.addApplication(make({"Alfa", "Alfa", "alfa", 0, std::nullopt, -1, false, nullptr}));
    EXPECT_EQ(names(model.rows()), QStringList({"Alfa", "Ost", "Zebra", "Öl"}));
    EXPECT_TRUE(model.isConsistent());
}
