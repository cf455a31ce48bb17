/*
 * Turns a path on Linux (a desktop entry, an AppImage, a Flatpak deployment or a folder below
 * /opt) into LinuxBundleFacts: names, versions, owner, icon and the files that go with the
 * application. factsAt() walks the table of kinds and calls the reader of a row whose shape and
 * name fit. For an entry, entryFacts() settles which file stands for its ID and offers it to the
 * rows' fromEntry readers, the first answer winning. The readers share caches guarded by m_mutex.
 * These are filled outside the lock and not refreshed here, so a LinuxBundleReader keeps showing
 * the disk as it first read it.
 */
#include "platform/plist/LinuxBundles.h"

#include "platform/fs/FileContents.h"
#include "platform/fs/PathContainment.h"
#include "platform/plist/ExtraNames.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");
const QString kAppImageSuffix = QStringLiteral(".AppImage");

using Part = LinuxApplicationKind::Part;

// The row of the kind a reader reads.
const LinuxApplicationKind& rowOf(Bundle::Kind kind)
{
    // The lookup's result is dereferenced unchecked, so a kind passed here must have a row in the
    // table.
    return *linuxApplicationKind(kind);
}

// Makes a path absolute and folds "." and ".." by text alone, without resolving links:
// "/opt/foo/../bar/" gives "/opt/bar". Later steps compare paths as strings and split them at the
// last slash, so they need this form.
QString cleanAbsolute(const QString& path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

// Without a slash lastIndexOf() gives -1, and the whole string is returned; a path ending in a
// slash gives an empty name.
QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// "/app" and a path without a slash both give "/"; "/opt/foo" gives "/opt".
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// A name that stays in its folder, as the resource rule of Bundle.h wants it.
bool isSingleName(const QString& name)
{
    // The NUL test matters because file calls take C strings, which would end at it and name
    // another file.
    return !name.isEmpty() && name != u'.' && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

// The real location of a path an entry names: a path in the home as written, any other
// through the system root.
QString mappedPath(const QString& path)
{
    // Cleaned before the test, so that "<home>/../x" counts as outside the home. A home of "/"
    // would contain every path and bypass the system root, so it is left out of the test.
    const QString clean = QDir::cleanPath(path);
    const QString home = homeFolder();
    if (home != QLatin1String("/") && isPathAtOrInside(clean, home))
        return clean;
    return systemPath(clean);
}

// The user's folder comes first, then the data folders in their order. That order is the
// precedence between entries of the same ID, which entriesOfId() and listedOfId() build on.
QStringList applicationsFolders()
{
    const XdgFolders folders = xdgFolders();
    QStringList list{folders.dataHome + QStringLiteral("/applications")};
    for (const QString& dir : folders.dataDirs) {
        const QString applications = dir + QStringLiteral("/applications");
        if (!list.contains(applications))
            list << applications;
    }
    return list;
}

// Empty and relative elements of PATH are dropped, so a bare program name is not looked up in the
// working directory. The built-in list serves when PATH is unset as well as when it is empty.
QStringList searchPath()
{
    QString path = qEnvironmentVariable("PATH");
    if (path.isEmpty())
        path = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    QStringList dirs;
    for (const QString& dir : path.split(u':', Qt::SkipEmptyParts))
        if (dir.startsWith(u'/'))
            dirs << mappedPath(dir);
    return dirs;
}

// stat() follows links, so a link to a program counts; the regular file test keeps out folders,
// which carry execute bits too. An empty path fails stat() and gives false, which listedOfId()
// relies on when a program was not found.
bool isExecutableFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// A program word of an entry as a real path: an absolute one mapped, a bare name found on
// PATH (empty when not found). A relative path with a folder names nothing.
QString resolveProgram(const QString& word)
{
    if (word.isEmpty())
        return {};
    // An absolute word is returned whether or not the file exists; only the search along PATH
    // looks at the disk.
    if (word.contains(u'/'))
        return word.startsWith(u'/') ? mappedPath(word) : QString();
    for (const QString& dir : searchPath()) {
        const QString candidate = dir + u'/' + word;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// The item, links resolved, lies at or beneath the folder, itself resolved.
bool liesInside(const QString& path, const QString& folder)
{
    // canonicalFilePath() is empty for a missing file or a broken link, so neither lies inside
    // anything.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString container = QFileInfo(folder).canonicalFilePath();
    return !target.isEmpty() && !container.isEmpty() && isPathAtOrInside(target, container);
}

// The ID (without ".desktop") of an entry lying in one of the applications folders.
QString idOfEntry(const QString& path, const QStringList& folders)
{
    // Works on the text of the path alone: with the folder "/usr/share/applications",
    // ".../applications/kde/foo.desktop" becomes "kde/foo" and then "kde-foo". fileOfIdIn() goes
    // the other way.
    if (!path.endsWith(kDesktopSuffix))
        return {};
    for (const QString& folder : folders) {
        if (path.size() > folder.size() && isPathAtOrInside(path, folder)) {
            QString relative = path.mid(folder.size() + 1);
            relative.chop(kDesktopSuffix.size());
            // Rejects a bare ".desktop" and "kde/.desktop", which leave an empty step and so no
            // usable ID.
            if (relative.isEmpty() || relative.split(u'/').contains(QString()))
                return {};
            return relative.replace(u'/', u'-');
        }
    }
    return {};
}

// The file of a desktop file ID in one folder: "kde-foo.desktop" is kde-foo.desktop or,
// where a folder "kde" exists, kde/foo.desktop. Only folders that exist are tried, so the
// search is as large as the tree, not as the number of '-' splits.
QString fileOfIdIn(const QString& folder, const QString& name)
{
    const QString direct = folder + u'/' + name;
    // A file with the whole name wins over one in a subfolder.
    if (QFileInfo(direct).isFile())
        return direct;
    // For "a-b-c.desktop" this looks for "b-c.desktop" in the folder "a", which in turn tries
    // "a/b", and then for "c.desktop" in the folder "a-b". Starting above 0 skips a leading '-',
    // which would name an empty folder.
    for (qsizetype i = name.indexOf(u'-'); i > 0; i = name.indexOf(u'-', i + 1)) {
        const QString sub = folder + u'/' + name.left(i);
        if (i + 1 < name.size() && QFileInfo(sub).isDir()) {
            const QString found = fileOfIdIn(sub, name.mid(i + 1));
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// The keys of one group of a key file ("[Application]" of a Flatpak's metadata); nullopt
// when the group is missing.
std::optional<QHash<QString, QString>> keyFileGroup(const QByteArray& bytes, const QString& group)
{
    std::optional<QHash<QString, QString>> values;
    bool inGroup = false;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header that isn't closed on its line ends the current group, and the keys after it
            // are skipped. The bracket test comes first, so sliced() is not reached with the
            // single character "[".
            inGroup = line.endsWith(u']') && line.sliced(1, line.size() - 2) == group;
            // A group that appears twice goes on filling the same table. An empty group still
            // yields a table, which callers can tell from a missing one.
            if (inGroup && !values)
                values.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // inGroup can only be true once values was set, and the dereferences below depend on that.
        // A line without '=' or without a key before it is passed over.
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed().toString();
        // The first of two equal keys stays.
        if (!values->contains(key))
            values->insert(key, line.sliced(equals + 1).trimmed().toString());
    }
    return values;
}

// The size a theme's icon stands for, from its size folder: "…/128x128/apps/x.png" 128,
// "…/scalable/…" above every size, 0 when the path names none.
int iconFolderSize(const QString& path)
{
    int size = 0;
    for (const QString& step : path.split(u'/')) {
        if (step == QLatin1String("scalable"))
            return std::numeric_limits<int>::max();
        // "128x128@2" is split at the 'x' into "128" and "128@2"; the part after '@' is cut off,
        // the two sides agree and the step counts as 128. "48x64" doesn't agree and counts as
        // nothing, and neither does a file name such as "32x32.png".
        const qsizetype x = step.indexOf(u'x');
        bool ok = false;
        const int n = x > 0 ? step.left(x).toInt(&ok) : 0;
        if (ok && step.mid(x + 1).section(u'@', 0, 0) == step.left(x))
            size = std::max(size, n);
    }
    return size;
}

// What a deployment's metainfo file contributes; a field that wasn't found stays empty, and the
// caller falls back.
struct Metainfo
{
    QString name;
    QString version;
};

// The untranslated <name> of the component and its first <release version>.
Metainfo readMetainfo(const QString& path)
{
    Metainfo info;
    const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxMetainfoBytes);
    if (!bytes)
        return info;
    QXmlStreamReader xml(*bytes);
    // Counts the open elements: the root is at 1, its direct children at 2. This keeps out a
    // <name> nested deeper, such as one inside a <developer> element.
    int depth = 0;
    bool nameSeen = false;
    // A parse error ends the loop, and what was read before it is kept.
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 2 && xml.name() == QLatin1String("name") && !nameSeen &&
            !xml.attributes().hasAttribute(QStringLiteral("xml:lang"))) {
            // Kept apart from info.name, so that an empty first <name> is not replaced by a later
            // one.
            nameSeen = true;
            info.name = xml.readElementText().trimmed();
            --depth; // readElementText consumed the end element
        } else if (xml.name() == QLatin1String("release") && info.version.isEmpty()) {
            // The order in the file decides, versions are not compared. A release without a
            // version leaves the field empty, so the next one is tried.
            info.version = xml.attributes().value(QStringLiteral("version")).toString().trimmed();
        }
    }
    return info;
}

// "Sample_Editor-2.1-x86_64" -> name "Sample Editor", version "2.1".
void splitAppImageName(const QString& base, QString* name, QString* version)
{
    // In "Sample_Editor-2.1-x86_64" the first '-' before a digit is at 13, so the name ends there
    // and the version starts at 14. The version then runs up to the '-' at 17, which gives "2.1".
    qsizetype end = base.size();
    qsizetype versionAt = -1;
    for (qsizetype i = 0; i + 1 < base.size(); ++i) {
        if (base.at(i) == u'-' && base.at(i + 1).isDigit()) {
            end = i;
            versionAt = i + 1;
            break;
        }
    }
    // Matters for names without a version: in "Tool-x86_64" no '-' precedes a digit, and the
    // architecture at 4 cuts the name to "Tool". Behind a version it changes nothing, as the name
    // has ended already.
    for (const QLatin1String arch : {QLatin1String("_x86_64"), QLatin1String("-x86_64")}) {
        const qsizetype at = base.indexOf(arch, 0, Qt::CaseInsensitive);
        if (at >= 0 && at < end)
            end = at;
    }
    *name = base.left(end).replace(u'_', u' ').trimmed();
    version->clear();
    if (versionAt >= 0) {
        qsizetype stop = versionAt;
        while (stop < base.size() && base.at(stop) != u'-' && base.at(stop) != u'_')
            ++stop;
        *version = base.mid(versionAt, stop - versionAt);
    }
}

// Accepts three or more dot-separated parts of ASCII letters, digits, '-' and '_'.
// "org.example.App" passes; "example.app" has too few parts, and "org..App" has an empty one.
bool isReverseDns(const QString& id)
{
    const QStringList parts = id.split(u'.');
    if (parts.size() < 3)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
                return false;
    }
    // at(0) relies on the loop above having turned away empty parts.
    return parts.first().at(0).isLetter();
}

// An empty name leaves its keys out altogether instead of storing an empty text. The plain and the
// localized table are filled independently, so one may have a name and the other not.
void putNames(LinuxBundleFacts& facts, const QString& name, const QString& localizedName)
{
    if (!name.isEmpty()) {
        facts.info.insert(QStringLiteral("CFBundleName"), name);
        facts.info.insert(QStringLiteral("CFBundleDisplayName"), name);
    }
    if (!localizedName.isEmpty()) {
        facts.localizedInfo.insert(QStringLiteral("CFBundleName"), localizedName);
        facts.localizedInfo.insert(QStringLiteral("CFBundleDisplayName"), localizedName);
    }
}

// Callers that know a single version pass it twice; for a Debian package the short one is the
// upstream part and the other the full package version.
void putVersions(LinuxBundleFacts& facts, const QString& shortVersion, const QString& version)
{
    if (!shortVersion.isEmpty())
        facts.info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
    if (!version.isEmpty())
        facts.info.insert(QStringLiteral("CFBundleVersion"), version);
}

// facts.executablePath must be set before this is called, since CFBundleExecutable is the file
// name of that path.
void putIdentifierAndExecutable(LinuxBundleFacts& facts, const QString& identifier)
{
    if (!identifier.isEmpty())
        facts.info.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    if (!facts.executablePath.isEmpty())
        facts.info.insert(QStringLiteral("CFBundleExecutable"), fileNameOf(facts.executablePath));
}

// Letter case is ignored: "Tool.appimage" without ".AppImage" is "Tool". A name without the suffix
// comes back unchanged.
QString withoutSuffix(const QString& name, const QString& suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive) ? name.chopped(suffix.size()) : name;
}

// The application's owner by its kind's rule: its item's, or for a kind that falls back,
// its entry's, else its program's. `entryOwner`, when not null, is the entry's owner asked
// already.
PackageOwner ownerByRule(const LinuxApplicationKind& kind, const QString& item, const QString& entry,
                         const QString& program, const PackageOwner* entryOwner = nullptr)
{
    const PackageOwnership& ownership = PackageOwnership::shared();
    // For a plain desktop entry the item is the entry itself, so an owner already asked for is
    // reused instead of looked up again.
    PackageOwner owner = entryOwner && item == entry ? *entryOwner : ownership.ownerOf(item);
    if (kind.owner == LinuxApplicationKind::Owner::ItemElseEntryElseProgram) {
        // Each step runs only while no owner was found, so the item beats the entry and the entry
        // beats the program. An empty entry path isn't looked up.
        if (!owner.owned())
            owner = entryOwner ? *entryOwner : entry.isEmpty() ? PackageOwner() : ownership.ownerOf(entry);
        if (!owner.owned() && !program.isEmpty())
            owner = ownership.ownerOfProgram(program);
    }
    return owner;
}

// The application's icon by its kind's rule, from the icon its entry names: looked up
// first in the kind's icon folder of its item, the largest rendering; the kind's
// fallback when the entry names none.
QString iconByRule(const LinuxApplicationKind& kind, const QString& item, const QString& named)
{
    QString icon = named;
    if (icon.isEmpty() && kind.fallbackIcon)
        icon = QLatin1String(kind.fallbackIcon);
    // An icon given as a path, an empty one, or any icon of a kind without its own icon folder is
    // handed back as it stands.
    if (!kind.iconFolder || !isSingleName(icon))
        return icon;
    const QString icons = item + u'/' + QLatin1String(kind.iconFolder);
    QStringList found;
    QDirIterator it(icons, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString fileName = fileNameOf(file);
        // Testing the resolved location keeps out a link in the icon folder that leads out of the
        // item.
        if ((fileName == icon + QStringLiteral(".png") || fileName == icon + QStringLiteral(".svg")) &&
            liesInside(file, item))
            found << file;
    }
    // The largest rendering: a theme's size folders are named "<n>x<n>", and a scalable
    // one beats them all.
    std::sort(found.begin(), found.end());
    // Starting at -1 lets a file whose path names no size, which counts as 0, still beat having no
    // file. As the list is sorted and only a larger size replaces the choice, the first path wins
    // among equals, whatever order the disk lists them in. Without any file the bare name is
    // returned.
    int best = -1;
    QString chosen = icon;
    for (const QString& file : std::as_const(found)) {
        const int size = iconFolderSize(file);
        if (size > best) {
            best = size;
            chosen = file;
        }
    }
    return chosen;
}

// "loomly-paint-2.3" -> "loomly-paint": a trailing version (a '-' or '_' before a digit) set
// aside.
QString withoutTrailingVersion(const QString& name)
{
    // Starts at 1, so the result is not empty for a name that begins with a separator. The first
    // separator before a digit cuts: "tool-2-beta" gives "tool".
    for (qsizetype i = 1; i + 1 < name.size(); ++i) {
        if ((name.at(i) == u'-' || name.at(i) == u'_') && name.at(i + 1).isDigit())
            return name.left(i);
    }
    return name;
}

// The folder below ~/.local/opt or ~/opt that a user's program was unpacked in
// (~/.local/opt/<folder>/.../<program>, links resolved), when the folder is named like one of
// the names (letter case, separators and a trailing version aside); empty otherwise. A
// program directly in such a folder has no folder of its own.
QString ownProgramFolder(const QString& program, const QStringList& names)
{
    const QString home = homeFolder();
    const QString real = QFileInfo(program).canonicalFilePath();
    // With "/" as home, "/opt" itself would pass for a user's folder; a program that doesn't exist
    // has no real path to compare.
    if (home == QLatin1String("/") || real.isEmpty())
        return {};
    for (const QString& opt : {home + QStringLiteral("/.local/opt"), home + QStringLiteral("/opt")}) {
        // The program's path is resolved, so the folder must be too: otherwise an opt folder that
        // is itself a link would match nothing.
        const QString realOpt = QFileInfo(opt).canonicalFilePath();
        if (realOpt.isEmpty() || real == realOpt || !isPathAtOrInside(real, realOpt))
            continue;
        const QStringList steps = real.mid(realOpt.size() + 1).split(u'/', Qt::SkipEmptyParts);
        // A single step is the program itself, lying directly in the opt folder.
        if (steps.size() < 2)
            return {};
        // For ~/.local/opt/loomly-paint-2.3/bin/paint the first step is "loomly-paint-2.3", which
        // loses its version before it is compared with the names.
        const QString folded = foldedName(withoutTrailingVersion(steps.first()));
        for (const QString& name : names) {
            // The name has to fit because the caller takes the whole folder as a part of the
            // application, and one named otherwise may hold more than this program. The empty test
            // keeps two names that fold to nothing from matching each other.
            if (!folded.isEmpty() && foldedName(name) == folded)
                return opt + u'/' + steps.first();
        }
        return {};
    }
    return {};
}

} // namespace

