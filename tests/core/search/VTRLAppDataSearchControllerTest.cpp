/*
 * Tests the search that lists application containers with their data split into typed parts, how
 * that list follows changes and deletions, and how icons for applications that are not installed
 * come from a web service. A test builds container folders in the fixture tree, runs the search to
 * its stop notice and compares containers as lines of text. Later changes, deletion notes and icon
 * requests act on the same controller. A loopback server plays the service and counts requests;
 * its address lies in an environment variable that starts unset, so a test has to turn the service
 * on.
 */
#include "core/search/VTRLAppDataSearchController.h"

#include "core/icons/VTRLIconCache.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/community/CommunityService.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/proc/OperationQueue.h"

#include "tests/core/search/CleanupSearchFixtures.h"
#include "tests/core/search/ProtectedPathsFixture.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>

namespace {

using Reply = LoopbackHttpServer::Reply;

constexpr quint64 kMB = 1024 * 1024;
// What the system writes into every container beside its data.
const QByteArray kContainerPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                   "<key>Identity</key><data>AAAA</data></dict></plist>\n";

// Looked up at each use and not kept, because a test may destroy the manager and go on with a new
// controller.
VTRLAppDataSearchController* appData()
{
    return VTRLBasePathSearchController::controller<VTRLAppDataSearchController>();
}

QString containerPath(const FixtureTree& fx, const QString& identifier)
{
    return fx.homePath("Library/Containers/" + identifier);
}

// A proper container: "Container.plist" and an empty "Data".
QString makeContainer(const FixtureTree& fx, const QString& identifier)
{
    const QString path = containerPath(fx, identifier);
    fx.writeFile(path + "/Container.plist", kContainerPlist);
    // The bytes of Container.plist count in the container's own size but in none of its parts, so
    // with an empty Data there is no part and the container is not listed.
    fx.mkdir(path + "/Data");
    return path;
}

// A file of that many bytes (sparse: only its length counts).
QString writeSized(const FixtureTree& fx, const QString& path, quint64 size)
{
    // Writing first creates the file and its missing parent folders; the resize then sets the
    // exact length without writing data.
    fx.writeFile(path);
    QFile file(path);
    EXPECT_TRUE(file.resize(qint64(size)));
    return path;
}

std::shared_ptr<VTRLContainer> publishedContainer(const QString& identifier)
{
    // The pointer returned keeps a container alive after it has left the list, so a null result
    // here, and not the state of an older pointer, tells that it is gone.
    for (const VTRLModelObjectPtr& result : appData()->results())
        if (const auto container = std::dynamic_pointer_cast<VTRLContainer>(result);
            container && container->bundleIdentifier() == identifier)
            return container;
    return nullptr;
}

// One line per part, sorted: "type size", then each root path's name and size.
QStringList describeParts(const VTRLContainer& container)
{
    // Caches with a of 100 bytes and b of 200 give "2 300 a=100 b=200", 2 being the number of the
    // Caches type. Root names and lines are sorted, so the order in which the disk was read does
    // not matter.
    QStringList lines;
    for (const VTRLContainerContentPtr& part : container.contents()) {
        QString line = QStringLiteral("%1 %2").arg(part->type()).arg(part->filesize().value_or(0));
        QStringList roots;
        for (const VTRLPathPtr& root : part->rootPaths())
            roots << QStringLiteral("%1=%2").arg(root->filename()).arg(root->filesize().value_or(0));
        roots.sort();
        // The part of type 0, the rest of the data, has no root paths, so its line ends after the
        // size.
        if (!roots.isEmpty())
            line += u' ' + roots.join(u' ');
        // Parts lead back to the container they came from; the addresses are compared, so an equal
        // copy would not do.
        EXPECT_EQ(part->container().get(), &container);
        lines << line;
    }
    lines.sort();
    return lines;
}

QStringList describeContainer(const QString& identifier)
{
    const auto container = publishedContainer(identifier);
    return container ? describeParts(*container) : QStringList{QStringLiteral("not listed")};
}

QByteArray redIcon()
{
    return pngOf(Qt::red, QSize(16, 16));
}

bool hasRedIcon(const VTRLContainer& container)
{
    const auto icon = container.icon();
    if (!icon)
        return false;
    // The middle pixel is read, so the size the cache delivers does not matter; a missing icon or
    // a null image counts as not red.
    const QImage image = appData()->iconCache()->imageForIcon(*icon);
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == QColor(Qt::red);
}

QStringList identifiersOf(const QList<VTRLContainerPtr>& containers)
{
    QStringList identifiers;
    for (const VTRLContainerPtr& container : containers)
        identifiers << container->bundleIdentifier();
    return identifiers;
}

class AppDataSearch : public CleanupSearchTest
{
protected:
    void TearDown() override
    {
        // Replies still held by a test are let go first. The timeout override is not a member of
        // the fixture and would carry over into the next test, so it is cleared here.
        server.release();
        CleanupSearchTest::TearDown();
        VTRLCommunitySetTimeoutOverride(std::nullopt);
    }

