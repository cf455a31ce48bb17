/*
 * Produces the picture shown for a path at a requested size, trying ever more general sources
 * until one yields an image: the icon of a desktop application, the icon inside a bundle, an icon
 * of the installed themes, and at last a shape drawn in code. A null image is the signal to try
 * the next source. Theme lookups run under one global lock and give back only a file path;
 * decoding happens after that lock is released, in a shared cache with locks of its own. The theme
 * data is kept per set of search paths, while the cache checks a file with stat on each request.
 */
#include "platform/system/WorkspaceIcons.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/system/TypeIdentifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextStream>

#include <atomic>
#include <list>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace platform::WorkspaceIcons {

namespace {

// Icon files are small; anything larger is not read (bundles come from anywhere).
constexpr qint64 kMaximumIconFileBytes = 64 * 1024 * 1024;
// Images in one icon file (.icns sizes, TIFF pages) considered at most.
constexpr int kMaximumImagesPerFile = 64;
// How deep a theme's Inherits chain is followed.
constexpr int kMaximumThemeDepth = 16;

// Bundle keys that may name the icon file; bundleIcon() asks for this one first and for the
// general one only when it is empty.
const QString kPrefPaneIconKey = QStringLiteral("NSPrefPaneIconFile");
const QString kBundleIconKey = QStringLiteral("CFBundleIconFile");

// ---- icon themes -----------------------------------------------------------------

enum class DirType
{
    Fixed,
    Scalable,
    Threshold
};

// One picture folder of a theme, as its section of index.theme describes it. Sizes are in units of
// `scale`, so a folder with size 24 and scale 2 counts as 48 pixels in directorySizeDistance().
struct ThemeDirectory
{
    // Both the path below each theme root and the name of the section in index.theme.
    QString subdir;
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    DirType type = DirType::Threshold;
};

// A theme may be spread over several search paths: every root can supply pictures, but a single
// index.theme describes the folders for all of them.
struct Theme
{
    QStringList roots; // every <search path>/<name> that exists
    QList<ThemeDirectory> directories;
    QStringList inherits;
};

using IniSections = QHash<QString, QHash<QString, QString>>;

// Splits each line at its first '=', so a value may contain further ones. A repeated key keeps its
// last value, and a section that appears twice is merged. A file that cannot be opened or is too
// large gives an empty result, which callers see as missing keys.
IniSections readIni(const QString& path)
{
    IniSections sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumIconFileBytes)
        return sections;
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips both a line without '=' (-1) and a line with nothing before it (0).
        if (eq <= 0)
            continue;
        sections[section].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return sections;
}

// Blank items are dropped, so "a, ,b," gives "a" and "b".
QStringList splitList(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(u',', Qt::SkipEmptyParts))
        if (const QString t = item.trimmed(); !t.isEmpty())
            items << t;
    return items;
}

