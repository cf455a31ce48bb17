#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

void appendBigEndian(QByteArray& out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A binary property list of `count` objects, each an array of the references that
// refsOf(i) names (4-byte references and offsets), the top object being 0.
QByteArray binaryArrays(quint64 count, const std::function<QList<quint64>(quint64)>& refsOf)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (quint64 i = 0; i < count; ++i) {
        offsets.append(quint64(out.size()));
        const QList<quint64> refs = refsOf(i);
        if (refs.size() < 15) {
            out.append(char(0xA0 | refs.size()));
        } else {
            out.append(char(0xAF));
            out.append(char(0x12)); // a 4-byte integer count follows
            appendBigEndian(out, quint64(refs.size()), 4);
        }
        for (quint64 r : refs)
            appendBigEndian(out, r, 4);
    }
    const quint64 table = quint64(out.size());
    for (quint64 o : offsets)
        appendBigEndian(out, o, 4);
    out.append(QByteArray(6, '\0'));
    out.append(char(4));
    out.append(char(4));
    appendBigEndian(out, count, 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

bool parses(const QByteArray& bytes)
{
    bool ok = false;
    PropertyList::fromData(bytes, &ok);
    return ok;
}

} // namespace

// The parser underneath recurses per nesting level; deep input must be refused before
// it gets there, in either form.
TEST(PropertyListHostileInput, DeepInputIsRefusedWithoutCrashing)
{
    constexpr quint64 kDeep = 100000;
    auto chain = [](quint64 n) {
        return [n](quint64 i) { return i + 1 < n ? QList<quint64>{i + 1} : QList<quint64>{}; };
    };
    EXPECT_TRUE(parses(binaryArrays(20, chain(20)))) << "the builder makes valid property lists";
    EXPECT_FALSE(parses(binaryArrays(kDeep, chain(kDeep))));
    EXPECT_FALSE(parses(binaryArrays(PropertyList::kMaxDepth + 20, chain(PropertyList::kMaxDepth + 20))));

    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (quint64 i = 0; i < kDeep; ++i)
        xml += "<array>";
    for (quint64 i = 0; i < kDeep; ++i)
        xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(parses(xml));
}

TEST(PropertyListHostileInput, SharedAndCyclicReferences)
{
    // Object i holds object i+1 twice. The parser underneath copies an object for each
    // reference, so 60 such objects (a few hundred bytes) would expand to 2^60 nodes.
    auto doubled = [](quint64 n) {
        return [n](quint64 i) { return i + 1 < n ? QList<quint64>{i + 1, i + 1} : QList<quint64>{}; };
    };
    EXPECT_TRUE(parses(binaryArrays(10, doubled(10))));
    EXPECT_FALSE(parses(binaryArrays(60, doubled(60))));

    // Shared objects reached at different depths count at their deepest.
    auto wide = [](quint64 i) -> QList<quint64> {
        if (i == 0)
            return {1, 2};
        if (i == 1)
            return {2};
        return {};
    };
    EXPECT_TRUE(parses(binaryArrays(3, wide)));

    EXPECT_FALSE(parses(binaryArrays(1, [](quint64) { return QList<quint64>{0}; })))
        << "an array holding itself";
    EXPECT_FALSE(parses(binaryArrays(2, [](quint64 i) { return QList<quint64>{1 - i}; })));
    EXPECT_FALSE(parses(binaryArrays(2, [](quint64) { return QList<quint64>{7}; })))
        << "reference out of range";

    // Many references claimed, few bytes present.
    QByteArray lying = binaryArrays(1, [](quint64) { return QList<quint64>{}; });
    lying[8] = char(0xAF);
    EXPECT_FALSE(parses(lying));
}

TEST(PropertyListHostileInput, XmlMarkupThatLooksNestedIsNotCounted)
{
    QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
    for (int i = 0; i < 2000; ++i)
        xml += "<array/><!-- <array> --><string><![CDATA[<array>]]></string>";
    xml += "</array></plist>";
    EXPECT_TRUE(parses(xml));
}

// libplist aborts the process when it hands out a string or a dictionary key that holds
// a NUL; such input is refused.
TEST(PropertyListHostileInput, StringsAndKeysWithANulAreRefused)
{
    const QVariant values[] = {QVariantList{QStringLiteral("aXb")}, QVariantMap{{"aXb", 1}},
                               QVariantList{QStringLiteral("\u00e4Xb")}, QVariantMap{{"\u00e4Xb", 1}}};
    for (const QVariant& value : values) {
        for (auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
            QByteArray bytes = PropertyList::toData(value, format);
            ASSERT_TRUE(parses(bytes));
            if (bytes.contains("aXb")) {
                bytes.replace("aXb", QByteArray("a\0b", 3));
            } else if (format == PropertyList::Format::Xml) {
                bytes.replace("Xb", "&#x0;b");
            } else {
                const QByteArray utf16("\0X\0b", 4); // UTF-16 code units, big-endian
                ASSERT_TRUE(bytes.contains(utf16));
                bytes.replace(utf16, QByteArray("\0\0\0b", 4));
            }
            EXPECT_FALSE(parses(bytes)) << bytes.toHex().constData();
        }
    }
    QByteArray xml =
        PropertyList::toData(QVariantMap{{"k", QStringLiteral("v&w")}}, PropertyList::Format::Xml);
    EXPECT_TRUE(parses(xml)) << "other character references are fine";
    EXPECT_TRUE(parses(xml.replace("&amp;", "&#38;")));
}
