#include "core/search/VTRLKernelExtensionsSearchController.h"

#include "core/model/VTRLKernelExtension.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"

#include "tests/core/search/SearchTestKit.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/KextFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A, B and C loaded, B and C using A; Foo-Bar loaded; Idle not loaded; NoVersion loaded
// without a version; a loaded module without a bundle.
class KernelExtensionsSearch : public testing::Test
{
protected:
    void SetUp() override
    {
        fx.writeFile(fx.base() + "/modules", kextfixture::modulesTable({{"a", {"b", "c"}},
                                                                        {"b", {}},
                                                                        {"c", {}},
                                                                        {"foo_bar", {}},
                                                                        {"noversion", {}},
                                                                        {"no_bundle", {}}}));
        modules.set("VANTREL_MODULES", QString(fx.base() + "/modules").toUtf8());
        a = kextfixture::makeKext(local(), "A", "com.example.a", "a", "1.0");
        b = kextfixture::makeKext(local(), "B", "com.example.b", "b", "2.5");
        c = kextfixture::makeKext(fx.path("/System/Library/Extensions"), "C", "com.example.c", "C");
        fooBar = kextfixture::makeKext(local(), "FooBar", "com.example.foobar", "Foo-Bar");
        kextfixture::makeKext(local(), "Idle", "com.example.idle", "idle");
        kextfixture::makeKext(local(), "NoVersion", "com.example.noversion", "noversion", "");
    }
    void TearDown() override { VTRLPathSearchControllerManager::destroy(); }

    QString local() const { return fx.path("/Library/Extensions"); }
    static VTRLKernelExtensionsSearchController* search()
    {
        return VTRLBasePathSearchController::controller<VTRLKernelExtensionsSearchController>();
    }
    static std::shared_ptr<VTRLKernelExtension> extensionAt(const QString& path)
    {
        auto extension = std::make_shared<VTRLKernelExtension>();
        extension->setURL(QUrl::fromLocalFile(path));
        return extension;
    }

    FixtureTree fx;
    ScopedEnvironment modules;
    QString a, b, c, fooBar;
};

QStringList sorted(QStringList paths)
{
    paths.sort();
    return paths;
}

} // namespace

TEST_F(KernelExtensionsSearch, OnlyLeavesArePublishedUntilTheirDependentsAreDeleted)
{
    RecordingDelegate recorder;
    ASSERT_TRUE(runUntilStopped(*search(), recorder));
    // A is used by B and C; Idle's module is not loaded; NoVersion has no version.
    EXPECT_EQ(publishedPaths(*search()), sorted({b, c, fooBar}));

    const auto published = search()->preparedResult(extensionAt(b));
    const auto extension = std::dynamic_pointer_cast<VTRLKernelExtension>(published);
    ASSERT_TRUE(extension);
    EXPECT_EQ(extension->identifier(), "com.example.b");
    EXPECT_EQ(extension->version(), "2.5");
    EXPECT_EQ(extension->index(), 1);
    EXPECT_GT(extension->filesize().value_or(0), 0u);
    EXPECT_TRUE(extension->children().empty());
    EXPECT_FALSE(search()->preparedResult(extensionAt(a)));

    // A still has C depending on it.
    search()->notePathsWereDeleted({published});
    EXPECT_EQ(publishedPaths(*search()), sorted({c, fooBar}));

    // Its last dependent gone, A is published without a new run.
    search()->notePathsWereDeleted({search()->preparedResult(extensionAt(c))});
    EXPECT_EQ(publishedPaths(*search()), sorted({a, fooBar}));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("add") == 4; }));
    EXPECT_EQ(recorder.log().last(), "add " + a);
    EXPECT_EQ(recorder.count("willStart"), 1);
}

TEST_F(KernelExtensionsSearch, AnEventOnAnExtensionFolderWithdrawsARemovedBundle)
{
    RecordingDelegate recorder;
    ASSERT_TRUE(runUntilStopped(*search(), recorder));
    ASSERT_TRUE(publishedPaths(*search()).contains(fooBar));

    ASSERT_TRUE(QDir(fooBar).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return !publishedPaths(*search()).contains(fooBar); }));
    EXPECT_EQ(publishedPaths(*search()), sorted({b, c}));
    // The search still stands: no new run.
    EXPECT_EQ(recorder.count("willStart"), 1);
}

TEST_F(KernelExtensionsSearch, OnlyTheFoldersThemselvesCount)
{
    RecordingDelegate recorder;
    ASSERT_TRUE(runUntilStopped(*search(), recorder));
    // The events are handed over by hand here, so that each one is looked at alone.
    search()->filesystemWatcher()->stop();
    search()->stopSearch();
    ASSERT_TRUE(QDir(b).removeRecursively());
    const QUrl folder = QUrl::fromLocalFile(local());

    // A change inside a bundle (or a bundle's own entry) is no change of the list.
    for (const QString& inside : {b + "/Contents/Info.plist", b, fooBar + "/Contents"}) {
        search()->filesystemWatcherDidWatchFilesystemEventInDirectory(search()->filesystemWatcher(), folder,
                                                                      QUrl::fromLocalFile(inside));
        EXPECT_FALSE(search()->isRunning()) << inside.toStdString();
    }
    EXPECT_EQ(publishedPaths(*search()), sorted({b, c, fooBar}));
    EXPECT_EQ(recorder.count("willStart"), 1);

    // The folder itself (as the watcher reports it, with or without a final "/"): the
    // removed bundle is withdrawn and the stopped search runs again.
    search()->filesystemWatcherDidWatchFilesystemEventInDirectory(search()->filesystemWatcher(), {},
                                                                  QUrl::fromLocalFile(local() + "/"));
    EXPECT_EQ(publishedPaths(*search()), sorted({c, fooBar}));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("willStart") == 2 && !search()->isRunning(); }));
    EXPECT_EQ(publishedPaths(*search()), sorted({c, fooBar}));
}

TEST_F(KernelExtensionsSearch, TheFolderMapKeepsTheFolderReadLast)
{
    kextfixture::makeKext(fx.path("/System/Library/Extensions"), "Twin", "com.example.twin", "twin");
    kextfixture::makeKext(local(), "Twin", "com.example.twin", "twin");
    kextfixture::makeKext(local(), ".Hidden", "com.example.hidden", "a");
    fx.writeFile(local() + "/README", "not a bundle");

    const QMap<QString, QUrl> map = search()->kextMap();
    EXPECT_EQ(map.keys(),
              QStringList({"com.example.a", "com.example.b", "com.example.c", "com.example.foobar",
                           "com.example.idle", "com.example.noversion", "com.example.twin"}));
    EXPECT_EQ(map.value("com.example.twin").toLocalFile(), fx.path("/System/Library/Extensions/Twin.kext"));
    EXPECT_EQ(map.value("com.example.a").toLocalFile(), a);
}
