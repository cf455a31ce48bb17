#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/query/MetadataPredicate.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/TypeIdentifiers.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// A kind added to Bundle::Kind and not to the switch below does not compile.
#pragma GCC diagnostic error "-Wswitch"

using namespace platform;

namespace {

// Whether the Bundle::Kind of that value is one of the Linux desktop's; nullopt past the
// last kind.
std::optional<bool> isLinuxKind(int value)
{
    switch (static_cast<Bundle::Kind>(value)) {
    case Bundle::Kind::App: // a folder with an Info.plist
        return false;
    case Bundle::Kind::DesktopEntry:
    case Bundle::Kind::AppImage:
    case Bundle::Kind::Flatpak:
    case Bundle::Kind::OptTree:
        return true;
    }
    return std::nullopt;
}

// A path each kind's name test takes, and one beside it that it refuses.
struct NameSample
{
    Bundle::Kind kind;
    QString taken;
    QString refused;
};

QList<NameSample> nameSamples()
{
    return {
        {Bundle::Kind::DesktopEntry, QStringLiteral("/usr/share/applications/org.example.Tool.desktop"),
         QStringLiteral("/usr/share/applications/org.example.Tool.desktop.orig")},
        {Bundle::Kind::AppImage, QStringLiteral("/home/user/Applications/Tool-1.0-x86_64.appimage"),
         QStringLiteral("/home/user/Applications/Tool-1.0-x86_64")},
        {Bundle::Kind::Flatpak, QStringLiteral("/var/lib/flatpak/app/org.example.Painter/"),
         QStringLiteral("/var/lib/flatpak/runtime/org.example.Platform")},
        {Bundle::Kind::OptTree, systemPath(QStringLiteral("/opt/suite/editor")),
         systemPath(QStringLiteral("/opt/suite/editor/bin"))},
    };
}

} // namespace

TEST(LinuxApplicationKinds, EveryLinuxKindHasExactlyOneRowAndNoOtherKindHasOne)
{
    int linuxKinds = 0;
    for (int value = 0; const std::optional<bool> isLinux = isLinuxKind(value); ++value) {
        const auto kind = static_cast<Bundle::Kind>(value);
        SCOPED_TRACE(value);
        int rows = 0;
        for (const LinuxApplicationKind& row : linuxApplicationKinds())
            rows += row.kind == kind ? 1 : 0;
        EXPECT_EQ(rows, *isLinux ? 1 : 0);
        if (*isLinux) {
            ++linuxKinds;
            ASSERT_NE(linuxApplicationKind(kind), nullptr);
            EXPECT_EQ(linuxApplicationKind(kind)->kind, kind);
        } else {
            EXPECT_EQ(linuxApplicationKind(kind), nullptr);
        }
    }
    EXPECT_EQ(int(linuxApplicationKinds().size()), linuxKinds);
    // The bundle of no kind has no row either.
    EXPECT_EQ(linuxApplicationKindOf(Bundle()), nullptr);
}

TEST(LinuxApplicationKinds, EachRowIsCompleteAndAgreesWithTheTypeRule)
{
    namespace Types = TypeIdentifiers;
    QStringList names;
    for (const LinuxApplicationKind& row : linuxApplicationKinds()) {
        SCOPED_TRACE(row.name ? row.name : "(no name)");
        ASSERT_NE(row.name, nullptr);
        EXPECT_EQ(Bundle::kindName(row.kind), QLatin1String(row.name));
        EXPECT_FALSE(names.contains(QLatin1String(row.name)));
        names << QLatin1String(row.name);
        EXPECT_TRUE(row.hasName && row.read && row.fromEntry && row.recordURL && row.isProtected);

        // The type table knows the identifier; a type of the kind's own is an application,
        // and only a kind with a type of its own has a type test.
        ASSERT_NE(row.typeIdentifier, nullptr);
        const QString type = QLatin1String(row.typeIdentifier);
        EXPECT_FALSE(Types::localizedDescription(type).isEmpty()) << type.toStdString();
        EXPECT_EQ(row.isOfType != nullptr, row.conformsTo != nullptr);
        if (row.conformsTo) {
            EXPECT_TRUE(Types::conformsTo(type, QLatin1String(Types::kApplication))) << type.toStdString();
            for (const QString& parent : QString::fromLatin1(row.conformsTo).split(u' '))
                EXPECT_FALSE(Types::localizedDescription(parent).isEmpty())
                    << "unknown parent " << parent.toStdString();
        }
        // A package is a folder the walker tests by its entry, and nothing else is.
        const bool package = Types::conformsTo(type, QLatin1String(Types::kPackage));
        EXPECT_EQ(row.isPackageEntry != nullptr, package) << type.toStdString();
        EXPECT_TRUE(!package || row.isFolder);

        // An installation owns what it installed as an owner of some kind, in named folders.
        EXPECT_EQ(row.installations != nullptr, !row.installedFolders.empty());
        EXPECT_EQ(row.installations != nullptr, row.installer != PackageOwner::Kind::None);

        if (row.queryClause) {
            QString error;
            EXPECT_TRUE(MetadataPredicate::parse(QLatin1String(row.queryClause), &error).has_value())
                << error.toStdString();
        }
    }
}

TEST(LinuxApplicationKinds, EachNameTestTakesItsSampleAndRefusesTheOneBeside)
{
    const QList<NameSample> samples = nameSamples();
    for (const LinuxApplicationKind& row : linuxApplicationKinds()) {
        SCOPED_TRACE(row.name);
        const auto sample = std::find_if(samples.cbegin(), samples.cend(),
                                         [&row](const NameSample& s) { return s.kind == row.kind; });
        ASSERT_NE(sample, samples.cend()) << "a row without a sample";
        EXPECT_TRUE(row.hasName(sample->taken)) << sample->taken.toStdString();
        EXPECT_FALSE(row.hasName(sample->refused)) << sample->refused.toStdString();
        // The cheap test of files takes exactly the samples of the kinds whose item is a file.
        EXPECT_EQ(hasLinuxApplicationFileName(sample->taken), !row.isFolder) << sample->taken.toStdString();
    }
}
