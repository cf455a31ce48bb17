/*
 * Checks how a duplicates group orders, announces, copies and types its members, using small files
 * written to a temporary tree. Members are added by URL, but their insertion may wait as queued
 * work on the main thread, so a test serves that queue before it reads the list. Most checks then
 * compare file names in list order, which makes a missing, extra or misplaced member show up at
 * once. Selection and removal are followed through an observation that reports the names of
 * changed properties.
 */
#include "core/search/engine/VTRLDuplicatesGroup.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLModelObservation.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList memberNames(const VTRLDuplicatesGroup& group)
{
    QStringList names;
    for (const auto& member : group.duplicates())
        names.append(member->url().fileName());
    return names;
}

// A group with members for these files (made in `folder`), inserted on the main thread.
std::shared_ptr<VTRLDuplicatesGroup> groupOf(const FixtureTree& fx, const QString& folder,
                                             const QStringList& names)
{
    auto group = std::make_shared<VTRLDuplicatesGroup>();
    for (const QString& name : names)
        group->addDuplicateWithURL(QUrl::fromLocalFile(fx.writeFile(folder + "/" + name, "same")));
    // Until the queue has been served the list may still lack members, so callers get the group
    // only after this step.
    serveWhatIsQueued();
    return group;
}

} // namespace

TEST(VTRLDuplicatesGroup, MembersAreOrderedByTheirPathWithoutRegardToCase)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/files");
    const auto group = groupOf(fx, folder, {"b", "C", "a"});
    // A comparison that minds case would put "C" first, since capitals sort before small letters.
    EXPECT_EQ(memberNames(*group), (QStringList{"a", "b", "C"}));
    EXPECT_EQ(group->filesize(), 4u);
    // The key comes from "b", which was added first, although "a" now heads the list.
    EXPECT_EQ(group->sortKey(), QUrl::fromLocalFile(folder + "/b").toString()) << "the first member made";

    VTRLDuplicate twin;
    // The upper-cased path of "b" equals that member's path when case is ignored, so the index
    // found is 1 and not 2.
    twin.setLocalizedURL(QUrl::fromLocalFile(group->duplicates()[1]->localizedURL().toLocalFile().toUpper()));
    EXPECT_EQ(group->indexForDuplicate(twin), 1) << "an equal text goes before the member it equals";
    VTRLDuplicate last;
    // "Cz" sorts after "C", the last of three members, so the answer is the list's size, 3.
    last.setLocalizedURL(QUrl::fromLocalFile(group->duplicates()[2]->localizedURL().toLocalFile() + "z"));
    EXPECT_EQ(group->indexForDuplicate(last), 3);
    EXPECT_EQ(VTRLDuplicatesGroup().indexForDuplicate(last), 0);

    // Many members in a scrambled order, names differing in case only among them.
    QStringList names;
    // 17 and 40 share no factor, so each number from 0 to 39 occurs once: i = 1 gives "F17", i = 2
    // gives "f34", i = 3 gives "F11". No two names are equal without regard to case, which leaves
    // just one right order.
    for (int i = 0; i < 40; ++i)
        names.append(
            QStringLiteral("%1%2").arg(i % 2 ? u'F' : u'f').arg((i * 17) % 40, 2, 10, QLatin1Char('0')));
    const auto many = groupOf(fx, fx.mkdir(fx.base() + "/many"), names);
    QStringList sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(memberNames(*many), sorted);
}

TEST(VTRLDuplicatesGroup, PositionsAreFoundWhenMembersArriveOnTheMainThread)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/files");
    const auto group = groupOf(fx, folder, {"a", "c"});
    const QString b = fx.writeFile(folder + "/b", "same");
    const QString d = fx.writeFile(folder + "/d", "same");
    // Two members made on another thread wait for the main thread while a removal there
    // shortens the list: a position taken when they were made would now be past its end.
    ASSERT_TRUE(runOffMainThread([&] {
        // In the list a, c the place for "d" would be 2 and for "b" 1. Once "a" is gone only "c"
        // is left, so 2 is out of range and 1 would put "b" behind "c".
        group->addDuplicateWithURL(QUrl::fromLocalFile(d));
        group->addDuplicateWithURL(QUrl::fromLocalFile(b));
    }));
    // The removal has to come before the queue is served, or both members would be inserted while
    // "a" is still there.
    group->removeDuplicate(group->duplicates().first());
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(memberNames(*group), (QStringList{"b", "c", "d"}));
}

