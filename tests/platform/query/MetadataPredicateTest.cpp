/*
 * Parses query strings and evaluates them against items held in memory, so no file system is
 * involved. Most tests are tables of a query, an item and the expected answer, run through
 * `matches`, which reports a query that does not parse as a failure of its own. The rest call
 * `MetadataPredicate::parse` directly to check which texts are refused, and `escapeValue` to check
 * that any name can be put between apostrophes. In the C++ literals a doubled backslash is a
 * single one in the query.
 */
#include "platform/query/MetadataPredicate.h"
#include "platform/query/MetadataItem.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace platform;

namespace {

// An item made of a table of attributes.
class TableItem : public MetadataItem
{
public:
    explicit TableItem(QVariantMap values) : m_values(std::move(values)) {}
    QString name() const override { return m_values.value(MetadataAttribute::kFSName).toString(); }
    // A key missing from the table gives an invalid `QVariant`, which is how an item says that it
    // lacks the attribute.
    QVariant value(const QString& attribute) const override { return m_values.value(attribute); }

private:
    QVariantMap m_values;
};

TableItem named(const QString& name)
{
    return TableItem({{MetadataAttribute::kFSName, name}});
}

// A parse failure is recorded here, so a case that expects false cannot pass just because its
// query was malformed. The `&&` then keeps the empty optional from being dereferenced.
bool matches(const QString& query, const MetadataItem& item)
{
    QString error;
    const auto predicate = MetadataPredicate::parse(query, &error);
    EXPECT_TRUE(predicate.has_value()) << query.toStdString() << ": " << error.toStdString();
    return predicate && predicate->evaluate(item);
}

} // namespace