// Letter case counts here, as it does in idOfEntry(), but not for AppImages below.
bool hasDesktopEntryName(QStringView path)
{
    return path.endsWith(kDesktopSuffix);
}

bool hasAppImageName(QStringView path)
{
    return path.endsWith(kAppImageSuffix, Qt::CaseInsensitive);
}

// Looks at the text alone: in "/var/lib/flatpak/app/org.example.App" the folder above the last
// step is named "app". It is a cheap filter; flatpakMetadata() decides whether a deployment is
// really there.
bool hasFlatpakDeploymentName(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    // A path without a slash, or directly below the root, has no named folder above it.
    if (slash <= 0)
        return false;
    QStringView parent = path.first(slash);
    while (parent.size() > 1 && parent.endsWith(u'/'))
        parent.chop(1);
    return parent.sliced(parent.lastIndexOf(u'/') + 1) == QLatin1String("app");
}

bool hasOptTreeName(QStringView path)
{
    const QString opt = systemPath(QStringLiteral("/opt"));
    const QString clean = path.toString();
    if (clean == opt || !isPathAtOrInside(clean, opt))
        return false;
    // Below /opt, "vendor" has depth 1 and "vendor/tool" depth 2, the two depths optTreeOf() can
    // return; "vendor/tool/bin" has 3 and is refused.
    const qsizetype depth = clean.mid(opt.size() + 1).count(u'/') + 1;
    return depth <= 2;
}

