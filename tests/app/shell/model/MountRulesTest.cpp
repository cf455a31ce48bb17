/*
 * Checks how a set of file URLs is counted by kind, whether it can be mounted, which panes it is
 * offered to and in what form the items are handed over. The Items fixture makes real files and
 * folders in a temporary directory, and its Protection supplies the answers about signed and
 * protected applications. Most tests turn a table's names into URLs and compare the result row by
 * row. The last two work on made-up paths and create nothing.
 */
#include "app/shell/model/MountRules.h"
#include "core/protection/VTRLBundleProtectionManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace MountRules;

// Every kind of item the router meets: signed and unsigned applications, one on a
// protected path, documents, folders, a package that is not an application, archives and
// a path where nothing is.
class Items
{
public:
    Items()
    {
        for (const char* app : {"Signed.app", "Signed2.app", "Plain.app", "Plain2.app", "System.app"})
            makeApplication(QString::fromLatin1(app));
        // This folder is what sets the signed applications apart from the plain ones. System.app
        // gets none, so it counts as protected through its path and not through a signature.
        QDir().mkpath(path("Signed.app/Contents/_CodeSignature"));
        QDir().mkpath(path("Signed2.app/Contents/_CodeSignature"));
        for (const char* file : {"doc.txt", "doc2.txt", "x.VXA", "a.vxa", "b.vxa"})
            write(QString::fromLatin1(file));
        // Tool.bundle is a folder on disk, yet the tests expect it to be treated as a document.
        // The name "missing" used in the tables is deliberately not made here.
        for (const char* folder : {"dir1", "dir2", "dir3", "Tool.bundle/Contents"})
            QDir().mkpath(path(folder));
    }

