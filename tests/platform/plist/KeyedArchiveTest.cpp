/*
 * Checks the keyed archive writer and reader by sending values through both, and by giving the
 * reader archives put together by hand. Values are first written with archivedData and read back
 * with unarchivedObject. Other tests use archiveOf to lay out an object table directly, where
 * objects refer to each other by index and the root is normally index 1. Failure has one form on
 * each side: the writer gives empty bytes, and the reader clears its ok flag and gives an invalid
 * value. Classes of their own need a resolver, which Node and resolveNode supply.
 */
#include "platform/plist/KeyedArchiver.h"
#include "platform/plist/KeyedUnarchiver.h"

#include "tests/support/FixtureTree.h"

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace platform;
using PropertyList::Uid;

namespace {

// Wrapped as a Uid so that the property list holds a reference to the object table. A plain
// integer in the same place would be a value, not a reference.
QVariant uid(quint64 v)
{
    return QVariant::fromValue(Uid{v});
}

// The class's own name comes first in "$classes" and its parent follows, so classEntry("NSArray")
// lists NSArray, then NSObject.
QVariant classEntry(const QString& name)
{
    return QVariantMap{{"$classname", name}, {"$classes", QStringList{name, "NSObject"}}};
}

// A keyed archive in the standard layout around the given objects (index 0 is "$null").
QByteArray archiveOf(const QVariantList& objects, quint64 root = 1)
{
    // "$null" takes index 0, so the first given object gets index 1, which is why root defaults to
    // 1. archiveOf({x}, 7) therefore names index 7 in a table whose last index is 1.
    QVariantList all{QStringLiteral("$null")};
    all += objects;
    return PropertyList::toData(QVariantMap{{"$archiver", "NSKeyedArchiver"},
                                            {"$version", qint64(100000)},
                                            {"$top", QVariantMap{{"root", uid(root)}}},
                                            {"$objects", all}},
                                PropertyList::Format::Binary);
}

// Passes no resolver, so it suits values the reader knows by itself. Its checks do not stop the
// test: after a failure the caller still gets whatever was read, possibly an invalid variant.
QVariant roundTrip(const QVariant& value, PropertyList::Format format = PropertyList::Format::Binary)
{
    const QByteArray bytes = KeyedArchive::archivedData(value, format);
    EXPECT_FALSE(bytes.isEmpty());
    bool ok = false;
    QVariant back = KeyedArchive::unarchivedObject(bytes, {}, &ok);
    EXPECT_TRUE(ok);
    return back;
}

// The flag starts as true, so a reader that left it alone would not count as refusing. The value
// alone is not enough either: a nil root also reads as an invalid variant, but with the flag set.
bool refused(const QByteArray& bytes, const KeyedArchive::ClassResolver& resolver = {})
{
    bool ok = true;
    const QVariant v = KeyedArchive::unarchivedObject(bytes, resolver, &ok);
    return !ok && !v.isValid();
}

// A small class of its own: a name and an optional child.
class Node : public KeyedArchivable
{
public:
    QString name;
    // Shared, so two parents can hold one child and a node can hold itself. A test that makes such
    // a circle has to break it again, or the nodes are never freed.
    std::shared_ptr<Node> child;
    // The first name is the one resolveNode compares with.
    QStringList archivedClassNames() const override { return {"TestNode", "NSObject"}; }
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        // These two keys must be the same as those resolveNode reads.
        coder.encodeObject(name, "name");
        coder.encodeObject(KeyedArchive::object(child), "child");
    }
};

// Builds a Node for its class name and returns null for other names. Decoding "child" can lead
// back here for the next node, so a chain of nodes is built from the outside in.
KeyedArchive::Object resolveNode(const QString& className, KeyedUnarchiver& coder)
{
    if (className != "TestNode")
        return nullptr;
    auto node = std::make_shared<Node>();
    node->name = coder.decodeString("name");
    // The cast gives null for a nil child as well as for an object of another class, so the end of
    // a chain needs no case of its own.
    node->child = std::dynamic_pointer_cast<Node>(coder.decodeArchivable("child"));
    return node;
}

} // namespace