// The system's installation, then the user's own.
QStringList flatpakInstallations()
{
    return {systemPath(QStringLiteral("/var/lib/flatpak")),
            xdgFolders().dataHome + QStringLiteral("/flatpak")};
}

bool isAppImageFile(const QString& path)
{
    if (!hasAppImageName(path))
        return false;
    const FileDescriptor fd = openRegularFile(QFile::encodeName(path));
    if (!fd)
        return false;
    // The AppImage's access time says when it last ran ("last used"): looking at its mark
    // must not move it. Allowed to the file's owner and to root; others read as ever.
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags | O_NOATIME);
    // The mark is 'A', 'I' and a 1 or 2 at offsets 8 to 10, so eleven bytes reach it.
    char head[11] = {};
    ssize_t got;
    // A signal can interrupt the read before any byte arrives; that is no failure and the read is
    // repeated.
    do {
        got = ::pread(fd.get(), head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    // A file shorter than eleven bytes gives a short read and is no AppImage.
    return got == qint64(sizeof head) && head[8] == 'A' && head[9] == 'I' && (head[10] == 1 || head[10] == 2);
}

// Returns the parsed entry from the cache, reading it on first use. A file that can't be parsed is
// cached as null, so it isn't read again, and callers must test the result. The lock is not held
// while reading, so a slow file does not hold up other threads.
std::shared_ptr<const DesktopEntry> LinuxBundleReader::entry(const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(path);
        if (it != m_entries.cend())
            return *it;
    }
    std::shared_ptr<const DesktopEntry> read;
    if (std::optional<DesktopEntry> parsed = DesktopEntry::read(path))
        read = std::make_shared<const DesktopEntry>(std::move(*parsed));
    std::lock_guard lock(m_mutex);
    // Another thread may have read it meanwhile: the first reading stays.
    const auto it = m_entries.constFind(path);
    return it != m_entries.cend() ? *it : *m_entries.insert(path, read);
}

