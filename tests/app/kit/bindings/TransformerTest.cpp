// Value transformers, formatters and tooltips against a string table of known formats.
#include "tests/app/kit/bindings/KitFixtureBundle.h"

#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/VTRLFileCountFormatter.h"
#include "app/kit/bindings/VTRLFileCountValueTransformer.h"
#include "app/kit/bindings/VTRLFilesizeFormatter.h"
#include "app/kit/bindings/VTRLLocationValueTransformer.h"
#include "app/kit/bindings/VTRLPathSizeAndCreationDateValueTransformer.h"
#include "app/kit/bindings/VTRLPathSizeAndModificationDateValueTransformer.h"
#include "app/kit/bindings/VTRLPathValueTransformer.h"
#include "app/kit/bindings/VTRLSizeValueTransformer.h"
#include "app/kit/bindings/VTRLTooltipAuxiliaries.h"
#include "app/kit/bindings/VTRLVolumeSizeValueTransformer.h"
#include "core/model/VTRLPath.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/volumes/VTRLVolume.h"
#include "platform/plist/StringsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Builds the expected sizes through VTRLLanguageAuxiliaries, so the cases pin down which byte
// count is shown and leave units and rounding to that class.
QString sizeText(quint64 bytes)
{
    return VTRLLanguageAuxiliaries::localizedSizeString(bytes);
}

// The name of the start-up volume differs between machines, so expectations ask for it at run time
// instead of spelling it out.
QString startupVolume()
{
    return VTRLLanguageAuxiliaries::localizedLastPathComponentOfPath(QStringLiteral("/"));
}

// An empty url or localizedURL leaves that property unset, which is how the cases get a path
// without a localized URL. The size is passed on even when it is nullopt, meaning no size is
// known.
std::shared_ptr<VTRLPath> makePath(const QString& url, const QString& localizedURL = {},
                                   std::optional<quint64> filesize = std::nullopt)
{
    auto path = std::make_shared<VTRLPath>();
    if (!url.isEmpty())
        path->setURL(QUrl::fromLocalFile(url));
    if (!localizedURL.isEmpty())
        path->setLocalizedURL(QUrl::fromLocalFile(localizedURL));
    path->setFilesize(filesize);
    return path;
}

// Taking the base pointer lets paths and volumes go through one helper, since shared pointers to
// either convert to it.
QVariant variant(const std::shared_ptr<VTRLModelObject>& object)
{
    return VTRLModelObject::variant(object);
}

class KitTexts : public ::testing::Test
{
protected:
    // The default locale is shared by the whole process and decides how dates read, so it is fixed
    // to US English before each test of this fixture.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Goes back to the system locale, not to whatever default was set before the test.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    KitFixtureBundle bundle;
};

} // namespace