TEST(KeyedArchive, ValuesRoundTripInBothFormats)
{
    // The 250 milliseconds show whether the fraction of a second survives. A quarter of a second
    // has an exact binary form, so comparing for equality is fair for a time stored as a
    // floating-point number.
    const QDateTime date(QDate(2019, 7, 1), QTime(12, 30, 15, 250), QTimeZone::utc());
    const QUrl spaced = QUrl::fromLocalFile("/Users/a b/Library/Grüße");
    struct Case
    {
        const char* name;
        QVariant value;
    } cases[] = {
        {"string", QStringLiteral("Grüße")},
        {"empty string", QString("")},
        {"true", true},
        {"integer", qint64(-42)},
        {"large integer", qint64(1) << 40},
        {"real", 2.5},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"date with milliseconds", date},
        {"file url with space", spaced},
        {"web url", QUrl("https://example.org/a?b=c")},
        {"array", QVariantList{QStringLiteral("a"), qint64(1), QVariantList{}}},
        {"dictionary", QVariantMap{{"k", QStringLiteral("v")}, {"n", QVariantMap{{"x", 1.5}}}}},
    };
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QVariant back = roundTrip(c.value, format);
            // Values are compared by kind. The list branch looks just at the count, and 3 is the
            // size of the one array case: a string, a number and an empty list. A further array
            // case of another length would need its own expectation.
            if (c.value.typeId() == QMetaType::QDateTime)
                EXPECT_EQ(back.toDateTime(), c.value.toDateTime());
            else if (c.value.typeId() == QMetaType::QVariantList)
                EXPECT_EQ(back.toList().size(), 3);
            else
                EXPECT_EQ(back, c.value) << back.typeName();
        }
    }
}

// Nil and null are different things here: nil is the absence of a value and reads as an invalid
// variant, while null is a value that isNull recognises.
TEST(KeyedArchive, NilNullSetsAndUrlKeyedDictionaries)
{
    bool ok = false;
    // The validity of the result cannot tell this archive from a refused one, so the flag is
    // checked as well.
    EXPECT_FALSE(KeyedArchive::unarchivedObject(KeyedArchive::archivedData(QVariant()), {}, &ok).isValid());
    EXPECT_TRUE(ok) << "a nil root is a valid archive";
    EXPECT_TRUE(KeyedArchive::isNull(roundTrip(KeyedArchive::null())));

    const QVariant set =
        roundTrip(QVariant::fromValue(KeyedArchive::Set{{QStringLiteral("x"), QStringLiteral("y")}}));
    // Stops here on another type, since value<Set>() would then give an empty set and the next
    // check would report a misleading difference.
    ASSERT_EQ(set.metaType(), QMetaType::fromType<KeyedArchive::Set>());
    // The members are compared in order, so the set must come back in the order in which it was
    // written.
    EXPECT_EQ(set.value<KeyedArchive::Set>().members,
              (QVariantList{QStringLiteral("x"), QStringLiteral("y")}));

    // A list member that is an invalid QVariant is written as NSNull, since collections cannot hold nil.
    const QVariantList list = roundTrip(QVariantList{QVariant(), QStringLiteral("a")}).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(KeyedArchive::isNull(list[0]));

    const QUrl volume = QUrl::fromLocalFile("/Volumes/Data");
    // A QVariantMap takes strings as keys, so a dictionary keyed by URLs needs this list of pairs.
    KeyedArchive::Dictionary byVolume;
    byVolume.entries.append({volume, QVariantList{QUrl::fromLocalFile("/Volumes/Data/Apps")}});
    const QVariant back = roundTrip(QVariant::fromValue(byVolume));
    ASSERT_EQ(back.metaType(), QMetaType::fromType<KeyedArchive::Dictionary>());
    const auto entries = back.value<KeyedArchive::Dictionary>().entries;
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].first.toUrl(), volume);
    // value(0) gives an invalid variant for an empty list, so a lost member shows up as a failed
    // check and not as an index out of range.
    EXPECT_EQ(entries[0].second.toList().value(0).toUrl(), QUrl::fromLocalFile("/Volumes/Data/Apps"));
}

