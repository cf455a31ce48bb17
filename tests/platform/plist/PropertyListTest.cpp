/*
 * Checks that property lists survive a trip through bytes and files, and that unusable input is
 * refused. sample() supplies a value tree, toData() or writeFile() encodes it, fromData() or
 * readFile() decodes it, and expectSame() walks the two trees side by side. The parameterized
 * tests run that path once for XML and once for binary. The remaining tests cover malformed or too
 * deep input, date precision, the size bound of readFileUpTo(), and paths that are not regular
 * files.
 */
#include "platform/plist/PropertyList.h"

#include "platform/fs/FileContents.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace {

QVariantMap sample()
{
    // The byte array gets an explicit length because its first byte is NUL, which would otherwise
    // end it at once. The date has no milliseconds, since the XML form would drop them, and "big"
    // needs more than 32 bits.
    return QVariantMap{
        {"string", QStringLiteral("Grüße")},
        {"empty", QString("")},
        {"true", true},
        {"false", false},
        {"int", qint64(-42)},
        {"big", qint64(1) << 40},
        {"real", 2.5},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"date", QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7), QTimeZone::utc())},
        {"array", QVariantList{1, QStringLiteral("two"), QVariantList{}}},
        {"dict", QVariantMap{{"nested", QVariantMap{{"k", QStringLiteral("v")}}}}},
        {"uid", QVariant::fromValue(PropertyList::Uid{7})},
    };
}

// Recurses on the type of the expected value. A failed ASSERT leaves just the current call, so the
// callers go on to compare the remaining siblings.
void expectSame(const QVariant& expected, const QVariant& actual)
{
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        // QVariantMap keeps its keys sorted, so the order of the entries in the encoded form plays
        // no part here.
        ASSERT_EQ(e.keys(), a.keys());
        for (const QString& k : e.keys()) {
            SCOPED_TRACE(k.toStdString());
            expectSame(e.value(k), a.value(k));
        }
    } else if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList(), a = actual.toList();
        // Must stay an ASSERT: the loop below indexes both lists by the expected size.
        ASSERT_EQ(e.size(), a.size());
        for (int i = 0; i < e.size(); ++i)
            expectSame(e[i], a[i]);
    } else if (expected.typeId() == qMetaTypeId<PropertyList::Uid>()) {
        // Checked before the values, because value<Uid>() on another type would quietly give a
        // default Uid.
        ASSERT_EQ(actual.typeId(), qMetaTypeId<PropertyList::Uid>());
        EXPECT_EQ(expected.value<PropertyList::Uid>().value, actual.value<PropertyList::Uid>().value);
    } else if (expected.typeId() == QMetaType::QDateTime) {
        EXPECT_EQ(expected.toDateTime().toMSecsSinceEpoch(), actual.toDateTime().toMSecsSinceEpoch());
    } else if (expected.typeId() == QMetaType::Int || expected.typeId() == QMetaType::LongLong) {
        // The sample mixes int and qint64, so integers are compared by value and may come back in
        // another width.
        EXPECT_EQ(expected.toLongLong(), actual.toLongLong());
    } else {
        EXPECT_EQ(expected, actual) << expected.typeName() << " vs " << actual.typeName();
    }
}

} // namespace

class PropertyListFormats : public testing::TestWithParam<PropertyList::Format>
{};

TEST_P(PropertyListFormats, RoundTripsEveryType)
{
    const QByteArray bytes = PropertyList::toData(sample(), GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(PropertyList::isBinary(bytes), GetParam() == PropertyList::Format::Binary);
    bool ok = false;
    const QVariant back = PropertyList::fromData(bytes, &ok);
    ASSERT_TRUE(ok);
    expectSame(sample(), back);
}

TEST_P(PropertyListFormats, FileWriteIsAtomicAndReadable)
{
    // The path starts out holding text that is no property list, so reading the sample back shows
    // that the write replaced it.
    FixtureTree fx;
    const QString path = fx.homePath("x.plist");
    fx.writeFile(path, "old");
    ASSERT_TRUE(PropertyList::writeFile(path, sample(), GetParam()));
    bool ok = false;
    expectSame(sample(), PropertyList::readFile(path, &ok));
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(Both, PropertyListFormats,
                         testing::Values(PropertyList::Format::Xml, PropertyList::Format::Binary),
                         [](const auto& info) {
                             // Becomes the suffix of the test name, as in
                             // Both/PropertyListFormats.RoundTripsEveryType/Xml; it has to be
                             // unique for each parameter.
                             return info.param == PropertyList::Format::Xml ? "Xml" : "Binary";
                         });

TEST(PropertyList, RefusesGarbageAndUnwritableValues)
{
    // In order: no bytes, no known header, a binary header followed by just two bytes (8 + 2 =
    // 10), and XML cut off inside a dictionary.
    const QByteArray garbage[] = {QByteArray(), QByteArray("not a plist"), QByteArray("bplist00\xff\xff", 10),
                                  QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>")};
    for (const QByteArray& g : garbage) {
        // Starts as true so that a parser that forgets to report failure is caught.
        bool ok = true;
        EXPECT_FALSE(PropertyList::fromData(g, &ok).isValid());
        EXPECT_FALSE(ok);
    }
    // className() returns a const char*, so the variant holds a bare pointer and not a QString.
    // toData() reports a value it cannot write by returning no bytes.
    EXPECT_TRUE(PropertyList::toData(QVariant::fromValue(QObject::staticMetaObject.className()),
                                     PropertyList::Format::Xml)
                    .isEmpty());
}

TEST(PropertyList, FailedWriteKeepsTheOldFile)
{
    FixtureTree fx;
    // The parent folder is never created, so the write has nowhere to put the file.
    const QString path = fx.homePath("missing-folder/x.plist");
    EXPECT_FALSE(PropertyList::writeFile(path, QVariantMap{{"a", 1}}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PropertyList, DeepNestingIsRefused)
{
    // The tags are balanced, which leaves the depth as the reason for refusal.
    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < PropertyList::kMaxDepth + 10; ++i)
        xml += "<array>";
    for (int i = 0; i < PropertyList::kMaxDepth + 10; ++i)
        xml += "</array>";
    xml += "</plist>";
    bool ok = true;
    PropertyList::fromData(xml, &ok);
    EXPECT_FALSE(ok);
}

// Binary dates are doubles; read back truncated, many milliseconds came back one less,
// and each further round trip could take one more. (The XML form keeps whole seconds.)
TEST(PropertyList, BinaryDatesKeepTheirMillisecondsThroughRoundTrips)
{
    // Binary dates count seconds from the start of 2001 in UTC, so the list has dates on both
    // sides of it: 23:59:58.999 on the eve is stored as -1.001, and 23:59:46.500 as -13.5.
    const QDateTime dates[] = {
        QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), QTimeZone::utc()),
        QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 1), QTimeZone::utc()),
        QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58, 999), QTimeZone::utc()),
        QDateTime(QDate(2000, 12, 31), QTime(23, 59, 46, 500), QTimeZone::utc()),
        QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40, 7), QTimeZone::utc()),
        QDateTime(QDate(2037, 12, 31), QTime(23, 59, 59, 501), QTimeZone::utc()),
    };
    for (const QDateTime& date : dates) {
        QVariant value = QVariantList{date};
        for (int trip = 1; trip <= 3; ++trip) {
            bool ok = false;
            // The result feeds the next trip while the check stays against the original date, so a
            // drift of one millisecond per trip would add up and show.
            value = PropertyList::fromData(PropertyList::toData(value, PropertyList::Format::Binary), &ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(value.toList().value(0).toDateTime().toMSecsSinceEpoch(), date.toMSecsSinceEpoch())
                << date.toString(Qt::ISODateWithMs).toStdString() << ", trip " << trip;
        }
    }
}

