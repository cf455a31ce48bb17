#include "core/model/VTRLBundle.h"
#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLModelObservation.h"
#include "core/model/VTRLPath.h"
#include "core/support/VTRLURLLocalizationCache.h"

#include "tests/support/WaitUntil.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::shared_ptr<VTRLPath> pathAt(const QString& text)
{
    auto path = std::make_shared<VTRLPath>();
    path->setURL(QUrl(text));
    return path;
}

QDateTime utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(8, 9, 10, 500), QTimeZone::utc());
}

} // namespace

TEST(VTRLPath, SetURLDropsOneTrailingSlash)
{
    struct Case
    {
        const char* given;
        const char* stored;
    } cases[] = {
        {"file:///a/b/", "file:///a/b"},
        {"file:///a//", "file:///a/"},
        {"file:///a/b", "file:///a/b"},
        {"file:///", "file:///"},
        {"file://localhost/", "file://localhost/"},
        {"file:///a%20b/", "file:///a%20b"},
        {"https://example.org/", "https://example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto path = pathAt(QString::fromLatin1(c.given));
        EXPECT_EQ(path->url().toString(QUrl::FullyEncoded), QString::fromLatin1(c.stored));
        EXPECT_EQ(path->hash(), size_t(qHash(QUrl(QString::fromLatin1(c.stored)), 0)))
            << "the hash is that of the stored form";
    }
    EXPECT_EQ(pathAt("file:///a%20b/")->url(), QUrl::fromLocalFile("/a b"));

    auto path = pathAt("file:///a");
    path->setURL(QUrl());
    EXPECT_TRUE(path->url().isEmpty());
    EXPECT_EQ(path->hash(), 0u);
    EXPECT_TRUE(path->filename().isNull());
    EXPECT_TRUE(path->parentDirectoryURL().isEmpty());
    EXPECT_FALSE(path->value("filename").isValid());
}

TEST(VTRLPath, DerivedNames)
{
    auto path = pathAt("file:///Users/x/My%20File.txt");
    path->setLocalizedURL(QUrl::fromLocalFile("/Benutzer/x/Meine Datei.txt"));
    EXPECT_EQ(path->filename(), "My File.txt");
    EXPECT_EQ(path->parentDirectoryURL(), QUrl("file:///Users/x/"));
    EXPECT_EQ(path->localizedFilename(), "Meine Datei.txt");
    EXPECT_EQ(path->localizedParentDirectoryURL(), QUrl::fromLocalFile("/Benutzer/x/"));
    EXPECT_EQ(pathAt("file:///")->filename(), "/");
}

TEST(VTRLPath, EqualityIsByClassThenUrlAndAsymmetric)
{
    auto path = pathAt("file:///Applications/Foo.app");
    auto bundle = std::make_shared<VTRLBundle>();
    bundle->setURL(QUrl("file:///Applications/Foo.app/"));

    EXPECT_TRUE(path->isEqual(bundle)) << "a bundle is of the path's class";
    EXPECT_FALSE(bundle->isEqual(path)) << "a path is not of the bundle's class";
    EXPECT_EQ(path->hash(), bundle->hash());

    EXPECT_FALSE(path->isEqual(pathAt("file:///Applications/foo.app")));
    EXPECT_FALSE(path->isEqual(nullptr));

    auto noUrl = std::make_shared<VTRLPath>();
    EXPECT_FALSE(noUrl->isEqual(std::make_shared<VTRLPath>())) << "a path without URL equals nothing";
    EXPECT_FALSE(noUrl->isEqual(noUrl));

    // Sets look members up by value.
    VTRLPathSet set{path};
    EXPECT_TRUE(set.contains(pathAt("file:///Applications/Foo.app")));
    EXPECT_EQ(set.size(), 1u);
    set.insert(pathAt("file:///Applications/Foo.app/"));
    EXPECT_EQ(set.size(), 1u);
}

TEST(VTRLPath, CopySharesValuesButNotTheAnnotationDictionary)
{
    auto original = std::make_shared<VTRLBundle>();
    original->setURL(QUrl::fromLocalFile("/Applications/Foo.app"));
    original->setLocalizedURL(QUrl::fromLocalFile("/Programme/Foo.app"));
    original->setUTI("com.apple.application-bundle");
    original->setFiletype("app");
    original->setLocalizedFiletype("Application");
    original->setFilesize(4096);
    original->setModificationDate(utc(2020, 1, 2));
    original->setCreationDate(utc(2019, 1, 2));
    original->setAccessDate(utc(2021, 1, 2));
    original->setLastUsedDate(utc(2022, 1, 2));
    original->setPathProtection(4 | 8);
    original->setSelected(true);
    original->setIdentifier("com.example.foo");
    original->customAttributes().insert("linkURL", QUrl::fromLocalFile("/target"));

    auto copy = VTRLCopyOf(*original);
    ASSERT_TRUE(copy);
    EXPECT_EQ(&copy->modelClass(), &VTRLBundle::staticModelClass()) << "a copy is of the receiver's class";
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->isEqual(original));
    EXPECT_TRUE(original->isEqual(copy));
    EXPECT_EQ(copy->hash(), original->hash());
    EXPECT_EQ(copy->pathProtection(), 12);
    EXPECT_TRUE(copy->selected());
    EXPECT_EQ(copy->localizedURL(), original->localizedURL());
    EXPECT_EQ(copy->uti(), original->uti());
    EXPECT_EQ(copy->filesize(), std::optional<quint64>(4096));
    EXPECT_EQ(copy->lastUsedDate(), utc(2022, 1, 2));
    EXPECT_EQ(copy->identifier(), "com.example.foo");
    EXPECT_EQ(copy->customAttributes().value("linkURL").toUrl(), QUrl::fromLocalFile("/target"));

    copy->customAttributes().insert("cachedTooltip", "tip");
    EXPECT_FALSE(original->customAttributes().contains("cachedTooltip"));
}

