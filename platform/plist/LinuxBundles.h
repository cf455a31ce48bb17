#pragma once

#include "platform/plist/Bundle.h"
#include "platform/plist/DesktopEntry.h"
#include "platform/system/PackageOwnership.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

// The applications of a Linux desktop, told apart by name first and then by a bounded read
// of one file, and presented with the facts an Info.plist gives a bundle. Nothing found
// here is ever run.
namespace platform {

// What the bundle reader answers for one of the Linux kinds.
struct LinuxBundleFacts
{
    Bundle::Kind kind = Bundle::Kind::DesktopEntry;
    QString bundlePath;
    QString desktopEntryPath;
    QString executablePath;
    QString iconName;
    QVariantMap info;
    QVariantMap localizedInfo;
    QStringList parts;
    QStringList extraNames;
    PackageOwner owner;
};

// The largest metainfo file read whole; a larger one names no application name or version.
constexpr qint64 kMaxMetainfoBytes = 256 * 1024;

// The kinds' own tests, which their rows in LinuxApplicationKinds.h name. The name tests
// look at a path's names only (a trailing "/" allowed); the readers hand them a clean
// absolute path.
//
// A desktop entry's file: named *.desktop.
bool hasDesktopEntryName(QStringView path);
// An AppImage: named *.AppImage in any case.
bool hasAppImageName(QStringView path);
// A Flatpak deployment: a folder directly in a folder named "app".
bool hasFlatpakDeploymentName(QStringView path);
// An /opt tree: one or two steps below <root>/opt (clean absolute paths only).
bool hasOptTreeName(QStringView path);

// True when the AppImage mark ("AI" and type 1 or 2 at offset 8) begins a regular file
// named *.AppImage; reads 11 bytes.
bool isAppImageFile(const QString& path);

// True when the folder lies directly in a Flatpak installation's `app` folder
// (flatpakInstallations()) and holds current/active/metadata, inside itself, with an
// [Application] group. Reads the metadata only after the name tests.
bool isFlatpakDeployment(const QString& path);

// The same for the entry `name` of the open folder `dirFd`, which the caller knows to be a
// folder (a walker's entry): an application ID (two dots at least) holding the metadata is
// looked at before the folder's own path is asked for.
bool isFlatpakDeploymentEntry(int dirFd, const char* name);

// The Flatpak installations: <root>/var/lib/flatpak and $XDG_DATA_HOME/flatpak.
QStringList flatpakInstallations();

// The program a desktop entry runs: its TryExec, else Exec's program, an absolute path
// mapped (a path in the home as written, any other through the system root) and a bare name
// found on PATH; empty when there is none.
QString desktopEntryProgram(const DesktopEntry& entry);

struct LinuxApplicationKind;

// Reads the Linux kinds, remembering every file it read: one reader per stretch of work
// (a Bundle cache holds one), so that each entry is opened once however many bundles
// name it. Thread-safe.
class LinuxBundleReader
{
public:
    // The facts of the application at a path: a file (desktop entry, AppImage) or a folder
    // (Flatpak deployment, /opt tree), read by the first kind of that form whose name
    // test takes the path (LinuxApplicationKinds.h). nullopt when the path is none of the
    // Linux kinds.
    std::optional<LinuxBundleFacts> factsAt(const QString& path);

    // True when the file is a desktop entry the desktop lists as an application: in an XDG
    // applications folder, and the entry that decides for its ID (the first in precedence)
    // is of Type=Application, neither Hidden nor NoDisplay, and its TryExec is found.
    // Cheaper than factsAt(): nothing but the entries of the ID is read.
    bool isListedEntry(const QString& path);

    // ---- The kinds' readers, which their rows name; callers ask factsAt().

    // A listed desktop entry, as it is offered to the kinds it may lead to.
    struct EntryLead
    {
        QString id;     // the desktop file ID, without ".desktop"
        QString listed; // the package-owned entry of the ID, else the effective one
        std::shared_ptr<const DesktopEntry> entry; // the listed entry, read
        QString program;                           // its program as a real path; empty when not found
    };
    // A kind's reader of its own item, given a clean absolute path its name test took.
    using Read = std::optional<LinuxBundleFacts> (LinuxBundleReader::*)(const QString& path);
    // The application of a kind a listed entry leads to; nullopt when it leads to none of it.
    using Lead = std::optional<LinuxBundleFacts> (LinuxBundleReader::*)(const EntryLead& lead);

    // A listed entry, and the application it leads to: the kinds' leads are tried in the
    // table's order, the entry's own last.
    std::optional<LinuxBundleFacts> entryFacts(const QString& path);
    std::optional<LinuxBundleFacts> appImageFacts(const QString& path);
    std::optional<LinuxBundleFacts> flatpakFacts(const QString& path);
    std::optional<LinuxBundleFacts> optTreeFacts(const QString& path);

    // An entry exported by a Flatpak installation leads to the deployment it runs.
    std::optional<LinuxBundleFacts> flatpakOfEntry(const EntryLead& lead);
    // An entry whose program is an AppImage leads to the AppImage.
    std::optional<LinuxBundleFacts> appImageOfEntry(const EntryLead& lead);
    // An entry whose program lies in a tree below <root>/opt leads to the tree.
    std::optional<LinuxBundleFacts> optTreeOfEntry(const EntryLead& lead);
    // Any other listed entry is the application itself.
    std::optional<LinuxBundleFacts> entryItself(const EntryLead& lead);

private:
    struct Listed
    {
        QString id;        // without ".desktop"
        QString effective; // the first entry of the ID in precedence
        QString listed;    // the package-owned entry of the ID, else the effective one
    };

    std::shared_ptr<const DesktopEntry> entry(const QString& path);
    QStringList entriesOfId(const QString& id);
    std::optional<Listed> listedOfId(const QString& id);
    QString programOf(const DesktopEntry& entry);
    QStringList iconFilesNamed(const QString& icon);
    // The entries of Type=Application in the folder (and below it, when whole) by their
    // program, links resolved.
    QHash<QString, QStringList> entriesByProgramIn(const QString& folder, bool whole);
    QStringList entriesNaming(const QString& program);
    QStringList autostartEntriesRunning(const QString& program);
    QHash<QString, QString> listedOptPrograms();
    QString optTreeOf(const QString& id, const QString& program);

    // The facts of the kind that only the entry describes, with its item at bundlePath.
    LinuxBundleFacts describedByEntry(const EntryLead& lead, const LinuxApplicationKind& kind,
                                      const QString& bundlePath);
    // What belongs to an application of the kind besides its item (the kind's parts).
    struct PartsOf
    {
        QString item;
        QString entry;                            // the entry that describes it; empty for none
        const PackageOwner* entryOwner = nullptr; // the entry's owner when asked already
        QString id;
        QString program;
        QString icon; // the application's icon name
        QString name; // the entry's Name
    };
    QStringList partsOf(const LinuxApplicationKind& kind, const PartsOf& of);

    std::mutex m_mutex; // the memos below
    QHash<QString, std::shared_ptr<const DesktopEntry>> m_entries;
    std::optional<QHash<QString, QStringList>> m_iconFiles;          // icon name -> user icon files
    std::optional<QHash<QString, QStringList>> m_entriesByProgram;   // real program -> user entries
    std::optional<QHash<QString, QStringList>> m_autostartByProgram; // real program -> autostart entries
    std::optional<QHash<QString, QString>> m_optPrograms;            // ID -> program below <root>/opt
};

} // namespace platform