// At most one file for each folder, in the folders' order: the first is the one in effect, the
// others are shadowed by it.
QStringList LinuxBundleReader::entriesOfId(const QString& id)
{
    QStringList entries;
    for (const QString& folder : applicationsFolders()) {
        const QString found = fileOfIdIn(folder, id + kDesktopSuffix);
        if (!found.isEmpty())
            entries << found;
    }
    return entries;
}

std::optional<LinuxBundleReader::Listed> LinuxBundleReader::listedOfId(const QString& id)
{
    const QStringList entries = entriesOfId(id);
    if (entries.isEmpty())
        return std::nullopt;
    // The first entry alone decides whether the application is listed. A user's copy with Hidden
    // or NoDisplay thus hides the packaged entry of the same ID.
    const auto effective = entry(entries.first());
    if (!effective || effective->value(QStringLiteral("Type")) != QLatin1String("Application") ||
        effective->boolean(QStringLiteral("Hidden")) || effective->boolean(QStringLiteral("NoDisplay")))
        return std::nullopt;
    // TryExec names a program that must be there for the entry to count. An unresolved one gives
    // an empty path, which is not executable.
    const QString tryExec = effective->value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !isExecutableFile(resolveProgram(tryExec)))
        return std::nullopt;
    // The entry in effect stands for the application until a packaged one is found below.
    Listed listed{id, entries.first(), entries.first()};
    // When a user's copy shadows an entry in /usr/share/applications, the packaged file becomes
    // the listed one. The search ends at the first owned entry even if it can't be read, and then
    // the one in effect remains.
    for (const QString& path : entries) {
        if (PackageOwnership::shared().ownerOf(path).owned()) {
            if (entry(path))
                listed.listed = path;
            break;
        }
    }
    return listed;
}

// TryExec goes before the program of the entry itself. When it is set but can't be found, the
// result is empty; there is no second try.
QString desktopEntryProgram(const DesktopEntry& entry)
{
    const QString tryExec = entry.value(QStringLiteral("TryExec"));
    return resolveProgram(tryExec.isEmpty() ? entry.program() : tryExec);
}

QString LinuxBundleReader::programOf(const DesktopEntry& entry)
{
    return desktopEntryProgram(entry);
}

