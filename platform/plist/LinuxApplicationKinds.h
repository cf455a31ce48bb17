#pragma once

#include "platform/plist/Bundle.h"
#include "platform/plist/LinuxBundles.h"
#include "platform/system/PackageOwnership.h"

#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <span>

// What each kind of Linux application is, in one place: one row per Bundle::Kind of the
// desktop (App, the folder with an Info.plist, has none). Every place that treats the
// kinds apart asks the rows instead of naming a kind: the bundle reader (which reader
// reads a path, what an entry leads to, whose ownership counts, what belongs to the
// application, its icon), the type rule (the kind's identifier, its conformance, its type
// test, whether its item is a package), package ownership (the installations that own what
// they installed), the applications search (its query clause, its record's URL, its search
// name), the workspace's icons and the protection.
//
// A new kind is a Bundle::Kind value, a row below (LinuxApplicationKinds.cpp) and its
// reader (a LinuxBundleReader member that reads its item and one that tells whether an
// entry leads to it).
namespace platform {

struct LinuxApplicationKind
{
    // Whose package ownership stands for the application's (Bundle::owner()): an owned
    // application is the system's, protected and sized by its package.
    enum class Owner
    {
        Item,                     // its own item's
        ItemElseEntryElseProgram, // its item's, else its entry's, else its program's
    };
    // What belongs to the application besides its own item (Bundle::parts()).
    enum Part : unsigned
    {
        UnownedEntryProgram = 1 << 0, // an unowned entry's program that lies under HOME or
                                      // <root>/usr/local and is itself unowned; and, when the
                                      // program was unpacked in a folder of its own below
                                      // ~/.local/opt or ~/opt named like it or the entry, that
                                      // folder
        EntryIconFiles = 1 << 1,      // the user's icon files named by the application's icon
        OtherEntriesOfId = 1 << 2,    // the unowned entries of its ID in the other folders
        UnownedEntry = 1 << 3,        // its entry, when unowned
        IntegrationEntries = 1 << 4,  // the user's entries whose program it is, and the icon
                                      // files they name
        AutostartEntries = 1 << 5,    // the user's autostart entries that run its program
    };

    Bundle::Kind kind = Bundle::Kind::App;
    const char* name = nullptr; // Bundle::kindName()
    // Its own item (Bundle::bundlePath()) is a folder, else a file. A folder is named like
    // its application ("org.example.Painter"): the related-files search takes its whole name,
    // a file's without its extension.
    bool isFolder = false;

    // ---- Recognition
    // The cheap test of a path's names, before anything is read.
    bool (*hasName)(QStringView path) = nullptr;
    // The applications query's clause that takes its items by name or path; null for a kind
    // found only through the entries that lead to it.
    const char* queryClause = nullptr;

    // ---- Type (TypeIdentifiers.h)
    // What typeOfFileAtPath() answers for its item.
    const char* typeIdentifier = nullptr;
    // A type of its own: the identifiers it conforms to, space-separated. Null when
    // typeIdentifier is one the type table has anyway (an /opt tree is a folder to it).
    const char* conformsTo = nullptr;
    // The bounded read that, after hasName, makes a path's type typeIdentifier; null for a
    // kind without a type of its own.
    bool (*isOfType)(const QString& path) = nullptr;
    // For a kind whose item is a package (never entered by a walk): the walker's test of a
    // folder's entry, which the caller knows to be a folder. Null for the others.
    bool (*isPackageEntry)(int dirFd, const char* name) = nullptr;

    // ---- Reading (LinuxBundleReader)
    // Its reader, given a clean absolute path that hasName took.
    LinuxBundleReader::Read read = nullptr;
    // Whether a listed entry leads to an application of the kind. An entry's leads are
    // tried in the table's order; the kind of the entry itself answers every entry and
    // comes last.
    LinuxBundleReader::Lead fromEntry = nullptr;
    // Its parts: Part values.
    unsigned parts = 0;
    // Its icon: the one its entry names, looked up first in this folder of its item (the
    // largest rendering), else this theme icon when the entry names none.
    const char* iconFolder = nullptr;
    const char* fallbackIcon = nullptr;

    // ---- Protection and removal
    Owner owner = Owner::Item;
    // The installations the kind's items come from, which own everything below the named
    // folders of theirs, as an owner of kind `installer` (PackageOwnership.h). Null for a
    // kind without installations of its own.
    QStringList (*installations)() = nullptr;
    std::span<const char* const> installedFolders = {};
    PackageOwner::Kind installer = PackageOwner::Kind::None;
    // The URL of its record in the applications list: however the application was found
    // (its item, an entry that leads to it), one record.
    QUrl (*recordURL)(const Bundle& bundle) = nullptr;
    // True when it is never offered for removal (the system's); otherwise its item and its
    // parts are removed together.
    bool (*isProtected)(const Bundle& bundle) = nullptr;
};

// Every row, in the order an entry's leads are tried.
std::span<const LinuxApplicationKind> linuxApplicationKinds();

// The row of a kind; null for App.
const LinuxApplicationKind* linuxApplicationKind(Bundle::Kind kind);

// The row of a bundle's kind; null for an invalid bundle and for App.
const LinuxApplicationKind* linuxApplicationKindOf(const Bundle& bundle);

// True when the path's names fit a kind whose item is a file (".desktop", ".AppImage" in
// any case): the cheap test before a file is read.
bool hasLinuxApplicationFileName(QStringView path);

} // namespace platform
