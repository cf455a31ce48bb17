/*
 * Reads preference pane bundles from disk and finds those installed in the PreferencePanes
 * folders. The central step is read, which turns a folder's property list into a PaneBundle or
 * refuses it; installed runs it over the folders of each domain and sorts what it accepts. Folder
 * comparisons go through resolved, so links don't make one folder look like two. Nothing is
 * cached: each call looks at the disk again.
 */
#include "companions/prefpane/host/PaneBundle.h"

#include "platform/plist/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace {

// The order matters to installed: a folder listed under two domains is credited to the one that
// comes first here.
constexpr platform::Domain kDomains[] = {platform::UserDomain, platform::LocalDomain, platform::NetworkDomain,
                                         platform::SystemDomain};

// Accepts a number or a text with blanks around it: " 12 " gives 12, while "1.2", a missing value
// or a number too large for 64 bits gives 0.
qint64 integerVersion(const QVariant& value)
{
    bool ok = false;
    const qint64 version = value.toString().trimmed().toLongLong(&ok);
    return ok ? version : 0;
}

// The path with links resolved as far as it exists, so that two spellings of one folder
// compare equal.
QString resolved(const QString& path)
{
    // canonicalFilePath is empty for a path that doesn't exist; the cleaned absolute path then
    // stands in, with its links unresolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

// The executable name is joined on unchecked; read has already refused one with a slash or a
// leading dot.
QString PaneBundle::executablePath() const
{
    return path + QLatin1String("/Contents/MacOS/") + executable;
}

// Only builds the path, without looking whether the file exists. "Icon.png" gives a path in the
// resource folder, "../Icon.png" gives an empty string.
QString PaneBundle::iconPath() const
{
    // The name comes from the bundle: it stays a name in the resource folder.
    if (iconFile.isEmpty() || iconFile.contains(u'/') || iconFile.startsWith(u'.'))
        return {};
    return path + QLatin1String("/Contents/Resources/") + iconFile;
}

std::optional<PaneBundle> PaneBundle::read(const QString& path, QString* error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A path that is no folder gets an empty dictionary and so fails the check below with the same
    // message as an incomplete bundle.
    const QVariantMap info =
        QFileInfo(absolute).isDir() ? platform::Bundle::atPath(absolute).infoDictionary() : QVariantMap();
    PaneBundle pane;
    pane.path = absolute;
    pane.identifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    pane.executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (pane.identifier.isEmpty() || pane.executable.isEmpty() || pane.executable.contains(u'/') ||
        pane.executable.startsWith(u'.')) {
        // The reason is written only on failure; on success the caller's string stays untouched.
        if (error)
            *error = QStringLiteral("%1 is no preference pane: its Contents/Info.plist names no "
                                    "CFBundleIdentifier and CFBundleExecutable")
                         .arg(absolute);
        return std::nullopt;
    }
    pane.name = info.value(QStringLiteral("CFBundleName")).toString();
    // Only the last extension is dropped: "My.Pane.prefPane" becomes "My.Pane".
    if (pane.name.isEmpty())
        pane.name = QFileInfo(absolute).completeBaseName();
    pane.version = integerVersion(info.value(QStringLiteral("CFBundleVersion")));
    pane.iconFile = info.value(QStringLiteral("NSPrefPaneIconFile")).toString();
    pane.principalClass = info.value(QStringLiteral("NSPrincipalClass")).toString();
    return pane;
}

QList<PaneBundle::Installed> PaneBundle::installed()
{
    QList<Installed> found;
    QStringList seen;
    for (const platform::Domain domain : kDomains) {
        for (const QString& folder : platform::searchPaths(platform::Folder::PreferencePanes, domain)) {
            // One folder may be listed twice (a home below the system root); its panes count once.
            if (seen.contains(resolved(folder)))
                continue;
            seen.append(resolved(folder));
            const QFileInfoList entries =
                QDir(folder).entryInfoList({QStringLiteral("*.prefPane")}, QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QFileInfo& entry : entries) {
                // A folder that doesn't read as a pane is skipped silently, so one broken bundle
                // doesn't hide the others.
                if (std::optional<PaneBundle> pane = read(entry.absoluteFilePath()))
                    found.append({*pane, domain});
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Installed& a, const Installed& b) { return a.pane.path < b.pane.path; });
    return found;
}

bool PaneBundle::liesInPreferencePanesFolder(const QString& path)
{
    const QString item = resolved(path);
    for (const QString& folder :
         platform::searchPaths(platform::Folder::PreferencePanes, platform::AllDomains)) {
        // The added slash keeps a sibling such as PreferencePanesOld from counting as inside
        // PreferencePanes.
        const QString root = resolved(folder);
        if (item == root || item.startsWith(root + u'/'))
            return true;
    }
    return false;
}

QString PaneBundle::domainName(platform::Domain domain)
{
    switch (domain) {
    case platform::UserDomain:
        return QStringLiteral("user");
    case platform::LocalDomain:
        return QStringLiteral("local");
    case platform::NetworkDomain:
        return QStringLiteral("network");
    case platform::SystemDomain:
        return QStringLiteral("system");
    // Reached for the combined value AllDomains, and for a value outside the four above.
    default:
        return QStringLiteral("all");
    }
}
