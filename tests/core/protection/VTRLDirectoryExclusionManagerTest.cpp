/*
 * Checks how a manager keeps an optional set of excluded folders, answers whether a path lies in
 * one, and posts a notice when the set changes. Paths are brought to one form as the set is
 * stored, and both the comparison with the old set and the lookup depend on that. Further tests
 * turn stored preference values into such sets and replace the set while another thread is asking.
 */
#include "core/protection/VTRLDirectoryExclusionManager.h"

#include "tests/support/FixtureTree.h"

#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include "platform/bus/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

struct Observed
{
    int count = 0;
    QVariantList last;
};

} // namespace

TEST(DirectoryExclusions, PostsOnlyForANewSet)
{
    VTRLDirectoryExclusionManager manager;
    Observed observed;
    // Listening to this manager alone is what lets the test tell its notices from one posted under
    // the same name without a sender.
    platform::NotificationObservation observation(
        VTRLDirectoryExclusionManager::kExcludedDirectoriesDidChangeNotification, &manager,
        [&](const platform::Notification& n) {
            ++observed.count;
            observed.last = n.userInfo.value(VTRLDirectoryExclusionManager::kExcludedDirectoriesKey).toList();
        });

    const QSet<QUrl> one{file("/Users/anna/Projects")};
    manager.setExcludedDirectoryURLs(one);
    manager.setExcludedDirectoryURLs(one);
    // The trailing slash is removed before the sets are compared, so this equals the set in force
    // and posts nothing.
    manager.setExcludedDirectoryURLs(QSet<QUrl>{file("/Users/anna/Projects/")}); // the same folder
    EXPECT_EQ(observed.count, 1);

    const QSet<QUrl> two{file("/Users/anna/Projects"), file("/Data")};
    EXPECT_FALSE(manager.isExcludedFileAtURL(file("/Data/x")));
    manager.setExcludedDirectoryURLs(two);
    EXPECT_EQ(observed.count, 2);
    EXPECT_TRUE(manager.isExcludedFileAtURL(file("/Data/x")));
    // A QSet has no fixed order, so the notice has to sort its list: "/Data" comes before
    // "/Users".
    EXPECT_EQ(observed.last, (QVariantList{file("/Data"), file("/Users/anna/Projects")}));

    // The application's own object-less notice of the same name is not the manager's.
    platform::NotificationCenter::defaultCenter().post(
        VTRLDirectoryExclusionManager::kExcludedDirectoriesDidChangeNotification);
    EXPECT_EQ(observed.count, 2);

    manager.setExcludedDirectoryURLs(std::nullopt);
    EXPECT_EQ(observed.count, 2) << "clearing posts nothing";
    EXPECT_FALSE(manager.excludedDirectoryURLs());
    EXPECT_FALSE(manager.isExcludedFileAtURL(file("/Data/x")));

    // The set was cleared just before, and no set is not the same as an empty one, so this counts
    // as a change.
    manager.setExcludedDirectoryURLs(QSet<QUrl>());
    EXPECT_EQ(observed.count, 3) << "an empty set is a new set";
}

TEST(DirectoryExclusions, AFolderExcludesItselfAndWhatIsInside)
{
    VTRLDirectoryExclusionManager manager;
    EXPECT_FALSE(manager.isExcludedFileAtURL(file("/Users/anna/Projects"))) << "no set excludes nothing";
    manager.setExcludedDirectoryURLs(QSet<QUrl>{file("/Users/anna/Projects/")});
    struct Case
    {
        const char* path;
        bool excluded;
    };
    // "Projects2" shares the leading text but not the whole folder name, and "projects" differs in
    // case, so neither is covered.
    const Case cases[] = {
        {"/Users/anna/Projects", true},
        {"/Users/anna/Projects/", true},
        {"/Users/anna/Projects/a.txt", true},
        {"/Users/anna/Projects/x/y/z", true},
        {"/Users/anna/Projects2", false},
        {"/Users/anna/projects", false},
        {"/Users/anna", false},
        {"/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.isExcludedFileAtURL(file(c.path)), c.excluded) << c.path;
    // The folder was given with a trailing slash and is handed back without it.
    EXPECT_EQ(manager.excludedDirectoryURLs().value(), QSet<QUrl>{file("/Users/anna/Projects")});
}

TEST(DirectoryExclusions, StoredListsGiveFolderURLs)
{
    FixtureTree fixture;
    // URLs and strings may be mixed. The relative path, the number and the empty string are
    // dropped without spoiling the rest, so six entries give three folders.
    const QVariantList stored{
        QVariant(file("/Data/")),
        QVariant(QStringLiteral("~/Music")),
        QVariant(QStringLiteral("/Volumes/Backup/")),
        QVariant(QStringLiteral("relative/path")),
        QVariant(42),
        QVariant(QStringLiteral("")),
    };
    const QSet<QUrl> urls = VTRLDirectoryExclusionManager::excludedDirectoryURLsFromPropertyList(stored);
    EXPECT_EQ(urls, (QSet<QUrl>{file("/Data"), QUrl::fromLocalFile(fixture.homePath("Music")),
                                file("/Volumes/Backup")}));
    // A value that is no list gives an empty set here, whereas reading from the configuration file
    // reports no set at all.
    EXPECT_TRUE(VTRLDirectoryExclusionManager::excludedDirectoryURLsFromPropertyList(QVariant(42)).isEmpty());

    // The user's list as the preferences store it.
    EXPECT_FALSE(VTRLDirectoryExclusionManager::excludedDirectoryURLsFromConfigurationFile())
        << "nothing stored";
    ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(stored, "ExcludedDirectories"));
    EXPECT_EQ(VTRLDirectoryExclusionManager::excludedDirectoryURLsFromConfigurationFile(), urls);
    ASSERT_TRUE(
        VTRLConfigurationFileAuxiliaries::writePropertyList(QVariantMap{{"a", 1}}, "ExcludedDirectories"));
    EXPECT_FALSE(VTRLDirectoryExclusionManager::excludedDirectoryURLsFromConfigurationFile()) << "not a list";
}

// The lookups have no expected answer. The test passes if both threads get through without a crash
// or a hang, and a thread checker can watch the shared set meanwhile.
TEST(DirectoryExclusions, TestsRunWhileTheSetIsReplaced)
{
    VTRLDirectoryExclusionManager manager;
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::thread tester([&] {
        while (!stop) {
            manager.isExcludedFileAtURL(file("/a/b/c"));
            ++answers;
        }
    });
    for (int i = 0; i < 500; ++i) {
        QSet<QUrl> set;
        // The paths differ from round to round: round 1 uses /a/20 to /a/39, round 2 /a/40 to
        // /a/59. No two sets are equal, so none is skipped as unchanged.
        for (int j = 0; j < 20; ++j)
            set.insert(file(QStringLiteral("/a/%1").arg(i * 20 + j).toUtf8().constData()));
        // Rounds divisible by three clear the set, so the reader also meets the change between
        // having a set and having none.
        manager.setExcludedDirectoryURLs(i % 3 ? std::optional(set) : std::nullopt);
    }
    // The 500 rounds may be over before the other thread has really started, so wait for some
    // answers before stopping it.
    while (answers.load() < 100)
        std::this_thread::yield();
    stop = true;
    tester.join();
    SUCCEED();
}