    QUrl url(const char* name) const { return QUrl::fromLocalFile(path(name)); }
    QList<QUrl> urls(std::initializer_list<const char*> names) const
    {
        QList<QUrl> list;
        for (const char* name : names)
            list.append(url(name));
        return list;
    }
    // Signed as the bundle protection manager says; "System.app" protected through the
    // injected predicate.
    Protection protection() const
    {
        const QUrl system = url("System.app");
        // The URL is captured by value because the predicate is used after this function has
        // returned.
        return {[](const QUrl& u) { return VTRLBundleProtectionManager().isCodeSignedBundleAtURL(u); },
                [system](const QUrl& u) { return u == system; }};
    }

private:
    QString path(const char* name) const { return path(QString::fromLatin1(name)); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void write(const QString& name) const
    {
        QFile file(path(name));
        // A failed ASSERT_TRUE leaves this function alone: the test is marked as failed, but the
        // constructor goes on to the next item.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content\n");
    }
    void makeApplication(const QString& name) const
    {
        // The folders must come first, since opening a file for writing does not create its
        // parents.
        QDir().mkpath(path(name + QStringLiteral("/Contents/MacOS")));
        write(name + QStringLiteral("/Contents/Info.plist"));
    }
    // Removes the directory and its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST(MountRules, TheCensusCountsEachKindOnce)
{
    Items items;
    struct Case
    {
        std::initializer_list<const char*> names;
        QMap<QString, int> expected;
    };
    // Packages and archives count as data, and a path where nothing is counts under the empty key.
    // A URL given twice counts once. Kinds that do not occur have no entry, so an empty set gives
    // an empty map and not zeros.
    const Case cases[] = {
        {{"Signed.app", "Plain.app", "doc.txt"}, {{kApplicationKey, 2}, {kDataKey, 1}}},
        {{"Tool.bundle", "x.VXA"}, {{kDataKey, 2}}},
        {{"dir1", "dir2", "missing"}, {{kDirectoryKey, 2}, {QString(), 1}}},
        {{"doc.txt", "doc.txt"}, {{kDataKey, 1}}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(census(items.urls(c.names)), c.expected) << *c.names.begin();
}

TEST(MountRules, WhatTheRouterTakes)
{
    Items items;
    struct Case
    {
        std::initializer_list<const char*> names;
        bool expected;
    };
    // Documents, packages and archives are taken one at a time, folders in any of the numbers
    // tried, and a document mixed with a folder is refused. A single signed application is taken,
    // but a larger set needs an application that is neither signed nor protected: Signed.app
    // passes with Plain.app and fails with System.app.
    const Case cases[] = {
        {{"x.VXA"}, true},
        {{"a.vxa", "b.vxa"}, false},
        {{"doc.txt"}, true},
        {{"doc.txt", "doc2.txt"}, false},
        {{"Tool.bundle"}, true},
        {{"dir1", "dir2", "dir3"}, true},
        {{"doc.txt", "dir1"}, false},
        {{"Signed.app"}, true},
        {{"Signed.app", "Signed2.app"}, false},
        {{"Signed.app", "Plain.app"}, true},
        {{"Signed.app", "System.app"}, false},
        {{"missing"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const QList<QUrl> urls = items.urls(c.names);
        // The table contains an empty set, and first() may not be called on an empty list.
        EXPECT_EQ(canMount(urls, items.protection()), c.expected)
            << (urls.isEmpty() ? std::string("{}") : urls.first().fileName().toStdString()) << " +"
            << urls.size() - 1;
    }
}

TEST(MountRules, WhichPanesFitAndWhatTheyGet)
{
    Items items;
    // The form in which the route hands over its items: an invalid variant, a single URL, or the
    // sorted list made by itemSet.
    enum class Item
    {
        None,
        One,
        Set
    };
    struct Case
    {
        std::initializer_list<const char*> names;
        QStringList targets;
        Item item;
    };
    // Documents decide before applications, and applications before folders. The targets follow
    // the number of items of the deciding kind, while the form follows the whole set: "dir1" with
    // "missing" has one folder and so keeps the related applications pane, which two folders lose,
    // but its two items arrive as a Set. Routing is a separate question from canMount, which
    // refuses a.vxa with b.vxa although a pane is named for them here. Two signed applications get
    // no pane by themselves, but do once a folder is added.
    const Case cases[] = {
        {{"x.VXA"}, {kArchiveConverterPath}, Item::One},
        {{"a.vxa", "b.vxa"}, {kRelatedApplicationsPath}, Item::Set},
        {{"doc.txt"}, {kRelatedApplicationsPath}, Item::One},
        {{"doc.txt", "dir1"}, {kRelatedApplicationsPath}, Item::Set},
        // A document wins wherever it lies in the set, after applications, folders or
        // items of no kind as well as before them.
        {{"Plain.app", "Signed.app", "doc.txt"}, {kRelatedApplicationsPath}, Item::Set},
        {{"missing", "dir1", "doc.txt", "Plain.app"}, {kRelatedApplicationsPath}, Item::Set},
        {{"dir1", "dir2", "missing", "x.VXA"}, {kRelatedApplicationsPath}, Item::Set},
        {{"Signed.app", "Tool.bundle"}, {kRelatedApplicationsPath}, Item::Set},
        {{"Tool.bundle"}, {kRelatedApplicationsPath}, Item::One},
        {{"Signed.app"}, {kApplicationsPath}, Item::One},
        {{"System.app"}, {kApplicationsPath}, Item::One},
        {{"Plain.app"}, {kApplicationsPath, kUniversalBinariesPath, kLanguagesPath}, Item::One},
        {{"Signed.app", "Plain.app"}, {kUniversalBinariesPath, kLanguagesPath}, Item::Set},
        {{"dir1"},
         {kDuplicateFilesPath, kEmptyFoldersPath, kDiskUsagePath, kRelatedApplicationsPath},
         Item::One},
        {{"dir1", "dir2"}, {kDuplicateFilesPath, kEmptyFoldersPath, kDiskUsagePath}, Item::Set},
        {{"Signed.app", "Signed2.app"}, {}, Item::None},
        {{"missing"}, {}, Item::None},
        {{"Plain.app", "missing"}, {kApplicationsPath, kUniversalBinariesPath, kLanguagesPath}, Item::Set},
        {{"dir1", "missing"},
         {kDuplicateFilesPath, kEmptyFoldersPath, kDiskUsagePath, kRelatedApplicationsPath},
         Item::Set},
        {{"Plain.app", "dir1"}, {kApplicationsPath, kUniversalBinariesPath, kLanguagesPath}, Item::Set},
        {{"Signed.app", "Signed2.app", "dir1"}, {kUniversalBinariesPath, kLanguagesPath}, Item::Set},
    };
    for (const Case& c : cases) {
        const QList<QUrl> urls = items.urls(c.names);
        // Each row needs at least one name, because first() is called without a check.
        const std::string name =
            urls.first().fileName().toStdString() + " +" + std::to_string(urls.size() - 1);
        const Route r = route(urls, items.protection());
        EXPECT_EQ(r.targets, c.targets) << name;
        // The form is checked along with the value: a variant holding the other form converts to
        // an empty URL or list and fails the comparison.
        switch (c.item) {
        case Item::None:
            EXPECT_FALSE(r.item.isValid()) << name;
            break;
        case Item::One:
            EXPECT_EQ(r.item.value<QUrl>(), urls.first()) << name;
            break;
        case Item::Set:
            // The expected list comes from itemSet itself, so this shows that the route uses it.
            // The sorting is checked by the next test.
            EXPECT_EQ(r.item.value<QList<QUrl>>(), itemSet(urls)) << name;
            break;
        }
    }
}

TEST(MountRules, TheItemSetIsSortedWithEachItemOnce)
{
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/x/a"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/x/b"));
    const QUrl c = QUrl::fromLocalFile(QStringLiteral("/x/c"));
    const struct
    {
        QList<QUrl> urls;
        QList<QUrl> expected;
    } cases[] = {
        {{a, b, c}, {a, b, c}},
        {{c, a, b}, {a, b, c}},
        {{a, a, b}, {a, b}},
        {{a, b, b}, {a, b}},
        {{b, a, b}, {a, b}},
        {{a}, {a}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemSet(c.urls), c.expected) << c.urls.size() << " items";
}

TEST(MountRules, TheArchiveTestWantsExactlyOneVxaInAnyCase)
{
    const struct
    {
        QList<QUrl> urls;
        bool expected;
    } cases[] = {
        {{QUrl::fromLocalFile(QStringLiteral("/x/backup.vXa"))}, true},
        {{QUrl::fromLocalFile(QStringLiteral("/x/backup.vxa.txt"))}, false},
        {{QUrl::fromLocalFile(QStringLiteral("/x/vxa"))}, false},
        {{QUrl::fromLocalFile(QStringLiteral("/x/a.vxa")), QUrl::fromLocalFile(QStringLiteral("/x/a.vxa"))},
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isArchive(c.urls), c.expected) << c.urls.first().toString().toStdString();
}

} // namespace
