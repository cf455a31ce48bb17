/*
 * Checks how a font name and a size turn into a QFont: interface names map to Nimbus Sans, unknown
 * names give no font, and sizes become whole pixels within limits.
 */
#include "tests/support/QtPrinters.h"

#include "platform/system/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

TEST(Fonts, NamesTheInterfaceUsesMapToNimbusSans)
{
    // Sizes are rounded to whole pixels and do not fall below one: 10.4 gives 10, 9.5 gives 10,
    // and 0 gives 1.
    const struct
    {
        const char* name;
        double points;
        QFont::Weight weight;
        int pixelSize;
    } cases[] = {
        {"Helvetica", 12, QFont::Normal, 12},
        {"Helvetica Neue", 16, QFont::Normal, 16},
        // Asked at the light weight; the installed family has no light face.
        {"Helvetica Light", 12, QFont::Light, 12},
        {"Helvetica Bold", 10.4, QFont::Bold, 10},
        // Any other family by its installed name, whatever its case.
        {"nimbus SANS", 9.5, QFont::Normal, 10},
        {"Nimbus Sans", 0, QFont::Normal, 1},
    };
    for (const auto& c : cases) {
        const std::optional<QFont> font = platform::fontNamed(QString::fromUtf8(c.name), c.points);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->family(), "Nimbus Sans") << c.name;
        // (The family drawn is named with its foundry, "Nimbus Sans [urw]".)
        EXPECT_EQ(QFontInfo(*font).family().section(QStringLiteral(" ["), 0, 0).toStdString(), "Nimbus Sans")
            << c.name << ": the family drawn";
        EXPECT_EQ(font->weight(), c.weight) << c.name;
        EXPECT_EQ(font->pixelSize(), c.pixelSize) << c.name << ": one point is one pixel";
    }
    EXPECT_EQ(QFontInfo(*platform::fontNamed(QStringLiteral("Helvetica Bold"), 12)).style(),
              QFont::StyleNormal);
    EXPECT_TRUE(QFontInfo(*platform::fontNamed(QStringLiteral("Helvetica Bold"), 12)).bold());
}

TEST(Fonts, UnknownNamesGiveNoneAndTheSystemFontKeepsTheSize)
{
    // The interface names are matched in their exact case, so "helvetica light" finds nothing
    // although "Helvetica Light" does; the installed family is found whatever its case. A
    // comma-separated list is not split.
    for (const char* name : {"No Such Family", "", "Helvetica, Arial", "helvetica light"})
        EXPECT_FALSE(platform::fontNamed(QString::fromUtf8(name), 12)) << name;
    const QFont system = platform::systemFont(14);
    EXPECT_EQ(system.pixelSize(), 14);
    EXPECT_EQ(system.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // Out-of-range sizes are held to 1 pixel at the bottom and 16384 at the top.
    EXPECT_EQ(platform::systemFont(-3).pixelSize(), 1);
    EXPECT_EQ(platform::systemFont(1e9).pixelSize(), 16384);
}