    void useService(bool on)
    {
        // Turning the service off removes the variable. The address ends in svc/, and the icon
        // paths the service returns are asked for below it, so icons/one.png is requested as
        // svc/icons/one.png.
        environment.set(kVTRLCommunityServiceURLEnvironment,
                        on ? std::optional(server.url(QStringLiteral("svc/")).toEncoded()) : std::nullopt);
    }

    // Runs the search to its end, with a short watcher delay; the delegate stays on.
    bool run()
    {
        VTRLAppDataSearchController* controller = appData();
        controller->filesystemWatcher()->setLatency(std::chrono::milliseconds(50));
        // Removed before it is added, so that a second run on the same controller would not
        // register the delegate twice and double its counts.
        controller->removeDelegate(&delegate);
        controller->addDelegate(&delegate);
        // Stops of earlier runs are counted already, so the wait is for one more than there were
        // before the start.
        const int stops = delegate.count(QStringLiteral("stop"));
        controller->startSearch();
        return waitUntil([&] { return delegate.count(QStringLiteral("stop")) > stops; }) &&
               serveWhatIsQueued();
    }

    static bool queueIdle()
    {
        return waitUntil([] {
            return VTRLPathSearchControllerManager::manager()->ioOperationQueue()->operationCount() == 0;
        });
    }

    // Serves events until the icon exchange is idle with no container waiting.
    static bool iconsSettled()
    {
        // Both conditions are needed: before the exchange starts it is idle while containers wait,
        // and the list may already be empty while a request is under way. Without a service
        // address the containers go on waiting, so this is for tests that have turned the service
        // on.
        return waitUntil([] {
            return !appData()->isDownloadingIcons() && appData()->containersWithoutAppIcons().isEmpty();
        });
    }

    // The requests of the icon exchange (the blacklist's refresh goes to the same service).
    int exchangeRequests() const { return server.requestCount() - server.requestCount("svc/blacklist"); }

    LoopbackHttpServer server;
    ScopedEnvironment environment{kVTRLCommunityServiceURLEnvironment, std::nullopt};
};

} // namespace