// Reads the bytes as a plain property list and follows the references by hand, so an error that
// writer and reader shared would still show. The way leads from "$top" to the root array, then to
// its members and its class.
TEST(KeyedArchive, WritesTheStandardLayout)
{
    const QByteArray bytes = KeyedArchive::archivedData(
        QVariantList{QStringLiteral("same"), QStringLiteral("same"), QDateTime::currentDateTimeUtc()});
    const QVariantMap archive = PropertyList::fromData(bytes).toMap();
    EXPECT_EQ(archive.value("$archiver").toString(), "NSKeyedArchiver");
    EXPECT_EQ(archive.value("$version").toLongLong(), 100000);
    const QVariantList objects = archive.value("$objects").toList();
    ASSERT_FALSE(objects.isEmpty());
    EXPECT_EQ(objects[0].toString(), "$null");
    const quint64 root = archive.value("$top").toMap().value("root").value<Uid>().value;
    // value() gives an empty variant for an index outside the table, so a wrong reference ends in
    // a failed check below.
    const QVariantMap array = objects.value(qsizetype(root)).toMap();
    const QVariantList members = array.value("NS.objects").toList();
    ASSERT_EQ(members.size(), 3);
    // Compares the references, not the strings: two copies of "same" at different indexes would
    // fail here.
    EXPECT_EQ(members[0].value<Uid>().value, members[1].value<Uid>().value)
        << "equal strings are written once";
    const QVariantMap arrayClass = objects.value(qsizetype(array.value("$class").value<Uid>().value)).toMap();
    EXPECT_EQ(arrayClass.value("$classname").toString(), "NSArray");
    EXPECT_EQ(arrayClass.value("$classes").toStringList(), (QStringList{"NSArray", "NSObject"}));
    const QVariantMap date = objects.value(qsizetype(members[2].value<Uid>().value)).toMap();
    EXPECT_TRUE(date.contains("NS.time"));
}

TEST(KeyedArchive, ObjectsOfTheirOwnClassAndSharedReferences)
{
    // One leaf hangs under both a and b, so the archive has an object that is reached in two ways.
    auto leaf = std::make_shared<Node>();
    leaf->name = "leaf";
    auto a = std::make_shared<Node>();
    a->name = "a";
    a->child = leaf;
    auto b = std::make_shared<Node>();
    b->name = "b";
    b->child = leaf;
    const QByteArray bytes =
        KeyedArchive::archivedData(QVariantList{KeyedArchive::object(a), KeyedArchive::object(b)});
    bool ok = false;
    const QVariantList back = KeyedArchive::unarchivedObject(bytes, &resolveNode, &ok).toList();
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.size(), 2);
    auto backA = std::dynamic_pointer_cast<Node>(KeyedArchive::objectFrom(back[0]));
    auto backB = std::dynamic_pointer_cast<Node>(KeyedArchive::objectFrom(back[1]));
    // Both nodes and a's child must exist before they are followed below.
    ASSERT_TRUE(backA && backB && backA->child);
    EXPECT_EQ(backA->child->name, "leaf");
    // Compares pointers: two separate leaves with the same name would not pass.
    EXPECT_EQ(backA->child, backB->child) << "an object referred to twice is decoded once";

    // Without a resolver the class is unknown: refused.
    EXPECT_TRUE(refused(bytes));

    // An object that contains itself is written with nil at the inner place.
    a->child = a;
    const auto self = std::dynamic_pointer_cast<Node>(KeyedArchive::objectFrom(
        KeyedArchive::unarchivedObject(KeyedArchive::archivedData(KeyedArchive::object(a)), &resolveNode)));
    // Breaks the circle so that a can be freed. It comes before the assertion, which would leave
    // the test on failure and skip this line.
    a->child.reset();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->child, nullptr);
}

TEST(KeyedArchive, UnwritableValuesGiveNoBytes)
{
    EXPECT_TRUE(KeyedArchive::archivedData(QVariant::fromValue(QPoint(1, 2))).isEmpty());
    QVariant deep = QStringLiteral("bottom");
    // Runs kMaxDepth + 1 times, one list more than the limit's number. With a limit of 3, i would
    // go from 0 to 3 and wrap the string in four lists.
    for (int i = 0; i <= KeyedArchive::kMaxDepth; ++i)
        deep = QVariantList{deep};
    EXPECT_TRUE(KeyedArchive::archivedData(deep).isEmpty());
}