// Only files in the user's own icon folder are returned, since the result ends up among an
// application's parts. An icon named by a path counts only if it exists there with links resolved.
QStringList LinuxBundleReader::iconFilesNamed(const QString& icon)
{
    const QString icons = xdgFolders().dataHome + QStringLiteral("/icons");
    if (icon.startsWith(u'/')) {
        const QString file = mappedPath(icon);
        return QFileInfo(file).isFile() && liesInside(file, icons) ? QStringList{file} : QStringList();
    }
    if (!isSingleName(icon))
        return {};
    {
        std::lock_guard lock(m_mutex);
        if (m_iconFiles)
            return m_iconFiles->value(icon);
    }
    // Built without the lock, for all names at once: one walk through the folder serves all later
    // questions. One name may gather many files, for several sizes and themes.
    QHash<QString, QStringList> index;
    QDirIterator it(icons, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = fileNameOf(file);
        for (const QLatin1String extension :
             {QLatin1String(".png"), QLatin1String(".svg"), QLatin1String(".svgz"), QLatin1String(".xpm")}) {
            // "org.example.App.png" is filed under "org.example.App": only the extension is cut,
            // the other dots stay.
            if (name.endsWith(extension) && liesInside(file, icons)) {
                index[name.chopped(extension.size())] << file;
                break;
            }
        }
    }
    for (QStringList& files : index)
        files.sort();
    std::lock_guard lock(m_mutex);
    // Two threads may both have built the index; the first one stored is kept, and both answer
    // from it.
    if (!m_iconFiles)
        m_iconFiles = std::move(index);
    return m_iconFiles->value(icon);
}

// Maps each program to the entries that start it. The key is the program's resolved path, so an
// entry that names a link and one that names its target come together; entries whose program
// doesn't exist drop out. With `whole` the subfolders are searched too.
QHash<QString, QStringList> LinuxBundleReader::entriesByProgramIn(const QString& folder, bool whole)
{
    QHash<QString, QStringList> index;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::NoDotAndDotDot,
                    whole ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto e = entry(path);
        if (!e || e->value(QStringLiteral("Type")) != QLatin1String("Application"))
            continue;
        const QString named = QFileInfo(programOf(*e)).canonicalFilePath();
        if (!named.isEmpty())
            index[named] << path;
    }
    // Sorted because the order in which a folder lists its files is not fixed, and appImageFacts()
    // takes the first usable entry.
    for (QStringList& paths : index)
        paths.sort();
    return index;
}

QStringList LinuxBundleReader::entriesNaming(const QString& program)
{
    // The index is keyed by resolved paths, so the question must be resolved too; a program that
    // no longer exists gets no entries.
    const QString target = QFileInfo(program).canonicalFilePath();
    if (target.isEmpty())
        return {};
    {
        std::lock_guard lock(m_mutex);
        if (m_entriesByProgram)
            return m_entriesByProgram->value(target);
    }
    // The desktop's integration of an AppImage writes its entries to the user's folder.
    QHash<QString, QStringList> index =
        entriesByProgramIn(xdgFolders().dataHome + QStringLiteral("/applications"), true);
    std::lock_guard lock(m_mutex);
    if (!m_entriesByProgram)
        m_entriesByProgram = std::move(index);
    return m_entriesByProgram->value(target);
}

// Works as entriesNaming() does, with an index of its own over the autostart folder, whose
// subfolders are not searched.
QStringList LinuxBundleReader::autostartEntriesRunning(const QString& program)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    if (target.isEmpty())
        return {};
    {
        std::lock_guard lock(m_mutex);
        if (m_autostartByProgram)
            return m_autostartByProgram->value(target);
    }
    // A program that starts with the session: the entry the user (or the program itself)
    // put there goes with it, whatever its name.
    QHash<QString, QStringList> index =
        entriesByProgramIn(xdgFolders().configHome + QStringLiteral("/autostart"), false);
    std::lock_guard lock(m_mutex);
    if (!m_autostartByProgram)
        m_autostartByProgram = std::move(index);
    return m_autostartByProgram->value(target);
}

// Maps the ID of each listed application whose program lies below /opt to that program. It returns
// a copy, so that callers can go through it without holding the lock.
QHash<QString, QString> LinuxBundleReader::listedOptPrograms()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_optPrograms)
            return *m_optPrograms;
    }
    const QString opt = systemPath(QStringLiteral("/opt"));
    const QStringList folders = applicationsFolders();
    QHash<QString, QString> programs;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString id = idOfEntry(it.next(), folders);
            // The same ID may turn up in several folders. listedOfId() weighs all of them, so one
            // call for each ID is enough.
            if (id.isEmpty() || seen.contains(id))
                continue;
            seen.insert(id);
            const std::optional<Listed> listed = listedOfId(id);
            if (!listed)
                continue;
            // The program comes from the listed entry, which may be the packaged one and not the
            // user's copy in effect.
            const auto e = entry(listed->listed);
            const QString program = e ? programOf(*e) : QString();
            if (!program.isEmpty() && program != opt && isPathAtOrInside(program, opt))
                programs.insert(id, program);
        }
    }
    std::lock_guard lock(m_mutex);
    if (!m_optPrograms)
        m_optPrograms = std::move(programs);
    return *m_optPrograms;
}

// Finds the folder below /opt that holds the program: the first level, or the second when the
// first is shared. For /opt/vendor/paint/bin/paint it is "/opt/vendor", but "/opt/vendor/paint"
// once another listed application has its program in /opt/vendor.
QString LinuxBundleReader::optTreeOf(const QString& id, const QString& program)
{
    const QString opt = systemPath(QStringLiteral("/opt"));
    if (program == opt || !isPathAtOrInside(program, opt))
        return {};
    const QStringList steps = program.mid(opt.size() + 1).split(u'/', Qt::SkipEmptyParts);
    if (steps.size() < 2) // a program directly in /opt is no tree
        return {};
    const QString tree = opt + u'/' + steps.at(0);
    // The program lies directly in the first folder, so there is no second one to choose, shared
    // or not.
    if (steps.size() < 3)
        return tree;
    const QHash<QString, QString> programs = listedOptPrograms();
    for (auto it = programs.cbegin(); it != programs.cend(); ++it)
        if (it.key() != id && isPathAtOrInside(it.value(), tree))
            return tree + u'/' + steps.at(1);
    return tree;
}

