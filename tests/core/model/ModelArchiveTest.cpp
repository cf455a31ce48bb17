/*
 * Checks the keyed archives that model objects are written to, both as a property list and as
 * something to read back. One test archives an object of each listed class, takes the bytes apart
 * with rootOf() and then unarchives them. Another passes an archive through the plistutil tool and
 * reads the XML that comes out. The last takes one archive that reads well, spoils a single value
 * at a time and expects the unarchiver to refuse the result.
 */
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLContainer.h"
#include "core/model/VTRLLanguage.h"
#include "core/model/VTRLModelArchiving.h"
#include "core/model/VTRLPath.h"

#include "tests/support/FixtureTree.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

using platform::PropertyList::Uid;

namespace {

// Used as the expected keys of a plain path and as the start of the lists for classes derived from
// it.
const QStringList kPathKeys{"url",      "localizedURL",     "uti",          "filetype",   "localizedFiletype",
                            "filesize", "modificationDate", "creationDate", "accessDate", "lastUsedDate"};
// Built from kPathKeys, which must stay defined above it: globals of one source file are
// initialized in the order they are defined.
const QStringList kBundleKeys =
    kPathKeys + QStringList{"identifier", "version", "versionsString", "displayName", "localizations"};

// What the tests compare of an archive's root object, taken from the property list and not through
// the unarchiver.
struct ArchivedRoot
{
    QSet<QString> keys;  // the root object's keys, without "$class"
    QStringList classes; // its "$classes"
};

// Follows the archive's references by hand: "$top" holds the root's Uid, which is an index into
// "$objects", and the root's "$class" is another such index. value() answers a default for a
// missing key or an index out of range, so a damaged archive shows up as a mismatch.
ArchivedRoot rootOf(const QByteArray& bytes)
{
    const QVariantMap archive = platform::PropertyList::fromData(bytes).toMap();
    const QVariantList objects = archive.value("$objects").toList();
    const quint64 root = archive.value("$top").toMap().value("root").value<Uid>().value;
    QVariantMap keys = objects.value(qsizetype(root)).toMap();
    // take() also removes "$class", which leaves only the field keys to compare.
    const quint64 cls = keys.take("$class").value<Uid>().value;
    // Kept in a variable because both iterators below must come from the same list.
    const QStringList list = keys.keys();
    return {QSet<QString>(list.begin(), list.end()),
            objects.value(qsizetype(cls)).toMap().value("$classes").toStringList()};
}

} // namespace

