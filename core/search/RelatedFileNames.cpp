/*
 * Links leftover files and desktop entries to an application by name and by the program they run.
 * Application names and file names pass through the same folding before they are compared, so
 * spelling variants that fold alike match. The leftover test joins a check of the place with a
 * check of the name, and the desktop entry test goes from comparing IDs to resolving paths on
 * disk. Nothing is kept between calls.
 */
#include "core/search/RelatedFileNames.h"

#include "platform/fs/PathContainment.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/DesktopEntry.h"
#include "platform/plist/ExtraNames.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/plist/LinuxBundles.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFileInfo>

namespace RelatedFileNames {

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The desktop file ID of an entry without ".desktop": its ID below an applications folder,
// else its file name.
QString entryIdOf(const QString& path)
{
    QString id = platform::desktopFileId(path);
    if (id.isEmpty())
        id = fileNameOf(path);
    // Both sources of the ID may carry the suffix, so it is cut here, once, for either.
    if (id.endsWith(kDesktopSuffix))
        id.chop(kDesktopSuffix.size());
    return id;
}

QString realPathOf(const QString& path)
{
    // Also empty when the file does not exist, so a caller must rule out empty before comparing
    // two results.
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

} // namespace

bool containsWord(QStringView lowerText, QStringView lowerName)
{
    if (lowerName.isEmpty())
        return false;
    // A failed hit does not end the search: for "kiln" in "kilnworks-kiln" the hit at 0 is
    // followed by "w", but the one at 10 follows "-" and ends the text. Both views must already be
    // lower-case, as nothing is folded here.
    for (qsizetype at = lowerText.indexOf(lowerName); at >= 0; at = lowerText.indexOf(lowerName, at + 1)) {
        const qsizetype end = at + lowerName.size();
        const bool wordStart = at == 0 || !lowerText.at(at - 1).isLetterOrNumber();
        const bool wordEnd = end == lowerText.size() || !lowerText.at(end).isLetterOrNumber();
        if (wordStart && wordEnd)
            return true;
    }
    return false;
}

QStringList foldedOwnNames(const platform::Bundle& bundle)
{
    // The empty list makes hasOwnName() answer false, so other bundles never claim a leftover by
    // name.
    if (!platform::linuxApplicationKindOf(bundle))
        return {};
    // The extra names hold the display name, the item's and the program's names, the
    // package's and the window class; the identifier and the entry's ID count whole.
    QStringList names = bundle.extraNames();
    names << bundle.bundleIdentifier();
    if (const QString entry = bundle.desktopEntryPath(); !entry.isEmpty())
        names << entryIdOf(entry);
    QStringList folded;
    for (const QString& name : std::as_const(names)) {
        const QString f = platform::foldedName(name);
        // Length is measured after folding, since folding may shorten a name; very short names
        // would match unrelated files too easily.
        if (f.size() >= 3 && !folded.contains(f))
            folded << f;
    }
    return folded;
}

bool isLeftoverPlace(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    // Rejects relative names without a slash and direct children of the root, which have no usable
    // parent.
    if (slash <= 0 || slash + 1 == clean.size())
        return false;
    const QString parent = clean.left(slash);
    const platform::XdgFolders xdg = platform::xdgFolders();
    for (const QString& folder : {xdg.configHome, xdg.dataHome, xdg.cacheHome, xdg.stateHome}) {
        // Only a direct child matches; an item deeper inside one of these folders does not.
        if (parent == QDir::cleanPath(folder))
            return true;
    }
    const QString home = platform::homeFolder();
    // For "/home/u/.kiln" the slash is at 7, the dot at 8, and at least one more character must
    // follow.
    return home != QLatin1String("/") && parent == home && clean.at(slash + 1) == u'.' &&
           slash + 2 < clean.size();
}

bool hasOwnName(const QString& path, const QStringList& foldedNames)
{
    if (foldedNames.isEmpty())
        return false;
    QString name = fileNameOf(QDir::cleanPath(path));
    if (name.startsWith(u'.'))
        name.remove(0, 1);
    // The whole name goes first because a name may itself contain dots: cutting "org.example.Kiln"
    // at its last dot would lose "Kiln".
    if (foldedNames.contains(platform::foldedName(name)))
        return true;
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension is cut: ".kiln.conf" leaves "kiln", but "kiln.tar.gz" leaves
    // "kiln.tar".
    return dot > 0 && foldedNames.contains(platform::foldedName(QStringView(name).left(dot)));
}

bool isOwnNameLeftover(const QString& path, const platform::Bundle& bundle)
{
    // The place is tested first, which spares collecting the names for items elsewhere.
    return isLeftoverPlace(path) && hasOwnName(path, foldedOwnNames(bundle));
}

bool isDesktopEntryName(QStringView path)
{
    return path.endsWith(kDesktopSuffix);
}

bool desktopEntryBelongsTo(const QString& path, const platform::Bundle& bundle)
{
    if (!bundle.isValid())
        return false;
    const std::optional<platform::DesktopEntry> entry = platform::DesktopEntry::read(path);
    if (!entry)
        return false;
    const QString id = entryIdOf(path);
    const QString identifier = bundle.bundleIdentifier();
    // Without the test for empty, a bundle lacking an identifier would match an entry whose
    // Flatpak ID is empty as well.
    if (!identifier.isEmpty() && (id == identifier || entry->flatpakAppId() == identifier))
        return true;
    if (const QString own = bundle.desktopEntryPath(); !own.isEmpty() && entryIdOf(own) == id)
        return true;
    const QString program = realPathOf(platform::desktopEntryProgram(*entry));
    // Must come before the comparison below, where two unresolved programs would otherwise count
    // as the same.
    if (program.isEmpty())
        return false;
    if (program == realPathOf(bundle.executablePath()))
        return true;
    // A program inside the application's own folder (its bundle, its tree, the folder it was
    // unpacked in).
    QStringList folders{bundle.bundlePath()};
    folders << bundle.parts();
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo info(folder);
        // The program's links are already resolved, so the folder's must be too, or a linked
        // folder would not match. A part that is a single file is skipped.
        if (info.isDir() && platform::isPathAtOrInside(program, info.canonicalFilePath()))
            return true;
    }
    return false;
}

} // namespace RelatedFileNames
