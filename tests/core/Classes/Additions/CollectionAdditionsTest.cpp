/*
 * Pins down the edge behaviour of helpers on index sets, maps, sets and strings. Each test builds
 * its own small values and compares a returned value, or a container changed in place, with the
 * expected one; nothing is shared between tests. Where a loop runs through a list of inputs, the
 * input is added to the failure message, so the failing row can be told.
 */
#include "core/Classes/Additions/IndexSetAdditions.h"
#include "core/Classes/Additions/MapTableAdditions.h"
#include "core/Classes/Additions/MutableSetAdditions.h"
#include "core/Classes/Additions/StringAdditions.h"

#include "tests/support/QtPrinters.h"

#include <QHash>
#include <QMap>

#include <gtest/gtest.h>

#include <limits>

TEST(IndexSetAdditions, IndexesInRangeExcludeTheUpperEnd)
{
    using namespace IndexSetAdditions;
    const IndexSet set{0, 2, 3, 5, 9};
    constexpr qsizetype kMax = std::numeric_limits<qsizetype>::max();
    const struct
    {
        // Location and length, not first and last: {9, 1} covers only index 9, and a length of
        // zero or below selects nothing.
        Range range;
        IndexSet expected;
    } cases[] = {
        {{2, 3}, {2, 3}}, // 2, 3, 4: 5 is the upper end, excluded
        {{0, 10}, {0, 2, 3, 5, 9}},
        {{3, 0}, {}}, // an empty range
        {{4, 1}, {}},
        {{9, 1}, {9}},
        {{6, -3}, {}},
        {{1, kMax}, {2, 3, 5, 9}}, // location + length would overflow
        {{10, 5}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexesInRange(set, c.range), c.expected) << c.range.location << "+" << c.range.length;
}

TEST(MapTableAdditions, KeysOfAMapAndOfAValue)
{
    // Two keys share the value 1, so the reverse lookup has to return a set of keys; a value that
    // no key holds gives an empty set.
    QHash<QString, int> fields{{"first", 1}, {"second", 2}, {"again", 1}};
    EXPECT_EQ(MapTableAdditions::allKeys(fields), (QSet<QString>{"first", "second", "again"}));
    EXPECT_EQ(MapTableAdditions::keysForObject(fields, 1), (QSet<QString>{"first", "again"}));
    EXPECT_EQ(MapTableAdditions::keysForObject(fields, 3), QSet<QString>{});

    // Both integers hold 0, so a comparison of the pointed-to values would also return key 2; only
    // a comparison of addresses gives {1, 3}.
    int a = 0, b = 0;
    QMap<int, int*> pointers{{1, &a}, {2, &b}, {3, &a}};
    EXPECT_EQ(MapTableAdditions::keysForObject(pointers, &a), (QSet<int>{1, 3})) << "the same object";
}

TEST(MutableSetAdditions, RemovingAbsentElementsChangesNothing)
{
    QSet<QString> set{"a", "b", "c"};
    MutableSetAdditions::removeObjectsInArray(set, QStringList{"x", "y"});
    EXPECT_EQ(set, (QSet<QString>{"a", "b", "c"}));
    MutableSetAdditions::removeObjectsInArray(set, QStringList{"b", "x", "b"});
    EXPECT_EQ(set, (QSet<QString>{"a", "c"}));
}

TEST(StringAdditions, StrictUtf8)
{
    EXPECT_EQ(StringAdditions::stringWithData("caf\xc3\xa9"), QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(StringAdditions::stringWithData("/tmp/a b~"), QStringLiteral("/tmp/a b~"));
    // Empty input is valid text and gives an empty string; std::nullopt is kept for bytes that
    // cannot be decoded.
    EXPECT_EQ(StringAdditions::stringWithData(QByteArray()), QString(""));
    EXPECT_EQ(StringAdditions::stringWithData("\xf0\x9f\x98\x80"), QString::fromUtf8("\U0001F600"));
    // In order: a byte UTF-8 never uses, a continuation byte without a lead, an overlong form, a
    // sequence cut short, an encoded surrogate, and a code point above U+10FFFF. One bad sequence
    // refuses the whole input, even the valid letter before \x80.
    for (const char* bad : {"\xff", "a\x80", "\xc0\xaf", "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80"})
        EXPECT_EQ(StringAdditions::stringWithData(bad), std::nullopt) << QByteArray(bad).toHex().constData();
}

TEST(StringAdditions, PathComponents)
{
    // The leading separator is a component of its own, while doubled and trailing ones add none.
    EXPECT_EQ(StringAdditions::pathComponents("/a//b/"), (QStringList{"/", "a", "b"}));
    EXPECT_EQ(StringAdditions::pathComponents("a/b"), (QStringList{"a", "b"}));
    EXPECT_EQ(StringAdditions::pathComponents("/"), QStringList{"/"});
    EXPECT_EQ(StringAdditions::pathComponents(""), QStringList{});

    // Matching is by whole component and exact case, so a prefix, another capital or two
    // components joined by a separator do not match.
    EXPECT_TRUE(StringAdditions::containsPathComponent("/Users/anna/Library", "anna"));
    EXPECT_FALSE(StringAdditions::containsPathComponent("/Users/anna/Library", "ann"));
    EXPECT_FALSE(StringAdditions::containsPathComponent("/Users/anna/Library", "Anna"));
    EXPECT_FALSE(StringAdditions::containsPathComponent("/Users/anna/Library", "anna/Library"));
}

TEST(StringAdditions, FormatsFillTheirPlaceholdersInOrder)
{
    struct Case
    {
        const char* format;
        QStringList arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"%@ of %@", {"3 MB", "4 MB"}, "3 MB of 4 MB"},
        {"%llu files, %lu bytes", {"12", "4096"}, "12 files, 4096 bytes"},
        {"%d%% done (%i, %u)", {"50", "1", "2"}, "50% done (1, 2)"},
        // "%lu" read whole, not as "%l" and a "u" of the text.
        {"%luu", {"7"}, "7u"},
        // More placeholders than arguments: the rest stays visible, as written.
        {"%@ and %@", {"one"}, "one and %@"},
        // More arguments than placeholders: the extra ones are dropped.
        {"just %@", {"this", "not that"}, "just this"},
        // An unknown sequence and a trailing "%" are copied.
        {"%x 100%", {"a"}, "%x 100%"},
        // An argument's own "%@" is text, never filled again.
        {"%@ then %@", {"%@", "b"}, "%@ then b"},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringAdditions::stringWithFormat(c.format, c.arguments), QString::fromUtf8(c.expected))
            << c.format;
}