TEST(KeyedArchive, CraftedArchivesAreRefused)
{
    const QVariant nsArray = classEntry("NSArray");
    // Makes an array object from member references and the index of its class entry. The caller
    // has to place that entry at the index it names.
    auto arrayOf = [](const QVariantList& refs, quint64 cls) {
        return QVariantMap{{"NS.objects", refs}, {"$class", uid(cls)}};
    };
    QVariantList deepChain; // 10,000 arrays, each holding the next
    constexpr int kChain = 10000;
    // Object i refers to object i + 1, and object 10,000 is empty. Their class index, 10,001, is
    // filled by the entry appended after the loop.
    for (int i = 1; i <= kChain; ++i)
        deepChain.append(
            arrayOf(i < kChain ? QVariantList{uid(quint64(i + 1))} : QVariantList{}, kChain + 1));
    deepChain.append(nsArray);

    struct Case
    {
        const char* name;
        // Indexes in the cases count from 1 in the order listed. For the two arrays holding each
        // other, the arrays are 1 and 2 and the class entry is 3, so each array names the other's
        // index and both name class 3.
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a property list", QByteArray("hello")},
        {"a plain property list", PropertyList::toData(QVariantList{1, 2}, PropertyList::Format::Binary)},
        {"root uid out of range", archiveOf({QStringLiteral("x")}, 7)},
        {"member uid out of range", archiveOf({arrayOf({uid(99)}, 2), nsArray})},
        {"class uid out of range", archiveOf({arrayOf({}, 42)})},
        {"class uid pointing at $null", archiveOf({arrayOf({}, 0)})},
        {"array holding itself", archiveOf({arrayOf({uid(1)}, 2), nsArray})},
        {"two arrays holding each other", archiveOf({arrayOf({uid(2)}, 3), arrayOf({uid(1)}, 3), nsArray})},
        {"10,000-deep nesting", archiveOf(deepChain)},
        {"nil inside an array", archiveOf({arrayOf({uid(0)}, 2), nsArray})},
        {"members not a list",
         archiveOf({QVariantMap{{"NS.objects", QStringLiteral("x")}, {"$class", uid(2)}}, nsArray})},
        {"member not a uid", archiveOf({arrayOf({QStringLiteral("x")}, 2), nsArray})},
        {"date with a text time",
         archiveOf(
             {QVariantMap{{"NS.time", QStringLiteral("soon")}, {"$class", uid(2)}}, classEntry("NSDate")})},
        {"date with an infinite time",
         archiveOf({QVariantMap{{"NS.time", std::numeric_limits<double>::infinity()}, {"$class", uid(2)}},
                    classEntry("NSDate")})},
        {"date far out of range",
         archiveOf({QVariantMap{{"NS.time", 1e300}, {"$class", uid(2)}}, classEntry("NSDate")})},
        {"url with a number",
         archiveOf({QVariantMap{{"NS.relative", uid(2)}, {"NS.base", uid(0)}, {"$class", uid(3)}}, qint64(5),
                    classEntry("NSURL")})},
        {"url that does not parse",
         archiveOf({QVariantMap{{"NS.relative", uid(2)}, {"NS.base", uid(0)}, {"$class", uid(3)}},
                    QStringLiteral("http://[::1"), classEntry("NSURL")})},
        {"url with an empty text",
         archiveOf({QVariantMap{{"NS.relative", uid(2)}, {"NS.base", uid(0)}, {"$class", uid(3)}},
                    QStringLiteral(""), classEntry("NSURL")})},
        {"url with a string base",
         archiveOf({QVariantMap{{"NS.relative", uid(2)}, {"NS.base", uid(2)}, {"$class", uid(3)}},
                    QStringLiteral("a"), classEntry("NSURL")})},
        {"dictionary with fewer objects than keys",
         archiveOf({QVariantMap{{"NS.keys", QVariantList{uid(2)}},
                                {"NS.objects", QVariantList{}},
                                {"$class", uid(3)}},
                    QStringLiteral("k"), classEntry("NSDictionary")})},
        {"class without a name",
         archiveOf({QVariantMap{{"$class", uid(2)}}, QVariantMap{{"$classes", QStringList{"X"}}}})},
        {"unknown class", archiveOf({QVariantMap{{"$class", uid(2)}}, classEntry("NSWindow")})},
        {"object without a class", archiveOf({QVariantMap{{"name", uid(0)}}})},
        {"bare uid as object", archiveOf({uid(1)})},
        {"wrong archiver name",
         [] {
             // The changed name has the same length as the right one, so the lengths and offsets
             // in the binary form still fit. The bytes remain a readable property list with
             // another archiver name.
             QByteArray b = archiveOf({QStringLiteral("x")});
             return b.replace("NSKeyedArchiver", "NSKeyedArchivex");
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(refused(c.bytes));
    }

    // The same depth below the limit is fine.
    QVariantList shallow;
    // Ten arrays at indexes 1 to 10, the last one empty, with their class entry at 11. It is the
    // layout of the long chain above, so the depth is what makes the difference.
    for (int i = 1; i <= 10; ++i)
        shallow.append(arrayOf(i < 10 ? QVariantList{uid(quint64(i + 1))} : QVariantList{}, 11));
    shallow.append(nsArray);
    bool ok = false;
    KeyedArchive::unarchivedObject(archiveOf(shallow), {}, &ok);
    EXPECT_TRUE(ok);
}

// A collection may be referred to from many places; writing the archive again writes it
// at each of them. What that would multiply beyond the limit is refused when read, and
// what is read can always be written back.
TEST(KeyedArchive, SharingThatWritingWouldMultiplyIsRefused)
{
    // Arrays 1 .. levels, each holding the next one twice, the last a string twice.
    auto doubling = [](int levels) {
        // With 10 levels the arrays are 1 to 10, the string is 11 and the class entry is 12. The
        // two appends after the loop must keep this order.
        const quint64 leaf = quint64(levels) + 1, arrayClass = quint64(levels) + 2;
        QVariantList objects;
        for (int i = 1; i <= levels; ++i) {
            const quint64 next = i < levels ? quint64(i) + 1 : leaf;
            objects.append(
                QVariantMap{{"NS.objects", QVariantList{uid(next), uid(next)}}, {"$class", uid(arrayClass)}});
        }
        objects.append(QStringLiteral("leaf"));
        objects.append(classEntry("NSArray"));
        return archiveOf(objects);
    };
    bool ok = false;
    // Written out at each place, 10 levels give 1 + 2 + ... + 512 = 1023 arrays and 1024 strings,
    // 2047 objects in all, although the table holds just 13 entries.
    const QVariant small = KeyedArchive::unarchivedObject(doubling(10), {}, &ok);
    ASSERT_TRUE(ok) << "2^11 objects are fine";
    const QByteArray written = KeyedArchive::archivedData(small);
    EXPECT_FALSE(written.isEmpty());
    EXPECT_EQ(KeyedArchive::unarchivedObject(written), small);

    // Expanded, this would be 2^101 - 1 objects, a number that does not fit in 64 bits. The reader
    // has to refuse it without first building the whole expansion.
    EXPECT_TRUE(refused(doubling(100)));
    // 23 levels make 16,777,215 objects and the 21 levels below make 4,194,303, so the limit has
    // to lie between the two.
    EXPECT_TRUE(refused(doubling(23))) << "2^24 objects, past the limit";
    KeyedArchive::unarchivedObject(doubling(21), {}, &ok);
    EXPECT_TRUE(ok) << "2^22 objects, within it";

    // An object of a class of its own is written once however often it is referred to,
    // with what it holds: a chain of 100 nodes referred to 100,000 times is 100,300
    // objects written, not the 30 million that copying the chain at each place would be.
    auto head = std::make_shared<Node>();
    head->name = "0";
    // Each step adds a child whose name is one higher, from "0" to "99", which makes 100 nodes.
    // The name doubles as the counter that ends the loop.
    for (auto node = head; node->name != "99";) {
        node->child = std::make_shared<Node>();
        node->child->name = QString::number(node->name.toInt() + 1);
        node = node->child;
    }
    QVariantList references;
    for (int i = 0; i < 100000; ++i)
        references.append(KeyedArchive::object(head));
    const QByteArray bytes = KeyedArchive::archivedData(references);
    ASSERT_FALSE(bytes.isEmpty());
    const QVariantList back = KeyedArchive::unarchivedObject(bytes, &resolveNode, &ok).toList();
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.size(), 100000);
    // The first and last references lead to the same object in memory, not to equal copies.
    EXPECT_EQ(KeyedArchive::objectFrom(back.first()), KeyedArchive::objectFrom(back.last()));
}

// A URL whose text does not parse used to be read, then written back as nil, which made
// the saved archive unreadable. Now it is refused when read, and the writer refuses a
// URL it cannot write.
TEST(KeyedArchive, UrlsThatDoNotParseNeverMakeAnArchiveUnreadable)
{
    const QUrl broken(QStringLiteral("http://[::1"));
    // These two checks secure the premise: the text must give a URL that is invalid yet not empty,
    // or the refusals below would be about something else.
    ASSERT_FALSE(broken.isValid());
    ASSERT_FALSE(broken.isEmpty());
    // One such URL, as a list member or as a dictionary value, makes the writer give up the whole
    // archive.
    EXPECT_TRUE(KeyedArchive::archivedData(QVariantList{QStringLiteral("a"), broken}).isEmpty());
    EXPECT_TRUE(KeyedArchive::archivedData(QVariantMap{{"url", broken}}).isEmpty());

    const QVariant good = QVariantList{QUrl(QStringLiteral("https://example.com/a%20b?q=1#f")),
                                       QUrl::fromLocalFile(QStringLiteral("/tmp/with space/ü"))};
    EXPECT_EQ(roundTrip(good), good);
    // The second trip starts from what was read, so a change in escaping made by reading would
    // show here even if the first result still compared equal.
    EXPECT_EQ(roundTrip(roundTrip(good)), good);
}

TEST(KeyedArchive, TruncatedAndDamagedBytesNeverCrash)
{
    // Mixes lists, a URL, a date, a set and null, so the changed bytes fall into many kinds of
    // objects. The date is the current time, so the bytes differ from run to run.
    const QVariant value = QVariantMap{
        {"list",
         QVariantList{QStringLiteral("a"), QUrl::fromLocalFile("/x y"), QDateTime::currentDateTimeUtc()}},
        {"set", QVariant::fromValue(KeyedArchive::Set{{qint64(1), 2.5}})},
        {"null", KeyedArchive::null()},
    };
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const QByteArray bytes = KeyedArchive::archivedData(value, format);
        ASSERT_FALSE(bytes.isEmpty());
        // Tries each length from 0 to one byte short of the whole. The answers are not checked:
        // getting through the loop is the test.
        for (qsizetype n = 0; n < bytes.size(); ++n)
            KeyedArchive::unarchivedObject(bytes.left(n));
        // Every single byte changed to a few values: decoding answers something or
        // nothing, and never crashes.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            for (char replacement : {'\x00', '\x01', '\x7f', '\xff'}) {
                // A fresh copy each time, so at most one byte differs from the good archive. Where
                // the replacement equals the old byte nothing changes, one reason why no refusal
                // is expected here.
                QByteArray damaged = bytes;
                damaged[i] = replacement;
                KeyedArchive::unarchivedObject(damaged);
            }
        }
    }
    EXPECT_TRUE(refused(KeyedArchive::archivedData(value).left(40)));
}