TEST_F(AppDataSearch, SplitsEachProperContainerIntoTypedPartsAndListsNoOther)
{
    ProtectedPaths protectedPaths("+\nApplications\n+\nGuarded.app", fx.base() + "/protected.vxsf");
    fx.makeApplication(fx.mkdir(fx.path("/Applications")), "Guarded", "com.maker.guarded");
    const QString tool = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.tool");
    // Lies outside the containers and is far larger than what they hold, so following the link
    // below would show as 50 MB too much.
    const QString bigFolder = fx.mkdir(fx.base() + "/big");
    writeSized(fx, bigFolder + "/huge", 50 * kMB);

    makeContainer(fx, "com.empty.only");

    const QString caches = makeContainer(fx, "com.caches.three") + "/Data/Library/Caches/X";
    for (const char* name : {"a", "b", "c"})
        writeSized(fx, caches + "/" + name, 1000);

    const QString docs = makeContainer(fx, "com.docs.rest");
    writeSized(fx, docs + "/Data/Documents/report", 10 * kMB);
    writeSized(fx, docs + "/Data/Other/blob", 2 * kMB);

    // A top-level ".DS_Store" is no root path and one further down counts nothing; a link
    // to a large folder adds nothing to the part, and the rest of the data only the
    // bytes of the link and the ".DS_Store" files themselves.
    const QString preferences = makeContainer(fx, "com.links.ds") + "/Data/Library/Preferences";
    writeSized(fx, preferences + "/.DS_Store", 6000);
    writeSized(fx, preferences + "/p.plist", 100);
    writeSized(fx, preferences + "/sub/x", 10);
    writeSized(fx, preferences + "/sub/.DS_Store", 6000);
    ASSERT_TRUE(makeSymlink(bigFolder, preferences + "/large"));
    // The size of a symbolic link is the length of its target path in bytes, hence the UTF-8 form
    // and not the number of characters.
    const quint64 linkSize = quint64(bigFolder.toUtf8().size());

    // "Documents" is a link to the user's own folder: what lies there is not the
    // container's to offer.
    const QString linked = makeContainer(fx, "com.linked.documents");
    writeSized(fx, fx.homePath("Documents/thesis.txt"), 500);
    ASSERT_TRUE(makeSymlink(fx.homePath("Documents"), linked + "/Data/Documents"));
    const quint64 documentsLinkSize = quint64(fx.homePath("Documents").toUtf8().size());

    // No "Container.plist", a "Container.plist" that is a folder, a plain file.
    writeSized(fx, containerPath(fx, "com.no.plist") + "/Data/Documents/d", 10);
    fx.mkdir(containerPath(fx, "com.plist.folder") + "/Container.plist");
    writeSized(fx, containerPath(fx, "com.plist.folder") + "/Data/Documents/d", 10);
    writeSized(fx, containerPath(fx, "com.a.file"), 10);

    // The two differ in the protection of their application: Guarded.app is named in the protected
    // list and its container is left out with it, while the one of Tool.app is listed.
    writeSized(fx, makeContainer(fx, "com.maker.guarded") + "/Data/Documents/d", 10);
    writeSized(fx, makeContainer(fx, "com.maker.tool") + "/Data/Library/Saved Application State/s", 20);

    ASSERT_TRUE(run());

    // Type numbers in the expected lines: 0 is the rest, 1 Documents, 2 Caches, 3 Preferences, 5
    // Saved Application State. For com.links.ds, 3 holds 100 + 10 = 110 bytes, while 0 takes the
    // two .DS_Store files, 6000 + 6000 = 12000, and the link itself.
    const struct
    {
        const char* identifier;
        QStringList parts;
    } cases[] = {
        {"com.empty.only", {"not listed"}},
        {"com.caches.three", {"2 3000 X=3000"}},
        {"com.docs.rest", {"0 2097152", "1 10485760 report=10485760"}},
        {"com.links.ds", {QStringLiteral("0 %1").arg(12000 + linkSize), "3 110 p.plist=100 sub=10"}},
        {"com.linked.documents", {QStringLiteral("0 %1").arg(documentsLinkSize)}},
        {"com.no.plist", {"not listed"}},
        {"com.plist.folder", {"not listed"}},
        {"com.a.file", {"not listed"}},
        {"com.maker.guarded", {"not listed"}},
        {"com.maker.tool", {"5 20 s=20"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeContainer(c.identifier), c.parts) << c.identifier;

    // The container's size is its whole folder, its own description included.
    const auto docsContainer = publishedContainer("com.docs.rest");
    ASSERT_TRUE(docsContainer);
    // The parts give 10 MB + 2 MB; Container.plist comes on top, as it lies beside Data.
    EXPECT_EQ(docsContainer->filesize(), 12 * kMB + quint64(kContainerPlist.size()));
    EXPECT_TRUE(docsContainer->application().isEmpty());
    // With no installed application for the identifier, the identifier itself serves as the name.
    EXPECT_EQ(docsContainer->name(), "com.docs.rest");

    const auto toolContainer = publishedContainer("com.maker.tool");
    ASSERT_TRUE(toolContainer);
    EXPECT_EQ(toolContainer->application(), QUrl::fromLocalFile(tool));
    EXPECT_EQ(toolContainer->name(), "Tool");
    // Without a service address nothing is asked, and the containers of applications that
    // are not installed wait for their icons.
    EXPECT_EQ(server.requestCount(), 0);
    // com.maker.tool is missing here because its application is installed. The order is compared
    // too, and it is that of the identifiers.
    EXPECT_EQ(identifiersOf(appData()->containersWithoutAppIcons()),
              (QStringList{"com.caches.three", "com.docs.rest", "com.linked.documents", "com.links.ds"}));
}

TEST_F(AppDataSearch, ContainersMadeOrDeletedWhileTheProgramRunsAreFollowed)
{
    writeSized(fx, makeContainer(fx, "com.first") + "/Data/Documents/d", 10);
    ASSERT_TRUE(run());
    ASSERT_TRUE(publishedContainer("com.first"));

    // Made after the run has stopped and without a new start, so it is the watcher that has to
    // bring it into the list.
    writeSized(fx, makeContainer(fx, "com.second") + "/Data/Library/Caches/c", 30);
    ASSERT_TRUE(waitUntil([] { return publishedContainer("com.second") != nullptr; }));
    EXPECT_EQ(describeContainer("com.second"), QStringList{"2 30 c=30"});

    ASSERT_TRUE(QDir(containerPath(fx, "com.first")).removeRecursively());
    ASSERT_TRUE(waitUntil([] { return publishedContainer("com.first") == nullptr; }));
    EXPECT_TRUE(publishedContainer("com.second"));
}

TEST_F(AppDataSearch, AContainersFolderThatCannotBeListedWithdrawsNothing)
{
    writeSized(fx, makeContainer(fx, "com.kept") + "/Data/Documents/d", 10);
    ASSERT_TRUE(run());
    ASSERT_TRUE(publishedContainer("com.kept"));

    const QString containers = fx.homePath("Library/Containers");
    std::atomic<int> listings{0};
    platform::DirectoryWalker::setListingFaultForTesting([containers, &listings](std::string_view path) {
        // The view need not end in a null byte, so its length is passed on. Paths other than the
        // containers folder get 0, no fault, so reading inside com.kept still works.
        if (QString::fromUtf8(path.data(), qsizetype(path.size())) != containers)
            return 0;
        ++listings;
        return EIO;
    });
    // The new folder makes the watcher start an update, which then meets the fault set above.
    writeSized(fx, makeContainer(fx, "com.new") + "/Data/Documents/d", 10);
    // The updates after the change see a listing that failed part-way.
    ASSERT_TRUE(waitUntil([&] { return listings > 0; }));
    // A counted listing may belong to an update still under way, so the list is judged once the
    // queue has run empty.
    ASSERT_TRUE(queueIdle());
    // A listing that failed says nothing about what is gone: the known container stays, and the
    // new one is not added from an incomplete list.
    EXPECT_TRUE(publishedContainer("com.kept"));
    EXPECT_FALSE(publishedContainer("com.new"));
    EXPECT_EQ(delegate.count("remove"), 0);
}

// Nothing is deleted on disk in this test; the changes come from notePathsWereDeleted() alone. A
// part goes with its last root path, and the container goes with its last part.
TEST_F(AppDataSearch, DeletedRootPathsLeaveTheirPartsAndAnEmptyContainerLeavesTheList)
{
    const QString path = makeContainer(fx, "com.parts");
    writeSized(fx, path + "/Data/Library/Caches/a", 100);
    writeSized(fx, path + "/Data/Library/Caches/b", 200);
    writeSized(fx, path + "/Data/Documents/d", 50);
    ASSERT_TRUE(run());
    const auto container = publishedContainer("com.parts");
    ASSERT_TRUE(container);
    ASSERT_EQ(describeParts(*container), (QStringList{"1 50 d=50", "2 300 a=100 b=200"}));
    const std::optional<quint64> size = container->filesize();

    // The panes hand over objects of their own with the same URLs.
    const auto item = [&](const QString& relative) -> VTRLModelObjectPtr {
        auto object = std::make_shared<VTRLPath>();
        object->setURL(QUrl::fromLocalFile(path + "/Data/" + relative));
        return object;
    };
    EXPECT_FALSE(appData()->containerContentForPath(item("Library/Caches/none")));
    ASSERT_TRUE(appData()->containerContentForPath(item("Library/Caches/a")));
    EXPECT_EQ(appData()->containerContentForPath(item("Library/Caches/a"))->type(),
              VTRLContainerContent::Caches);

    // A delete that removed one item of two keeps the other listed.
    appData()->notePathsWereDeleted({item("Library/Caches/a")});
    EXPECT_EQ(describeParts(*container), (QStringList{"1 50 d=50", "2 200 b=200"}));
    appData()->notePathsWereDeleted({item("Library/Caches/b")});
    EXPECT_EQ(describeParts(*container), QStringList{"1 50 d=50"});
    // The container keeps the size found by the search; deletion notes do not recompute it.
    EXPECT_EQ(container->filesize(), size);
    EXPECT_TRUE(publishedContainer("com.parts"));

    appData()->notePathsWereDeleted({item("Documents/d")});
    EXPECT_FALSE(publishedContainer("com.parts"));
    ASSERT_TRUE(serveWhatIsQueued());
    // Three notes give a single remove, for the container; parts that go are not reported as
    // removed.
    EXPECT_EQ(delegate.count("remove"), 1);
}

// A Flatpak's data folder in "~/.var/app" is a container of its own layout, listed
// beside those of the system's own containers folder.
TEST_F(AppDataSearch, FlatpakDataFoldersAreContainersWithTheirOwnParts)
{
    // The typed folders map to the same numbers: cache to 2, config to 3, data to 4, .local/state
    // to 5; the 400 bytes in .ld.so are the rest, 0. The root path db adds up its files, 2000 +
    // 1000 = 3000.
    const QString gone = fx.homePath(".var/app/org.example.Gone");
    writeSized(fx, gone + "/config/settings.ini", 100);
    writeSized(fx, gone + "/data/db/a", 2000);
    writeSized(fx, gone + "/data/db/b", 1000);
    writeSized(fx, gone + "/cache/thumbs", 30000);
    writeSized(fx, gone + "/.local/state/session", 7);
    writeSized(fx, gone + "/.ld.so/cache", 400); // the rest: none of the typed folders
    // None of the four folders: not a container; a link in place of one counts for nothing.
    writeSized(fx, fx.homePath(".var/app/org.example.Other/files/x"), 10);
    const QString linked = fx.homePath(".var/app/org.example.Linked");
    // If the link were followed, config would hold x with 10 bytes and the folder would be listed.
    writeSized(fx, fx.base() + "/elsewhere/x", 10);
    fx.mkdir(linked);
    ASSERT_TRUE(makeSymlink(fx.base() + "/elsewhere", linked + "/config"));
    writeSized(fx, makeContainer(fx, "com.beside") + "/Data/Documents/d", 10);

    ASSERT_TRUE(run());
    const struct
    {
        const char* identifier;
        QStringList parts;
    } cases[] = {
        {"org.example.Gone",
         {"0 400", "2 30000 thumbs=30000", "3 100 settings.ini=100", "4 3000 db=3000", "5 7 session=7"}},
        {"org.example.Other", {"not listed"}},
        {"org.example.Linked", {"not listed"}},
        {"com.beside", {"1 10 d=10"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeContainer(c.identifier), c.parts) << c.identifier;
    const auto container = publishedContainer("org.example.Gone");
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->application().isEmpty());
    EXPECT_EQ(container->url(), QUrl::fromLocalFile(gone));

    // A deleted part leaves the others and the container listed.
    auto thumbs = std::make_shared<VTRLPath>();
    thumbs->setURL(QUrl::fromLocalFile(gone + "/cache/thumbs"));
    ASSERT_TRUE(appData()->containerContentForPath(thumbs));
    EXPECT_EQ(appData()->containerContentForPath(thumbs)->directoryURL(),
              QUrl::fromLocalFile(gone + "/cache"));
    appData()->notePathsWereDeleted({thumbs});
    EXPECT_EQ(describeContainer("org.example.Gone"),
              (QStringList{"0 400", "3 100 settings.ini=100", "4 3000 db=3000", "5 7 session=7"}));

    // The Flatpak root is watched too.
    writeSized(fx, fx.homePath(".var/app/org.example.New/cache/c"), 30);
    ASSERT_TRUE(waitUntil([] { return publishedContainer("org.example.New") != nullptr; }));
    EXPECT_EQ(describeContainer("org.example.New"), QStringList{"2 30 c=30"});
}

// A Flatpak's data shows the application it belongs to: the name and icon of its deployment
// (the user's installation before the system's), though the deployment itself belongs to its
// installation; data without a deployment keeps its app ID.
TEST_F(AppDataSearch, FlatpakDataShowsTheNameAndIconOfItsDeployment)
{
    const QString system = fx.path("/var/lib/flatpak");
    const QString user = fx.homePath(".local/share/flatpak");
    const QString painter = fx.makeFlatpak(system, "org.example.Painter", "Painter", "3.1");
    // Given a name of its own, so that the expected Sketch shows which of the two installations
    // won.
    fx.makeFlatpak(system, "org.example.Sketch", "Sketch (system)", "1.0");
    const QString sketch = fx.makeFlatpak(user, "org.example.Sketch", "Sketch", "2.0");
    for (const char* id : {"org.example.Painter", "org.example.Sketch", "org.example.Gone"})
        writeSized(fx, fx.homePath(QStringLiteral(".var/app/%1/config/settings.ini").arg(id)), 100);

    ASSERT_TRUE(run());
    const struct
    {
        const char* id;
        QString name;
        QString deployment;
    } cases[] = {
        {"org.example.Painter", "Painter", painter},
        {"org.example.Sketch", "Sketch", sketch},
        {"org.example.Gone", "org.example.Gone", QString()},
    };
    VTRLIconCache& icons = *appData()->iconCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto container = publishedContainer(QString::fromLatin1(c.id));
        ASSERT_TRUE(container);
        EXPECT_EQ(container->name(), c.name);
        EXPECT_EQ(container->application(),
                  c.deployment.isEmpty() ? QUrl() : QUrl::fromLocalFile(c.deployment));
        ASSERT_TRUE(container->icon());
        // What the container should show: the deployment's icon, or that of the data folder itself
        // where there is no deployment.
        const QUrl iconOf = c.deployment.isEmpty() ? container->url() : QUrl::fromLocalFile(c.deployment);
        const QImage expected = icons.imageForIcon(*icons.iconForFileAtURL(iconOf));
        // Two null images compare equal, so a missing image must fail before the comparison.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(icons.imageForIcon(*container->icon()), expected);
    }
    // Guards the comparison above, which would also hold if the cache gave the same folder image
    // for each path.
    const QImage folder =
        icons.imageForIcon(*icons.iconForFileAtURL(QUrl::fromLocalFile(fx.homePath(".var/app"))));
    EXPECT_NE(icons.imageForIcon(*publishedContainer("org.example.Painter")->icon()), folder)
        << "the application's icon, not a folder's";
}

TEST_F(AppDataSearch, AWholeDeletedContainerLeavesTheList)
{
    writeSized(fx, makeContainer(fx, "com.whole") + "/Data/Documents/d", 10);
    ASSERT_TRUE(run());
    auto object = std::make_shared<VTRLPath>();
    // The URL is that of the container folder and not of a root path, so the container has to go
    // at once, whatever parts it has.
    object->setURL(QUrl::fromLocalFile(containerPath(fx, "com.whole")));
    appData()->notePathsWereDeleted({object});
    EXPECT_FALSE(publishedContainer("com.whole"));
}

TEST_F(AppDataSearch, FetchesTheIconsTheServiceMapsOneAtATime)
{
    useService(true);
    // The entry named other is no container and its value no string, so it must not get into the
    // map; com.gone.two gets no path and so keeps its folder icon.
    server.setReply("svc/search_icon", Reply::answer(200, R"({"com.gone.one":"icons/one.png","other":5})"));
    server.setReply("svc/icons/one.png", Reply::answer(200, redIcon()));
    for (const char* identifier : {"com.gone.one", "com.gone.two"})
        writeSized(fx, makeContainer(fx, identifier) + "/Data/Documents/d", 10);

    ASSERT_TRUE(run());
    ASSERT_TRUE(iconsSettled());
    ASSERT_TRUE(serveWhatIsQueued());

    ASSERT_EQ(server.requestCount("svc/search_icon"), 1);
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        if (request.path != "/svc/search_icon")
            continue;
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(QJsonDocument::fromJson(request.body).array().toVariantList(),
                  (QVariantList{"com.gone.one", "com.gone.two"}));
    }
    EXPECT_EQ(server.requestCount("svc/icons/one.png"), 1);
    EXPECT_EQ(exchangeRequests(), 2);
    EXPECT_EQ(appData()->containerIconURLMap(), (QHash<QString, QString>{{"com.gone.one", "icons/one.png"}}));

    EXPECT_TRUE(hasRedIcon(*publishedContainer("com.gone.one")));
    EXPECT_FALSE(hasRedIcon(*publishedContainer("com.gone.two")));
    // One container got a new icon, so there is one update.
    EXPECT_EQ(delegate.count("update"), 1);
}

TEST_F(AppDataSearch, AnIconThatCannotBeUsedLeavesTheFolderIconAndAFailureEndsTheFetching)
{
    useService(true);
    // Bounds the wait in the last case, whose request is never answered.
    VTRLCommunitySetTimeoutOverride(std::chrono::milliseconds(3000));
    // A bad reply or a refused path costs just that container its icon, and the exchange goes on;
    // a request that fails ends it. Paths that would lead away from the service address are
    // refused before anything is asked, hence their 0 requests.
    const struct
    {
        const char* name;
        QString path; // of com.gone.one's icon
        Reply reply;
        int firstRequests;  // requests for com.gone.one's icon
        bool secondFetched; // the exchange went on to com.gone.two
    } cases[] = {
        {"undecodable body", "icons/a/one.png", Reply::answer(200, "<html>not found</html>"), 1, true},
        {"error page", "icons/b/one.png", Reply::answer(404, "<html>not found</html>"), 1, true},
        {"too large to decode", "icons/c/one.png", Reply::answer(200, pngOf(Qt::red, QSize(2000, 2000))), 1,
         true},
        {"path with a host", "//evil.example/one.png", Reply::answer(200, redIcon()), 0, true},
        {"path with a scheme", "http://evil.example/one.png", Reply::answer(200, redIcon()), 0, true},
        {"path climbing out", "icons/../../one.png", Reply::answer(200, redIcon()), 0, true},
        {"failed request", "icons/d/one.png", Reply::neverAnswer(), 1, false},
    };
    for (const char* identifier : {"com.gone.one", "com.gone.two"})
        writeSized(fx, makeContainer(fx, identifier) + "/Data/Documents/d", 10);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's counts run on through the cases, so each case gets a path of its own,
        // icons/1/two.png first, for a count of exactly 0 or 1.
        const QString two = QStringLiteral("icons/%1/two.png").arg(++n);
        server.setReply("svc/" + c.path.toUtf8(), c.reply);
        server.setReply("svc/" + two.toUtf8(), Reply::answer(200, redIcon()));
        server.setReply(
            "svc/search_icon",
            Reply::answer(
                200, QJsonDocument(QJsonObject{{"com.gone.one", c.path}, {"com.gone.two", two}}).toJson()));
        // A new controller finds the containers again and asks anew, without the map and icons of
        // the case before.
        VTRLPathSearchControllerManager::destroy();
        const int before = exchangeRequests();
        ASSERT_TRUE(run());
        ASSERT_TRUE(iconsSettled());
        EXPECT_FALSE(hasRedIcon(*publishedContainer("com.gone.one")));
        EXPECT_EQ(hasRedIcon(*publishedContainer("com.gone.two")), c.secondFetched);
        EXPECT_EQ(server.requestCount("svc/" + two.toUtf8()), c.secondFetched ? 1 : 0);
        // The search itself counts 1: an undecodable body gives 1 + 1 + 1 = 3, a path with a host
        // 1 + 0 + 1 = 2, the failed request 1 + 1 + 0 = 2.
        EXPECT_EQ(exchangeRequests() - before, 1 + c.firstRequests + (c.secondFetched ? 1 : 0));
    }
}

