#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The logging service's settings: one XML property list in the program's configuration
// folder of the user at the console, always "<home>/.config/vantrel" (root cannot know the
// desktop's variables of that user, so the user's processes do not follow them either),
// shared by the daemon (root), the main application and the
// preference pane (that user). Every call reads or writes the whole file, so each process
// sees the others' latest writes; nothing is cached, and two writers changing different
// keys at once may lose one change (the last write wins).
//
// The file is reached with the console user's rights whoever writes it: a root process
// does every step (reading, making folders, writing) with that user's file-system ids,
// so a link or folder the user planted leads nowhere the user could not go, and a new
// file is the user's without a chown. Root and the console user's own processes replace
// the file atomically (a failed write leaves the old one whole). Any other process's
// write is refused and logged: what it wrote would have to be handed to the console user
// by a change of owner made as root on a path that user controls. A new file can be read
// and written by its owner only (kNewFileMode).
//
// Reading never blocks and is bounded: anything but a regular file of at most
// kMaxFileBytes reads as "not a property list".
//
// Thread-safe: any thread, any process.
class VTRLDaemonPreferences
{
public:
    // Every key the system keeps in the file.
    static constexpr char kExcludedApplicationsKey[] = "ExcludedApplications";
    static constexpr char kTrashWindowBehaviourKey[] = "TrashWindowBehaviour";
    static constexpr char kLaunchHistoryKey[] = "VantrelLaunchHistory";
    static constexpr char kDatabaseCleaningDateKey[] = "DatabaseCleaningDate";

    static constexpr char kFileName[] = "com.orbecksoftware.VantrelDaemon.plist";
    // The folder in the console user's home; missing folders are made with mode 0700.
    static constexpr char kFolder[] = ".config/vantrel";
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kNewFileMode = 0600;

    VTRLDaemonPreferences() = delete;

    // Where the file lies for the user at the console now; empty when that user has no
    // home.
    static QString location();

    // The file's dictionary. An empty one when the file is missing or cannot be read;
    // nullopt when it is not a property list whose root is a dictionary, or not a
    // regular file, or larger than kMaxFileBytes.
    static std::optional<QVariantMap> loadPreferences();

    // Writes the dictionary as the file, creating the folders on the way when missing.
    // False when it could not be written, or this process is neither root nor the console
    // user's (logged to the system log); callers may ignore it.
    static bool writePreferences(const QVariantMap& preferences);

    // loadPreferences(), sets the key (an invalid QVariant removes it) and writes the
    // result. False and nothing written when the file reads as "not a property list"
    // or the write failed.
    static bool setObject(const QVariant& value, const QString& key);

    // The key's value from loadPreferences(); invalid when absent (or the file is not a
    // property list).
    static QVariant objectForKey(const QString& key);
};
