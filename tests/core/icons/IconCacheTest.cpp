#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "platform/system/WorkspaceIcons.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace {

QImage solid(const QSize& size, QColor color, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(color);
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

QUrl fileURL(const char* path)
{
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// Downloads land in the fixture's own temporary folder, so the test can see them.
class DownloadFixture
{
public:
    DownloadFixture() : m_tmp("TMPDIR", QFile::encodeName(tree.mkdir(tree.base() + QStringLiteral("/tmp"))))
    {}
    QString tmp() const { return tree.base() + QStringLiteral("/tmp"); }

    FixtureTree tree;
    LoopbackHttpServer server;

private:
    ScopedEnvironment m_tmp;
};

} // namespace

TEST(IconCache, IdentifiersNameOneEntryPerURLAndSize)
{
    auto cache = std::make_shared<VTRLIconCache>();
    EXPECT_EQ(cache->maximumCacheSize(), 50u);
    EXPECT_FALSE(cache->lazyLoading());
    cache->setLazyLoading(true);

    int first = 0;
    int second = 0;
    const auto a = cache->iconForFileAtURL(fileURL("/x"), [&] { ++first; });
    const auto b = cache->iconForFileAtURL(fileURL("/x"), [&] { ++second; });
    EXPECT_EQ(a->identifier(), QStringLiteral("file:///x:64x64"));
    EXPECT_EQ(b->identifier(), a->identifier());
    EXPECT_NE(a.get(), b.get()); // two handles, one entry
    EXPECT_EQ(cache->numberOfEntries(), 1);
    const auto small = cache->iconForFileAtURL(fileURL("/x"), 32, 32, {});
    EXPECT_EQ(small->identifier(), QStringLiteral("file:///x:32x32"));
    EXPECT_EQ(cache->numberOfEntries(), 2);
    EXPECT_EQ(cache->iconForFileAtURL(fileURL("/a b"))->identifier(), QStringLiteral("file:///a%20b:64x64"));

    // Only the first request's handler runs, once, whoever loads the entry.
    b->load();
    EXPECT_TRUE(waitUntil([&] { return first == 1; }));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    EXPECT_TRUE(VTRLIcon().image().isNull());
    EXPECT_TRUE(VTRLIcon(QStringLiteral("file:///nothing:64x64"), cache).image().isNull());
}

TEST(IconCache, LazyLoadingWaitsForTheFirstUse)
{
    FixtureTree tree;
    const QUrl url = QUrl::fromLocalFile(tree.root());
    struct Case
    {
        bool lazy;
        bool loadedAtOnce;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        auto cache = std::make_shared<VTRLIconCache>();
        cache->setLazyLoading(c.lazy);
        const auto icon = cache->iconForFileAtURL(url);
        const auto container = cache->containerForIdentifier(icon->identifier());
        ASSERT_TRUE(container);
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(container->cachedImageAvailable(), c.loadedAtOnce) << c.lazy;
        EXPECT_FALSE(container->isLoading());
        // A read without handler loads on the reading thread and answers the image.
        const QImage image = icon->image();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(64, 64));
        EXPECT_TRUE(container->accessDate().isValid());
    }
    // An explicit load of a lazy entry makes its image.
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    const auto icon = cache->iconForFileAtURL(url, 16, 16, {});
    icon->load();
    EXPECT_TRUE(cache->containerForIdentifier(icon->identifier())->cachedImageAvailable());
    EXPECT_EQ(cache->recencyList().size(), 1);
}

TEST(IconCache, HandlerRunsOnTheMainThreadAfterALoadOnAWorker)
{
    FixtureTree tree;
    const QString app = tree.makeApplication(tree.root() + QStringLiteral("/Applications"),
                                             QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    int runs = 0;
    bool mainThread = false;
    const auto icon = cache->iconForFileAtURL(QUrl::fromLocalFile(app), [&] {
        ++runs;
        mainThread = onMainThread();
    });
    icon->image();
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }));
    EXPECT_TRUE(mainThread);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(icon->image().isNull());
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(runs, 1); // a loaded image is not loaded again
}