QStringList LinuxBundleReader::partsOf(const LinuxApplicationKind& kind, const PartsOf& of)
{
    const PackageOwnership& ownership = PackageOwnership::shared();
    // The entry's owner is looked up at most once, and not at all when the caller passed it or no
    // rule needs it.
    bool entryOwnerAsked = of.entryOwner != nullptr;
    bool entryOwned = of.entryOwner && of.entryOwner->owned();
    const auto entryUnowned = [&] {
        // Without an entry nothing can be said to be unowned, so both rules that depend on it are
        // skipped.
        if (of.entry.isEmpty())
            return false;
        if (!entryOwnerAsked) {
            entryOwned = ownership.ownerOf(of.entry).owned();
            entryOwnerAsked = true;
        }
        return !entryOwned;
    };
    QStringList parts;
    if ((kind.parts & Part::UnownedEntryProgram) && entryUnowned()) {
        const QString home = homeFolder();
        // An unowned program is taken only from the home or /usr/local. A home of "/" would make
        // every program the user's own, so it doesn't count.
        const bool ownPlace = (home != QLatin1String("/") && liesInside(of.program, home)) ||
                              liesInside(of.program, systemPath(QStringLiteral("/usr/local")));
        // The program is asked for its own package too: an entry written by hand may start a
        // program that a package installed, and that one must stay.
        if (!of.program.isEmpty() && isExecutableFile(of.program) && ownPlace &&
            !ownership.ownerOfProgram(of.program).owned()) {
            // The folder it was unpacked in holds it (a link to it elsewhere, ~/.local/bin's,
            // stays a part of its own).
            const QString folder = ownProgramFolder(of.program, {fileNameOf(of.program), of.id, of.name});
            const bool ownFolder = !folder.isEmpty() && !ownership.ownerOf(folder).owned();
            if (ownFolder)
                parts << folder;
            // When the program's path already lies in the folder, the folder covers it and listing
            // both would name it twice.
            if (!ownFolder || !isPathAtOrInside(of.program, folder))
                parts << of.program;
        }
    }
    // The icon may be a name or a path by now; a path outside the user's icon folder adds nothing.
    if (kind.parts & Part::EntryIconFiles)
        parts << iconFilesNamed(of.icon);
    if ((kind.parts & Part::OtherEntriesOfId) && !of.id.isEmpty()) {
        // These are the copies of the same ID in other folders, such as the user's own one
        // shadowing a packaged entry. Those owned by a package are left to it.
        for (const QString& other : entriesOfId(of.id))
            if (other != of.entry && !ownership.ownerOf(other).owned())
                parts << other;
    }
    if ((kind.parts & Part::UnownedEntry) && entryUnowned())
        parts << of.entry;
    if (kind.parts & Part::IntegrationEntries) {
        for (const QString& entryPath : entriesNaming(of.item)) {
            parts << entryPath;
            // The icon is that of each entry found, which need not be the one the facts were made
            // from.
            if (const auto named = entry(entryPath))
                parts << iconFilesNamed(named->value(QStringLiteral("Icon")));
        }
    }
    if ((kind.parts & Part::AutostartEntries) && !of.program.isEmpty())
        parts << autostartEntriesRunning(of.program);
    parts.sort();
    // Several rules can find the same file, for instance an icon by EntryIconFiles and again by
    // IntegrationEntries. removeDuplicates() would do without the sort, but this also gives the
    // list a fixed order.
    parts.removeDuplicates();
    return parts;
}

LinuxBundleFacts LinuxBundleReader::describedByEntry(const EntryLead& lead, const LinuxApplicationKind& kind,
                                                     const QString& bundlePath)
{
    // The lead's entry must not be null; entryFacts() and optTreeFacts() test it before they build
    // one.
    const DesktopEntry& e = *lead.entry;
    LinuxBundleFacts facts;
    facts.kind = kind.kind;
    facts.bundlePath = bundlePath;
    facts.desktopEntryPath = lead.listed;
    facts.executablePath = lead.program;
    facts.iconName = iconByRule(kind, bundlePath, e.value(QStringLiteral("Icon")));

    // Asked once here and handed to both ownerByRule() and partsOf().
    const PackageOwner entryOwner = PackageOwnership::shared().ownerOf(lead.listed);
    facts.owner = ownerByRule(kind, bundlePath, lead.listed, lead.program, &entryOwner);

    const QString name = e.value(QStringLiteral("Name"));
    putNames(facts, name, e.localized(QStringLiteral("Name")));
    // A Debian package's version goes before the one in the entry, which is read only when no such
    // package owns the application.
    if (facts.owner.kind == PackageOwner::Kind::Debian)
        putVersions(facts, upstreamVersion(facts.owner.version), facts.owner.version);
    else {
        const QString version = e.value(QStringLiteral("X-AppImage-Version"));
        putVersions(facts, version, version);
    }
    putIdentifierAndExecutable(facts, lead.id);

    // Comes after the owner, program and icon are settled, as the rules work on the final icon and
    // not on the one the entry names.
    facts.parts =
        partsOf(kind, {bundlePath, lead.listed, &entryOwner, lead.id, lead.program, facts.iconName, name});

    facts.extraNames =
        extraNames({name, withoutSuffix(fileNameOf(bundlePath), kDesktopSuffix), lead.id, lead.program,
                    facts.owner.name, e.value(QStringLiteral("StartupWMClass"))});
    return facts;
}

std::optional<LinuxBundleFacts> LinuxBundleReader::entryFacts(const QString& path)
{
    // An entry outside the applications folders has no ID and so is no application here.
    const QString id = idOfEntry(path, applicationsFolders());
    if (id.isEmpty())
        return std::nullopt;
    const std::optional<Listed> listed = listedOfId(id);
    if (!listed)
        return std::nullopt;
    const auto e = entry(listed->listed);
    if (!e)
        return std::nullopt;
    // The facts describe the listed entry, which need not be the path asked about: a user's copy
    // can lead to the packaged file.
    const EntryLead lead{id, listed->listed, e, programOf(*e)};
    // The rows are tried in the table's order. entryItself() accepts whatever lead it gets, so a
    // row using it has to come after the narrower ones, or they would not be reached.
    for (const LinuxApplicationKind& kind : linuxApplicationKinds()) {
        if (kind.fromEntry) {
            if (std::optional<LinuxBundleFacts> facts = (this->*kind.fromEntry)(lead))
                return facts;
        }
    }
    return std::nullopt;
}