TEST_F(AppDataSearch, TwoQuickCallsStartOneIconSearch)
{
    server.setReply("svc/search_icon", Reply::answer(200, R"({"com.gone.one":"icons/one.png"})"));
    server.setReply("svc/icons/one.png", Reply::answer(200, redIcon()));
    writeSized(fx, makeContainer(fx, "com.gone.one") + "/Data/Documents/d", 10);
    // Without a service address the run asks nothing and its container waits.
    ASSERT_TRUE(run());
    ASSERT_EQ(appData()->containersWithoutAppIcons().size(), 1);

    // Turned on after the run, so the calls below are what starts the exchange.
    useService(true);
    // Both calls come from another thread before the main thread runs either.
    VTRLAppDataSearchController* controller = appData();
    std::thread caller([controller] {
        controller->downloadMissingIcons();
        controller->downloadMissingIcons();
    });
    // This thread serves no events while it waits in join(), so both calls are in before the main
    // thread can act on the first.
    caller.join();
    ASSERT_TRUE(iconsSettled());
    EXPECT_EQ(server.requestCount("svc/search_icon"), 1);
    EXPECT_EQ(server.requestCount("svc/icons/one.png"), 1);
    EXPECT_TRUE(hasRedIcon(*publishedContainer("com.gone.one")));
}

TEST_F(AppDataSearch, InvalidateEndsTheIconExchange)
{
    useService(true);
    // Held back, so the exchange is still waiting for its map when invalidate() comes.
    server.setReply("svc/search_icon", Reply::hold(200, R"({"com.gone.one":"icons/one.png"})"));
    server.setReply("svc/icons/one.png", Reply::answer(200, redIcon()));
    writeSized(fx, makeContainer(fx, "com.gone.one") + "/Data/Documents/d", 10);
    ASSERT_TRUE(run());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(appData()->isDownloadingIcons());

    appData()->invalidate();
    EXPECT_FALSE(appData()->isDownloadingIcons());
    EXPECT_TRUE(appData()->containersWithoutAppIcons().isEmpty());
    // Now the late answer can arrive; were it still used, the icon would be requested and the map
    // filled.
    server.release();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(server.requestCount("svc/icons/one.png"), 0);
    EXPECT_TRUE(appData()->containerIconURLMap().isEmpty());
}
