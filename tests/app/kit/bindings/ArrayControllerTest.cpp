// The array controller: arranging, selecting, announcing and chained content bindings.
#include "tests/app/kit/bindings/KitTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLKeyPathObserver.h"
#include "app/kit/bindings/VTRLObjectController.h"
#include "core/model/VTRLPath.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"

#include "tests/support/FixtureTree.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A row without a size leaves the key out altogether, so that reading it gives nil and not 0. The
// sorting cases rely on that difference.
QVariantMap row(const QString& name, const QVariant& size = {})
{
    QVariantMap map{{"name", name}};
    if (size.isValid())
        map.insert("size", size);
    return map;
}

// Reads through KeyValueCoding, so the same helper serves dictionary rows and the observable group
// fixtures. An object without a name adds an empty string, which keeps the list as long as the
// objects.
QStringList names(const QVariantList& objects)
{
    QStringList list;
    for (const QVariant& object : objects)
        list << KeyValueCoding::valueForKey(object, "name").toString();
    return list;
}

// The keys announced while the work runs, in order.
QStringList announced(VTRLObservable& object, const std::function<void()>& work)
{
    QStringList keys;
    const auto connection =
        QObject::connect(&object, &VTRLObservable::valueChanged, [&](const QString& key) { keys << key; });
    work();
    // The slot writes to a local list by reference, so it must be cut off before the function
    // returns. The controller lives on and announces more keys later.
    QObject::disconnect(connection);
    return keys;
}

} // namespace

// Each case gets a fresh controller over the same content, so no order carries over from the case
// before.
TEST(ArrayController, SortsByDescriptorsStablyWithNilFirst)
{
    struct Case
    {
        const char* name;
        QList<VTRLSortDescriptor> descriptors;
        QStringList expected;
    };
    // The sizes are picked to tell orders apart: b and a tie at 2, d has none, and 10 comes before
    // 2 if numbers are compared as text.
    const QVariantList content = {row("b", 2), row("a", 2), row("C", 1), row("d"), row("e", 10)};
    // With the two keys, size puts d (nil) first, then C (1), the pair at 2 and e (10), and the
    // name then turns the tied b, a into a, b. By size alone the pair keeps its content order. C
    // leads in the code point order because capitals have lower values than small letters.
    const Case cases[] = {
        {"no order keeps the content's", {}, {"b", "a", "C", "d", "e"}},
        {"numbers ascending, nil first, ties in content order", {{"size"}}, {"d", "C", "b", "a", "e"}},
        {"numbers descending, nil last", {{"size", false}}, {"e", "b", "a", "C", "d"}},
        {"two keys", {{"size"}, {"name"}}, {"d", "C", "a", "b", "e"}},
        {"code points put capitals first", {{"name"}}, {"C", "a", "b", "d", "e"}},
        {"localized case-insensitive",
         {{"name", true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive}},
         {"a", "b", "C", "d", "e"}},
    };
    for (const Case& c : cases) {
        VTRLArrayController controller;
        controller.setContent(content);
        controller.setSortDescriptors(c.descriptors);
        EXPECT_EQ(names(controller.arrangedObjects()), c.expected) << c.name;
        // Sorting works on the arranged list alone, and the content keeps the order it was given.
        EXPECT_EQ(names(controller.content()), (QStringList{"b", "a", "C", "d", "e"})) << c.name;
    }

    // Texts that differ only in case are ties under the localized order: content order.
    VTRLArrayController ties;
    ties.setContent({row("b"), row("Ab"), row("ab"), row("AB")});
    ties.setSortDescriptors({{"name", true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive}});
    // The three spellings of "ab" come out as they went in, behind each other and ahead of b. An
    // unstable sort, or one that breaks ties by code point, would put AB first or shuffle them.
    EXPECT_EQ(names(ties.arrangedObjects()), (QStringList{"Ab", "ab", "AB", "b"}));

    // Dates by time, booleans false first.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    VTRLArrayController mixed;
    // The later row is first in the content, so the ascending date order has to move it. Turning
    // to flags in descending order then brings true, and with it the later row, back to the front.
    mixed.setContent({QVariantMap{{"name", "late"}, {"date", now}, {"flag", true}},
                      QVariantMap{{"name", "early"}, {"date", now.addSecs(-60)}, {"flag", false}}});
    mixed.setSortDescriptors({{"date"}});
    EXPECT_EQ(names(mixed.arrangedObjects()), (QStringList{"early", "late"}));
    mixed.setSortDescriptors({{"flag", false}});
    EXPECT_EQ(names(mixed.arrangedObjects()), (QStringList{"late", "early"}));
}