// A missing key arrives here as empty text, which does not parse, so absent and malformed numbers
// both take the fallback.
int toInt(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// Gathers every root of the theme and reads the first index.theme among them. Without one the
// theme counts as not installed, even if folders of that name exist.
std::optional<Theme> loadTheme(const QString& name, const QStringList& searchPaths)
{
    // The name may come from another theme's Inherits line and is joined to a search path, so it
    // has to be a single folder name; a slash or a dot name would lead out of the theme folders.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String("..") || name == QLatin1String("."))
        return std::nullopt;
    Theme theme;
    QString indexPath;
    for (const QString& base : searchPaths) {
        const QString root = base + u'/' + name;
        if (!QFileInfo(root).isDir())
            continue;
        theme.roots << root;
        // The earliest search path with an index wins; later roots are still kept, because they
        // may add pictures to the same theme.
        if (indexPath.isEmpty() && QFileInfo(root + QStringLiteral("/index.theme")).isFile())
            indexPath = root + QStringLiteral("/index.theme");
    }
    if (indexPath.isEmpty())
        return std::nullopt;
    const IniSections ini = readIni(indexPath);
    const auto head = ini.value(QStringLiteral("Icon Theme"));
    theme.inherits = splitList(head.value(QStringLiteral("Inherits")));
    QStringList subdirs = splitList(head.value(QStringLiteral("Directories")));
    subdirs += splitList(head.value(QStringLiteral("ScaledDirectories")));
    for (const QString& subdir : subdirs) {
        const auto keys = ini.value(subdir);
        ThemeDirectory dir;
        dir.subdir = subdir;
        dir.size = toInt(keys.value(QStringLiteral("Size")), 0);
        // A listed folder with no section of its own also ends here, since its size reads as 0.
        // The range below defaults to the size, so nothing useful could be derived without it.
        if (dir.size <= 0)
            continue;
        dir.scale = toInt(keys.value(QStringLiteral("Scale")), 1);
        dir.minSize = toInt(keys.value(QStringLiteral("MinSize")), dir.size);
        dir.maxSize = toInt(keys.value(QStringLiteral("MaxSize")), dir.size);
        dir.threshold = toInt(keys.value(QStringLiteral("Threshold")), 2);
        // An unknown type keeps the Threshold default of the struct.
        const QString type = keys.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
        if (type == QLatin1String("Fixed"))
            dir.type = DirType::Fixed;
        else if (type == QLatin1String("Scalable"))
            dir.type = DirType::Scalable;
        theme.directories << dir;
    }
    return theme;
}

// The strict test of the first pass in ThemeIndex::lookup(). With type Threshold, size 48 and
// threshold 2, requests from 46 to 50 match. Folders for scaled displays are refused here and can
// be chosen only by distance.
bool directoryMatchesSize(const ThemeDirectory& dir, int size)
{
    if (dir.scale != 1)
        return false;
    switch (dir.type) {
    case DirType::Fixed:
        return dir.size == size;
    case DirType::Scalable:
        return dir.minSize <= size && size <= dir.maxSize;
    case DirType::Threshold:
        return dir.size - dir.threshold <= size && size <= dir.size + dir.threshold;
    }
    return false;
}

// How many pixels the request lies outside what the folder covers, 0 when inside. Scale is
// multiplied in: Threshold with size 24, scale 2 and threshold 2 covers 44 to 52, so a request for
// 64 is 12 away, while a Fixed folder of 48 is 16 away.
int directorySizeDistance(const ThemeDirectory& dir, int size)
{
    switch (dir.type) {
    case DirType::Fixed:
        return std::abs(dir.size * dir.scale - size);
    case DirType::Scalable:
        if (size < dir.minSize * dir.scale)
            return dir.minSize * dir.scale - size;
        if (size > dir.maxSize * dir.scale)
            return size - dir.maxSize * dir.scale;
        return 0;
    case DirType::Threshold:
        if (size < (dir.size - dir.threshold) * dir.scale)
            return (dir.size - dir.threshold) * dir.scale - size;
        if (size > (dir.size + dir.threshold) * dir.scale)
            return size - (dir.size + dir.threshold) * dir.scale;
        return 0;
    }
    return 0;
}

// Asked once and remembered, because the answer depends on the installed image plugins and
// findIn() needs it for many files.
bool canReadSvg()
{
    static const bool svg = QImageReader::supportedImageFormats().contains("svg");
    return svg;
}

// The parsed themes and directory listings of one set of search paths. Themes change
// rarely, so they are read once per process (per set of search paths).
class ThemeIndex
{
public:
    explicit ThemeIndex(QStringList searchPaths) : m_searchPaths(std::move(searchPaths)) {}

    // The theme chain: "default" (else Adwaita) with everything it inherits, then hicolor.
    QStringList chain()
    {
        if (m_chain)
            return *m_chain;
        QStringList names;
        // A theme called "default" counts only if it has an index.theme of its own; loadTheme()
        // decides that.
        const QString start =
            theme(QStringLiteral("default")) ? QStringLiteral("default") : QStringLiteral("Adwaita");
        addWithParents(start, names, 0);
        // If a theme already inherits hicolor, it keeps the place it got there instead of being
        // added again.
        if (!names.contains(QLatin1String("hicolor")) && theme(QStringLiteral("hicolor")))
            names << QStringLiteral("hicolor");
        m_chain = names;
        return names;
    }

    // The file of the icon `name` in theme `themeName` best suited to `size`, or empty.
    QString lookup(const QString& themeName, const QString& name, int size)
    {
        const Theme* t = theme(themeName);
        if (!t)
            return {};
        // First pass: folders made for this size, in the order the theme lists them; the first
        // that holds the icon wins.
        for (const ThemeDirectory& dir : t->directories) {
            if (!directoryMatchesSize(dir, size))
                continue;
            if (QString file = findIn(*t, dir, name); !file.isEmpty())
                return file;
        }
        // Second pass: the nearest folder that really holds the icon. For 64, Fixed folders of 48
        // and 80 are both 16 away, and 80 is taken whatever their order.
        QString best;
        int bestDistance = std::numeric_limits<int>::max();
        int bestSize = 0;
        for (const ThemeDirectory& dir : t->directories) {
            const int distance = directorySizeDistance(dir, size);
            // Equal distance: prefer the larger picture, which scales down cleanly.
            if (distance > bestDistance || (distance == bestDistance && dir.size <= bestSize))
                continue;
            // The best values change only after the file was found, so a closer folder lacking
            // this icon cannot shut out a farther one that has it.
            if (QString file = findIn(*t, dir, name); !file.isEmpty()) {
                best = file;
                bestDistance = distance;
                bestSize = dir.size;
            }
        }
        return best;
    }

    // An unthemed icon in the search paths' top level (the pixmaps folder), or empty.
    QString lookupUnthemed(const QString& name)
    {
        // No size is considered here: the order of the search paths decides, then png before xpm.
        for (const QString& base : m_searchPaths) {
            const QSet<QString>& files = listing(base);
            for (const char* ext : {"png", "xpm"}) {
                const QString file = name + u'.' + QLatin1String(ext);
                if (files.contains(file))
                    return base + u'/' + file;
            }
        }
        return {};
    }

private:
    // Loads a theme at its first request. Failures are stored too, as an empty optional, so a
    // theme that is not installed is searched for only once. Null means there is no such theme.
    const Theme* theme(const QString& name)
    {
        auto it = m_themes.find(name);
        if (it == m_themes.end())
            it = m_themes.insert(name, loadTheme(name, m_searchPaths));
        return it->has_value() ? &**it : nullptr;
    }

    void addWithParents(const QString& name, QStringList& names, int depth)
    {
        // Ends cycles: if A inherits B and B inherits A, the second visit to A finds its name
        // already listed. A parent reached by two ways keeps its first, nearer place. The depth
        // bound limits long chains.
        if (depth > kMaximumThemeDepth || names.contains(name))
            return;
        const Theme* t = theme(name);
        if (!t)
            return;
        names << name;
        for (const QString& parent : t->inherits)
            addWithParents(parent, names, depth + 1);
    }

    // Roots are the outer loop, so an xpm in an earlier search path beats a png in a later one.
    // The formats are ranked only within one folder.
    QString findIn(const Theme& theme, const ThemeDirectory& dir, const QString& name)
    {
        for (const QString& root : theme.roots) {
            const QString folder = root + u'/' + dir.subdir;
            const QSet<QString>& files = listing(folder);
            if (files.isEmpty())
                continue;
            for (const char* ext : {"png", "svg", "xpm"}) {
                // Passing over svg when it cannot be decoded lets an xpm, a later root or another
                // folder supply the icon, rather than returning a file that would fail to load.
                if (qstrcmp(ext, "svg") == 0 && !canReadSvg())
                    continue;
                const QString file = name + u'.' + QLatin1String(ext);
                if (files.contains(file))
                    return folder + u'/' + file;
            }
        }
        return {};
    }

    // The names in a folder, read once; a missing folder is remembered as an empty set. Files
    // installed later are not noticed by this index. The reference points into the hash, so
    // callers finish with one listing before asking for the next.
    const QSet<QString>& listing(const QString& folder)
    {
        auto it = m_listings.find(folder);
        if (it == m_listings.end()) {
            const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
            it = m_listings.insert(folder, QSet<QString>(names.cbegin(), names.cend()));
        }
        return *it;
    }

    // Order matters: earlier paths win for theme roots, for the index.theme used and for unthemed
    // icons.
    QStringList m_searchPaths;
    std::optional<QStringList> m_chain;
    // No entry means the theme was not asked for yet; an entry holding an empty optional means it
    // was looked for and not found.
    QHash<QString, std::optional<Theme>> m_themes;
    QHash<QString, QSet<QString>> m_listings;
};

// Guards the table of indexes and also the inside of every ThemeIndex, which fills its caches
// during lookups and has no lock of its own.
std::mutex g_indexMutex;

// Runs `work` on the index of the current search paths, under the index lock.
template <typename F> auto withThemeIndex(F&& work)
{
    // Keyed by the joined paths, so a change of the environment variables leads to a fresh index
    // instead of stale answers from the old one.
    static QHash<QString, std::shared_ptr<ThemeIndex>> indexes;
    const QStringList paths = themeSearchPaths();
    const QString key = paths.join(u'\n');
    std::lock_guard lock(g_indexMutex);
    auto it = indexes.find(key);
    if (it == indexes.end())
        it = indexes.insert(key, std::make_shared<ThemeIndex>(paths));
    // The result is returned by value, since nothing inside the index may be used once the lock is
    // gone. `work` must not call withThemeIndex() again: the mutex is not recursive.
    return work(**it);
}

// ---- reading images ----------------------------------------------------------------

// Reads the image of a file best suited to `size`: from a file holding several images
// (.icns, multi-page TIFF) the smallest one at least as large, else the largest.
QImage readBestImage(const QString& path, const QSize& size)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaximumIconFileBytes)
        return {};
    QImageReader reader(path);
    // The suffix of an icon file may be wrong or missing, so its bytes decide the format.
    reader.setDecideFormatFromContent(true);
    // A vector picture is rendered at the wanted size directly, which stays sharp, rather than
    // rendered at its nominal size and scaled.
    if (reader.format() == "svg" || reader.format() == "svgz")
        reader.setScaledSize(size);
    QImage best;
    // Some formats cannot tell their number of images and report 0; the lower bound of 1 still
    // gives them one read.
    const int count = std::clamp(reader.imageCount(), 1, kMaximumImagesPerFile);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        const bool bigEnough = image.width() >= size.width() && image.height() >= size.height();
        const bool bestBigEnough =
            !best.isNull() && best.width() >= size.width() && best.height() >= size.height();
        // Compares by width once both sides have been checked. For 48x48 and square images of 16,
        // 32, 128 and 64 in that order, each replaces the one before: 32 is larger while none
        // suffices, 128 is the first that suffices, and 64 suffices with less to scale down.
        if (best.isNull() || (bigEnough && (!bestBigEnough || image.width() < best.width())) ||
            (!bigEnough && !bestBigEnough && image.width() > best.width()))
            best = std::move(image);
    }
    return best;
}