TEST_F(KitTexts, SizeTransformerTellsNilFromOtherValues)
{
    struct Case
    {
        const char* name;
        QVariant input;
        QString expected;
    };
    // Nil has a text of its own, other values that are no number give an empty one, and zero
    // counts as a real size. The large count lies above 4,294,967,295, so a conversion to 32 bits
    // on the way would show.
    const Case cases[] = {
        {"nil", QVariant(), "---"},
        {"a text", QVariant(QStringLiteral("12")), ""},
        {"a date", QVariant(QDateTime::currentDateTime()), ""},
        {"zero", QVariant::fromValue(quint64(0)), sizeText(0)},
        {"an int", QVariant(1500), sizeText(1500)},
        {"a large count", QVariant::fromValue(quint64(5'000'000'000)), sizeText(5'000'000'000)},
    };
    for (const Case& c : cases) {
        const QVariant result = VTRLSizeValueTransformer::transformedValue(c.input);
        // An invalid variant also reads as an empty string, so validity is checked apart from the
        // text.
        EXPECT_TRUE(result.isValid()) << c.name;
        EXPECT_EQ(result.toString(), c.expected) << c.name;
    }
}

TEST_F(KitTexts, SizeAndDateTransformersJoinSizeAndDate)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString dateText = KitDates::string(date, KitDates::Style::Short, KitDates::Style::Medium);
    // 14:07:09 becomes 2:07:09 PM. The two ends are checked separately, which leaves the separator
    // before PM open.
    EXPECT_TRUE(dateText.startsWith("3/5/24 2:07:09"))
        << "short date, time with seconds: " << dateText.toStdString();
    EXPECT_TRUE(dateText.endsWith("PM")) << dateText.toStdString();

    struct Case
    {
        const char* name;
        std::optional<quint64> size;
        QDateTime date;
        QString expected;
    };
    // Brackets and bar mark the joined format. A size without a date is shown bare, but a date
    // without a size still takes the joined format, with "(no size)" in the first place.
    const Case cases[] = {
        {"size and date", 2048, date, "[" + sizeText(2048) + "|" + dateText + "]"},
        {"size alone", 2048, QDateTime(), sizeText(2048)},
        {"date without a size", std::nullopt, date, "[(no size)|" + dateText + "]"},
        {"neither", std::nullopt, QDateTime(), "(no size)"},
    };
    for (const Case& c : cases) {
        auto path = makePath("/tmp/a");
        path->setFilesize(c.size);
        // Both dates get the same value so that one expected text serves both transformers; an
        // invalid QDateTime stands for no date.
        path->setCreationDate(c.date);
        path->setModificationDate(c.date);
        EXPECT_EQ(VTRLPathSizeAndCreationDateValueTransformer::transformedValue(variant(path)).toString(),
                  c.expected)
            << c.name;
        EXPECT_EQ(VTRLPathSizeAndModificationDateValueTransformer::transformedValue(variant(path)).toString(),
                  c.expected)
            << c.name;
    }
    // Only the named date counts.
    auto path = makePath("/tmp/a", {}, 10);
    path->setCreationDate(date);
    // With a creation date only, the modification transformer falls back to the bare size.
    EXPECT_EQ(VTRLPathSizeAndModificationDateValueTransformer::transformedValue(variant(path)).toString(),
              sizeText(10));
    // Input that is not a path gives an invalid variant here, whereas the size transformer answers
    // a wrong type with a valid empty text.
    EXPECT_FALSE(VTRLPathSizeAndCreationDateValueTransformer::transformedValue(QVariant(5)).isValid());
}

TEST_F(KitTexts, LocationNamesTheEnclosingFolder)
{
    const QString volume = startupVolume();
    struct Case
    {
        const char* name;
        QVariant input;
        QString expected;
    };
    // Names come from the localized URL: in "/<volume>/home/anna/a.txt" the last component is
    // a.txt and the one before it anna. For "/<volume>/opt" the one before is the volume itself. A
    // single component has no enclosing folder and is shown alone.
    const Case cases[] = {
        {"a file in a folder", variant(makePath("/home/anna/a.txt", "/" + volume + "/home/anna/a.txt")),
         "<a.txt within anna>"},
        {"an item at the top of the start-up volume", variant(makePath("/opt", "/" + volume + "/opt")),
         "<opt within " + volume + ">"},
        // A URL ending in "/" has no file name: the folder before the last component.
        {"a path without a name", variant(makePath("/home/anna/", "/" + volume + "/home/anna/")), "home"},
        {"one component", variant(makePath("item", "item")), "item"},
        {"no localized URL", variant(makePath("/home/anna/a.txt")), ""},
        {"not a path", QVariant(QStringLiteral("/home")), ""},
    };
    for (const Case& c : cases) {
        const QVariant result = VTRLLocationValueTransformer::transformedValue(c.input);
        EXPECT_TRUE(result.isValid()) << c.name << ": never nil";
        EXPECT_EQ(result.toString(), c.expected) << c.name;
    }
}