TEST(VTRLDuplicatesGroup, SelectionAndRemovalsAreAnnounced)
{
    FixtureTree fx;
    const auto group = groupOf(fx, fx.mkdir(fx.base() + "/files"), {"a", "b", "c"});
    QStringList notices;
    VTRLModelObservation observation(group, QString(), [&](const QString& key) { notices.append(key); });
    // This copy of the list keeps "b" alive and at index 1 after the group has dropped it.
    const auto members = group->duplicates();
    members[1]->setSelected(true);
    EXPECT_EQ(notices, QStringList{"selectedDuplicates"});
    EXPECT_EQ(group->selectedDuplicates(), VTRLDuplicatesGroup::Duplicates{members[1]});
    EXPECT_EQ(group->value("selectedDuplicates").toList().size(), 1);

    notices.clear();
    auto stranger = std::make_shared<VTRLDuplicate>();
    group->removeDuplicates({stranger});
    EXPECT_TRUE(notices.isEmpty()) << "an object that is no member changes nothing";
    EXPECT_FALSE(group->duplicatesWereDeleted());
    // A member and a stranger in one call: the member goes and the stranger does not hinder it.
    group->removeDuplicates({members[1], stranger});
    EXPECT_EQ(memberNames(*group), (QStringList{"a", "c"}));
    EXPECT_TRUE(group->duplicatesWereDeleted());
    EXPECT_TRUE(notices.contains("duplicates") && notices.contains("duplicatesWereDeleted") &&
                notices.contains("selectedDuplicates"))
        << notices.join(",").toStdString();
    notices.clear();
    // "b" was still selected, so this is a real change and would be announced if the group were
    // still listening.
    members[1]->setSelected(false);
    EXPECT_TRUE(notices.isEmpty()) << "a removed member is no longer observed";
}

TEST(VTRLDuplicatesGroup, ACopyHoldsCopiesOfTheMembersPointingAtIt)
{
    FixtureTree fx;
    const auto group = groupOf(fx, fx.mkdir(fx.base() + "/files"), {"a", "b"});
    group->setViewed(true);
    // Selected before copying, so that the copy can be seen to carry the selection over.
    group->duplicates().first()->setSelected(true);
    const auto copy = std::dynamic_pointer_cast<VTRLDuplicatesGroup>(group->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(memberNames(*copy), memberNames(*group));
    EXPECT_TRUE(copy->viewed());
    EXPECT_EQ(copy->filesize(), group->filesize());
    EXPECT_EQ(copy->uti(), group->uti());
    EXPECT_EQ(copy->sortKey(), group->sortKey());
    EXPECT_FALSE(copy->isEqual(group)) << "a group equals only itself";
    for (qsizetype i = 0; i < copy->duplicates().size(); ++i) {
        EXPECT_NE(copy->duplicates()[i], group->duplicates()[i]);
        EXPECT_EQ(copy->duplicates()[i]->group(), copy);
    }
    EXPECT_EQ(copy->selectedDuplicates().size(), 1);
    int notices = 0;
    VTRLModelObservation observation(copy, QStringLiteral("selectedDuplicates"),
                                     [&](const QString&) { ++notices; });
    // The last member, "b", is not selected yet, so setting it is a change and gives exactly one
    // notice.
    copy->duplicates().last()->setSelected(true);
    EXPECT_EQ(notices, 1) << "the copy observes its own members";
    EXPECT_EQ(group->selectedDuplicates().size(), 1) << "the original's members are untouched";
}

TEST(VTRLDuplicatesGroup, EachMemberHasTheTypeItsFileHasAlone)
{
    // Copies whose names say nothing are typed by the contents they share; a name with a
    // rule of its own ("winmail.dat", "README") or a known extension keeps its own type.
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/files");
    // The length is given because the bytes contain zeros; without it the array would end after
    // the first 8 bytes.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    auto group = std::make_shared<VTRLDuplicatesGroup>();
    QList<QUrl> urls;
    for (const char* name : {"f1.dat", "winmail.dat", "f2", "README", "f3.txt", "f4.dat"}) {
        urls.append(QUrl::fromLocalFile(fx.writeFile(folder + "/" + name, png)));
        group->addDuplicateWithURL(urls.last());
    }
    serveWhatIsQueued();
    EXPECT_EQ(group->uti(), "public.png");
    // Stops here if a member is missing, since the loop below would pass over its absence.
    ASSERT_EQ(group->duplicates().size(), urls.size());
    for (const std::shared_ptr<VTRLDuplicate>& member : group->duplicates())
        EXPECT_EQ(member->uti(), URLAdditions::typeIdentifier(member->url()))
            << qPrintable(member->url().fileName());
}