// Fits `image` into `size` keeping its proportions, centred on a transparent canvas.
QImage fitted(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // An image of the exact size is only converted, which avoids the blur of resampling. Both ways
    // out give the same pixel format.
    if (image.size() == size)
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Smaller images are enlarged as well. For example, 100x50 in a 64x64 canvas becomes 64x32 and
    // is drawn at (0, 16).
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return canvas;
}

// ---- decoded icons -----------------------------------------------------------------

// Decoded icons by file and requested size, so that the icon many items share is read
// once. A file is told by its path and what stat says of it (device, inode, size,
// modification and change times): a file written again is decoded again. The least
// recently used pictures go once their bytes pass the limit. Any thread: the table has
// one lock, and each entry a lock of its own that is held while it decodes, so requests
// for a picture being decoded wait for that decode instead of repeating it.
class DecodedIcons
{
public:
    // Gives the picture of a file fitted to `size`, decoding only if no finished slot exists for
    // this state of the file. The table lock is held just to find the slot and later to book its
    // bytes, so decoding one picture does not hold up requests for others.
    QImage fitted(const QString& path, const QSize& size)
    {
        struct stat st
        {};
        // stat follows links, so the target is what counts. Anything but a regular file is turned
        // away before an entry is made for it.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};
        const QString key = QStringLiteral("%1\n%2x%3\n%4:%5:%6:%7.%8:%9.%10")
                                .arg(path)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(quint64(st.st_dev))
                                .arg(quint64(st.st_ino))
                                .arg(qint64(st.st_size))
                                .arg(qint64(st.st_mtim.tv_sec))
                                .arg(qint64(st.st_mtim.tv_nsec))
                                .arg(qint64(st.st_ctim.tv_sec))
                                .arg(qint64(st.st_ctim.tv_nsec));
        // The shared pointer keeps the slot alive even if trimming drops its entry from the table
        // while this thread decodes or waits.
        const std::shared_ptr<Slot> slot = slotFor(key);
        // Lock order: a slot's lock first, then m_mutex inside account(). slotFor() has released
        // m_mutex by the time it returns, so the two are never taken the other way round.
        std::lock_guard decoding(slot->decode);
        if (!slot->done) {
            slot->image = WorkspaceIcons::fitted(readBestImage(path, size), size);
            // Set for a failed read too: the null image is remembered, and an unreadable file is
            // not tried again until its stat data changes or the entry is dropped.
            slot->done = true;
            m_decodes.fetch_add(1, std::memory_order_relaxed);
            account(key, slot->image);
        }
        return slot->image;
    }