// Covers how the direction of a key and the place of missing values act independently of each
// other.
TEST(ArrayController, MissingValuesGoLastInEitherDirectionOnlyWhereAsked)
{
    // Two without a date: one has none at all, one an invalid date (which Qt would order
    // before every valid date).
    const QDateTime day(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    const QVariantList content = {
        QVariantMap{{"name", "none"}},
        QVariantMap{{"name", "late"}, {"date", day.addDays(1)}},
        QVariantMap{{"name", "invalid"}, {"date", QDateTime()}},
        QVariantMap{{"name", "early"}, {"date", day}},
    };
    struct Case
    {
        const char* name;
        QList<VTRLSortDescriptor> descriptors;
        QStringList expected;
    };
    // The second key settles the order of the two rows that lack a usable date. Without it they
    // would stay in content order, none before invalid, and the cases could not show that they tie
    // on the date.
    const VTRLSortDescriptor byName("name");
    // Turning a plain key round turns the place of missing values too, from first to last. With
    // withMissingValuesLast the valid dates still turn round (early, late against late, early)
    // while the missing ones stay at the end. In the last case they tie on the date, so the
    // descending name decides and none comes before invalid.
    const Case cases[] = {
        {"plain ascending: missing first", {{"date"}, byName}, {"invalid", "none", "early", "late"}},
        {"plain descending: missing last", {{"date", false}, byName}, {"late", "early", "invalid", "none"}},
        {"missing last, ascending",
         {VTRLSortDescriptor("date").withMissingValuesLast(), byName},
         {"early", "late", "invalid", "none"}},
        {"missing last, descending",
         {VTRLSortDescriptor("date", false).withMissingValuesLast(), byName},
         {"late", "early", "invalid", "none"}},
        {"missing last, the second key still turned round",
         {VTRLSortDescriptor("date", false).withMissingValuesLast(), {"name", false}},
         {"late", "early", "none", "invalid"}},
    };
    for (const Case& c : cases) {
        VTRLArrayController controller;
        controller.setContent(content);
        controller.setSortDescriptors(c.descriptors);
        EXPECT_EQ(names(controller.arrangedObjects()), c.expected) << c.name;
    }
    // The place of missing values is part of a descriptor's equality: two descriptors with the
    // same key and direction still differ by it.
    EXPECT_FALSE(VTRLSortDescriptor("date") == VTRLSortDescriptor("date").withMissingValuesLast());
    EXPECT_TRUE(VTRLSortDescriptor("date").withMissingValuesLast().missingValuesLast());
}

// One controller goes through the whole test, so each step starts from the order, filter and
// selection the steps before it left behind.
TEST(ArrayController, FilterAndSelectionFollowTheirObjects)
{
    VTRLArrayController controller;
    controller.setContent({row("a", 1), row("b", 2), row("c", 3), row("d", 4)});
    EXPECT_EQ(controller.selectionIndex(), -1) << "no selection to begin with";

    // Four objects make 0 to 3 the valid indexes, so 7 and -1 are dropped without failing the
    // call, and 3, 1 come back in ascending order.
    controller.setSelectionIndexes({3, 1, 7, -1});
    EXPECT_EQ(controller.selectionIndexes(), (QList<int>{1, 3})) << "sorted, out-of-range indexes dropped";
    EXPECT_EQ(names(controller.selectedObjects()), (QStringList{"b", "d"}));

    // b and d were at 1 and 3. In the descending order d, c, b, a they are at 2 and 0, so the
    // indexes change while the selected objects stay the same.
    controller.setSortDescriptors({{"size", false}});
    EXPECT_EQ(names(controller.arrangedObjects()), (QStringList{"d", "c", "b", "a"}));
    EXPECT_EQ(controller.selectionIndexes(), (QList<int>{0, 2})) << "the selection follows its objects";

    // Odd sizes pass, which leaves c and a in the descending order still in force. Both selected
    // objects, b and d, have even sizes and so drop out.
    controller.setFilterPredicate(
        [](const QVariant& o) { return KeyValueCoding::valueForKey(o, "size").toInt() % 2; });
    EXPECT_EQ(names(controller.arrangedObjects()), (QStringList{"c", "a"}));
    EXPECT_TRUE(controller.selectedObjects().isEmpty()) << "objects filtered out leave the selection";
    // An empty predicate takes the filter away, and the hidden objects return because filtering
    // never removed them from the content.
    controller.setFilterPredicate({});
    EXPECT_EQ(controller.arrangedObjects().size(), 4);

    // Rows are matched by value, so a newly built c finds the one in the list at index 1. The zz
    // row is in no list and is passed over.
    controller.setSelectedObjects({row("c", 3), row("zz")});
    EXPECT_EQ(controller.selectionIndexes(), QList<int>{1});
    // With exactly one object selected, "selection" is that object itself, not a list of one.
    EXPECT_EQ(names({controller.valueForKey("selection")}), QStringList{"c"});

    // bb ties with b at size 2 and joined the content later, so the stable sort puts it behind b.
    controller.addObjects({row("e", 5), row("bb", 2)});
    EXPECT_EQ(names(controller.arrangedObjects()), (QStringList{"e", "d", "c", "b", "bb", "a"}))
        << "added objects take their sorted places, ties after the older ones";
    EXPECT_EQ(names(controller.selectedObjects()), QStringList{"c"}) << "an addition is not selected";

    controller.removeObject(row("c", 3));
    EXPECT_TRUE(controller.selectedObjects().isEmpty()) << "a removed object leaves the selection";
    EXPECT_EQ(controller.selectionIndex(), -1) << "and nothing else is selected in its place";
    EXPECT_EQ(names(controller.arrangedObjects()), (QStringList{"e", "d", "b", "bb", "a"}));

    // b is at index 2 of e, d, b, bb, a. Taking away e in front of it moves it to 1, while the
    // loss of a behind it changes nothing.
    controller.setSelectedObjects({row("b", 2)});
    controller.removeObjects({row("e", 5), row("a", 1)});
    EXPECT_EQ(names(controller.arrangedObjects()), (QStringList{"d", "b", "bb"}));
    EXPECT_EQ(controller.selectionIndexes(), QList<int>{1});

    // Next and previous, stopping at either end.
    controller.setSelectionIndexes({});
    // With nothing selected, going back selects nothing, whereas going forward selects the first
    // object.
    controller.selectPrevious();
    EXPECT_EQ(controller.selectionIndex(), -1);
    controller.selectNext();
    EXPECT_EQ(controller.selectionIndex(), 0) << "from no selection, the first";
    // Three objects are left, so 2 is the last index: the calls go from 0 to 1, then to 2, and the
    // third one finds no further object.
    controller.selectNext();
    controller.selectNext();
    controller.selectNext();
    EXPECT_EQ(controller.selectionIndex(), 2) << "nothing changes at the end";
    controller.selectPrevious();
    EXPECT_EQ(controller.selectionIndex(), 1);
}

TEST(ArrayController, ModelObjectsAndQObjectsAreMatchedAsTheyCompare)
{
    // Two separate path objects with the same URL, so a match between them can come only from
    // comparing values.
    auto path = std::make_shared<VTRLPath>();
    path->setURL(QUrl::fromLocalFile("/a"));
    auto equalPath = std::make_shared<VTRLPath>();
    equalPath->setURL(QUrl::fromLocalFile("/a"));
    // The variants below hold bare pointers to these two. They are declared before the controller
    // so that they are destroyed after it.
    RunningThing one;
    RunningThing two;

    VTRLArrayController controller;
    controller.setContent(
        {VTRLModelObject::variant(path), QVariant::fromValue(&one), QVariant::fromValue(&two)});
    // The equal path finds index 0 although it is another object, and the pointer to two finds
    // index 2. The object one stays out because its address differs, even though its state is the
    // same.
    controller.setSelectedObjects({VTRLModelObject::variant(equalPath), QVariant::fromValue(&two)});
    EXPECT_EQ(controller.selectionIndexes(), (QList<int>{0, 2})) << "paths by value, QObjects by identity";
    // Removal matches in the same way as selecting. With the path gone from the front, the
    // selected two moves from index 2 to 1.
    controller.removeObject(VTRLModelObject::variant(equalPath));
    EXPECT_EQ(controller.content().size(), 2);
    EXPECT_EQ(controller.selectionIndexes(), QList<int>{1});
}

// Checks both which keys are announced and their order, since the lists are compared whole.
TEST(ArrayController, AnnouncesTheKeysThatChanged)
{
    VTRLArrayController controller;
    struct Case
    {
        const char* name;
        std::function<void()> work;
        QStringList keys;
    };
    const QStringList selectionKeys = {"selectionIndexes", "selectionIndex", "selectedObjects", "selection"};
    // The cases run in turn on one controller and build on each other, so they cannot be
    // reordered. The first selects b at 0, and sorting by size moves it to 1 behind a: the index
    // keys are announced, but not the object keys, because b is still the selection. Then z (9)
    // lands at the end and leaves index 1 alone. Removing b at last empties the selection, so the
    // content and selection keys are announced together.
    const Case cases[] = {
        {"new content",
         [&] {
             controller.setContent({row("b", 2), row("a", 1)});
         },
         {"content", "arrangedObjects"}},
        {"a selection", [&] { controller.setSelectionIndex(0); }, selectionKeys},
        {"the same selection again", [&] { controller.setSelectionIndex(0); }, {}},
        {"an order that moves the selection",
         [&] { controller.setSortDescriptors({{"size"}}); },
         {"arrangedObjects", "selectionIndexes", "selectionIndex"}},
        {"an addition that leaves the selection",
         [&] { controller.addObject(row("z", 9)); },
         {"content", "arrangedObjects"}},
        {"removing the selected object",
         [&] { controller.removeObject(row("b", 2)); },
         {"content", "arrangedObjects", "selectionIndexes", "selectionIndex", "selectedObjects",
          "selection"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(announced(controller, c.work), c.keys) << c.name;
}

// Builds a chain in which groups sorts, shownGroups filters and holds the selection, and
// selectedGroup and files follow that selection.
TEST(ArrayController, ChainedControllersOfTheDuplicatesPane)
{
    // The fixtures come before the controllers that hold pointers to them, so they outlive the
    // whole chain.
    GroupFixture photos("photos", 3);
    GroupFixture music("music", 2);
    GroupFixture empty("empty", 0);

    VTRLArrayController groups;
    groups.setContent(
        {QVariant::fromValue(&photos), QVariant::fromValue(&music), QVariant::fromValue(&empty)});
    groups.setSortDescriptors({{"name"}});

    VTRLArrayController shownGroups;
    // The count is read through a key path, so the filter needs nothing of the group's class. It
    // hides the group with 0 files.
    shownGroups.setFilterPredicate([](const QVariant& g) {
        return KeyValueCoding::valueForKeyPath(g, "duplicates.@count").toInt() > 0;
    });
    // Binding to the arranged objects, not to the content, is what passes the name order on:
    // shownGroups has no sort descriptors of its own.
    shownGroups.bindContent(QVariant::fromValue(&groups), "arrangedObjects");
    EXPECT_EQ(names(shownGroups.arrangedObjects()), (QStringList{"music", "photos"}));

    VTRLObjectController selectedGroup;
    selectedGroup.bindContent(QVariant::fromValue(&shownGroups), "selection");
    VTRLArrayController files;
    // The path goes through the selection to its files, so selecting another group replaces this
    // controller's content. With no group selected it reads nil, and the list is empty.
    files.bindContent(QVariant::fromValue(&shownGroups), "selection.duplicates");
    EXPECT_FALSE(selectedGroup.content().isValid());
    EXPECT_TRUE(files.content().isEmpty());

    shownGroups.selectNext();
    EXPECT_EQ(KeyValueCoding::valueForKeyPath(QVariant::fromValue(&selectedGroup), "content.name"),
              QVariant("music"));
    EXPECT_EQ(files.content().size(), 2);

    // This path starts at selectedGroup, so it has to follow both a change of group and a change
    // inside the group.
    VTRLKeyPathObserver count(QVariant::fromValue(&selectedGroup), "content.selectedDuplicates.@count");
    QSignalSpy countSpy(&count, &VTRLKeyPathObserver::changed);
    EXPECT_EQ(count.value(), QVariant::fromValue(qint64(0)));

    shownGroups.selectNext();
    EXPECT_EQ(files.content().size(), 3) << "another group's files";
    EXPECT_GE(countSpy.count(), 1);
    // Switching groups may signal more than once, so later checks compare with the number so far
    // and not with a fixed total.
    const int before = int(countSpy.count());
    // The group's own observation of the file announces "selectedDuplicates", and the observer
    // then reads the count again as 1.
    photos.file(1)->setSelected(true);
    EXPECT_GT(countSpy.count(), before) << "a file's selection changes the count";
    EXPECT_EQ(count.value(), QVariant::fromValue(qint64(1)));
    // The path now leads to photos, so a file selected in music leaves the value at 1.
    music.file(0)->setSelected(true);
    EXPECT_EQ(count.value(), QVariant::fromValue(qint64(1))) << "a group not shown does not count";

    // Sorting the groups the other way keeps the chain on the same group.
    groups.setSortDescriptors({{"name", false}});
    EXPECT_EQ(names(shownGroups.arrangedObjects()), (QStringList{"photos", "music"}));
    EXPECT_EQ(KeyValueCoding::valueForKeyPath(QVariant::fromValue(&selectedGroup), "content.name"),
              QVariant("photos"));
    EXPECT_EQ(files.content().size(), 3);
}

TEST(ArrayController, ChainedControllersOverTheSearchsGroups)
{
    // The same chain over the duplicate-files search's own groups, which announce their
    // keys through their per-object observers.
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/files");
    // Each file's text is the first letter of its name, so the members of a group have the same
    // bytes ("a" for a1 and a2) and the groups differ from each other.
    const auto groupOf = [&](const QStringList& names) {
        auto group = std::make_shared<VTRLDuplicatesGroup>();
        for (const QString& name : names)
            group->addDuplicateWithURL(
                QUrl::fromLocalFile(fx.writeFile(folder + "/" + name, name.left(1).toUtf8())));
        return group;
    };
    const auto first = groupOf({"a1", "a2"});
    const auto second = groupOf({"b1", "b2", "b3"});
    const auto none = std::make_shared<VTRLDuplicatesGroup>();
    // Joining is queued, so the queue has to be served before the filter below counts members. A
    // group whose files had not joined yet would count 0 and be hidden.
    ASSERT_TRUE(serveWhatIsQueued()) << "members join on the main thread";

    // No sort descriptors here: the groups keep their content order, so the first step forward
    // selects the first group and the next one the second.
    VTRLArrayController groups;
    groups.setContent(
        {VTRLModelObject::variant(first), VTRLModelObject::variant(second), VTRLModelObject::variant(none)});
    VTRLArrayController shownGroups;
    shownGroups.setFilterPredicate([](const QVariant& g) {
        return KeyValueCoding::valueForKeyPath(g, "duplicates.@count").toInt() > 0;
    });
    shownGroups.bindContent(QVariant::fromValue(&groups), "arrangedObjects");
    EXPECT_EQ(shownGroups.arrangedObjects().size(), 2);
    VTRLObjectController selectedGroup;
    selectedGroup.bindContent(QVariant::fromValue(&shownGroups), "selection");
    VTRLArrayController files;
    files.bindContent(QVariant::fromValue(&shownGroups), "selection.duplicates");
    VTRLKeyPathObserver count(QVariant::fromValue(&selectedGroup), "content.selectedDuplicates.@count");
    QSignalSpy countSpy(&count, &VTRLKeyPathObserver::changed);

    shownGroups.selectNext();
    // Compares shared pointers, so the chain has to deliver the very same group object and not an
    // equal one.
    EXPECT_EQ(VTRLModelObject::fromVariant(selectedGroup.content()), first);
    EXPECT_EQ(files.content().size(), 2);
    shownGroups.selectNext();
    EXPECT_EQ(files.content().size(), 3);

    const qsizetype before = countSpy.count();
    // Selects one of the three members of the shown group, which takes the count from 0 to 1.
    second->duplicates().at(2)->setSelected(true);
    EXPECT_GT(countSpy.count(), before);
    EXPECT_EQ(count.value(), QVariant::fromValue(qint64(1)));

    // A member that joins the shown group reaches the files list.
    second->addDuplicateWithURL(QUrl::fromLocalFile(fx.writeFile(folder + "/b4", "b")));
    ASSERT_TRUE(waitUntil([&] { return files.content().size() == 4; }));
}
