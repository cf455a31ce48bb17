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

// True when the file name may be one of the Linux kinds' files (".desktop", ".AppImage" in
// any case): the cheap test before anything is read.
bool hasLinuxApplicationFileName(QStringView path);

// True when the AppImage mark ("AI" and type 1 or 2 at offset 8) begins a regular file
// named *.AppImage; reads 11 bytes.
bool isAppImageFile(const QString& path);

// True when the folder lies directly in a Flatpak installation's `app` folder
// (<root>/var/lib/flatpak, $XDG_DATA_HOME/flatpak) and holds current/active/metadata, inside
// itself, with an [Application] group. Reads the metadata only after the name tests.
bool isFlatpakDeployment(const QString& path);

// Reads the Linux kinds, remembering every file it read: one reader per stretch of work
// (a Bundle cache holds one), so that each entry is opened once however many bundles
// name it. Thread-safe.
class LinuxBundleReader
{
public:
    // The facts of the application at a path: a file (desktop entry, AppImage) or a folder
    // (Flatpak deployment, /opt tree). nullopt when the path is none of the Linux kinds.
    std::optional<LinuxBundleFacts> factsAt(const QString& path);

    // True when the file is a desktop entry the desktop lists as an application: in an XDG
    // applications folder, and the entry that decides for its ID (the first in precedence)
    // is of Type=Application, neither Hidden nor NoDisplay, and its TryExec is found.
    // Cheaper than factsAt(): nothing but the entries of the ID is read.
    bool isListedEntry(const QString& path);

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
    QStringList entriesNaming(const QString& program);
    QHash<QString, QString> listedOptPrograms();
    QString optTreeOf(const QString& id, const QString& program);

    std::optional<LinuxBundleFacts> entryFacts(const QString& path);
    std::optional<LinuxBundleFacts> appImageFacts(const QString& path);
    std::optional<LinuxBundleFacts> flatpakFacts(const QString& path);
    std::optional<LinuxBundleFacts> optTreeFacts(const QString& path);
    LinuxBundleFacts describedByEntry(const Listed& listed, Bundle::Kind kind, const QString& bundlePath,
                                      const QString& program);

    std::mutex m_mutex; // the memos below
    QHash<QString, std::shared_ptr<const DesktopEntry>> m_entries;
    std::optional<QHash<QString, QStringList>> m_iconFiles;        // icon name -> user icon files
    std::optional<QHash<QString, QStringList>> m_entriesByProgram; // real program -> user entries
    std::optional<QHash<QString, QString>> m_optPrograms;          // ID -> program below <root>/opt
};

} // namespace platform
