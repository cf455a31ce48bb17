// The Applications pane's rules that need no view: the filters, the search words, the
// sort orders, the item normalisation, the split's width.
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "core/model/VTRLExecutableFile.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Pane = VTRLApplicationsPaneController;

// Makes a record in memory only; nothing needs to exist at its path, since the rules tested here
// work on the record's fields.
VTRLApplicationBundlePtr bundle(const QString& name, const QString& identifier = {}, qint32 protection = 0)
{
    auto application = std::make_shared<VTRLApplicationBundle>();
    application->setURL(QUrl::fromLocalFile(QStringLiteral("/Applications/%1.app").arg(name)));
    application->setDisplayName(name);
    application->setIdentifier(identifier);
    application->setPathProtection(protection);
    return application;
}

// The application's main executable holds these architectures.
void setArchitectures(VTRLApplicationBundle& application, const QSet<QString>& architectures)
{
    auto executable = std::make_shared<VTRLExecutableFile>();
    QUrl url = application.url();
    // The display name doubles as the executable's file name, so OldApp gets
    // /Applications/OldApp.app/Contents/MacOS/OldApp.
    url.setPath(url.path() + QStringLiteral("/Contents/MacOS/") + application.displayName());
    executable->setURL(url);
    executable->setArchitectures(architectures);
    application.setExecutableFiles({executable});
}

// Keeps the order of the given list, so the expected names below have to be written in that order.
QStringList shown(const Pane::Predicate& predicate, const QList<VTRLApplicationBundlePtr>& applications)
{
    QStringList names;
    for (const VTRLApplicationBundlePtr& application : applications) {
        if (predicate(*application))
            names.append(application->displayName());
    }
    return names;
}

} // namespace

