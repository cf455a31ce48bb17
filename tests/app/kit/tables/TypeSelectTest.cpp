// Type select without a view: the text typed keys make, where the search starts, the
// time-out between keys, wrapping and case.
#include "app/kit/tables/VTRLTypeSelect.h"

#include "tests/support/QtPrinters.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Feeds typed text to a type-select object through tables of rows and keys, with a clock the test
// moves itself, so the time-out is checked without waiting. Each key advances the clock, goes in
// with the current row and a callback that gives a row's text, and is checked for the row picked
// and the text gathered. A picked row becomes the current one for the next key, so the keys of a
// case depend on their order. A second test covers where the time-out comes from.
constexpr std::chrono::milliseconds kTimeout{1000};

struct Key
{
    const char* typed;
    std::chrono::milliseconds after; // since the previous key
    // Holds nothing when the key finds no row; the current row then stays as it was for the next
    // key.
    std::optional<int> picked;
    const char* text; // the text typed so far, afterwards
};

struct Case
{
    const char* what;
    std::vector<std::optional<QString>> rows; // nothing: a row that may not be selected
    int current;                              // -1: no current row
    std::vector<Key> keys;
};

} // namespace

TEST(TypeSelect, KeysPickRowsAsTheyAreTyped)
{
    // The expected picks are indexes into this list, so its order matters. From row 1, "g" picks 2
    // (Gx); "ga" is tried at row 2 first, fails there and picks 3 (Gamma); "gar" goes on from 3 to
    // 5 (Garden).
    const std::vector<std::optional<QString>> fruit{QStringLiteral("Apple"),  QStringLiteral("Games"),
                                                    QStringLiteral("Gx"),     QStringLiteral("Gamma"),
                                                    QStringLiteral("Banana"), QStringLiteral("Garden")};
    // The two time-out cases differ by 1 ms: at 1000 ms "a" extends the text to "ga" and picks row
    // 3, at 1001 ms it stands alone and the search wraps from row 2 to Apple at 0.
    const Case cases[] = {
        {"a new text starts after the current row, a longer one at it",
         fruit,
         1,
         {{"g", 0ms, 2, "g"}, {"a", 10ms, 3, "ga"}, {"r", 10ms, 5, "gar"}}},
        {"a longer text stays on the current row while it matches",
         {QStringLiteral("Gamma"), QStringLiteral("Gamut"), QStringLiteral("Apple")},
         -1,
         {{"g", 0ms, 0, "g"}, {"a", 10ms, 0, "ga"}, {"m", 10ms, 0, "gam"}, {"u", 10ms, 1, "gamu"}}},
        {"several keys at once are one text", fruit, 1, {{"ga", 0ms, 3, "ga"}}},
        {"a key right at the time-out still adds", fruit, 1, {{"g", 0ms, 2, "g"}, {"a", kTimeout, 3, "ga"}}},
        {"a key past the time-out starts a new text after the current row",
         fruit,
         1,
         {{"g", 0ms, 2, "g"}, {"a", kTimeout + 1ms, 0, "a"}}},
        {"a pause past the time-out before the first key changes nothing", fruit, 1, {{"b", 5000ms, 4, "b"}}},
        {"one key again steps through the rows that start with it, wrapping",
         fruit,
         -1,
         {{"g", 0ms, 1, "g"},
          {"g", 10ms, 2, "gg"},
          {"g", 10ms, 3, "ggg"},
          {"g", 10ms, 5, "gggg"},
          {"g", 10ms, 1, "ggggg"}}},
        {"case does not matter", fruit, -1, {{"GAR", 0ms, 5, "GAR"}, {"d", 10ms, 5, "GARd"}}},
        {"the search wraps past the last row", fruit, 5, {{"a", 0ms, 0, "a"}}},
        {"the current row is found last", fruit, 4, {{"b", 0ms, 4, "b"}}},
        {"no row matches: nothing is picked, the text is kept",
         fruit,
         0,
         {{"z", 0ms, std::nullopt, "z"}, {"", 10ms, std::nullopt, "z"}, {"q", 10ms, std::nullopt, "zq"}}},
        {"rows that may not be selected are passed over",
         {std::nullopt, QStringLiteral("Apricot"), std::nullopt, QStringLiteral("Avocado")},
         -1,
         {{"a", 0ms, 1, "a"}, {"v", 10ms, 3, "av"}}},
        {"a row with empty text is passed over", {QString(), QStringLiteral("x")}, -1, {{"x", 0ms, 1, "x"}}},
        {"no rows: nothing is picked, the text is kept",
         {},
         -1,
         {{"a", 0ms, std::nullopt, "a"}, {"b", 10ms, std::nullopt, "ab"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto now = std::chrono::steady_clock::time_point() + 1h;
        // A new object for each case, so no text or key time carries over from the case before.
        VTRLTypeSelect typeSelect;
        typeSelect.setTimeout(kTimeout);
        // The clock reads the local by reference, so moving it on below is seen at the next key.
        typeSelect.setClock([&now] { return now; });
        int current = c.current;
        // A row number outside the table makes at() throw, which fails the test instead of reading
        // past the end.
        const auto rowText = [&](int row) { return c.rows.at(size_t(row)); };
        for (const Key& key : c.keys) {
            SCOPED_TRACE(key.typed);
            now += key.after;
            const std::optional<int> picked =
                typeSelect.type(QString::fromUtf8(key.typed), int(c.rows.size()), current, rowText);
            EXPECT_EQ(picked, key.picked);
            EXPECT_EQ(typeSelect.text(), QString::fromUtf8(key.text));
            if (picked)
                current = *picked; // as the view selects it
        }
    }
}

TEST(TypeSelect, TheTimeOutIsTheKeyboardIntervalUnlessSet)
{
    VTRLTypeSelect typeSelect;
    const std::chrono::milliseconds system(QGuiApplication::styleHints()->keyboardInputInterval());
    EXPECT_EQ(typeSelect.timeout(), system);
    typeSelect.setTimeout(20ms);
    EXPECT_EQ(typeSelect.timeout(), 20ms);
    // Clearing the value has to bring the system interval back, not keep the 20 ms set before.
    typeSelect.setTimeout(std::nullopt);
    EXPECT_EQ(typeSelect.timeout(), system);
}