TEST(KeyedArchive, PlistutilReadsWhatWeWrite)
{
    const QString plistutil = QStandardPaths::findExecutable("plistutil");
    // The skip leaves the test at once, so nothing below runs without the tool.
    if (plistutil.isEmpty())
        GTEST_SKIP() << "plistutil (libplist-utils) is not installed";
    FixtureTree fx;
    const QString path = fx.homePath("value.archive");
    fx.writeFile(path, KeyedArchive::archivedData(QVariantMap{{"u", QUrl::fromLocalFile("/a")}}));
    QProcess process;
    process.start(plistutil, {"-i", path});
    // Also false when the program could not be started, not just when ten seconds have passed.
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QByteArray xml = process.readAllStandardOutput();
    // In the XML form a reference appears as a dictionary with the key CF$UID, so that key shows
    // that the references were written as such.
    for (const char* expected :
         {"<key>$archiver</key>", "<string>NSKeyedArchiver</string>", "<key>$version</key>",
          "<integer>100000</integer>", "<key>$top</key>", "<key>root</key>", "<key>CF$UID</key>",
          "<string>$null</string>", "<string>NSURL</string>", "<key>NS.relative</key>",
          "<string>file:///a</string>"})
        EXPECT_TRUE(xml.contains(expected)) << expected;
    // And what plistutil writes back in XML is still our archive.
    bool ok = false;
    // No format is passed, so the reader has to recognise the XML by itself.
    const QVariantMap back = KeyedArchive::unarchivedObject(xml, {}, &ok).toMap();
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.value("u").toUrl(), QUrl::fromLocalFile("/a"));
}
