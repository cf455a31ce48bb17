/*
 * Holds a constant table that describes the kinds of Linux application, and the lookups that
 * search it. A row is plain data and function pointers, so a caller fetches the row for a kind or
 * a bundle, or walks them all, and acts through its fields instead of switching on the kind. The
 * lookups hand out views of the table itself, and nothing here changes while the program runs.
 */
#include "platform/plist/LinuxApplicationKinds.h"

#include "platform/system/TypeIdentifiers.h"

namespace platform {

namespace {

using Row = LinuxApplicationKind;
namespace Types = TypeIdentifiers;

// Wherever it was found, the record stands for the application's own item.
QUrl ownItemURL(const Bundle& bundle)
{
    // Shared by all four rows, so an application reached through its entry and one found directly
    // get the same URL, and with it one record.
    return bundle.bundleURL();
}

// What a package manager installed came from the system's store of software.
bool ownedByPackage(const Bundle& bundle)
{
    return bundle.owner().owned();
}

// The folders of a Flatpak installation that hold what it installed.
constexpr const char* kFlatpakFolders[] = {"app", "runtime", "repo", "exports"};

// A field left out of a row keeps its default from the header, so the optional pointers must be
// tested before use: OptTree, for one, has no queryClause, conformsTo or isOfType. The
// initializers must follow the order in which the struct declares its members. DesktopEntry stays
// last, since its lead answers every entry and would hide a row placed after it.
constexpr LinuxApplicationKind kKinds[] = {
    {
        .kind = Bundle::Kind::Flatpak,
        .name = "Flatpak",
        .isFolder = true,
        .hasName = &hasFlatpakDeploymentName,
        .queryClause = "(kMDItemPath == '*/flatpak/app/*' && kMDItemPath != '*/flatpak/app/*/*')",
        .typeIdentifier = Types::kFlatpakDeployment,
        .conformsTo = "com.apple.package com.apple.application",
        .isOfType = &isFlatpakDeployment,
        .isPackageEntry = &isFlatpakDeploymentEntry,
        .read = &LinuxBundleReader::flatpakFacts,
        .fromEntry = &LinuxBundleReader::flatpakOfEntry,
        .parts = 0, // what it exports belongs to the installation
        .iconFolder = "current/active/export/share/icons",
        .owner = Row::Owner::Item,
        .installations = &flatpakInstallations,
        .installedFolders = kFlatpakFolders,
        .installer = PackageOwner::Kind::Flatpak,
        .recordURL = &ownItemURL,
        .isProtected = &ownedByPackage,
    },
    {
        .kind = Bundle::Kind::AppImage,
        .name = "AppImage",
        .isFolder = false,
        .hasName = &hasAppImageName,
        .queryClause = "kMDItemFSName == '*.AppImage'c",
        .typeIdentifier = Types::kAppImage,
        .conformsTo = "public.unix-executable com.apple.application",
        .isOfType = &isAppImageFile,
        .read = &LinuxBundleReader::appImageFacts,
        .fromEntry = &LinuxBundleReader::appImageOfEntry,
        .parts = Row::IntegrationEntries | Row::AutostartEntries,
        .fallbackIcon = "application-x-executable",
        .owner = Row::Owner::Item,
        .recordURL = &ownItemURL,
        .isProtected = &ownedByPackage,
    },
    {
        .kind = Bundle::Kind::OptTree,
        .name = "OptTree",
        .isFolder = true,
        .hasName = &hasOptTreeName,
        .queryClause = nullptr, // found through its entry
        .typeIdentifier = Types::kFolder,
        .read = &LinuxBundleReader::optTreeFacts,
        .fromEntry = &LinuxBundleReader::optTreeOfEntry,
        .parts = Row::UnownedEntry | Row::AutostartEntries,
        // A package's own scripts may unpack the tree, which its file list then does not
        // name: the entry or the program's link it ships tells whose the tree is.
        .owner = Row::Owner::ItemElseEntryElseProgram,
        .recordURL = &ownItemURL,
        .isProtected = &ownedByPackage,
    },
    {
        .kind = Bundle::Kind::DesktopEntry,
        .name = "DesktopEntry",
        .isFolder = false,
        .hasName = &hasDesktopEntryName,
        .queryClause = "kMDItemFSName == '*.desktop'c",
        .typeIdentifier = Types::kDesktopEntryApplication,
        .conformsTo = "public.data com.apple.application",
        .isOfType = &Bundle::isListedDesktopEntry,
        .read = &LinuxBundleReader::entryFacts,
        .fromEntry = &LinuxBundleReader::entryItself,
        .parts =
            Row::UnownedEntryProgram | Row::EntryIconFiles | Row::OtherEntriesOfId | Row::AutostartEntries,
        .owner = Row::Owner::Item,
        .recordURL = &ownItemURL,
        .isProtected = &ownedByPackage,
    },
};

} // namespace

std::span<const LinuxApplicationKind> linuxApplicationKinds()
{
    // The span refers to static storage, so it stays valid for the life of the program and callers
    // may keep pointers to its rows.
    return kKinds;
}

const LinuxApplicationKind* linuxApplicationKind(Bundle::Kind kind)
{
    // A linear search is enough for so few rows. App matches none of them and falls through to
    // null.
    for (const LinuxApplicationKind& row : kKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

const LinuxApplicationKind* linuxApplicationKindOf(const Bundle& bundle)
{
    // Validity is tested before the kind is used, so an invalid bundle cannot match a row. Callers
    // have to handle null.
    return bundle.isValid() ? linuxApplicationKind(bundle.kind()) : nullptr;
}

bool hasLinuxApplicationFileName(QStringView path)
{
    // Only the AppImage and DesktopEntry rows are asked, as the other two describe folders.
    // hasName is called without a null test, so a new row for a file kind must set it.
    for (const LinuxApplicationKind& row : kKinds)
        if (!row.isFolder && row.hasName(path))
            return true;
    return false;
}

} // namespace platform