    quint64 decodes() const { return m_decodes.load(std::memory_order_relaxed); }

    // Takes effect at once and returns the former limit. A negative value counts as 0, under which
    // each picture is dropped as soon as it is accounted for, though the caller still receives it.
    qint64 setLimit(qint64 bytes)
    {
        std::lock_guard lock(m_mutex);
        const qint64 previous = m_limit;
        m_limit = std::max<qint64>(bytes, 0);
        trimLocked();
        return previous;
    }

private:
    struct Slot
    {
        std::mutex decode;
        bool done = false; // under `decode`
        QImage image;      // under `decode` until done, then never changed
    };
    // What the table knows of a slot. These fields are guarded by m_mutex, unlike those of Slot.
    struct Entry
    {
        std::shared_ptr<Slot> slot;
        std::list<QString>::iterator place; // in m_order
        // Only the fixed cost until the decode is done; account() then adds the pixels. The sum
        // over all entries is m_total.
        qint64 bytes = 0;
    };

    std::shared_ptr<Slot> slotFor(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            // Splicing moves the node to the front without copying the key and leaves the stored
            // iterator valid.
            m_order.splice(m_order.begin(), m_order, it->place);
            return it->slot;
        }
        m_order.push_front(key);
        // The fixed cost is booked at once. Nothing is trimmed here; that waits for account() or
        // setLimit().
        Entry entry{std::make_shared<Slot>(), m_order.begin(), kEntryBytes};
        m_total += entry.bytes;
        return m_entries.insert(key, std::move(entry))->slot;
    }

    // Counts the decoded picture against the limit (unless it was dropped meanwhile).
    void account(const QString& key, const QImage& image)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        const qint64 bytes = kEntryBytes + qint64(image.sizeInBytes());
        // Only the difference is added, as the fixed cost is already in the total. A 64x64 picture
        // at 4 bytes per pixel brings the entry from 512 to 16896 bytes, so the total grows by
        // 16384.
        m_total += bytes - it->bytes;
        it->bytes = bytes;
        trimLocked();
    }

    // Must be called with m_mutex held. It may drop the very entry just accounted for, if that
    // picture alone exceeds the limit; threads holding its slot are not affected.
    void trimLocked()
    {
        while (m_total > m_limit && !m_order.empty()) {
            // A copy, because pop_back() destroys the string in the list while the key is still
            // needed for the hash.
            const QString oldest = m_order.back();
            m_order.pop_back();
            m_total -= m_entries.value(oldest).bytes;
            m_entries.remove(oldest);
        }
    }

    // What an entry costs beside its pixels, so that failed reads are bounded too.
    static constexpr qint64 kEntryBytes = 512;

    std::mutex m_mutex;
    // Holds exactly the keys of m_order; both are changed together under m_mutex.
    QHash<QString, Entry> m_entries;
    std::list<QString> m_order; // most recently used first
    qint64 m_total = 0;
    qint64 m_limit = kDefaultDecodedIconCacheBytes;
    std::atomic<quint64> m_decodes{0};
};