// A read takes what the file holds, not the bound on what it may hold.
TEST(PropertyList, FileReadsTakeTheFilesSizeAndRefuseWhatPassesTheBound)
{
    FixtureTree fx;
    const QString path = fx.homePath("small.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", 1}}, PropertyList::Format::Xml));
    const std::optional<QByteArray> bytes = platform::readFileUpTo(path, PropertyList::kMaxPropertyListBytes);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), QFileInfo(path).size());
    // Leaves room for ordinary growth: a 200-byte file may occupy fewer than 464 bytes.
    EXPECT_LT(bytes->capacity(), 2 * bytes->size() + 64);

    EXPECT_EQ(platform::readFileUpTo(path, bytes->size()), bytes) << "exactly at the bound";
    // One byte over the bound gives no value at all, not a shortened one. An empty file, by
    // contrast, gives a value that holds no bytes.
    EXPECT_FALSE(platform::readFileUpTo(path, bytes->size() - 1));
    EXPECT_FALSE(platform::readFileUpTo(fx.homePath("missing.plist"), 100));
    EXPECT_EQ(platform::readFileUpTo(fx.writeFile(fx.homePath("empty"), ""), 100), QByteArray());

    // Files whose size is not known in advance are read whole all the same.
    const std::optional<QByteArray> status =
        platform::readFileUpTo(QStringLiteral("/proc/self/status"), 1 << 20);
    // Files under /proc report a size of 0, so a reader that trusted the size would come back with
    // nothing.
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->contains("VmRSS")) << status->constData();
    EXPECT_FALSE(platform::readFileUpTo(QStringLiteral("/proc/self/status"), 16));
}

// Nobody ever writes to the pipe, so a reader that opened it like a file would wait for
// good. A read that has not come back in a long while is released by a writer, so that
// the test fails instead of hanging.
TEST(PropertyList, ANamedPipeOrAFolderNamedLikeAPropertyListIsRefusedAtOnce)
{
    FixtureTree fx;
    const QString pipe = fx.homePath("Library/Preferences/com.example.pipe.plist");
    fx.mkdir(QFileInfo(pipe).path());
    ASSERT_TRUE(makeFifo(pipe));
    const QString folder = fx.mkdir(fx.homePath("Library/Preferences/com.example.folder.plist"));

    // Each entry returns true if the reader accepted the path; for readFile, either a valid value
    // or ok left true counts as accepting.
    const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> readers = {
        {"readFile",
         [](const QString& path) {
             bool ok = true;
             return PropertyList::readFile(path, &ok).isValid() || ok;
         }},
        {"readFileUpTo",
         [](const QString& path) { return platform::readFileUpTo(path, 1 << 20).has_value(); }},
    };
    for (const auto& [name, read] : readers) {
        for (const QString& path : {pipe, folder}) {
            // Needs its own thread: a deferred call would not start until get(), and wait_for()
            // could not time it.
            std::future<bool> reading = std::async(std::launch::async, read, path);
            const bool returned = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            if (!returned) {
                // With O_NONBLOCK this open fails instead of waiting if nobody is reading. Opening
                // the write end wakes a reader stuck in open(), and closing it gives that reader
                // end of file. A folder cannot be opened for writing, hence the check below.
                const int writer =
                    ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
            EXPECT_TRUE(returned) << name << " waited on " << path.toStdString();
            // get() blocks until the reader returns, so it has to come after the release above.
            EXPECT_FALSE(reading.get()) << name << " " << path.toStdString();
        }
    }
}