TEST_F(KitTexts, PathLeavesOutTheRootAndTheVolume)
{
    const QString volume = startupVolume();
    struct Case
    {
        const char* name;
        QVariant input;
        QVariant expected;
    };
    // The localized path loses its first two components, the root and the volume:
    // "/<volume>/home/anna/a.txt" becomes "/home/anna/a.txt". If nothing would remain, it is kept
    // whole, and without a localized URL the plain path is used. A bare QUrl is accepted as well
    // as a path object.
    const Case cases[] = {
        {"a URL", QUrl::fromLocalFile("/home/anna/a b.txt"), "/home/anna/a b.txt"},
        {"deeper than the volume", variant(makePath("/home/anna/a.txt", "/" + volume + "/home/anna/a.txt")),
         "/home/anna/a.txt"},
        {"the root and the volume only", variant(makePath("/", "/" + volume)), "/" + volume},
        {"no localized URL", variant(makePath("/srv/data")), "/srv/data"},
        {"anything else", QVariant(3), QVariant()},
    };
    // Comparing variants and not their texts keeps an invalid result distinct from an empty
    // string.
    for (const Case& c : cases)
        EXPECT_EQ(VTRLPathValueTransformer::transformedValue(c.input), c.expected) << c.name;
}

TEST_F(KitTexts, VolumeSpaceAndFileCount)
{
    auto volume = std::make_shared<VTRLVolume>();
    // Total and free differ, so swapping them would show, and the total is too large for a signed
    // 32-bit number.
    volume->setTotalBytes(4'000'000'000);
    volume->setFreeBytes(1'500'000);
    EXPECT_EQ(VTRLVolumeSizeValueTransformer::transformedValue(variant(volume)).toString(),
              "total=" + sizeText(4'000'000'000) + " free=" + sizeText(1'500'000));
    EXPECT_FALSE(VTRLVolumeSizeValueTransformer::transformedValue(variant(makePath("/"))).isValid())
        << "a path is no volume";

    // This is the largest quint64; a detour through a signed type would print -1.
    EXPECT_EQ(VTRLFileCountValueTransformer::transformedValue(
                  QVariant::fromValue(quint64(18'446'744'073'709'551'615ULL)))
                  .toString(),
              "#18446744073709551615");
    EXPECT_EQ(VTRLFileCountValueTransformer::transformedValue(QVariant(0)).toString(), "#0");
    // QVariant could convert the text "3" to a number, yet it is refused: the type of the value
    // decides, not whether it can be converted.
    EXPECT_FALSE(VTRLFileCountValueTransformer::transformedValue(QVariant(QStringLiteral("3"))).isValid());
}

TEST_F(KitTexts, FormattersShowAndNeverParse)
{
    EXPECT_EQ(VTRLFileCountFormatter::stringForObjectValue(QVariant(12)), QString("#12"));
    EXPECT_EQ(VTRLFileCountFormatter::stringForObjectValue(QVariant(QStringLiteral("12"))), std::nullopt);
    // The formatter has no text for nil and returns nullopt, unlike the size transformer with its
    // "---".
    EXPECT_EQ(VTRLFileCountFormatter::stringForObjectValue(QVariant()), std::nullopt);
    EXPECT_EQ(VTRLFilesizeFormatter::stringForObjectValue(QVariant::fromValue(quint64(2'500'000))),
              sizeText(2'500'000));
    EXPECT_EQ(VTRLFilesizeFormatter::stringForObjectValue(QVariant()), std::nullopt);

    QVariant object(7);
    // "#9" has the very form that stringForObjectValue produces, and even that is not read back.
    EXPECT_FALSE(VTRLFileCountFormatter::getObjectValue(&object, "#9"));
    EXPECT_FALSE(VTRLFilesizeFormatter::getObjectValue(&object, "9 KB"));
    EXPECT_EQ(object, QVariant(7)) << "a refused text leaves the object alone";
}

TEST_F(KitTexts, PathTooltipsAreMadeOnceAndCached)
{
    const QString volume = startupVolume();
    EXPECT_EQ(VTRLTooltipAuxiliaries::tooltipStringForURL(QUrl::fromLocalFile("/home/anna/a.txt")),
              "/" + volume + "/home/anna/a.txt");
    EXPECT_EQ(VTRLTooltipAuxiliaries::tooltipStringForURL(QUrl::fromLocalFile("/")), "/" + volume);
    // An empty URL yields the bare root, without the volume name that "/" itself receives.
    EXPECT_EQ(VTRLTooltipAuxiliaries::tooltipStringForURL(QUrl()), "/");

    struct Case
    {
        const char* name;
        QString type;
        std::optional<quint64> size;
        QString expected;
    };
    const QString line = "/" + volume + "/srv/x.bin";
    // Each known part adds a line, and a missing one takes its line break with it. A size of 0 is
    // known and gets its line; only nullopt leaves it out.
    const Case cases[] = {
        {"type and size", "Binary", 3000, line + "\nBinary\n" + sizeText(3000)},
        {"type only", "Binary", std::nullopt, line + "\nBinary"},
        {"size only", "", 0, line + "\n" + sizeText(0)},
        {"neither", "", std::nullopt, line},
    };
    for (const Case& c : cases) {
        // These paths have no localized URL, so the volume name in the first line must be worked
        // out from the plain URL. Each case needs a new object because the tooltip is cached on
        // the path.
        auto path = makePath("/srv/x.bin", {}, c.size);
        path->setLocalizedFiletype(c.type);
        EXPECT_EQ(VTRLTooltipAuxiliaries::tooltipStringForPath(path), c.expected) << c.name;
        // The cache is a custom attribute of the path itself, so it lives as long as that object.
        EXPECT_EQ(path->customAttributes().value("cachedTooltip").toString(), c.expected) << c.name;
    }

    auto path = makePath("/srv/x.bin", {}, 1);
    const QString first = VTRLTooltipAuxiliaries::tooltipStringForPath(path);
    // Changing the size does not drop the cached text, so the tooltip still shows the size of 1
    // byte.
    path->setFilesize(999'999);
    EXPECT_EQ(VTRLTooltipAuxiliaries::tooltipStringForPath(path), first)
        << "read from the cache after a change";

    // isNull() is stricter than isEmpty(): a null path must give a null string, not just an empty
    // one.
    EXPECT_TRUE(VTRLTooltipAuxiliaries::tooltipStringForPath(nullptr).isNull());
}

TEST_F(KitTexts, RatingTooltipListsTheSources)
{
    struct Case
    {
        const char* name;
        qint64 source;
        double rating;
        QString expected;
    };
    // The source is a set of bits. 64 or 1 alone gives a plain line, while 64 | 2 drops the parent
    // entry and lists the rest. The list has a fixed order, not that of the bit values: the
    // entries for 16 and 8 come before those for 2 and 4. No bits at all give an empty list.
    const Case cases[] = {
        {"parent directory alone", 64, 0.5, "R50%\n\nPARENT"},
        {"parent directory with others is a list", 64 | 2, 0.5, "R50%\n\nSources{*BUNDLEID}"},
        {"the application", 1, 1.0, "R100%\n\nAPP"},
        {"bundle identifier and name", 2 | 4, 0.8, "R80%\n\nSources{*BUNDLEID\n*NAME}"},
        {"daemon, then community", 16 | 8, 0.1, "R10%\n\nSources{*DAEMON\n*COMMUNITY}"},
        {"every bit", 8 | 16 | 2 | 4, 0.0, "R0%\n\nSources{*DAEMON\n*COMMUNITY\n*BUNDLEID\n*NAME}"},
        {"none", 0, 0.0, "R0%\n\nSources{}"},
        {"formed in single precision", 0, 0.29, "R29%\n\nSources{}"},
    };
    for (const Case& c : cases) {
        auto file = std::make_shared<VTRLRelatedFile>();
        file->setSource(c.source);
        // The 0.29 case depends on the arithmetic: times 100 it is 28.999999999999996 in double,
        // which would be cut to 28, while in float the product rounds to 29.
        file->setRating(c.rating);
        EXPECT_EQ(VTRLTooltipAuxiliaries::ratingTooltipStringForRelatedFile(file), c.expected) << c.name;
    }
    EXPECT_TRUE(VTRLTooltipAuxiliaries::ratingTooltipStringForRelatedFile(nullptr).isNull());
}

TEST(KitStringTable, EveryKeyTheKitUsesIsShipped)
{
    bool ok = false;
    // Reads the English table out of the application bundle, so the bundle has to be built before
    // this test can pass.
    const QMap<QString, QString> shipped = platform::StringsFile::read(
        QStringLiteral(VANTREL_APP_BUNDLE "/Contents/Resources/en.lproj/Localizable.strings"), &ok);
    ASSERT_TRUE(ok);
    // Matches quoted literals that begin and end with an underscore, such as "_SOME_KEY_", and
    // captures them without the quotes. A key put together at run time is not found this way.
    const QRegularExpression keyPattern(QStringLiteral("\"(_[A-Z][A-Z0-9_]*_)\""));
    QStringList used;
    QDirIterator sources(QStringLiteral(VANTREL_SOURCE_DIR "/app/kit"), {"*.cpp", "*.h"}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : keyPattern.globalMatch(text))
            used << match.captured(1);
    }
    used.removeDuplicates();
    // If the folder or the pattern were wrong, the list would be empty and the loop below would
    // pass without checking anything.
    EXPECT_GE(used.size(), KitFixtureBundle::strings().size()) << "the scan finds the kit's keys";
    for (const QString& key : used) {
        EXPECT_TRUE(shipped.contains(key)) << key.toStdString();
        // A key with an empty text would pass the check above but show nothing to the user.
        EXPECT_FALSE(shipped.value(key).isEmpty()) << key.toStdString();
    }
}

TEST(KitDates, StylesInTheUsersLocale)
{
    // These tests do not use the KitTexts fixture, so they set the locale and put it back
    // themselves.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case
    {
        KitDates::Style date;
        KitDates::Style time;
        // The anchored patterns also catch an extra part, such as a time shown for the None style.
        // The Long pattern is not anchored and accepts text around the date.
        QRegularExpression expected;
    };
    // The space before "PM" varies with the locale data's version.
    const Case cases[] = {
        {KitDates::Style::Short, KitDates::Style::None, QRegularExpression("^3/5/24$")},
        {KitDates::Style::Medium, KitDates::Style::None, QRegularExpression("^Mar 5, 2024$")},
        {KitDates::Style::Long, KitDates::Style::None, QRegularExpression("March 5, 2024")},
        {KitDates::Style::None, KitDates::Style::Short, QRegularExpression("^2:07\\sPM$")},
        {KitDates::Style::None, KitDates::Style::Medium, QRegularExpression("^2:07:09\\sPM$")},
        {KitDates::Style::Short, KitDates::Style::Short, QRegularExpression("^3/5/24 2:07\\sPM$")},
    };
    for (const Case& c : cases) {
        const QString text = KitDates::string(date, c.date, c.time);
        EXPECT_TRUE(c.expected.match(text).hasMatch())
            << text.toStdString() << " ~ " << c.expected.pattern().toStdString();
    }
    // An invalid date gives an empty text, not a placeholder.
    EXPECT_TRUE(KitDates::string(QDateTime(), KitDates::Style::Short, KitDates::Style::Short).isEmpty());
    QLocale::setDefault(QLocale::system());
}

// The C locale (what a process gets with no locale variable or LANG=C) has seconds in its
// short time format; the short style leaves them out there too, and keeps them for medium.
TEST(KitDates, ShortTimeIsHoursAndMinutesInEveryLocale)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9));
    // All three locales count 24 hours, so the same expected texts serve each of them.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(KitDates::string(date, KitDates::Style::None, KitDates::Style::Short), "14:07")
            << locale.name().toStdString();
        EXPECT_EQ(KitDates::string(date, KitDates::Style::None, KitDates::Style::Medium), "14:07:09")
            << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::system());
}
