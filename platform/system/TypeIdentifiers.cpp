#include "platform/system/TypeIdentifiers.h"

#include "platform/fs/Alias.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/plist/LinuxApplicationKinds.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::TypeIdentifiers {

namespace {

struct TypeRow
{
    const char* identifier;
    const char* conformsTo;  // space-separated parents
    const char* extensions;  // space-separated, lower case
    const char* mimeType;    // for the description; may be empty
    const char* description; // English, when the MIME database has none
};

// The one table. Parents must be rows of the table; every file kind reaches public.data.
constexpr TypeRow kTypes[] = {
    // The roots.
    {"public.item", "", "", "", "Item"},
    {"public.content", "public.item", "", "", "Content"},
    {"public.data", "public.item", "", "application/octet-stream", "Document"},
    {"public.directory", "public.item", "", "inode/directory", "Folder"},
    {"public.folder", "public.directory", "", "inode/directory", "Folder"},
    {"public.symlink", "public.item", "", "inode/symlink", "Symbolic link"},
    {"com.apple.alias-file", "public.data", "", "", "Alias"},
    {"public.executable", "public.item", "", "", "Executable"},
    {"public.unix-executable", "public.data public.executable", "", "", "Executable"},
    {"com.apple.application", "public.executable", "", "", "Application"},
    // Packages and bundles.
    {"com.apple.package", "public.directory", "", "", "Package"},
    {"com.apple.bundle", "com.apple.package", "bundle", "", "Bundle"},
    {"com.apple.application-bundle", "com.apple.bundle com.apple.application", "app", "", "Application"},
    {"com.apple.framework", "com.apple.bundle", "framework", "", "Framework"},
    {"com.apple.plugin", "com.apple.bundle", "plugin", "", "Plug-in"},
    {"com.apple.systempreference.prefpane", "com.apple.bundle", "prefpane", "", "Preference pane"},
    {"com.apple.kernel-extension", "com.apple.bundle", "kext", "", "Kernel extension"},
    {"com.apple.systempreference.screen-saver", "com.apple.bundle", "saver", "", "Screen saver"},
    {"com.apple.dashboard-widget", "com.apple.bundle", "wdgt", "", "Widget"},
    {"com.apple.component", "com.apple.bundle", "component", "", "Component"},
    {"com.apple.xpc-service", "com.apple.bundle", "xpc", "", "XPC service"},
    {"com.apple.application-and-system-extension", "com.apple.bundle", "appex", "", "Application extension"},
    {"com.apple.quicklook-generator", "com.apple.bundle", "qlgenerator", "", "Quick Look generator"},
    {"com.apple.metadata-importer", "com.apple.bundle", "mdimporter", "", "Metadata importer"},
    {"com.apple.mach-o-dylib", "public.data public.executable", "dylib", "", "Dynamic library"},
    // Text.
    {"public.text", "public.data public.content", "", "text/plain", "Text"},
    {"public.plain-text", "public.text", "txt text", "text/plain", "Plain text"},
    {"public.source-code", "public.plain-text", "", "text/plain", "Source code"},
    {"public.script", "public.source-code", "", "text/plain", "Script"},
    {"public.shell-script", "public.script", "sh command bash zsh csh", "application/x-shellscript",
     "Shell script"},
    {"public.python-script", "public.script", "py", "text/x-python", "Python script"},
    {"com.apple.log", "public.plain-text", "log", "text/x-log", "Log file"},
    {"public.comma-separated-values-text", "public.text", "csv", "text/csv", "CSV document"},
    {"public.xml", "public.text", "xml", "application/xml", "XML document"},
    {"public.html", "public.text", "html htm", "text/html", "HTML document"},
    {"public.json", "public.text", "json", "application/json", "JSON document"},
    {"public.rtf", "public.text", "rtf", "application/rtf", "RTF document"},
    {"com.apple.property-list", "public.data", "plist", "", "Property list"},
    {"com.apple.xcode.strings-text", "public.text", "strings", "", "Strings file"},
    // Documents.
    {"public.composite-content", "public.content", "", "", "Document"},
    {"com.adobe.pdf", "public.data public.composite-content", "pdf", "application/pdf", "PDF document"},
    {"org.openxmlformats.wordprocessingml.document", "public.data public.composite-content", "docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "Word document"},
    {"com.apple.iwork.pages.pages", "public.data public.composite-content", "pages",
     "application/vnd.apple.pages", "Pages document"},
    // Images.
    {"public.image", "public.data public.content", "", "", "Image"},
    {"public.jpeg", "public.image", "jpg jpeg jpe", "image/jpeg", "JPEG image"},
    {"public.png", "public.image", "png", "image/png", "PNG image"},
    {"com.compuserve.gif", "public.image", "gif", "image/gif", "GIF image"},
    {"public.tiff", "public.image", "tif tiff", "image/tiff", "TIFF image"},
    {"com.microsoft.bmp", "public.image", "bmp", "image/bmp", "BMP image"},
    {"com.apple.icns", "public.image", "icns", "image/x-icns", "Icon image"},
    {"public.svg-image", "public.image", "svg", "image/svg+xml", "SVG image"},
    {"org.webmproject.webp", "public.image", "webp", "image/webp", "WebP image"},
    // Audio and video.
    {"public.audiovisual-content", "public.data public.content", "", "", "Media"},
    {"public.audio", "public.audiovisual-content", "", "", "Audio"},
    {"public.mp3", "public.audio", "mp3", "audio/mpeg", "MP3 audio"},
    {"com.microsoft.waveform-audio", "public.audio", "wav wave", "audio/x-wav", "WAV audio"},
    {"public.aiff-audio", "public.audio", "aif aiff", "audio/x-aiff", "AIFF audio"},
    {"public.mpeg-4-audio", "public.audio", "m4a", "audio/mp4", "MPEG-4 audio"},
    {"org.xiph.flac", "public.audio", "flac", "audio/flac", "FLAC audio"},
    {"public.movie", "public.audiovisual-content", "", "", "Movie"},
    {"public.mpeg-4", "public.movie", "mp4 m4v", "video/mp4", "MPEG-4 video"},
    {"com.apple.quicktime-movie", "public.movie", "mov qt", "video/quicktime", "QuickTime video"},
    {"public.avi", "public.movie", "avi", "video/x-msvideo", "AVI video"},
    {"org.matroska.mkv", "public.movie", "mkv", "video/x-matroska", "Matroska video"},
    // Archives and disk images.
    {"public.archive", "public.data", "", "", "Archive"},
    {"public.zip-archive", "public.archive", "zip", "application/zip", "Zip archive"},
    {"public.tar-archive", "public.archive", "tar", "application/x-tar", "Tar archive"},
    {"org.gnu.gnu-zip-archive", "public.archive", "gz tgz", "application/gzip", "Gzip archive"},
    {"public.bzip2-archive", "public.archive", "bz2 tbz", "application/x-bzip", "Bzip2 archive"},
    {"org.tukaani.xz-archive", "public.archive", "xz txz", "application/x-xz", "XZ archive"},
    {"org.7-zip.7-zip-archive", "public.archive", "7z", "application/x-7z-compressed", "7-Zip archive"},
    {"public.disk-image", "public.archive", "", "", "Disk image"},
    {"com.apple.disk-image", "public.disk-image", "dmg sparseimage", "application/x-apple-diskimage",
     "Disk image"},
    {"public.iso-image", "public.disk-image", "iso cdr", "application/x-cd-image", "CD image"},
    // Fonts.
    {"public.font", "public.data public.content", "", "", "Font"},
    {"public.truetype-ttf-font", "public.font", "ttf", "font/ttf", "TrueType font"},
    {"public.opentype-font", "public.font", "otf", "font/otf", "OpenType font"},
    {"com.apple.font-suitcase", "public.font", "dfont suit", "", "Font suitcase"},
};

// Where the MIME database knows only a broad kind, these stand for it.
constexpr std::pair<const char*, const char*> kMimeFallbacks[] = {
    {"image/", "public.image"}, {"audio/", "public.audio"},     {"video/", "public.movie"},
    {"font/", "public.font"},   {"text/", "public.plain-text"},
};

constexpr const char* kPackageExtensions[] = {
    "app",  "framework", "bundle", "plugin", "prefpane",    "kext",       "saver",
    "wdgt", "component", "xpc",    "appex",  "qlgenerator", "mdimporter",
};

struct Tables
{
    // The types of the Linux application kinds that have one of their own
    // (LinuxApplicationKinds.h). No extension or MIME type leads to them: only the tests of
    // typeOfFileAtPath() do.
    std::vector<TypeRow> kindTypes;
    QHash<QString, const TypeRow*> byIdentifier;
    QHash<QString, QString> byExtension;
    QHash<QString, QString> byMimeType;
    QHash<QString, QStringList> parents;

    Tables()
    {
        for (const TypeRow& row : kTypes)
            add(row);
        // Filled whole before any of its rows is indexed: the index points into it.
        for (const LinuxApplicationKind& kind : linuxApplicationKinds())
            if (kind.conformsTo)
                kindTypes.push_back({kind.typeIdentifier, kind.conformsTo, "", "", "Application"});
        for (const TypeRow& row : kindTypes)
            add(row);
        // A MIME type shared by a broad row and a specific one maps to the specific one.
        byMimeType.insert(QStringLiteral("text/plain"), QLatin1String(kPlainText));
        byMimeType.insert(QStringLiteral("inode/directory"), QLatin1String(kFolder));
    }

    void add(const TypeRow& row)
    {
        const QString id = QLatin1String(row.identifier);
        byIdentifier.insert(id, &row);
        parents.insert(id, QString::fromLatin1(row.conformsTo).split(u' ', Qt::SkipEmptyParts));
        for (const QString& ext : QString::fromLatin1(row.extensions).split(u' ', Qt::SkipEmptyParts))
            byExtension.insert(ext, id);
        // The first row naming a MIME type owns it (public.text before its children).
        if (*row.mimeType && !byMimeType.contains(QLatin1String(row.mimeType)))
            byMimeType.insert(QLatin1String(row.mimeType), id);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

QStringView extensionOf(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QStringView fileNameOf(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool hasExecutableMagic(int fd)
{
    unsigned char head[8] = {};
    ssize_t got;
    do {
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    if (got >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    if (got < 4)
        return false;
    const quint32 be =
        (quint32(head[0]) << 24) | (quint32(head[1]) << 16) | (quint32(head[2]) << 8) | head[3];
    switch (be) {
    case 0x7f454c46: // ELF
    case 0xfeedface: // Mach-O 32-bit, either byte order
    case 0xcefaedfe:
    case 0xfeedfacf: // Mach-O 64-bit
    case 0xcffaedfe:
        return true;
    case 0xcafebabe: // fat; Java class files share the magic, but their next word is a
    case 0xcafebabf: // version of at least 45 where a fat header counts a few architectures
        if (got < 8)
            return false;
        {
            const quint32 count =
                (quint32(head[4]) << 24) | (quint32(head[5]) << 16) | (quint32(head[6]) << 8) | head[7];
            return count > 0 && count < 45;
        }
    default:
        return false;
    }
}

// A folder holding Contents/Info.plist (a regular file) is a bundle, whatever its name.
bool holdsInfoPlist(int dirFd, const char* folder)
{
    const std::string info = std::string(folder) + "/Contents/Info.plist";
    struct stat st;
    return ::fstatat(dirFd, info.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The type of its own a Linux application kind gives the item at the path: its name test
// first, then its bounded read. Empty when none does.
QString linuxApplicationType(const QString& path, bool isFolder)
{
    for (const LinuxApplicationKind& kind : linuxApplicationKinds())
        if (kind.isFolder == isFolder && kind.isOfType && kind.hasName(path) && kind.isOfType(path))
            return QLatin1String(kind.typeIdentifier);
    return {};
}

// True when the folder is the item of a Linux application kind whose item is a package.
bool isLinuxApplicationPackage(const QString& path)
{
    for (const LinuxApplicationKind& kind : linuxApplicationKinds())
        if (kind.isPackageEntry && kind.hasName(path) && kind.isOfType(path))
            return true;
    return false;
}

constexpr mode_t kAnyExecuteBit = S_IXUSR | S_IXGRP | S_IXOTH;

bool regularFileHasExecutableMagic(const QByteArray& native)
{
    const FileDescriptor fd = openRegularFile(native);
    return fd && hasExecutableMagic(fd.get());
}

// The first bytes of a regular file, for the MIME database's content rules; read here
// rather than by the database so that a file swapped for a pipe cannot block the read.
QByteArray headOf(const QByteArray& native)
{
    constexpr qsizetype kHeadBytes = 16 * 1024;
    const FileDescriptor fd = openRegularFile(native);
    if (!fd)
        return {};
    QByteArray head(kHeadBytes, Qt::Uninitialized);
    ssize_t got;
    do {
        got = ::pread(fd.get(), head.data(), size_t(kHeadBytes), 0);
    } while (got < 0 && errno == EINTR);
    head.truncate(got > 0 ? qsizetype(got) : 0);
    return head;
}

// What a regular file is, and (when the MIME database decided it) its MIME type.
struct FileType
{
    QString identifier;
    QString mimeType;
};

FileType typeOfRegularFile(const QString& path, const QByteArray& native, const struct stat& st,
                           SharedContents* copies)
{
    // The name first: only a file a kind's name test takes is read for these.
    if (QString kindType = linuxApplicationType(path, false); !kindType.isEmpty())
        return {std::move(kindType), {}};
    if (Alias::isAlias(path))
        return {QLatin1String(kAliasFile), {}};
    if ((st.st_mode & kAnyExecuteBit) && regularFileHasExecutableMagic(native))
        return {QLatin1String(kUnixExecutable), {}};
    // A package extension names a folder kind; on a plain file it says nothing.
    const QStringView extension = extensionOf(fileNameOf(path));
    if (!isPackageExtension(extension)) {
        const QString byExtension = identifierForExtension(extension);
        if (!byExtension.isEmpty())
            return {byExtension, {}};
    }
    const QString name = fileNameOf(path).toString();
    const QMimeDatabase db;
    // A name that no rule of the database takes leaves the contents to decide alone, and
    // copies share those: they are read and matched once. (A name rule can outweigh the
    // contents, so a copy whose name has one is typed as any other file.)
    if (copies && db.mimeTypesForFileName(name).isEmpty()) {
        if (!copies->mimeType) {
            const QByteArray head = headOf(native);
            const QString mimeType = db.mimeTypeForData(head).name();
            // A copy that could not be read says nothing about the others.
            if (head.isEmpty())
                return {identifierForMimeType(mimeType), mimeType};
            copies->mimeType = mimeType;
        }
        return {identifierForMimeType(*copies->mimeType), *copies->mimeType};
    }
    const QMimeType mime = db.mimeTypeForFileNameAndData(name, headOf(native));
    return {identifierForMimeType(mime.name()), mime.name()};
}

FileType typeOf(const QString& path, bool followLinks, SharedContents* copies = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        if (!followLinks)
            return {QLatin1String(kSymlink), {}};
        // Classify the target under its own name: a link "Editor" to "Editor.app" is an
        // application.
        char* resolved = ::realpath(native.constData(), nullptr);
        if (!resolved)
            return {};
        const QString target = QFile::decodeName(resolved);
        ::free(resolved);
        return typeOf(target, false, copies);
    }
    if (S_ISDIR(st.st_mode)) {
        const QStringView extension = extensionOf(fileNameOf(path));
        const QString byExtension =
            isPackageExtension(extension) ? identifierForExtension(extension) : QString();
        if (!byExtension.isEmpty())
            return {byExtension, {}};
        if (holdsInfoPlist(AT_FDCWD, native.constData()))
            return {QLatin1String(kBundle), {}};
        if (QString kindType = linuxApplicationType(path, true); !kindType.isEmpty())
            return {std::move(kindType), {}};
        return {QLatin1String(kFolder), {}};
    }
    if (S_ISREG(st.st_mode))
        return typeOfRegularFile(path, native, st, copies);
    return {QLatin1String(kItem), {}};
}

} // namespace

QString typeOfFileAtPath(const QString& path, bool followLinks)
{
    return typeOf(path, followLinks).identifier;
}

QString pathExtension(QStringView path)
{
    return extensionOf(fileNameOf(path)).toString();
}

QString identifierForExtension(QStringView extension)
{
    if (extension.isEmpty())
        return {};
    return tables().byExtension.value(extension.toString().toLower());
}

QString identifierForMimeType(const QString& mimeType)
{
    const Tables& t = tables();
    QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(mimeType);
    QStringList names{mimeType};
    if (mime.isValid()) {
        names << mime.name() << mime.aliases();
    }
    for (const QString& name : std::as_const(names)) {
        const auto found = t.byMimeType.constFind(name);
        if (found != t.byMimeType.constEnd())
            return *found;
    }
    const QString canonical = mime.isValid() ? mime.name() : mimeType;
    for (const auto& [prefix, identifier] : kMimeFallbacks)
        if (canonical.startsWith(QLatin1String(prefix)))
            return QLatin1String(identifier);
    if (mime.isValid()) {
        // Nearest ancestor first: an SVG is an image before it is XML.
        for (const QString& ancestor : mime.allAncestors()) {
            if (ancestor == QLatin1String("application/octet-stream"))
                continue;
            const auto found = t.byMimeType.constFind(ancestor);
            if (found != t.byMimeType.constEnd())
                return *found;
        }
    }
    return QLatin1String(kData);
}

QStringList conformanceChain(const QString& identifier)
{
    if (identifier.isEmpty())
        return {};
    const Tables& t = tables();
    QStringList chain{identifier};
    for (qsizetype i = 0; i < chain.size(); ++i)
        for (const QString& parent : t.parents.value(chain.at(i)))
            if (!chain.contains(parent))
                chain << parent;
    return chain;
}

bool conformsTo(const QString& identifier, const QString& other)
{
    if (identifier.isEmpty() || other.isEmpty())
        return false;
    return conformanceChain(identifier).contains(other);
}

QString localizedDescription(const QString& identifier)
{
    const TypeRow* row = tables().byIdentifier.value(identifier);
    if (!row)
        return {};
    if (*row->mimeType) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(QLatin1String(row->mimeType));
        if (mime.isValid() && !mime.comment().isEmpty())
            return mime.comment();
    }
    return QLatin1String(row->description);
}

namespace {

QString descriptionOf(const FileType& type)
{
    if (!type.mimeType.isEmpty() && type.mimeType != QLatin1String("application/octet-stream")) {
        const QMimeType mime = QMimeDatabase().mimeTypeForName(type.mimeType);
        if (mime.isValid() && !mime.comment().isEmpty())
            return mime.comment();
    }
    return localizedDescription(type.identifier);
}

} // namespace

QString localizedDescriptionOfFileAtPath(const QString& path)
{
    return descriptionOf(typeOf(path, false));
}

QString typeOfCopyAtPath(const QString& path, SharedContents& copies)
{
    return typeOf(path, false, &copies).identifier;
}

TypeAndDescription typeAndLocalizedDescriptionOfFileAtPath(const QString& path, SharedContents* copies)
{
    FileType type = typeOf(path, false, copies);
    QString description = descriptionOf(type);
    return {std::move(type.identifier), std::move(description)};
}

bool isPackageExtension(QStringView extension)
{
    for (const char* known : kPackageExtensions)
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isPackage(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return isPackageExtension(extensionOf(fileNameOf(path))) ||
           holdsInfoPlist(AT_FDCWD, native.constData()) || isLinuxApplicationPackage(path);
}

bool isPackageEntry(int dirFd, const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot && dot != name && dot[1] != '\0') {
        const QString extension = QFile::decodeName(dot + 1);
        if (isPackageExtension(extension))
            return true;
    }
    if (holdsInfoPlist(dirFd, name))
        return true;
    for (const LinuxApplicationKind& kind : linuxApplicationKinds())
        if (kind.isPackageEntry && kind.isPackageEntry(dirFd, name))
            return true;
    return false;
}

bool isExecutable(const QString& path)
{
    // Look before opening: opening a device can have side effects.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & kAnyExecuteBit))
        return false;
    return regularFileHasExecutableMagic(native);
}

} // namespace platform::TypeIdentifiers
