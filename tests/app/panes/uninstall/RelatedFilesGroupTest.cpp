// The groups of the related-files outline: their computed check-box state, a click on
// their box, how they announce changes, and their titles.
#include "tests/app/panes/uninstall/RelatedFilesTreeFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupTitleValueTransformer.h"

#include <gtest/gtest.h>

using namespace RelatedFilesTreeFixtures;
using Group = VTRLRelatedFilesGroupItem;

namespace {

// A file with a known mark to start from, whatever the shared helper gives it.
VTRLRelatedFilePtr ticked(const QString& name, bool on)
{
    VTRLRelatedFilePtr file = relatedFile(name);
    file->setSelected(on);
    return file;
}

// Makes one file for each mark, named f0, f1 and so on. A child is a pair of file and group with
// one of the two null; here the group is. The marks {true, false} give f0 ticked, f1 not, and so a
// mixed group.
Group::Ptr filesWithMarks(std::initializer_list<bool> marks)
{
    auto group = Group::make(8);
    int i = 0;
    for (const bool on : marks)
        group->addChild({ticked(QStringLiteral("f%1").arg(i++), on), nullptr});
    return group;
}

TEST(RelatedFilesGroupState, IsComputedFromTheChildren)
{
    struct Case
    {
        const char* name;
        Group::Ptr group;
        // 0 is off, 1 is on and -1 is mixed.
        int state;
    };
    // An empty group counts as off. Beside a group that is on, the parent therefore sees 1 and 0
    // and becomes -1, as the last row shows. A mixed subgroup makes its parent mixed whatever the
    // others are.
    const Case cases[] = {
        {"an empty group", Group::make(8), 0},
        {"files none ticked", filesWithMarks({false, false}), 0},
        {"files all ticked", filesWithMarks({true, true}), 1},
        {"files some ticked", filesWithMarks({true, false}), -1},
        {"subgroups all off", groupOfGroups({filesWithMarks({false}), filesWithMarks({false, false})}), 0},
        {"subgroups all on", groupOfGroups({filesWithMarks({true}), filesWithMarks({true, true})}), 1},
        {"subgroups on and off", groupOfGroups({filesWithMarks({true}), filesWithMarks({false})}), -1},
        {"a mixed subgroup", groupOfGroups({filesWithMarks({true}), filesWithMarks({true, false})}), -1},
        {"an empty subgroup beside an on one", groupOfGroups({filesWithMarks({true}), Group::make(2)}), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.group->state(), c.state) << c.name;
}

TEST(RelatedFilesGroupState, SettingItTicksOrUnticksEveryFileBelow)
{
    // A click on a mixed box asks for the next state, on; a box that would turn mixed
    // ticks everything and then shows on.
    for (const int asked : {1, -1, 0}) {
        // The files lie two levels below the outer group, so a state that stopped at the direct
        // children would leave them as they were.
        auto inner = filesWithMarks({true, false});
        auto outer = groupOfGroups({inner, filesWithMarks({false})}, 0x8000);
        QStringList announced;
        QObject::connect(outer.get(), &VTRLObservable::valueChanged,
                         [&](const QString& key) { announced.append(key); });
        outer->setState(asked);
        // Only 0 unticks. Asked for -1, the group ticks its files and then reports 1, not the -1
        // it was given.
        const bool on = asked != 0;
        // The file of the second subgroup is covered by the outer state below, which is 1 or 0
        // only when both subgroups agree.
        for (const VTRLRelatedFilePtr& file : {inner->children()[0].file, inner->children()[1].file})
            EXPECT_EQ(file->selected(), on) << asked;
        EXPECT_EQ(outer->state(), on ? 1 : 0) << asked;
        EXPECT_TRUE(announced.contains(QStringLiteral("state"))) << asked;
    }
}

// Ticking and unticking are not symmetric: a group's tick passes over the user's own files, while
// its untick clears them too.
TEST(RelatedFilesGroupState, NoTickOfAGroupReachesTheUsersOwnFiles)
{
    // These start unticked, so a mark found on one later can only come from a step of the test.
    const auto usersOwn = [](const QString& name) {
        VTRLRelatedFilePtr file = ticked(name, false);
        file->setIsUsersOwnFile(true);
        return file;
    };
    const VTRLRelatedFilePtr settings = ticked(QStringLiteral("settings"), false);
    const VTRLRelatedFilePtr draft = usersOwn(QStringLiteral("draft.c"));
    const VTRLRelatedFilePtr photo = usersOwn(QStringLiteral("photo.png"));
    auto mixed = fileGroup({settings, draft}, 4);
    auto documents = fileGroup({photo}, 2);
    auto further = groupOfGroups({mixed, documents}, 0x10000);
    // One file within reach of a tick is enough for true; a group of nothing but the user's own
    // files gives false.
    EXPECT_TRUE(mixed->ticksAnyFile());
    EXPECT_FALSE(documents->ticksAnyFile());

    further->setState(1);
    EXPECT_TRUE(settings->selected());
    EXPECT_FALSE(draft->selected());
    EXPECT_FALSE(photo->selected());
    // What their ticks reach is ticked: the boxes show on; the user's own files alone, off.
    EXPECT_EQ(mixed->state(), 1);
    EXPECT_EQ(documents->state(), 0);
    // The documents are at 0 and yet this is 1, not -1: a subgroup in which a tick reaches no
    // file, and in which none is ticked, does not hold the parent back. An empty subgroup does, as
    // the table of states shows.
    EXPECT_EQ(further->state(), 1);
    documents->setState(1);
    EXPECT_FALSE(photo->selected());

    // Ticked by their own boxes, they count; a group's untick reaches them.
    draft->setSelected(true);
    photo->setSelected(true);
    // The one file here is now ticked by its own box, so it counts and the group is on.
    EXPECT_EQ(documents->state(), 1);
    further->setState(0);
    EXPECT_FALSE(settings->selected());
    EXPECT_FALSE(draft->selected());
    EXPECT_FALSE(photo->selected());
    // Ticked by its own box, the user's file counts: alone ticked in a group of others, the
    // box is mixed; ticking the group then turns it on.
    draft->setSelected(true);
    // The draft is ticked and the settings are not, which gives -1. The other way round, settings
    // ticked and draft not, the same group was at 1 above.
    EXPECT_EQ(mixed->state(), -1);
    EXPECT_EQ(further->state(), -1);
    // The tick adds the settings and leaves the draft's own mark alone, so both end up ticked.
    mixed->setState(1);
    EXPECT_TRUE(settings->selected());
    EXPECT_TRUE(draft->selected());
    EXPECT_EQ(mixed->state(), 1);
}

// The change climbs one level at a time: the inner group observes the file and the outer group
// observes the inner one.
TEST(RelatedFilesGroupState, IsAnnouncedWhenAFileBelowChangesAndNoLongerOnceTheFileIsOut)
{
    VTRLRelatedFilePtr file = ticked(QStringLiteral("a"), false);
    auto inner = Group::make(4);
    inner->addChild({file, nullptr});
    auto outer = groupOfGroups({inner});
    int announcements = 0;
    QObject::connect(outer.get(), &VTRLObservable::valueChanged, [&](const QString& key) {
        if (key == u"state")
            ++announcements;
    });

    file->setSelected(true);
    // The number of announcements for one change is left open; at least one has to arrive.
    EXPECT_GE(announcements, 1);
    EXPECT_EQ(outer->state(), 1);

    inner->removeChild({file, nullptr});
    EXPECT_EQ(inner->state(), 0);
    // Removing the file may itself be announced, so the count is taken after the removal and
    // before the file changes.
    const int before = announcements;
    file->setSelected(false);
    EXPECT_EQ(announcements, before) << "a removed file is no longer observed";
}

// The kept group is in both the old and the new list. Dropping the old children must not end the
// observation of one that stays.
TEST(RelatedFilesGroupState, SetChildrenKeepsChildrenItSharesWithTheOldList)
{
    auto kept = filesWithMarks({true});
    auto dropped = filesWithMarks({false});
    auto group = groupOfGroups({dropped, kept});
    group->setChildren({{nullptr, kept}});
    ASSERT_EQ(group->children().size(), 1);
    EXPECT_EQ(group->children()[0].group, kept);
    EXPECT_EQ(group->state(), 1);

    // The kept child is still observed.
    int announcements = 0;
    QObject::connect(group.get(), &VTRLObservable::valueChanged, [&](const QString&) { ++announcements; });
    // The kept group goes from on to off; the parent must hear of it and compute 0 from its one
    // remaining child.
    kept->setState(0);
    EXPECT_GT(announcements, 0);
    EXPECT_EQ(group->state(), 0);
}

TEST(RelatedFilesGroupTitle, NamesEachTypeAndNothingForANonNumber)
{
    // Bit 1 or 0x200 makes these values the application's even beside other bits, as in 3 and
    // 0x205. Two other kinds together, as in 6 = 2 + 4, have no title of their own and fall to
    // miscellaneous. So does 0x108, although 8 alone is the cache: the container bit 0x100 has to
    // be off before a title is looked up.
    const struct
    {
        QVariant value;
        const char* key;
    } cases[] = {
        {1, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_"},
        {3, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_"},
        {0x205, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_"},
        {0x200, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_"},
        {2, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOCUMENT_"},
        {4, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_PREFERENCE_FILES_STATE_"},
        {8, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_CACHE_"},
        {16, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APPLICATION_SUPPORT_"},
        {32, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_SAVED_APPLICATION_STATE_"},
        {64, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_DESKTOP_"},
        {128, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_DOWNLOAD_"},
        {0x8000, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_APP_DATA_"},
        {0x10000, "_APPLICATIONS_PANE_RELATED_FURTHER_FILES_GROUP_LABEL_"},
        {0, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_MISCELLANEOUS_"},
        {6, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_MISCELLANEOUS_"},
        {0x100, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_MISCELLANEOUS_"},
        {0x108, "_APPLICATIONS_PANE_RELATED_FILE_TYPE_MISCELLANEOUS_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VTRLRelatedFilesGroupTitleValueTransformer::titleKeyForType(c.value.toLongLong()),
                  QLatin1String(c.key))
            << c.value.toLongLong();
    // A value that is no number gives no title at all, which differs from the number 0, whose
    // title is miscellaneous.
    EXPECT_FALSE(VTRLRelatedFilesGroupTitleValueTransformer::transformedValue(QStringLiteral("x")).isValid());
    EXPECT_FALSE(VTRLRelatedFilesGroupTitleValueTransformer::transformedValue(QVariant()).isValid());
    EXPECT_TRUE(VTRLRelatedFilesGroupTitleValueTransformer::transformedValue(qint64(8)).isValid());
}

} // namespace