std::optional<LinuxBundleFacts> LinuxBundleReader::flatpakOfEntry(const EntryLead& lead)
{
    // An installation exports its applications' entries: they lead to the deployment.
    const QString appId = lead.entry->flatpakAppId();
    // The ID becomes a step of a path below, so it must not contain a slash or be "..".
    if (!isSingleName(appId))
        return std::nullopt;
    for (const QString& installation : flatpakInstallations()) {
        // An application may be deployed both for the system and for the user; where the entry
        // really lies tells which deployment it belongs to.
        if (liesInside(lead.listed, installation)) {
            if (std::optional<LinuxBundleFacts> facts =
                    flatpakFacts(installation + QStringLiteral("/app/") + appId))
                return facts;
        }
    }
    return std::nullopt;
}

std::optional<LinuxBundleFacts> LinuxBundleReader::appImageOfEntry(const EntryLead& lead)
{
    // An empty program or one that is no AppImage gives nullopt, and the next row gets its turn.
    return appImageFacts(lead.program);
}

std::optional<LinuxBundleFacts> LinuxBundleReader::optTreeOfEntry(const EntryLead& lead)
{
    const QString tree = optTreeOf(lead.id, lead.program);
    if (tree.isEmpty())
        return std::nullopt;
    return describedByEntry(lead, rowOf(Bundle::Kind::OptTree), tree);
}

std::optional<LinuxBundleFacts> LinuxBundleReader::entryItself(const EntryLead& lead)
{
    return describedByEntry(lead, rowOf(Bundle::Kind::DesktopEntry), lead.listed);
}

std::optional<LinuxBundleFacts> LinuxBundleReader::appImageFacts(const QString& path)
{
    if (!isAppImageFile(path))
        return std::nullopt;
    const LinuxApplicationKind& kind = rowOf(Bundle::Kind::AppImage);
    LinuxBundleFacts facts;
    facts.kind = kind.kind;
    facts.bundlePath = path;
    // An AppImage is its own program, so entries, owner and autostart are all looked up by this
    // one path.
    facts.executablePath = path;

    const QStringList entries = entriesNaming(path);
    std::shared_ptr<const DesktopEntry> e;
    for (const QString& candidate : entries) {
        // The list is sorted, so the same entry is chosen on each run; e stays null when there is
        // none.
        if ((e = entry(candidate))) {
            facts.desktopEntryPath = candidate;
            break;
        }
    }
    facts.owner = ownerByRule(kind, path, facts.desktopEntryPath, path);
    const QString base = withoutSuffix(fileNameOf(path), kAppImageSuffix);
    QString fileName;
    QString fileVersion;
    splitAppImageName(base, &fileName, &fileVersion);

    QString name = e ? e->value(QStringLiteral("Name")) : QString();
    QString localizedName = e ? e->localized(QStringLiteral("Name")) : QString();
    // The name comes from the entry's Name, else its X-AppImage-Name, else the file name. The
    // localized name is replaced along with it, so that both stem from the same source.
    if (name.isEmpty() && e)
        name = localizedName = e->value(QStringLiteral("X-AppImage-Name"));
    if (name.isEmpty())
        name = localizedName = fileName;
    putNames(facts, name, localizedName);
    QString version = e ? e->value(QStringLiteral("X-AppImage-Version")) : QString();
    if (version.isEmpty())
        version = fileVersion;
    putVersions(facts, version, version);
    const QString entryId = facts.desktopEntryPath.isEmpty()
                                ? QString()
                                : idOfEntry(facts.desktopEntryPath, applicationsFolders());
    // An entry ID serves as the identifier only in reverse DNS form: "org.example.Tool" does,
    // "sample-tool" leaves the identifier out.
    const QString identifier = isReverseDns(entryId) ? entryId : QString();
    putIdentifierAndExecutable(facts, identifier);
    facts.iconName = iconByRule(kind, path, e ? e->value(QStringLiteral("Icon")) : QString());

    // Takes the entry's ID even where it didn't qualify as an identifier, since other entries are
    // found by it. The null owner makes partsOf() look it up if it needs to.
    facts.parts = partsOf(kind, {path, facts.desktopEntryPath, nullptr, entryId, path, facts.iconName, name});
    facts.extraNames = extraNames({name, base, identifier, path, facts.owner.name,
                                   e ? e->value(QStringLiteral("StartupWMClass")) : QString()});
    return facts;
}

namespace {

// The [Application] group of a Flatpak deployment's metadata; nullopt when the folder is no
// deployment.
std::optional<QHash<QString, QString>> flatpakMetadata(const QString& path)
{
    // Expects a clean path without a trailing slash: "/var/lib/flatpak/app/org.example.App" gives
    // the folder "app" and then the installation "/var/lib/flatpak".
    const QString appFolder = parentOf(path);
    if (fileNameOf(appFolder) != QLatin1String("app"))
        return std::nullopt;
    const QString installation = parentOf(appFolder);
    const QString canonicalInstallation = QFileInfo(installation).canonicalFilePath();
    bool known = false;
    // Compared as text first, then with links resolved, so that an installation reached through a
    // link is recognised too. The empty test keeps two missing folders from being taken for the
    // same one.
    for (const QString& candidate : flatpakInstallations())
        known = known || candidate == installation ||
                (!canonicalInstallation.isEmpty() &&
                 QFileInfo(candidate).canonicalFilePath() == canonicalInstallation);
    if (!known)
        return std::nullopt;
    // current and active are links the installation keeps; neither may lead out of the
    // deployment.
    const QString active = path + QStringLiteral("/current/active");
    if (!liesInside(active, path))
        return std::nullopt;
    const std::optional<QByteArray> metadataBytes =
        readFileUpTo(active + QStringLiteral("/metadata"), DesktopEntry::kMaxDesktopEntryBytes);
    if (!metadataBytes)
        return std::nullopt;
    // Metadata without an [Application] group gives nullopt too, so the folder is not taken for an
    // application.
    return keyFileGroup(*metadataBytes, QStringLiteral("Application"));
}

} // namespace

bool isFlatpakDeployment(const QString& path)
{
    // Cleaned first because flatpakMetadata() takes the path apart by its slashes.
    return flatpakMetadata(cleanAbsolute(path)).has_value();
}