DecodedIcons& decodedIcons()
{
    static DecodedIcons icons;
    return icons;
}

// Compares the folder with its parent: another device means something is mounted here. The file
// system root is its own parent, so there device and inode are both equal. If either stat fails,
// the path is treated as an ordinary one.
bool isMountRoot(const QString& path)
{
    struct stat self
    {};
    struct stat parent
    {};
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &self) != 0 || ::stat((p + "/..").constData(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The theme's names of an application's icon, the most fitting first.
QStringList applicationIconNames()
{
    return {QStringLiteral("application-x-executable"), QStringLiteral("application-x-generic")};
}

// Picks the drawn shape from the first name alone, so iconNamesForFile() has to put the most
// telling name in front. An empty list gives a document.
Kind kindForNames(const QStringList& names)
{
    const QString first = names.value(0);
    if (first == QLatin1String("drive-harddisk"))
        return Kind::Volume;
    if (first == QLatin1String("folder") || first == QLatin1String("package-x-generic"))
        return Kind::Folder;
    if (first == QLatin1String("application-x-executable"))
        return Kind::Application;
    return Kind::Document;
}

// ---- the desktop's applications ---------------------------------------------------

// What may be an application of the desktop's kinds (LinuxApplicationKinds.h): a folder (a
// Flatpak deployment, a tree below /opt), or a file a kind's name test takes (an entry, an
// AppImage). Other files are never asked about, so that icons of ordinary items stay a
// matter of their type.
bool mayBeDesktopApplication(const QFileInfo& info)
{
    return info.isDir() || hasLinuxApplicationFileName(info.filePath());
}

// The icon of an application of the desktop's kinds: the icon its entry names (an
// absolute file, else a theme icon; the bundle reader names a Flatpak's own exported
// rendering by its file), else the theme's icon of applications, else a drawn one.
QImage desktopApplicationIcon(const Bundle& bundle, const QSize& size)
{
    const QString name = bundle.iconName();
    // If a named file cannot be read, the path is not tried as a theme name; the general
    // application icon comes next.
    if (name.startsWith(u'/')) {
        if (QImage image = decodedIcons().fitted(name, size); !image.isNull())
            return image;
    } else if (!name.isEmpty()) {
        if (QImage image = themeIcon({name}, size); !image.isNull())
            return image;
    }
    const QStringList names = applicationIconNames();
    if (QImage image = themeIcon(names, size); !image.isNull())
        return image;
    return drawnIcon(kindForNames(names), size);
}

} // namespace

// Counts decode attempts, failed ones included; requests answered from the cache do not add to it.
quint64 iconFileDecodes()
{
    return decodedIcons().decodes();
}

qint64 setDecodedIconCacheLimit(qint64 bytes)
{
    return decodedIcons().setLimit(bytes);
}

// Lists the folders by precedence: the user's own, then the system's data folders, with pixmaps
// last. The environment is read at each call, and the result is also the key of the index used by
// withThemeIndex().
QStringList themeSearchPaths()
{
    QStringList paths;
    const QString home = QDir::homePath();
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = home + QStringLiteral("/.local/share");
    paths << dataHome + QStringLiteral("/icons") << home + QStringLiteral("/.icons");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Cleaning makes different spellings equal, so that "/usr/share/" and "/usr/share" both give
    // "/usr/share/icons" and the second is removed as a duplicate.
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
        paths << QDir::cleanPath(dir) + QStringLiteral("/icons");
    paths << QStringLiteral("/usr/share/pixmaps");
    paths.removeDuplicates();
    return paths;
}

// Stretches the image over the whole canvas, so proportions change when the shapes differ;
// fitted() is the one that keeps them.
QImage redrawn(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Source mode writes colour and alpha as they are instead of blending them with the canvas.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return canvas;
}

// Null means the bundle offers no usable icon: it is invalid, names none, or none of the
// candidates can be decoded. iconForFile() then goes on to the theme.
QImage bundleIcon(const QString& bundlePath, const QSize& size)
{
    if (size.isEmpty())
        return {};
    const Bundle bundle = Bundle::atPath(bundlePath);
    if (!bundle.isValid())
        return {};
    const QVariantMap info = bundle.infoDictionary();
    QString name = info.value(kPrefPaneIconKey).toString();
    if (name.isEmpty())
        name = info.value(kBundleIconKey).toString();
    if (name.isEmpty())
        return {};
    QStringList candidates;
    // A name with a suffix is tried as written first. The extensions are still tried afterwards,
    // because a dot may belong to the name itself, as in "Icon1.2".
    if (!QFileInfo(name).suffix().isEmpty())
        candidates << bundle.pathForResource(name, QString());
    for (const char* ext : {"icns", "tiff", "tif", "png"})
        candidates << bundle.pathForResource(name, QLatin1String(ext));
    for (const QString& path : candidates) {
        if (path.isEmpty())
            continue;
        if (QImage image = decodedIcons().fitted(path, size); !image.isNull())
            return image;
    }
    return {};
}

QImage themeIcon(const QStringList& names, const QSize& size)
{
    if (size.isEmpty() || names.isEmpty())
        return {};
    // Theme folders have a single size, so the longer side is asked for; fitted() then centres the
    // picture in a canvas that is not square.
    const int edge = std::max(size.width(), size.height());
    const QString file = withThemeIndex([&](ThemeIndex& index) {
        // Themes are the outer loop: a general name found in the preferred theme beats an exact
        // name that only a parent theme has. Unthemed pictures are tried only after every theme
        // failed for every name.
        for (const QString& theme : index.chain())
            for (const QString& name : names)
                if (QString f = index.lookup(theme, name, edge); !f.isEmpty())
                    return f;
        for (const QString& name : names)
            if (QString f = index.lookupUnthemed(name); !f.isEmpty())
                return f;
        return QString();
    });
    if (file.isEmpty())
        return {};
    return decodedIcons().fitted(file, size);
}

// Lists theme names for the item from the most specific to the most general. themeIcon() tries
// them in this order, and kindForNames() reads the first to choose a drawn shape.
QStringList iconNamesForFile(const QString& path)
{
    namespace TI = TypeIdentifiers;
    const QFileInfo info(path);
    if (info.isDir()) {
        if (isMountRoot(path))
            return {QStringLiteral("drive-harddisk"), QStringLiteral("folder"),
                    QStringLiteral("inode-directory")};
        // Links are followed here because isDir() above followed them too; otherwise a link to a
        // folder would be typed as a link.
        const QString type = TI::typeOfFileAtPath(path, true);
        // Tested before the package case, since an application bundle also conforms to the package
        // type and would otherwise get the package icon.
        if (TI::conformsTo(type, QLatin1String(TI::kApplication)))
            return applicationIconNames();
        if (TI::conformsTo(type, QLatin1String(TI::kPackage)))
            return {QStringLiteral("package-x-generic"), QStringLiteral("folder"),
                    QStringLiteral("inode-directory")};
        return {QStringLiteral("folder"), QStringLiteral("inode-directory")};
    }
    QStringList names;
    // Placed ahead of the MIME names so that a program gets the application icon and, failing a
    // theme, the drawn application shape.
    if (info.isFile() && TI::isExecutable(path))
        names << QStringLiteral("application-x-executable");
    static const QMimeDatabase database;
    // For a path where nothing exists only the name can be judged, so the type comes from the
    // extension.
    const QMimeType type = info.exists() ? database.mimeTypeForFile(info)
                                         : database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isValid()) {
        names << type.iconName() << type.genericIconName();
        if (type.inherits(QStringLiteral("text/plain")))
            names << QStringLiteral("text-x-generic");
    }
    names << QStringLiteral("application-x-generic") << QStringLiteral("unknown");
    // The names of the MIME type may be empty or repeat one another; removing duplicates keeps the
    // first place of each, so the ranking stands.
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

QImage iconForFile(const QString& path, const QSize& size)
{
    if (size.isEmpty())
        return {};
    const QFileInfo info(path);
    // The cheap test comes first, so that an ordinary file is not opened as a bundle just to find
    // its icon.
    if (mayBeDesktopApplication(info))
        if (const Bundle bundle = Bundle::atPath(path); linuxApplicationKindOf(bundle))
            return desktopApplicationIcon(bundle, size);
    // A folder without a usable icon of its own falls through to the theme names for its type.
    if (info.isDir())
        if (QImage image = bundleIcon(path, size); !image.isNull())
            return image;
    const QStringList names = iconNamesForFile(path);
    if (QImage image = themeIcon(names, size); !image.isNull())
        return image;
    return drawnIcon(kindForNames(names), size);
}

// The last resort, which needs neither a theme nor a file. All coordinates below are on a 64-unit
// square, so one set of shapes serves every size.
QImage drawnIcon(Kind kind, const QSize& size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Draw on a 64-unit square centred in the image.
    const qreal edge = std::min(size.width(), size.height());
    // For a 128x96 image the edge is 96: the origin moves by (16, 0) and units scale by 1.5, so
    // the point (14, 4) lands at (37, 6). Translating first keeps the offset in pixels.
    p.translate((size.width() - edge) / 2.0, (size.height() - edge) / 2.0);
    p.scale(edge / 64.0, edge / 64.0);
    const QPen outline(QColor(90, 90, 90), 1.5);
    switch (kind) {
    case Kind::Document: {
        QPainterPath page;
        page.moveTo(14, 4);
        page.lineTo(40, 4);
        page.lineTo(52, 16);
        page.lineTo(52, 60);
        page.lineTo(14, 60);
        page.closeSubpath();
        p.setPen(outline);
        p.setBrush(QColor(250, 250, 250));
        p.drawPath(page);
        // The folded corner is painted over the page, filling the notch left by its slanted edge.
        QPainterPath corner;
        corner.moveTo(40, 4);
        corner.lineTo(40, 16);
        corner.lineTo(52, 16);
        corner.closeSubpath();
        p.setBrush(QColor(215, 215, 215));
        p.drawPath(corner);
        p.setPen(QPen(QColor(180, 180, 180), 2));
        // Five lines of text, at 26, 32, 38, 44 and 50, which stay below the fold and above the
        // bottom edge at 60.
        for (int y = 26; y <= 50; y += 6)
            p.drawLine(QPointF(20, y), QPointF(46, y));
        break;
    }
    case Kind::Folder: {
        p.setPen(outline);
        p.setBrush(QColor(95, 150, 210));
        QPainterPath back;
        back.moveTo(4, 14);
        back.lineTo(24, 14);
        back.lineTo(28, 19);
        back.lineTo(60, 19);
        back.lineTo(60, 54);
        back.lineTo(4, 54);
        back.closeSubpath();
        p.drawPath(back);
        // The lighter front is drawn last and covers the lower part of the back, leaving the tab
        // visible above it.
        p.setBrush(QColor(125, 180, 235));
        p.drawRoundedRect(QRectF(4, 24, 56, 30), 3, 3);
        break;
    }
    case Kind::Application: {
        p.setPen(outline);
        p.setBrush(QColor(70, 110, 170));
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 240, 250));
        const QPointF diamond[] = {{32, 14}, {50, 32}, {32, 50}, {14, 32}};
        p.drawPolygon(diamond, 4);
        break;
    }
    case Kind::Volume: {
        p.setPen(outline);
        p.setBrush(QColor(190, 192, 196));
        p.drawRoundedRect(QRectF(4, 20, 56, 26), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 200, 90));
        p.drawEllipse(QPointF(50, 33), 3, 3);
        break;
    }
    }
    return image;
}

} // namespace platform::WorkspaceIcons
