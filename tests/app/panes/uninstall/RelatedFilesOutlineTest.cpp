// The rules that build the related-files outline, on synthetic trees: the marks given in
// advance, the grouping by kind, what is expanded, and how a check mark spreads.
#include "tests/app/panes/uninstall/RelatedFilesTreeFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/panes/uninstall/VTRLApplicationsPaneController.h"

#include <gtest/gtest.h>

using namespace RelatedFilesTreeFixtures;
using Pane = VTRLApplicationsPaneController;

namespace {

// A file is ticked when its rating is at least 0.8 or when its parent is ticked. Marks travel
// downwards only: with 0.1 above and 0.8 below, the child is ticked and the parent stays off.
TEST(RelatedFilesPreselection, TicksFromTheRatingOrElseTheParentsMark)
{
    struct Case
    {
        const char* name;
        // An empty optional is a file without a rating, which is treated like 0 and can still be
        // ticked through its parent.
        std::optional<double> parentRating;
        std::optional<double> childRating;
        bool parentTicked;
        bool childTicked;
    };
    const Case cases[] = {
        {"0.8 is ticked", std::nullopt, 0.8, false, true},
        {"0.79 is not", std::nullopt, 0.79, false, false},
        {"no rating counts as 0", std::nullopt, std::nullopt, false, false},
        {"0.79 follows a ticked parent", 0.9, 0.79, true, true},
        {"an unrated child follows a ticked parent", 0.8, std::nullopt, true, true},
        {"0.8 below an unticked parent is ticked", 0.1, 0.8, false, true},
    };
    for (const Case& c : cases) {
        VTRLRelatedFilePtr child = relatedFile(QStringLiteral("p/c"), 0, c.childRating);
        VTRLRelatedFilePtr parent = relatedFile(QStringLiteral("p"), 0, c.parentRating, {child});
        child->setSelected(true); // a mark from before is replaced
        // Only the parent is passed; the call works down to the child itself.
        Pane::preSelectRelatedFile(parent);
        EXPECT_EQ(parent->selected(), c.parentTicked) << c.name;
        EXPECT_EQ(child->selected(), c.childTicked) << c.name;
    }
}

// The name decides, not the path. By path "p/b/z" would come before "p/c", but its name z puts it
// last.
TEST(RelatedFilesPreselection, SortsEveryLevelsChildrenByName)
{
    VTRLRelatedFilePtr deep =
        relatedFile(QStringLiteral("p/b/z"), 0, 0.9,
                    {relatedFile(QStringLiteral("p/b/z/y")), relatedFile(QStringLiteral("p/b/z/X"))});
    VTRLRelatedFilePtr parent =
        relatedFile(QStringLiteral("p"), 0, 0.9,
                    {relatedFile(QStringLiteral("p/c")), deep, relatedFile(QStringLiteral("p/A"))});
    Pane::preSelectRelatedFile(parent);
    EXPECT_EQ(names(parent->children()), QStringList({"A", "c", "z"}));
    // The lower level is sorted by the same call, though only the top file was passed.
    EXPECT_EQ(names(deep->children()), QStringList({"X", "y"}));
}

TEST(RelatedFilesGrouping, BuildsTheTopLevelInItsOrder)
{
    // The application first; ticked files by kind, ascending; the ticked container files in
    // one app-data group (a container cache under the caches, exactly 0x100 beside type 0);
    // then the further files, ending with their own app-data group.
    const QList<VTRLRelatedFilePtr> files = {
        relatedFile(QStringLiteral("Prefs/b.plist"), 4, 0.9),
        relatedFile(QStringLiteral("Apps/Tool.app"), 0x201, 1.0),
        relatedFile(QStringLiteral("Prefs/a.plist"), 4, 0.85),
        relatedFile(QStringLiteral("Misc/m"), 0, 0.9),
        relatedFile(QStringLiteral("Caches/tool"), 8, 0.95),
        relatedFile(QStringLiteral("Containers/tool/Caches/c"), 0x108, 0.9),
        relatedFile(QStringLiteral("Containers/tool/n"), 0x100, 0.9),
        relatedFile(QStringLiteral("Containers/tool/z"), 0x100, 0.9),
        relatedFile(QStringLiteral("Docs/maybe"), 2, 0.3),
        relatedFile(QStringLiteral("Containers/tool/Documents/d"), 0x102, 0.2),
    };
    // The files are given out of order on purpose: b.plist before a.plist, and the preferences
    // before the application.
    const QList<VTRLRelatedFilesGroupItem::Ptr> items = Pane::groupItemsForRelatedFiles(files);
    // Each group is written as its type in hex with its children in brackets, plus for ticked and
    // minus for not. The cache of type 0x108 lands in group 0x8 inside 0x8000, after group 0x100,
    // because without the container bit the two compare as 8 and 0. The files rated 0.3 and 0.2
    // are below the limit and go under 0x10000.
    EXPECT_EQ(describe(items), QStringLiteral("0x201[+Tool.app] 0x0[+m] 0x4[+a.plist, +b.plist] 0x8[+tool] "
                                              "0x8000[0x100[+n, +z], 0x8[+c]] "
                                              "0x10000[0x2[-maybe], 0x8000[0x2[-d]]]"));
    // Container content is marked on the app-data groups and their groups only.
    EXPECT_FALSE(items[0]->containerContent());
    // Item 4 is the app-data group 0x8000 and item 5 the further files 0x10000. The latter holds
    // both sorts of content, so it is not marked itself; only its nested app-data part is.
    EXPECT_TRUE(items[4]->containerContent());
    EXPECT_TRUE(items[4]->children()[1].group->containerContent());
    EXPECT_FALSE(items[5]->containerContent());
    EXPECT_FALSE(items[5]->children()[0].group->containerContent());
    EXPECT_TRUE(items[5]->children()[1].group->children()[0].group->containerContent());
}

// With the container bit 0x100 taken off, 0x108 joins 8 and 0x100 joins 0, so four files make two
// lists, the lower type first.
TEST(RelatedFilesGrouping, SplitsByTypeWithoutTheContainerBitAndSortsByLocation)
{
    const QList<QList<VTRLRelatedFilePtr>> split = Pane::splitRelatedFilesByType({
        relatedFile(QStringLiteral("b/x"), 0x108),
        relatedFile(QStringLiteral("A/y"), 8),
        relatedFile(QStringLiteral("z"), 0x100),
        relatedFile(QStringLiteral("a/w"), 0),
    });
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(names(split[0]), QStringList({"w", "z"}));
    // The location decides within a list: "A/y" comes before "b/x", although by name x would be
    // first.
    EXPECT_EQ(names(split[1]), QStringList({"y", "x"}));
    // A group drops the container bit only when something else is left: 0x108 becomes 8 and 0x301
    // becomes 0x201, but 0x100 alone stays as it is.
    EXPECT_EQ(Pane::groupItemWithRelatedFiles({relatedFile(QStringLiteral("z"), 0x100)})->type(), 0x100);
    EXPECT_EQ(Pane::groupItemWithRelatedFiles({relatedFile(QStringLiteral("x"), 0x108)})->type(), 8);
    EXPECT_EQ(Pane::groupItemWithRelatedFiles({relatedFile(QStringLiteral("a"), 0x301)})->type(), 0x201);
}

TEST(RelatedFilesGrouping, AnApplicationsOwnItemAndItsOtherItemsMakeOneGroup)
{
    // An AppImage holds the application (0x201); its integration entry and icon are items of
    // the application (0x1). A folder that only holds the application stays apart.
    const QList<VTRLRelatedFilesGroupItem::Ptr> items = Pane::groupItemsForRelatedFiles({
        relatedFile(QStringLiteral("Apps/Editor.AppImage"), 0x201, 1.0),
        relatedFile(QStringLiteral("applications/editor.desktop"), 1, 1.0),
        relatedFile(QStringLiteral("icons/editor.png"), 1, 1.0),
        relatedFile(QStringLiteral("Suite"), 0x200, 0.9),
    });
    // Letter case does not count in the order: "applications/" comes before "Apps/", which a plain
    // comparison of characters would put first. The group's type is 0x201, although the file that
    // sorts first has only the type 1.
    EXPECT_EQ(describe(items),
              QStringLiteral("0x201[+editor.desktop, +Editor.AppImage, +editor.png] 0x200[+Suite]"));
}

// A step opens a group by one level or completely, and one group can have two steps. The
// application's comes first with the other top groups and again at the end to open it to the
// bottom.
TEST(RelatedFilesExpansion, OpensTheTopLevelOneLevelAndTheApplicationCompletely)
{
    struct Case
    {
        const char* name;
        QList<VTRLRelatedFilePtr> files;
        QString expanded;
    };
    // In the first row the further files get no step, because other groups stand beside them;
    // alone, in the second row, they are opened completely. The type 1 without 0x200 in the third
    // row gets the single level only.
    const Case cases[] = {
        {"application, kinds and further files",
         {relatedFile(QStringLiteral("Tool.app"), 0x201, 1.0), relatedFile(QStringLiteral("p"), 4, 0.9),
          relatedFile(QStringLiteral("q"), 2, 0.1)},
         QStringLiteral("0x201:1 0x4:1 0x201:all")},
        {"the further files alone",
         {relatedFile(QStringLiteral("p"), 4, 0.1), relatedFile(QStringLiteral("c"), 0x108, 0.2)},
         QStringLiteral("0x10000:all")},
        {"an application item without 0x200",
         {relatedFile(QStringLiteral("Tool.app"), 1, 1.0)},
         QStringLiteral("0x1:1")},
    };
    for (const Case& c : cases) {
        QStringList steps;
        // The function only returns the steps and leaves the opening to its caller, so the rules
        // can be checked without a view.
        for (const Pane::Expansion& step : Pane::expansionOfItems(Pane::groupItemsForRelatedFiles(c.files)))
            steps.append(
                QStringLiteral("0x%1:%2").arg(QString::number(step.group->type(), 16),
                                              step.completely ? QStringLiteral("all") : QStringLiteral("1")));
        EXPECT_EQ(steps.join(u' '), c.expanded) << c.name;
    }
}

// Setting a mark does not spread it; propagateCheckMark has to be called after setSelected. It
// carries the file's mark down to all descendants, and upwards it carries only an untick.
TEST(RelatedFilesCheckMarks, UntickingOneFileUnticksEveryAncestorAndTickingAllChildrenTicksNone)
{
    VTRLRelatedFilePtr leaf = relatedFile(QStringLiteral("a/b/leaf"));
    VTRLRelatedFilePtr sibling = relatedFile(QStringLiteral("a/b/sibling"));
    VTRLRelatedFilePtr middle = relatedFile(QStringLiteral("a/b"), 0, std::nullopt, {leaf, sibling});
    VTRLRelatedFilePtr top = relatedFile(QStringLiteral("a"), 0, std::nullopt, {middle});
    Pane::select(true, {top});
    // Everything has to be on at the start, or the unticked ancestors below would prove nothing.
    ASSERT_TRUE(leaf->selected() && sibling->selected() && middle->selected() && top->selected());

    leaf->setSelected(false);
    Pane::propagateCheckMark(leaf);
    EXPECT_FALSE(middle->selected());
    EXPECT_FALSE(top->selected());
    // Ancestors lose only their own mark: unticking the middle file on the way up does not run
    // down again into the sibling.
    EXPECT_TRUE(sibling->selected());

    leaf->setSelected(true);
    // Leaf and sibling are now both ticked, and still the middle file stays off.
    Pane::propagateCheckMark(leaf);
    EXPECT_FALSE(middle->selected()) << "an ancestor is never ticked by the walk";
    EXPECT_FALSE(top->selected());

    // A file's mark goes down to every descendant.
    middle->setSelected(false);
    Pane::propagateCheckMark(middle);
    EXPECT_FALSE(leaf->selected());
    EXPECT_FALSE(sibling->selected());
    middle->setSelected(true);
    Pane::propagateCheckMark(middle);
    EXPECT_TRUE(leaf->selected() && sibling->selected());
    // The top file's only child is ticked, and even that does not turn it on.
    EXPECT_FALSE(top->selected());
}

TEST(RelatedFilesCheckMarks, SelectedFilesAreFoundAnywhereBelowTheGroupsOnce)
{
    VTRLRelatedFilePtr inner = relatedFile(QStringLiteral("a/inner"), 0, 0.9);
    VTRLRelatedFilePtr outer = relatedFile(QStringLiteral("a"), 0, 0.1, {inner});
    VTRLRelatedFilePtr other = relatedFile(QStringLiteral("b"), 0x108, 0.9);
    const auto items = Pane::groupItemsForRelatedFiles({outer, other});
    // The mark plays no part in what is returned: "a", rated 0.1, is listed too. "b" comes first
    // because its ticked app-data group stands before the further files. "inner" is reached
    // through "a" and follows it, and does not appear a second time for being ticked.
    EXPECT_EQ(names(Pane::relatedFilesInItemArray(items)), QStringList({"b", "a", "inner"}));
}

} // namespace
