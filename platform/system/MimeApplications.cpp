/*
 * Lists the desktop file IDs of the applications that can open a MIME type, best choice first. The
 * desktop entries are indexed by ID, then the mimeapps.list files are walked in precedence order
 * to collect defaults, added associations and removals. The final list is the defaults, then the
 * added ones, then the applications that name the type themselves, cut down to usable entries
 * without duplicates. Types are lower-cased wherever they are read, so plain comparisons suffice.
 */
#include "platform/system/MimeApplications.h"

#include "platform/fs/FileContents.h"
#include "platform/plist/DesktopEntry.h"
#include "platform/system/XdgFolders.h"

#include <QDirIterator>
#include <QHash>
#include <QSet>

namespace platform {

namespace {

constexpr char kDefaultGroup[] = "Default Applications";
constexpr char kAddedGroup[] = "Added Associations";
constexpr char kRemovedGroup[] = "Removed Associations";

// One "mimeapps.list": group -> lower-cased type -> desktop file IDs.
using MimeAppsList = QHash<QString, QHash<QString, QStringList>>;

// A type that occurs again in the same group has its IDs appended, not replaced.
// "Text/Plain=a.desktop;b.desktop;" stores both IDs under "text/plain". A file that gives no bytes
// yields an empty list and so contributes nothing.
MimeAppsList readMimeAppsList(const QString& path)
{
    MimeAppsList list;
    const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxMimeAppsListBytes);
    if (!bytes)
        return list;
    QString group;
    for (const QString& rawLine : QString::fromUtf8(*bytes).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Lines before the first group header, without "=" or with nothing in front of it are
        // skipped.
        if (group.isEmpty() || equals <= 0)
            continue;
        QStringList ids;
        for (const QString& id : line.mid(equals + 1).split(u';', Qt::SkipEmptyParts))
            if (!id.trimmed().isEmpty())
                ids << id.trimmed();
        list[group][line.left(equals).trimmed().toLower()] += ids;
    }
    return list;
}

// The lists in precedence order: for each folder (the user's configuration, the system's,
// the user's applications, the system's), the desktop-specific lists, then the plain one.
QStringList mimeAppsListPaths(const XdgFolders& folders)
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    QStringList bases{folders.configHome};
    bases += folders.configDirs;
    bases << folders.dataHome + QLatin1String("/applications");
    for (const QString& data : folders.dataDirs)
        bases << data + QLatin1String("/applications");
    QStringList paths;
    for (const QString& base : std::as_const(bases)) {
        for (const QString& desktop : std::as_const(desktops))
            paths << base + u'/' + desktop + QLatin1String("-mimeapps.list");
        paths << base + QLatin1String("/mimeapps.list");
    }
    return paths;
}

struct Entry
{
    // False by default, so that an ID looked up without an entry counts as unusable.
    bool usable = false;
    QStringList mimeTypes; // lower-cased
};

// The desktop entries of the applications folders by ID; of one ID the first folder's.
// The IDs in the order found.
void readEntries(const XdgFolders& folders, QHash<QString, Entry>& entries, QStringList& order)
{
    QStringList roots{folders.dataHome + QLatin1String("/applications")};
    for (const QString& data : folders.dataDirs)
        roots << data + QLatin1String("/applications");
    for (const QString& root : std::as_const(roots)) {
        QStringList files;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // Directory iteration has no fixed order; sorting keeps the result the same from call to
        // call.
        files.sort();
        for (const QString& file : std::as_const(files)) {
            const QString id = desktopFileId(file);
            // The user's folder is walked first, so its entry shadows a system one of the same ID,
            // even when it is hidden or unreadable. That is how a user's copy with Hidden=true
            // takes an application out of the result.
            if (id.isEmpty() || entries.contains(id))
                continue;
            Entry entry;
            // When reading fails, the entry is still stored below, unusable and without types, and
            // so keeps its ID taken.
            if (const std::optional<DesktopEntry> desktop = DesktopEntry::read(file)) {
                entry.usable = desktop->value(QStringLiteral("Type")) == QLatin1String("Application") &&
                               !desktop->boolean(QStringLiteral("Hidden")) && !desktop->program().isEmpty();
                for (const QString& type : desktop->list(QStringLiteral("MimeType")))
                    entry.mimeTypes << type.trimmed().toLower();
            }
            entries.insert(id, entry);
            order << id;
        }
    }
}

} // namespace

QStringList applicationsForMimeType(const QString& mimeType)
{
    const QString type = mimeType.trimmed().toLower();
    if (type.isEmpty())
        return {};
    const XdgFolders folders = xdgFolders();
    QHash<QString, Entry> entries;
    QStringList order;
    readEntries(folders, entries, order);

    QStringList defaults;
    QStringList added;
    QSet<QString> removed;
    // The walk must follow precedence order, because `removed` grows along the way and filters
    // only what comes later.
    for (const QString& path : mimeAppsListPaths(folders)) {
        const MimeAppsList list = readMimeAppsList(path);
        // Defaults are taken without a look at `removed`, so a removal does not cancel a default.
        defaults += list.value(QLatin1String(kDefaultGroup)).value(type);
        // A removal holds against the associations of the lists after it, not those before.
        for (const QString& id : list.value(QLatin1String(kAddedGroup)).value(type))
            if (!removed.contains(id))
                added << id;
        // Done after this list's additions, so an ID both added and removed in one file stays
        // added.
        for (const QString& id : list.value(QLatin1String(kRemovedGroup)).value(type))
            removed.insert(id);
    }
    QStringList named;
    // By now `removed` holds the removals of all lists, so one anywhere cancels an application's
    // own claim to the type.
    for (const QString& id : std::as_const(order))
        if (entries.value(id).mimeTypes.contains(type) && !removed.contains(id))
            named << id;

    QStringList applications;
    // Defaults "a", added "b" and "a", named "c" and "b" give "a", "b", "c" when all are usable.
    // An ID that a list names but no applications folder holds gets a default Entry here and drops
    // out.
    for (const QString& id : defaults + added + named)
        if (entries.value(id).usable && !applications.contains(id))
            applications << id;
    return applications;
}

} // namespace platform