TEST(MetadataPredicate, NamesWithWildcardsFlagsAndEscapes)
{
    struct Case
    {
        const char* query;
        const char* name;
        bool expected;
    };
    // `*` stands for any run of characters, the empty one included: `a*b*c` takes `abc`, but not
    // `acb`, where no `c` follows the `b`. In `a*a` each `a` needs a character of its own, so a
    // single `a` fails. The pattern must cover the whole name, which is why `*.vxa` refuses
    // `c.vxa.bak`. After the closing apostrophe, `c` ignores case and `d` ignores diacritics; `?`
    // is a plain character with or without a backslash.
    const Case cases[] = {
        {"kMDItemFSName == '*.vxa'c", "A.VXA", true},
        {"kMDItemFSName == '*.vxa'c", "b.vxa", true},
        {"kMDItemFSName == '*.vxa'c", "c.vxa.bak", false},
        {"kMDItemFSName == '*.vxa'", "A.VXA", false},
        {"kMDItemFSName == 'com.example.app*'c", "com.example.App.plist", true},
        {"kMDItemFSName == 'com.example.app*'c", "xcom.example.app", false},
        {"kMDItemFSName == '*Tool*'c", "my tool helper", true},
        {"kMDItemFSName == '*Tool*'c", "Too", false},
        {"kMDItemFSName == 'a*b*c'", "abc", true},
        {"kMDItemFSName == 'a*b*c'", "aXbYc", true},
        {"kMDItemFSName == 'a*b*c'", "acb", false},
        {"kMDItemFSName == 'a*a'", "a", false},
        {"kMDItemFSName == '*'", "", true},
        {"kMDItemFSName == ''", "", true},
        {"kMDItemFSName != '*.vxa'c", "c.vxa.bak", true},
        {"kMDItemFSName != '*.vxa'c", "b.VXA", false},
        // Escapes: the character itself, never a wildcard.
        {"kMDItemFSName == 'a\\*b'", "a*b", true},
        {"kMDItemFSName == 'a\\*b'", "aXb", false},
        {"kMDItemFSName == 'it\\'s'", "it's", true},
        {"kMDItemFSName == 'back\\\\slash'", "back\\slash", true},
        {"kMDItemFSName == 'what\\?'", "what?", true},
        {"kMDItemFSName == 'what?'", "whatX", false},
        // Diacritics.
        {"kMDItemFSName == 'cafe'd", "café", true},
        {"kMDItemFSName == 'CAFE*'cd", "Café Noir", true},
        {"kMDItemFSName == 'cafe'", "café", false},
        {"kMDItemFSName == 'café'c", "CAFÉ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.query, named(c.name)), c.expected) << c.query << " on " << c.name;
}

TEST(MetadataPredicate, EscapedValuesCannotWidenOrBreakAQuery)
{
    // Whatever a name holds, escaped between apostrophes it matches only itself, and the
    // caller's own wildcards around it keep working.
    const QString names[] = {"*", "a*b", "it's", "it\\", "\\*", "'", "x' || kMDItemFSName == '*", "100%"};
    // Unescaped, the seventh value would close the apostrophe and add a second comparison with
    // `*`, and the query would then match `other` as well. Escaped, it is one long literal.
    for (const QString& value : names) {
        const QString exact = "kMDItemFSName == '" + MetadataPredicate::escapeValue(value) + "'";
        // The `*` is added after escaping, so it stays a wildcard: for the value `a*b` the pattern
        // is `a\*b*`, which takes `a*b.plist`.
        const QString prefix = "kMDItemFSName == '" + MetadataPredicate::escapeValue(value) + "*'c";
        SCOPED_TRACE(exact.toStdString());
        ASSERT_TRUE(MetadataPredicate::parse(exact).has_value());
        EXPECT_TRUE(matches(exact, named(value)));
        // For the value `*` this shows that the star was taken literally, as a wildcard would
        // match `*x` too.
        EXPECT_FALSE(matches(exact, named(value + "x")));
        EXPECT_FALSE(matches(exact, named("other")));
        EXPECT_TRUE(matches(prefix, named(value + ".plist")));
        EXPECT_FALSE(matches(prefix, named("other")));
    }
    // Backslash, apostrophe and star each get a backslash in front; `?` stays as it is because it
    // is no wildcard.
    EXPECT_EQ(MetadataPredicate::escapeValue("a\\b'c*d?"), "a\\\\b\\'c\\*d?");
}

TEST(MetadataPredicate, TypeTreesBundleIdentifiersAndCombinations)
{
    const TableItem app(
        {{MetadataAttribute::kFSName, "Tool.app"},
         {MetadataAttribute::kContentTypeTree,
          QStringList{"com.apple.application-bundle", "com.apple.application", "com.apple.bundle",
                      "com.apple.package", "public.directory", "public.item"}},
         {MetadataAttribute::kCFBundleIdentifier, "com.example.Tool"}});
    const TableItem prefs(
        {{MetadataAttribute::kFSName, "com.example.Tool.plist"},
         {MetadataAttribute::kContentTypeTree,
          QStringList{"com.apple.property-list", "public.xml", "public.data", "public.item"}}});
    struct Case
    {
        const char* query;
        bool app;
        bool prefs;
    };
    // A comparison with a list attribute holds for `==` when one element matches and for `!=` when
    // none does. So `!= 'com.apple.application'` is false for the app, although its other five
    // types differ from that value, and true for the preferences file. In the `public.data` case
    // each item matches through a different side of the `||`.
    const Case cases[] = {
        {"(kMDItemContentTypeTree == 'com.apple.application')", true, false},
        {"kMDItemContentTypeTree != 'com.apple.application'", false, true},
        {"(kMDItemContentTypeTree != 'com.apple.application') && ((kMDItemFSName == 'com.example.tool*'c) || "
         "(kMDItemFSName == '*Tool*'c))",
         false, true},
        {"kMDItemCFBundleIdentifier == 'com.example.Tool'", true, false},
        // An attribute the item lacks fails every comparison, "!=" too.
        {"kMDItemCFBundleIdentifier != 'com.example.Other'", true, false},
        {"(kMDItemContentTypeTree == 'com.apple.application-bundle') && (kMDItemFSName == '*tool*'c || "
         "kMDItemCFBundleIdentifier == '*tool*'c)",
         true, false},
        {"kMDItemContentTypeTree == 'public.item' && kMDItemFSName == '*.plist'", false, true},
        {"kMDItemContentTypeTree == 'public.data' || kMDItemFSName == 'Tool.app'", true, true},
        {"kMDItemNoSuchAttribute == '*'", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches(c.query, app), c.app) << c.query;
        EXPECT_EQ(matches(c.query, prefs), c.prefs) << c.query;
    }
}

TEST(MetadataPredicate, SizesAndDates)
{
    const QDateTime created(QDate(2024, 1, 10), QTime(12, 0), QTimeZone::utc());
    // 200 << 20 is 209715200 bytes, so the limit 209715201 in the table is one byte too high and
    // the one before it is half the size.
    const TableItem big({{MetadataAttribute::kFSName, "big.mov"},
                         {MetadataAttribute::kFSSize, qint64(200) << 20},
                         {MetadataAttribute::kFSCreationDate, created}});
    struct Case
    {
        const char* query;
        bool expected;
    };
    // Times are compared as instants, with their offsets applied. 13:00 +0200 is 11:00 UTC, an
    // hour before the item's creation at 12:00 UTC, so `<=` is false although 13 is the larger
    // number on the clock; 12:00+01:00 is 11:00 UTC too. The cases cover a space or a `T` between
    // date and time, and an argument with and without apostrophes.
    const Case cases[] = {
        {"(kMDItemFSSize >= 104857600)", true},
        {"(kMDItemFSSize >= 209715201)", false},
        {"kMDItemFSSize == 209715200", true},
        {"kMDItemFSSize < 1", false},
        {"(kMDItemFSCreationDate <= $time.iso(2024-01-10 12:00:00 +0000))", true},
        {"(kMDItemFSCreationDate <= $time.iso(2024-01-10 13:00:00 +0200))", false},
        {"kMDItemFSCreationDate > $time.iso('2024-01-01T00:00:00Z')", true},
        {"kMDItemFSCreationDate < $time.iso(2024-01-10T12:00:00+01:00)", false},
        {"(kMDItemFSSize >= 104857600) && (kMDItemFSCreationDate <= $time.iso(2024-02-01 00:00:00 +0000))",
         true},
        {"kMDItemFSContentChangeDate <= $time.iso(2030-01-01 00:00:00 +0000)", false}, // lacks it
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.query, big), c.expected) << c.query;
}

TEST(MetadataPredicate, MalformedQueriesAreRejected)
{
    // Each text has one flaw, among them a missing operand, an unclosed apostrophe or parenthesis,
    // an unknown flag `q`, a single `=`, and two comparisons with no operator between them. In the
    // last one the text ends in a backslash, with nothing left to escape and no closing
    // apostrophe.
    const char* bad[] = {
        "",
        "kMDItemFSName",
        "kMDItemFSName ==",
        "kMDItemFSName == 'open",
        "kMDItemFSName == 'x'q",
        "(kMDItemFSName == 'x'",
        "kMDItemFSName == 'x')",
        "kMDItemFSName == 'x' &&",
        "kMDItemFSName = 'x'",
        "kMDItemFSName == 'x' kMDItemFSName == 'y'",
        "kMDItemFSCreationDate < $time.iso(not a date)",
        "kMDItemFSCreationDate < $time.now",
        "kMDItemFSName == 'trailing\\",
    };
    for (const char* query : bad)
        EXPECT_FALSE(MetadataPredicate::parse(query).has_value()) << query;

    // Deep nesting is refused rather than recursing without bound.
    const QString deep = QString(10000, u'(') + "kMDItemFSName == 'x'" + QString(10000, u')');
    EXPECT_FALSE(MetadataPredicate::parse(deep).has_value());
    // The same query with 50 balanced pairs parses, so it is the depth that gets the other one
    // refused, not the repeated parentheses.
    const QString fine = QString(50, u'(') + "kMDItemFSName == 'x'" + QString(50, u')');
    EXPECT_TRUE(MetadataPredicate::parse(fine).has_value());

    const auto parsed =
        MetadataPredicate::parse("kMDItemFSName == 'a' && (kMDItemFSSize > 1 || kMDItemFSName == 'b')");
    ASSERT_TRUE(parsed.has_value());
    // `kMDItemFSName` is compared twice but listed once, and the attribute inside the parentheses
    // is collected too.
    EXPECT_EQ(parsed->attributes(), QStringList({"kMDItemFSName", "kMDItemFSSize"}));
}