// Tells whether a name in an open folder is a deployment. The tests go from cheap to costly: the
// dots in the name, then one access check relative to the folder, and only then the full path and
// its metadata.
bool isFlatpakDeploymentEntry(int dirFd, const char* name)
{
    // An application ID has two dots at least.
    const char* firstDot = std::strchr(name, '.');
    if (!firstDot || !std::strchr(firstDot + 1, '.'))
        return false;
    const std::string metadata = std::string(name) + "/current/active/metadata";
    if (::faccessat(dirFd, metadata.c_str(), F_OK, 0) != 0)
        return false;
    // AT_FDCWD is no open descriptor and has no link in /proc/self/fd, so the working directory is
    // asked for instead.
    const QString folder = dirFd == AT_FDCWD
                               ? QDir::currentPath()
                               : QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(dirFd));
    if (folder.isEmpty())
        return false;
    const QString path = folder + u'/' + QFile::decodeName(name);
    return hasFlatpakDeploymentName(path) && isFlatpakDeployment(path);
}

// Answers for the entry's ID, not for the single file: a packaged entry counts as not listed when
// the user's copy hides it.
bool LinuxBundleReader::isListedEntry(const QString& path)
{
    const QString id = idOfEntry(cleanAbsolute(path), applicationsFolders());
    return !id.isEmpty() && listedOfId(id).has_value();
}

std::optional<LinuxBundleFacts> LinuxBundleReader::flatpakFacts(const QString& path)
{
    const std::optional<QHash<QString, QString>> metadata = flatpakMetadata(path);
    if (!metadata)
        return std::nullopt;
    const QString active = path + QStringLiteral("/current/active");

    const LinuxApplicationKind& kind = rowOf(Bundle::Kind::Flatpak);
    // The ID is the name of the deployment's folder and names the exported entry and the metainfo
    // files below.
    const QString id = fileNameOf(path);
    LinuxBundleFacts facts;
    facts.kind = kind.kind;
    facts.bundlePath = path;

    const QString exported = active + QStringLiteral("/export/share/applications/") + id + kDesktopSuffix;
    std::shared_ptr<const DesktopEntry> e;
    // The exported entry is used only if it resolves to a place inside the deployment and can be
    // parsed; otherwise e stays null and the metainfo has to supply the name.
    if (isSingleName(id + kDesktopSuffix) && liesInside(exported, path) && (e = entry(exported)))
        facts.desktopEntryPath = exported;

    Metainfo metainfo;
    // The first file that exists wins, even if it turns out to hold neither name nor version.
    for (const QString& file : {QStringLiteral("/files/share/metainfo/%1.metainfo.xml"),
                                QStringLiteral("/files/share/metainfo/%1.appdata.xml"),
                                QStringLiteral("/files/share/appdata/%1.appdata.xml")}) {
        const QString candidate = active + file.arg(id);
        if (QFileInfo(candidate).isFile() && liesInside(candidate, path)) {
            metainfo = readMetainfo(candidate);
            break;
        }
    }
    QString name = e ? e->value(QStringLiteral("Name")) : QString();
    QString localizedName = e ? e->localized(QStringLiteral("Name")) : QString();
    // The order is the entry's name, the metainfo's, then the ID, so a deployment always has a
    // name to show.
    if (name.isEmpty())
        name = localizedName = metainfo.name;
    if (name.isEmpty())
        name = localizedName = id;
    putNames(facts, name, localizedName);
    putVersions(facts, metainfo.version, metainfo.version);

    const QString command = metadata->value(QStringLiteral("command"));
    // The command is appended to files/bin, so it must be a bare name. Otherwise, or if it leads
    // out of the deployment, the facts carry no program, and CFBundleExecutable is left out.
    if (isSingleName(command)) {
        const QString executable = active + QStringLiteral("/files/bin/") + command;
        if (liesInside(executable, path))
            facts.executablePath = executable;
    }
    facts.owner = ownerByRule(kind, path, facts.desktopEntryPath, facts.executablePath);
    putIdentifierAndExecutable(facts, id);

    facts.iconName = iconByRule(kind, path, e ? e->value(QStringLiteral("Icon")) : QString());
    facts.parts = partsOf(
        kind, {path, facts.desktopEntryPath, nullptr, id, facts.executablePath, facts.iconName, name});

    facts.extraNames = extraNames({name, QString(), id, facts.executablePath, QString(),
                                   e ? e->value(QStringLiteral("StartupWMClass")) : QString()});
    return facts;
}

std::optional<LinuxBundleFacts> LinuxBundleReader::optTreeFacts(const QString& path)
{
    if (!hasOptTreeName(path))
        return std::nullopt;
    const QHash<QString, QString> programs = listedOptPrograms();
    QStringList ids = programs.keys();
    // The order of a hash is not fixed; sorting makes the same application stand for a tree that
    // several share.
    ids.sort();
    for (const QString& id : std::as_const(ids)) {
        const QString program = programs.value(id);
        // A folder counts only if optTreeOf() leads from a listed application to exactly this
        // path. When /opt/vendor holds vendor/paint/bin/paint and vendor/draw/bin/draw, the
        // answers are the two subfolders, and "/opt/vendor" itself gives nullopt.
        if (optTreeOf(id, program) != path)
            continue;
        if (const std::optional<Listed> listed = listedOfId(id)) {
            if (const auto e = entry(listed->listed))
                return describedByEntry({id, listed->listed, e, program}, rowOf(Bundle::Kind::OptTree), path);
        }
    }
    return std::nullopt;
}

std::optional<LinuxBundleFacts> LinuxBundleReader::factsAt(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // The readers compare and split this path as text, so it is cleaned once here; links in it
    // stay unresolved.
    const QString clean = cleanAbsolute(path);
    const QFileInfo info(clean);
    const bool isFolder = info.isDir();
    // A missing path, a broken link or a device is neither folder nor file.
    if (!isFolder && !info.isFile())
        return std::nullopt;
    for (const LinuxApplicationKind& kind : linuxApplicationKinds()) {
        // The name test is cheap and goes by text; the reader then checks the disk. A reader that
        // declines lets the following rows try.
        if (kind.isFolder == isFolder && kind.hasName(clean)) {
            if (std::optional<LinuxBundleFacts> facts = (this->*kind.read)(clean))
                return facts;
        }
    }
    return std::nullopt;
}

} // namespace platform