TEST(ApplicationsPaneRules, EachFilterShowsItsApplicationsAndOnlyTheRelicsFilterShowsRelics)
{
    // The positions matter, as the lines below pick records by index. StoreTool has an upper-case
    // identifier to show that the com.apple prefix keeps it out of third party whatever its case,
    // and Nameless shows that a record without an identifier counts as third party.
    const QList<VTRLApplicationBundlePtr> applications = {
        bundle("SystemTool", "com.apple.x", 4),
        bundle("StoreTool", "COM.APPLE.y", 16),
        bundle("Nameless"),
        bundle("StoreApp", "org.x", 16),
        bundle("OldApp", "org.old"),
        bundle("NewApp", "org.new"),
        bundle("ScriptApp", "org.script"),
        bundle("Gone", "org.gone"),
    };
    // With ppc alone OldApp counts as incompatible, while x86_64 keeps NewApp out of that filter.
    // The empty set of ScriptApp must not be read as "no supported architecture".
    setArchitectures(*applications[4], {QStringLiteral("ppc")});
    setArchitectures(*applications[5], {QStringLiteral("x86_64")});
    // An executable of another format: its architectures are unknown.
    setArchitectures(*applications[6], {});
    // From here on Gone may appear under the relics filter alone, although its identifier would
    // otherwise make it third party.
    applications[7]->setIsRelic(true);

    struct Case
    {
        int tag;
        QStringList expected;
    };
    const Case cases[] = {
        {Pane::kFilterAll,
         {"SystemTool", "StoreTool", "Nameless", "StoreApp", "OldApp", "NewApp", "ScriptApp"}},
        {Pane::kFilterThirdParty, {"Nameless", "StoreApp", "OldApp", "NewApp", "ScriptApp"}},
        {Pane::kFilterSystem, {"SystemTool"}},
        {Pane::kFilterAppStore, {"StoreTool", "StoreApp"}},
        {Pane::kFilterNonAppStore, {"SystemTool", "Nameless", "OldApp", "NewApp", "ScriptApp"}},
        {Pane::kFilterIncompatible, {"OldApp"}},
        {Pane::kFilterRelics, {"Gone"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(Pane::filterPredicate(c.tag, QString()), applications), c.expected) << c.tag;

    // The filter chosen for a passed application: the lowest tag that shows it.
    struct Choice
    {
        int index;
        int expected;
    };
    // Several filters can show one application, so the tag order decides. OldApp passes both third
    // party and incompatible and gets incompatible; Nameless passes third party and non-App-Store
    // and gets third party.
    const Choice choices[] = {{0, Pane::kFilterSystem},     {1, Pane::kFilterAppStore},
                              {2, Pane::kFilterThirdParty}, {4, Pane::kFilterIncompatible},
                              {5, Pane::kFilterThirdParty}, {7, Pane::kFilterRelics}};
    for (const Choice& c : choices)
        EXPECT_EQ(Pane::filterTypeForApplication(*applications[c.index]), c.expected)
            << applications[c.index]->displayName().toStdString();

    // The pop-up's order.
    QList<int> tags;
    // The rows are listed in display order, which differs from the numeric order of the tags, so
    // code must look a row up by its tag and not use the tag as an index.
    for (const Pane::FilterRow& row : Pane::filterRows())
        tags.append(row.tag);
    EXPECT_EQ(tags, QList<int>({7, 4, 3, 2, 5, 1, 6}));
}

TEST(ApplicationsPaneRules, SearchWordsMustAllBeInTheNameWhateverTheirCaseAndAccents)
{
    const QList<VTRLApplicationBundlePtr> applications = {
        bundle("Foo Bar Studio"), bundle("Foo Tool"),  bundle("Barcode Foo"),
        bundle("unicode tool"),   bundle("Café Menu"),
    };
    struct Case
    {
        QString text;
        QStringList expected;
    };
    // The double space in the first case must not produce an empty word. "Barcode Foo" matches
    // because words may stand in any order and inside a longer word, while "Foo Tool" lacks "bar".
    // Text made of blanks holds no words and therefore hides nothing.
    const Case cases[] = {
        {QStringLiteral("foo  bar"), {"Foo Bar Studio", "Barcode Foo"}},
        {QStringLiteral("ÜNÏCODE"), {"unicode tool"}},
        {QStringLiteral("cafe"), {"Café Menu"}},
        {QStringLiteral(" \t "), {"Foo Bar Studio", "Foo Tool", "Barcode Foo", "unicode tool", "Café Menu"}},
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(Pane::filterPredicate(Pane::kFilterAll, c.text), applications), c.expected)
            << c.text.toStdString();
}

TEST(ApplicationsPaneRules, SizeAndLastUseSortTheLargestAndNewestFirstThenByName)
{
    const QDateTime day(QDate(2026, 1, 1), QTime(12, 0));
    struct Item
    {
        const char* name;
        const char* file;
        std::optional<quint64> size;
        QDateTime used;
    };
    // Three items tie on both size and date, and two of them also share the name Alpha, which
    // leaves the file to decide. gamma has neither a size nor a date.
    const Item items[] = {
        {"beta", "beta", 10, day.addDays(1)},   {"Alpha", "zeta", 10, day.addDays(1)},
        {"Alpha", "alpha", 10, day.addDays(1)}, {"gamma", "gamma", std::nullopt, QDateTime()},
        {"delta", "delta", 500, day},           {"Epsilon", "epsilon", 7, day.addDays(9)},
    };
    QList<VTRLApplicationBundlePtr> applications;
    for (const Item& item : items) {
        VTRLApplicationBundlePtr application = bundle(QString::fromUtf8(item.file));
        application->setDisplayName(QString::fromUtf8(item.name));
        application->setFilesize(item.size);
        application->setLastUsedDate(item.used);
        applications.append(application);
    }
    const auto sorted = [&applications](int sorting) {
        // Each sorting starts from a copy in the original order. There zeta stands before alpha,
        // so a stable sort would leave them that way round if the comparison did not break the tie
        // by file.
        QList<VTRLApplicationBundlePtr> list = applications;
        std::stable_sort(list.begin(), list.end(), [sorting](const auto& a, const auto& b) {
            return Pane::applicationLessThan(sorting, a, b);
        });
        QStringList names;
        // The file name is added because two applications show the same name and could not be told
        // apart.
        for (const auto& application : list)
            names.append(application->displayName() + "/" + application->url().fileName());
        return names;
    };
    EXPECT_EQ(sorted(Pane::kSortingName),
              QStringList({"Alpha/alpha.app", "Alpha/zeta.app", "beta/beta.app", "delta/delta.app",
                           "Epsilon/epsilon.app", "gamma/gamma.app"}));
    // 500 comes first, then the three of size 10 by name, then 7. The unknown size goes last and
    // is not treated as a large one.
    EXPECT_EQ(sorted(Pane::kSortingSize),
              QStringList({"delta/delta.app", "Alpha/alpha.app", "Alpha/zeta.app", "beta/beta.app",
                           "Epsilon/epsilon.app", "gamma/gamma.app"}));
    // Epsilon was used on day 9, the tied three on day 1 and delta on day 0. An invalid date
    // counts as older than them all.
    EXPECT_EQ(sorted(Pane::kSortingUseDate),
              QStringList({"Epsilon/epsilon.app", "Alpha/alpha.app", "Alpha/zeta.app", "beta/beta.app",
                           "delta/delta.app", "gamma/gamma.app"}));
    // Any other stored order sorts by name.
    EXPECT_EQ(sorted(9), sorted(Pane::kSortingName));
}

TEST(ApplicationsPaneRules, ATrailingSlashLeavesAnItemButTheRootItselfIsKept)
{
    struct Case
    {
        QVariant item;
        QVariant expected;
    };
    // QUrl compares paths literally, so Editor.app/ and Editor.app would be two different items
    // without this step. For a root, with or without a host, the slash is the whole path and has
    // to stay, and a string that is no URL passes through untouched.
    const Case cases[] = {
        {QUrl(QStringLiteral("file:///Applications/Editor.app/")),
         QUrl(QStringLiteral("file:///Applications/Editor.app"))},
        {QUrl(QStringLiteral("file:///Applications/Editor.app")),
         QUrl(QStringLiteral("file:///Applications/Editor.app"))},
        {QUrl(QStringLiteral("file:///")), QUrl(QStringLiteral("file:///"))},
        {QUrl(QStringLiteral("file://localhost/")), QUrl(QStringLiteral("file://localhost/"))},
        {QUrl(), QUrl()},
        {QStringLiteral("text/"), QStringLiteral("text/")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pane::normalizedItem(c.item), c.expected) << c.item.toString().toStdString();
}

TEST(ApplicationsPaneRules, TheListSideIsHalfThePaneAtMostButNeverBelowThreeHundred)
{
    struct Case
    {
        double required;
        double pane;
        double expected;
    };
    // The result is the required width, limited to the rounded half of the pane without its
    // divider, then raised to 300 at least. For 700 in a pane of 1001 that gives (1001 - 1) / 2 =
    // 500; in a pane of 500 the half is 249.5, so the minimum wins.
    const Case cases[] = {
        {250, 1001, 300}, // what the rows need is less than the least
        {420, 1001, 420}, // what the rows need
        {700, 1001, 500}, // half of what the divider leaves
        {700, 1002, 501}, // rounded: 500.5
        {700, 500, 300},  // half is below the least
    };
    // The last argument is the divider's width, taken off before the pane is halved.
    for (const Case& c : cases)
        EXPECT_EQ(Pane::constrainedWidth(c.required, c.pane, 1), c.expected) << c.required << " " << c.pane;
}