TEST(VTRLPath, ArchiveRoundTripKeepsTheTenKeysOnly)
{
    auto original = std::make_shared<VTRLPath>();
    original->setURL(QUrl::fromLocalFile("/Users/x/Library/Caches/com.example"));
    original->setLocalizedURL(QUrl::fromLocalFile("/Benutzer/x/Library/Caches/com.example"));
    original->setUTI("public.folder");
    original->setFiletype("fold");
    original->setLocalizedFiletype("Folder");
    original->setFilesize(123456789012ull);
    original->setModificationDate(utc(2020, 1, 2));
    original->setCreationDate(utc(2019, 1, 2));
    original->setAccessDate(utc(2021, 1, 2));
    original->setLastUsedDate(utc(2022, 1, 2));
    original->setPathProtection(1);
    original->setSelected(true);
    original->customAttributes().insert("cachedTooltip", "tip");

    auto back = VTRLModelArchiving::unarchivedRoot<VTRLPath>(VTRLModelArchiving::archivedData(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(&back->modelClass(), &VTRLPath::staticModelClass());
    EXPECT_EQ(back->url(), original->url());
    EXPECT_EQ(back->hash(), original->hash());
    EXPECT_EQ(back->localizedURL(), original->localizedURL());
    EXPECT_EQ(back->uti(), "public.folder");
    EXPECT_EQ(back->filetype(), "fold");
    EXPECT_EQ(back->localizedFiletype(), "Folder");
    EXPECT_EQ(back->filesize(), std::optional<quint64>(123456789012ull));
    EXPECT_EQ(back->modificationDate(), utc(2020, 1, 2));
    EXPECT_EQ(back->creationDate(), utc(2019, 1, 2));
    EXPECT_EQ(back->accessDate(), utc(2021, 1, 2));
    EXPECT_EQ(back->lastUsedDate(), utc(2022, 1, 2));
    EXPECT_FALSE(back->selected());
    EXPECT_EQ(back->pathProtection(), 0);
    EXPECT_EQ(back->icon(), nullptr);
    EXPECT_TRUE(back->customAttributes().isEmpty());

    // Empty fields stay empty.
    auto empty = VTRLModelArchiving::unarchivedRoot<VTRLPath>(
        VTRLModelArchiving::archivedData(std::make_shared<VTRLPath>()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->url().isEmpty());
    EXPECT_TRUE(empty->uti().isNull());
    EXPECT_FALSE(empty->filesize().has_value());
    EXPECT_FALSE(empty->creationDate().isValid());
}

TEST(VTRLPath, ALocalizedURLKeptInTheCacheReadsArchivesAndCopiesAsTheURL)
{
    const auto cache = std::make_shared<VTRLURLLocalizationCache>();
    const QUrl location = QUrl::fromLocalFile("/usr/share/My Folder/file.txt");
    const QUrl localized = cache->localizedURL(location).value_or(QUrl());
    auto original = std::make_shared<VTRLPath>();
    original->setURL(location);
    original->setLocalizedURL(cache->cachedLocalizedURL(location));

    EXPECT_EQ(original->localizedURL(), localized);
    EXPECT_EQ(original->value("localizedURL"), QVariant(localized));
    EXPECT_EQ(original->localizedFilename(), "file.txt");
    EXPECT_EQ(original->localizedParentDirectoryURL(), localized.adjusted(QUrl::RemoveFilename));
    EXPECT_EQ(original->copy() ? std::static_pointer_cast<VTRLPath>(original->copy())->localizedURL()
                               : QUrl(),
              localized);
    auto back = VTRLModelArchiving::unarchivedRoot<VTRLPath>(VTRLModelArchiving::archivedData(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->localizedURL(), localized);

    original->setLocalizedURL(VTRLCachedLocalizedURL());
    EXPECT_TRUE(original->localizedURL().isEmpty());
    EXPECT_FALSE(original->value("localizedURL").isValid());
}

TEST(VTRLPath, CompareOrdersByCaseSensitivePath)
{
    QList<std::shared_ptr<VTRLPath>> paths{pathAt("file:///b"), pathAt("file:///B"), pathAt("file:///a/z"),
                                           pathAt("file:///a")};
    std::sort(paths.begin(), paths.end(), [](const auto& x, const auto& y) { return x->compare(*y) < 0; });
    QStringList order;
    for (const auto& p : paths)
        order.append(p->url().path());
    EXPECT_EQ(order, (QStringList{"/B", "/a", "/a/z", "/b"}));
    EXPECT_EQ(pathAt("file:///a")->compare(*pathAt("file:///a/")), 0);
}

TEST(VTRLPath, KeyLookup)
{
    auto path = pathAt("file:///a/b.txt");
    path->setFilesize(7);
    struct Case
    {
        const char* key;
        QVariant expected;
    } cases[] = {
        {"url", QUrl("file:///a/b.txt")},
        {"filename", QStringLiteral("b.txt")},
        {"filesize", QVariant::fromValue(quint64(7))},
        {"selected", false},
        {"pathProtection", 0},
        {"uti", QVariant()},
        {"noSuchKey", QVariant()},
        {"identifier", QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(path->value(c.key), c.expected);
    }
}

TEST(VTRLPath, SelectedIsAnnouncedOnEverySetButNeverFromTheDestructor)
{
    auto path = pathAt("file:///a");
    QStringList seen;
    VTRLModelObservation observation(path, "selected", [&](const QString& key) { seen.append(key); });
    path->setSelected(false);
    path->setSelected(false);
    path->setUTI("public.data"); // another key: not seen by this observer
    EXPECT_EQ(seen, (QStringList{"selected", "selected"}));

    int calls = 0;
    path->addObserver({}, [&](const QString&) { ++calls; });
    path->setSelected(true);
    EXPECT_EQ(calls, 1);
    path.reset();
    EXPECT_EQ(calls, 1) << "a dying path is never handed to observers";
    observation.reset(); // the object is gone: nothing to remove, nothing breaks

    auto other = pathAt("file:///b");
    int removedCalls = 0;
    {
        VTRLModelObservation scoped(other, "selected", [&](const QString&) { ++removedCalls; });
    }
    other->setSelected(true);
    EXPECT_EQ(removedCalls, 0);
}

TEST(VTRLPath, NoObserverCallRunsOrStartsOnceItsRemovalReturned)
{
    using Delivery = VTRLModelObject::ObserverDelivery;
    for (const Delivery delivery : {Delivery::ChangingThread, Delivery::MainThread}) {
        SCOPED_TRACE(int(delivery));
        struct Watch
        {
            std::atomic<int> calls{0};
            std::atomic<int> late{0}; // calls that ran after removeObserver() returned
            std::atomic<bool> removing{false};
            std::atomic<bool> removed{false};
        };
        auto watch = std::make_shared<Watch>(); // outlives any call that went astray
        auto path = pathAt("file:///a");
        const auto token = path->addObserver(
            "selected",
            [watch](const QString&) {
                ++watch->calls;
                // A call under way while the removal runs lingers, so a removal that did
                // not wait for it would return in the meantime.
                for (int i = 0; i < 1000 && watch->removing && !watch->removed; ++i)
                    std::this_thread::yield();
                if (watch->removed)
                    ++watch->late;
            },
            delivery);
        std::atomic<int> announced{0};
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            while (!stop) {
                path->setSelected(true);
                ++announced;
            }
        });
        ASSERT_TRUE(waitUntil([&] { return watch->calls >= 20; }));
        watch->removing = true;
        path->removeObserver(token);
        watch->removed = true;
        // Changes go on being announced, and calls queued for the main thread come due.
        const int atRemoval = announced;
        EXPECT_TRUE(waitUntil([&] { return announced >= atRemoval + 200; }));
        stop = true;
        worker.join();
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(watch->late, 0);
    }
}

// The locked fields may be read on one thread while another writes them; without the
// lock, copying a string while it is replaced races on its reference count.
TEST(VTRLPath, LockedFieldsSurviveConcurrentReadsAndWrites)
{
    auto path = pathAt("file:///a");
    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            path->setUTI(QStringLiteral("public.item.%1").arg(i));
            path->setModificationDate(QDateTime::fromSecsSinceEpoch(i, QTimeZone::utc()));
        }
        done = true;
    });
    qsizetype reads = 0;
    while (!done) {
        const QString uti = path->uti();
        EXPECT_TRUE(uti.isNull() || uti.startsWith(QLatin1String("public.item.")));
        reads += path->modificationDate().isValid() ? 1 : 0;
    }
    writer.join();
    (void)reads;
    EXPECT_EQ(path->uti(), QStringLiteral("public.item.%1").arg(kRounds - 1));
}