// Keys are compared as sets, since QVariantMap sorts its keys and the order of writing is lost
// here. The class chain is compared as a list, so its order from the class itself up to NSObject
// counts.
TEST(ModelArchive, EachClassWritesItsBaseKeysThenItsOwn)
{
    struct Case
    {
        const char* cls;
        QStringList keys;
        QStringList classes;
    } cases[] = {
        {"VTRLPath", kPathKeys, {"VTRLPath", "NSObject"}},
        {"VTRLFile", kPathKeys + QStringList{"md5Hash"}, {"VTRLFile", "VTRLPath", "NSObject"}},
        {"VTRLExecutableFile",
         kPathKeys + QStringList{"md5Hash", "architectures", "deletableArchitectures"},
         {"VTRLExecutableFile", "VTRLFile", "VTRLPath", "NSObject"}},
        {"VTRLDirectory", kPathKeys, {"VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLPackage", kPathKeys, {"VTRLPackage", "VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLBundle", kBundleKeys, {"VTRLBundle", "VTRLPackage", "VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLApplicationBundle",
         kBundleKeys + QStringList{"executableFiles"},
         {"VTRLApplicationBundle", "VTRLBundle", "VTRLPackage", "VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLRelatedApplication",
         kBundleKeys + QStringList{"executableFiles"},
         {"VTRLRelatedApplication", "VTRLApplicationBundle", "VTRLBundle", "VTRLPackage", "VTRLDirectory",
          "VTRLPath", "NSObject"}},
        {"VTRLKernelExtension",
         kBundleKeys + QStringList{"index", "children"},
         {"VTRLKernelExtension", "VTRLBundle", "VTRLPackage", "VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLRelatedFile", kPathKeys, {"VTRLRelatedFile", "VTRLPath", "NSObject"}},
        {"VTRLDuplicate", kPathKeys, {"VTRLDuplicate", "VTRLPath", "NSObject"}},
        {"VTRLRelic", kPathKeys, {"VTRLRelic", "VTRLPath", "NSObject"}},
        {"VTRLMobileDeviceBackup",
         kPathKeys + QStringList{"deviceName", "deviceDisplayName", "osVersion", "date", "displayName"},
         {"VTRLMobileDeviceBackup", "VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLContainer",
         kPathKeys + QStringList{"bundleIdentifier", "contents", "name"},
         {"VTRLContainer", "VTRLDirectory", "VTRLPath", "NSObject"}},
        {"VTRLContainerContent",
         {"rootPaths", "type", "filesize", "directoryURL"},
         {"VTRLContainerContent", "NSObject"}},
        {"VTRLLanguage", {"code", "displayName", "packs", "filesize"}, {"VTRLLanguage", "NSObject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // The lookup is by name, so it also shows that the class can be found by the name an
        // archive carries.
        const VTRLModelClass* cls = VTRLModelClass::named(c.cls);
        ASSERT_NE(cls, nullptr) << "registered";
        const std::shared_ptr<VTRLModelObject> object = cls->create();
        // Only paths get a URL; for VTRLContainerContent and VTRLLanguage the cast gives null. The
        // other fields stay unset, yet their keys are expected in the archive too.
        if (auto path = std::dynamic_pointer_cast<VTRLPath>(object))
            path->setURL(QUrl::fromLocalFile("/a"));
        const QByteArray bytes = VTRLModelArchiving::archivedData(object);
        ASSERT_FALSE(bytes.isEmpty());
        const ArchivedRoot root = rootOf(bytes);
        EXPECT_EQ(root.keys, QSet<QString>(c.keys.begin(), c.keys.end()));
        EXPECT_EQ(root.classes, c.classes);

        // And it reads back as an object of its own class.
        bool ok = false;
        const auto back =
            VTRLModelArchiving::objectOf<VTRLModelObject>(VTRLModelArchiving::unarchivedObject(bytes, &ok));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(back);
        // Compares addresses: the object read back must answer the very class description that
        // named() found.
        EXPECT_EQ(&back->modelClass(), cls);
    }
}

TEST(ModelArchive, PlistutilReadsAModelArchive)
{
    const QString plistutil = QStandardPaths::findExecutable("plistutil");
    // findExecutable() gives an empty string when the tool is not on the search path, and the skip
    // leaves the test at once.
    if (plistutil.isEmpty())
        GTEST_SKIP() << "plistutil (libplist-utils) is not installed";
    auto app = std::make_shared<VTRLApplicationBundle>();
    app->setURL(QUrl::fromLocalFile("/Applications/Foo.app"));
    app->setIdentifier("com.example.foo");
    auto exe = std::make_shared<VTRLExecutableFile>();
    exe->setURL(QUrl::fromLocalFile("/Applications/Foo.app/Contents/MacOS/Foo"));
    exe->setArchitectures({"arm64"});
    // Nesting an executable in the application makes the archive hold a second model object and a
    // collection.
    app->setExecutableFiles({exe});

    FixtureTree fx;
    const QString path = fx.homePath("app.archive");
    fx.writeFile(path, VTRLModelArchiving::archivedData(app));
    QProcess process;
    process.start(plistutil, {"-i", path});
    // Gives up after 10 seconds, and also fails when the process could not be started.
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0);
    const QByteArray xml = process.readAllStandardOutput();
    // Looks for pieces of text only, so neither their order nor their place in the XML is checked.
    for (const char* expected :
         {"<string>NSKeyedArchiver</string>", "<key>$top</key>", "<key>root</key>", "<key>$classname</key>",
          "<string>VTRLApplicationBundle</string>", "<string>VTRLExecutableFile</string>",
          "<string>NSSet</string>", "<key>executableFiles</key>", "<key>identifier</key>",
          "<string>com.example.foo</string>", "<key>architectures</key>", "<string>arm64</string>",
          "<key>url</key>"})
        EXPECT_TRUE(xml.contains(expected)) << expected;

    // Reads the tool's XML and not the archive written above, so the unarchiver has to accept the
    // XML form as well.
    auto back = VTRLModelArchiving::unarchivedRoot<VTRLApplicationBundle>(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identifier(), "com.example.foo");
}

TEST(ModelArchive, ValuesOfTheWrongTypeAreRefused)
{
    auto base = std::make_shared<VTRLApplicationBundle>();
    base->setURL(QUrl::fromLocalFile("/Applications/Foo.app"));
    base->setFilesize(5);
    auto exe = std::make_shared<VTRLExecutableFile>();
    exe->setURL(QUrl::fromLocalFile("/Applications/Foo.app/Contents/MacOS/Foo"));
    base->setExecutableFiles({exe});
    const QByteArray good = VTRLModelArchiving::archivedData(base);
    // The unedited archive has to read, or the refusals below would prove nothing about the edits.
    ASSERT_TRUE(VTRLModelArchiving::unarchivedRoot<VTRLApplicationBundle>(good));

    // Rewrites the archive's objects and reads it again.
    auto edited = [&](const std::function<void(QVariantList&, QVariantMap & root)>& edit) {
        // Parsed afresh from the good bytes on each call, so one edit does not carry over into the
        // next.
        QVariantMap archive = platform::PropertyList::fromData(good).toMap();
        QVariantList objects = archive.value("$objects").toList();
        const qsizetype rootIndex = qsizetype(archive.value("$top").toMap().value("root").value<Uid>().value);
        QVariantMap root = objects[rootIndex].toMap();
        edit(objects, root);
        // The edit worked on a copy of the root, which goes back only now. Its index still holds
        // because the edits only append to the list.
        objects[rootIndex] = root;
        archive["$objects"] = objects;
        // Starts as true, so a refusal counts only if the unarchiver clears it.
        bool ok = true;
        const QVariant v = VTRLModelArchiving::unarchivedObject(
            platform::PropertyList::toData(archive, platform::PropertyList::Format::Binary), &ok);
        return !ok && !v.isValid();
    };
    auto uid = [](qsizetype i) { return QVariant::fromValue(Uid{quint64(i)}); };
    // Appends a class description and returns a reference to it, so the list is one longer after
    // the call.
    auto classNamed = [&](QVariantList& objects, const QString& name) {
        objects.append(QVariantMap{{"$classname", name}, {"$classes", QStringList{name, "NSObject"}}});
        return uid(objects.size() - 1);
    };

    EXPECT_TRUE(edited([&](QVariantList& objects, QVariantMap& root) {
        objects.append(QStringLiteral("file:///not/a/url/object"));
        root["url"] = uid(objects.size() - 1);
    })) << "a string where a URL belongs";
    EXPECT_TRUE(edited([&](QVariantList& objects, QVariantMap& root) {
        objects.append(qint64(-1));
        root["filesize"] = uid(objects.size() - 1);
    })) << "a negative size";
    EXPECT_TRUE(edited([&](QVariantList& objects, QVariantMap& root) {
        objects.append(QStringLiteral("Foo"));
        root["executableFiles"] = uid(objects.size() - 1);
    })) << "a string where an array belongs";
    EXPECT_TRUE(edited([&](QVariantList& objects, QVariantMap& root) {
        // An array holding a plain path where executables belong.
        objects.append(QVariantMap{{"$class", classNamed(objects, "VTRLPath")}});
        // classNamed() runs before the outer append. From n objects, the class lands at n and the
        // path at n + 1; then the NSArray class takes n + 2 and the array n + 3.
        const qsizetype path = objects.size() - 1;
        objects.append(
            QVariantMap{{"NS.objects", QVariantList{uid(path)}}, {"$class", classNamed(objects, "NSArray")}});
        root["executableFiles"] = uid(objects.size() - 1);
    })) << "an object of the wrong class in an array";
    EXPECT_TRUE(edited([&](QVariantList& objects, QVariantMap& root) {
        // The fields stay as they were; only the class name is one that cannot be looked up.
        root["$class"] = classNamed(objects, "VTRLNoSuchClass");
    })) << "an unknown class";
    // The string sits directly in the root, where a Uid into "$objects" is expected.
    EXPECT_TRUE(edited([&](QVariantList&, QVariantMap& root) { root["url"] = QStringLiteral("inline"); }))
        << "a value that is not a reference";
}