TEST(IconCache, GivenImagesAreStoredAt64By64)
{
    auto cache = std::make_shared<VTRLIconCache>();
    const QUrl url = fileURL("/Applications/Remote.app");
    const QImage exact = solid({64, 64}, QColor(10, 200, 30), QImage::Format_ARGB32);
    const auto a = cache->iconWithImage(exact, url);
    EXPECT_EQ(a->identifier(), QStringLiteral("file:///Applications/Remote.app:64x64"));
    EXPECT_EQ(a->image(), exact); // unchanged, pixel for pixel
    EXPECT_EQ(cache->containerForIdentifier(a->identifier())->occupiedMemory(), 64u * 64u * 4u);

    // A later image replaces the entry and is drawn at 64 by 64.
    const auto b = cache->iconWithImage(solid({128, 128}, QColor(200, 0, 0)), url);
    EXPECT_EQ(b->identifier(), a->identifier());
    EXPECT_EQ(cache->numberOfEntries(), 1);
    const QImage stored = a->image();
    EXPECT_EQ(stored.size(), QSize(64, 64));
    EXPECT_EQ(stored.pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(stored.pixel(63, 63), qRgb(200, 0, 0));
}

TEST(IconCache, MemoryOfAnImage)
{
    struct Case
    {
        QImage::Format format;
        quint64 bytesPerPixel;
    };
    const Case cases[] = {
        {QImage::Format_ARGB32, 4},     {QImage::Format_RGB32, 4},  {QImage::Format_ARGB32_Premultiplied, 4},
        {QImage::Format_Grayscale8, 4}, {QImage::Format_RGBA64, 8}, {QImage::Format_Grayscale16, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLIconContainer::memoryOfImage(QImage(10, 20, c.format)), 200 * c.bytesPerPixel)
            << c.format;
    EXPECT_EQ(VTRLIconContainer::memoryOfImage(QImage()), 0u);
}

TEST(IconCache, TrimmingDropsFromTheCutToTheOldestEnd)
{
    // Icons drawn at 320 by 320 take 409,600 bytes each, 600 by 600 1,440,000.
    struct Case
    {
        const char* what;
        quint64 capMegabytes;
        QList<int> sides;        // read in this order
        QList<bool> loadedAfter; // most recently read first
    };
    const Case cases[] = {
        {"under the cap nothing goes", 1, {320, 320}, {true, true}},
        {"over at the third: the second and third go", 1, {320, 320, 320}, {true, false, false}},
        {"the newest alone over the cap: everything goes", 1, {600}, {false}},
        {"over at the sixth: the fifth and sixth go",
         2,
         {320, 320, 320, 320, 320, 320},
         {true, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        auto cache = std::make_shared<VTRLIconCache>();
        cache->setLazyLoading(true);
        cache->setMaximumCacheSize(c.capMegabytes);
        QList<std::shared_ptr<VTRLIcon>> icons;
        for (qsizetype i = 0; i < c.sides.size(); ++i) {
            const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nowhere/file%1.txt").arg(i));
            icons.prepend(cache->iconForFileAtURL(url, c.sides[i], c.sides[i], {}));
            ASSERT_FALSE(icons.first()->image().isNull()) << c.what;
        }
        ASSERT_TRUE(serveWhatIsQueued()); // the loads' notices trim the cache
        qsizetype kept = 0;
        for (qsizetype i = 0; i < icons.size(); ++i) {
            const bool loaded = cache->containerForIdentifier(icons[i]->identifier())->cachedImageAvailable();
            EXPECT_EQ(loaded, c.loadedAfter[i]) << c.what << ", position " << i;
            kept += loaded;
        }
        EXPECT_EQ(cache->recencyList().size(), kept) << c.what;
        EXPECT_EQ(cache->numberOfEntries(), icons.size()) << c.what; // entries stay
        // A dropped image is made again when it is read.
        EXPECT_FALSE(icons.last()->image().isNull()) << c.what;
    }
}

TEST(IconCache, CapChangesAndTrimming)
{
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    const auto a = cache->iconForFileAtURL(fileURL("/nowhere/a.txt"), 320, 320, {});
    const auto b = cache->iconForFileAtURL(fileURL("/nowhere/b.txt"), 320, 320, {});
    ASSERT_FALSE(a->image().isNull());
    ASSERT_FALSE(b->image().isNull());
    ASSERT_TRUE(serveWhatIsQueued());
    // Setting the cap alone trims nothing; the explicit form trims at once; zero is ignored.
    cache->setMaximumCacheSize(0);
    EXPECT_TRUE(cache->containerForIdentifier(a->identifier())->cachedImageAvailable());
    cache->setMaxNumberOfCachedIcons(0);
    EXPECT_EQ(cache->maximumCacheSize(), 0u);
    cache->setMaximumCacheSize(50);
    cache->setMaxNumberOfCachedIcons(0);
    EXPECT_EQ(cache->maximumCacheSize(), 50u);
    EXPECT_EQ(cache->recencyList().size(), 2);
    cache->setMaximumCacheSize(0);
    cache->setMaxNumberOfCachedIcons(0); // still 0: no trim
    EXPECT_EQ(cache->recencyList().size(), 2);
    cache->setMaxNumberOfCachedIcons(1);
    EXPECT_EQ(cache->recencyList().size(), 2); // 819,200 bytes fit in one megabyte
    cache->iconForFileAtURL(fileURL("/nowhere/c.txt"), 320, 320, {})->image();
    cache->updateCache();
    EXPECT_EQ(cache->recencyList().size(), 1);
}

TEST(IconCache, DownloadedImages)
{
    DownloadFixture f;
    const QImage picture = solid({48, 48}, QColor(0, 0, 255), QImage::Format_ARGB32);
    f.server.setReply("icon.png", LoopbackHttpServer::Reply::answer(200, png(picture)));
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    bool loaded = false;
    const auto icon =
        cache->iconForFileAtURL(f.server.url(QStringLiteral("icon.png")), [&] { loaded = true; });
    // The server answers only while this thread serves events: the first read, with a
    // handler, cannot wait for the load and answers nothing yet.
    EXPECT_TRUE(icon->image().isNull());
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    const auto container = cache->containerForIdentifier(icon->identifier());
    // The picture as it came, kept in a temporary file that the entry now points at,
    // counting nothing toward the cap.
    EXPECT_TRUE(samePixels(icon->image(), picture));
    EXPECT_EQ(container->occupiedMemory(), 0u);
    EXPECT_TRUE(container->hasTemporaryURL());
    const QString file = container->url().toLocalFile();
    EXPECT_TRUE(file.startsWith(f.tmp() + u'/')) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    // Dropped by trimming and read again: still the downloaded picture.
    container->invalidateImage();
    loaded = false;
    icon->image();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_TRUE(samePixels(icon->image(), picture));
    EXPECT_EQ(f.server.requestCount("icon.png"), 1);

    // Giving the entry another URL deletes the download.
    container->setUrl(fileURL("/nowhere/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(container->hasTemporaryURL());
}

TEST(IconCache, ReleasedEntryDeletesItsDownload)
{
    DownloadFixture f;
    f.server.setReply("icon.png", LoopbackHttpServer::Reply::answer(200, png(solid({8, 8}, Qt::red))));
    QString file;
    {
        auto cache = std::make_shared<VTRLIconCache>();
        cache->setLazyLoading(true);
        bool loaded = false;
        const auto icon =
            cache->iconForFileAtURL(f.server.url(QStringLiteral("icon.png")), [&] { loaded = true; });
        icon->load();
        ASSERT_TRUE(waitUntil([&] { return loaded; }));
        file = cache->containerForIdentifier(icon->identifier())->url().toLocalFile();
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    // The last hold on the entry may be a notice of its load still queued for this
    // thread: the file goes with it.
    EXPECT_FALSE(file.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(file); }));
    EXPECT_TRUE(filesIn(f.tmp()).isEmpty());
}

TEST(IconCache, FailedDownloadLeavesNoImageAndTriesAgain)
{
    DownloadFixture f;
    f.server.setReply("broken.png", LoopbackHttpServer::Reply::answer(200, "not a picture"));
    struct Case
    {
        const char* path;
        int requests;
    };
    for (const Case c : {Case{"missing.png", 1}, Case{"broken.png", 1}}) {
        auto cache = std::make_shared<VTRLIconCache>();
        cache->setLazyLoading(true);
        int runs = 0;
        const auto icon = cache->iconForFileAtURL(f.server.url(QString::fromLatin1(c.path)), [&] { ++runs; });
        icon->load();
        ASSERT_TRUE(waitUntil([&] { return runs == 1; })) << c.path; // the handler runs all the same
        EXPECT_TRUE(icon->image().isNull()) << c.path;
        EXPECT_TRUE(f.server.waitForRequests(f.server.requestCount() + 1)) << c.path; // the read tried again
    }
    // A URL that is neither a file nor the web gets nothing, and fetches nothing.
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    EXPECT_TRUE(cache->iconForFileAtURL(QUrl(QStringLiteral("ftp://127.0.0.1/x.png")))->image().isNull());
}

TEST(IconCache, SlowDownloadBlocksNoReader)
{
    DownloadFixture f;
    // The server answers only while this thread serves events, and not before the delay.
    LoopbackHttpServer::Reply slow = LoopbackHttpServer::Reply::answer(200, png(solid({8, 8}, Qt::green)));
    slow.delayMs = 200;
    f.server.setReply("slow.png", slow);
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    bool loaded = false;
    const auto icon =
        cache->iconForFileAtURL(f.server.url(QStringLiteral("slow.png")), [&] { loaded = true; });
    const auto container = cache->containerForIdentifier(icon->identifier());

    EXPECT_TRUE(icon->image().isNull());
    ASSERT_TRUE(f.server.waitForRequests(1));
    // While the download waits for the answer (this thread serves nothing meanwhile):
    // reads from another thread, and trimming, return.
    auto other = std::async(std::launch::async, [&] {
        const QImage image = cache->imageForIcon(*icon);
        cache->updateCache();
        return std::pair(image.isNull(), container->url());
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [nothing, url] = other.get();
    EXPECT_TRUE(nothing);
    EXPECT_EQ(url, f.server.url(QStringLiteral("slow.png")));

    // The entry gets another URL before the download ends: the download is thrown away.
    const QUrl replaced = fileURL("/nowhere/other.txt");
    container->setUrl(replaced);
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(container->url(), replaced);
    EXPECT_FALSE(container->hasTemporaryURL());
    EXPECT_FALSE(container->cachedImageAvailable());
    EXPECT_TRUE(filesIn(f.tmp()).isEmpty());
}

TEST(IconCache, RemotePicturesFollowTheOneRuleForWebRequests)
{
    DownloadFixture f;
    f.server.setReply("icon.png", LoopbackHttpServer::Reply::answer(200, png(solid({8, 8}, Qt::red))));
    // A redirect to the web over plain http is not followed.
    f.server.setReply("moved.png", {302,
                                    {},
                                    {{"Location", "http://example.invalid/icon.png"}},
                                    0,
                                    LoopbackHttpServer::Behaviour::Answer});
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    struct Case
    {
        QUrl url;
        bool image;
    };
    const Case cases[] = {
        {f.server.url(QStringLiteral("icon.png")), true},   // http to this machine
        {f.server.url(QStringLiteral("moved.png")), false}, // ... redirected elsewhere over http
        {QUrl(QStringLiteral("http://example.invalid/icon.png")), false}, // http elsewhere: never asked
    };
    for (const Case& c : cases) {
        int runs = 0;
        const auto icon = cache->iconForFileAtURL(c.url, [&] { ++runs; });
        icon->load();
        ASSERT_TRUE(waitUntil([&] { return runs == 1; })) << c.url.toString().toStdString();
        // Looked at without reading, which would load a missing picture again.
        EXPECT_EQ(cache->containerForIdentifier(icon->identifier())->cachedImageAvailable(), c.image)
            << c.url.toString().toStdString();
    }
    EXPECT_EQ(f.server.requestCount(), 2);
}

TEST(IconCache, AReadWithoutHandlerNeverFetchesOnTheMainThread)
{
    DownloadFixture f;
    f.server.setReply("icon.png", LoopbackHttpServer::Reply::answer(200, png(solid({8, 8}, Qt::blue))));
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    const auto icon = cache->iconForFileAtURL(f.server.url(QStringLiteral("icon.png")));
    // The read answers at once (the server, on this thread, could not answer a fetch made
    // here); the picture comes through the cache's pool.
    EXPECT_TRUE(icon->image().isNull());
    EXPECT_TRUE(waitUntil([&] { return !icon->image().isNull(); }));
}

TEST(IconCache, QuittingDoesNotWaitForAHangingDownload)
{
    LoopbackHttpServer server;
    server.setReply("hang.png", LoopbackHttpServer::Reply::neverAnswer());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testProgram(QStringLiteral("icon-download")),
                  {server.url(QStringLiteral("hang.png")).toString()});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(server.waitForRequests(1, 30000));
    // Quit while the download hangs: the program ends long before the download's time-out.
    program.write("quit\n");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; },
                          VTRLIconContainer::kDownloadTimeoutMs / 2));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    RecordProperty("exitMilliseconds", int(clock.elapsed()));
}

TEST(IconCache, EveryFixtureApplicationHasAnIcon)
{
    FixtureTree tree;
    ScopedEnvironment environment("XDG_DATA_HOME",
                                  QFile::encodeName(tree.base() + QStringLiteral("/nothing")));
    environment.set("XDG_DATA_DIRS", QFile::encodeName(tree.base() + QStringLiteral("/nothing")));
    const QString apps = tree.path("/Applications");
    QStringList bundles;
    bundles << tree.makeApplication(apps, QStringLiteral("Plain"), QStringLiteral("org.example.plain"));
    bundles << tree.makeApplication(apps, QStringLiteral("Named"), QStringLiteral("org.example.named"),
                                    QStringLiteral("1"),
                                    {{QStringLiteral("CFBundleIconFile"), QStringLiteral("Missing")}});
    const QString withIcon = tree.makeApplication(
        apps, QStringLiteral("Iconic"), QStringLiteral("org.example.iconic"), QStringLiteral("1"),
        {{QStringLiteral("CFBundleIconFile"), QStringLiteral("Iconic.png")}});
    solid({128, 128}, QColor(255, 128, 0), QImage::Format_ARGB32)
        .save(withIcon + "/Contents/Resources/Iconic.png");
    bundles << withIcon;
    auto cache = std::make_shared<VTRLIconCache>();
    cache->setLazyLoading(true);
    for (const QString& bundle : bundles) {
        const QImage image = cache->iconForFileAtURL(QUrl::fromLocalFile(bundle))->image();
        ASSERT_FALSE(image.isNull()) << bundle.toStdString();
        EXPECT_EQ(image.size(), QSize(64, 64));
    }
    // The bundle's own icon file comes before the workspace icon.
    EXPECT_EQ(cache->iconForFileAtURL(QUrl::fromLocalFile(withIcon))->image().pixel(32, 32),
              qRgb(255, 128, 0));
}

TEST(IconCache, FilesSharingAnIconShareOneDecode)
{
    FixtureTree tree;
    // A theme of the fixture only, with a text icon every file below shares.
    ScopedEnvironment environment("XDG_DATA_HOME", QFile::encodeName(tree.base() + QStringLiteral("/data")));
    // The system's type database stays in reach (the type of a file names its icon), its
    // icon themes do not.
    const QString system = tree.base() + QStringLiteral("/system");
    QDir().mkpath(system);
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), system + QStringLiteral("/mime")));
    environment.set("XDG_DATA_DIRS", QFile::encodeName(system));
    const QString theme = tree.base() + QStringLiteral("/data/icons/default");
    tree.writeFile(theme + QStringLiteral("/index.theme"),
                   "[Icon Theme]\nName=default\nDirectories=512x512/mimetypes\n\n"
                   "[512x512/mimetypes]\nSize=512\nType=Scalable\nMinSize=8\nMaxSize=512\n");
    tree.writeFile(theme + QStringLiteral("/512x512/mimetypes/text-plain.png"),
                   png(solid({512, 512}, QColor(0, 128, 255), QImage::Format_ARGB32)));
    QList<QUrl> files;
    for (int i = 0; i < 40; ++i)
        files << QUrl::fromLocalFile(
            tree.writeFile(tree.base() + QStringLiteral("/notes%1.txt").arg(i), "text\n"));

    const quint64 before = platform::WorkspaceIcons::iconFileDecodes();
    // Loads on the cache's pool, several at once.
    auto cache = std::make_shared<VTRLIconCache>();
    int loaded = 0;
    QList<std::shared_ptr<VTRLIcon>> icons;
    for (const QUrl& file : std::as_const(files))
        icons << cache->iconForFileAtURL(file, 64, 64, [&] { ++loaded; });
    ASSERT_TRUE(waitUntil([&] { return loaded == files.size(); }));
    for (const auto& icon : std::as_const(icons))
        EXPECT_EQ(icon->image().pixel(32, 32), qRgb(0, 128, 255));
    EXPECT_EQ(platform::WorkspaceIcons::iconFileDecodes() - before, 1u);

    // Another size of the same icon is a picture of its own.
    auto small = std::make_shared<VTRLIconCache>();
    small->setLazyLoading(true);
    for (const QUrl& file : std::as_const(files))
        EXPECT_FALSE(small->iconForFileAtURL(file, 16, 16, {})->image().isNull());
    EXPECT_EQ(platform::WorkspaceIcons::iconFileDecodes() - before, 2u);
}
