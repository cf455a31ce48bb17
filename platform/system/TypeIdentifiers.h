#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Uniform type identifiers: reverse-DNS names for kinds of item ("public.jpeg",
// "com.apple.application-bundle") arranged in a conformance graph, so that a caller can
// ask "is this an image?" without knowing every image format. One table maps file name
// extensions (and the MIME types of the shared MIME database, for files whose extension
// says nothing) onto identifiers; each identifier names the identifiers it conforms to.
//
// The graph's roots: public.item <- public.data (bytes in a file) and public.content
// (what a user reads or plays); public.item <- public.directory <- public.folder and
// com.apple.package <- com.apple.bundle <- com.apple.application-bundle, ...; plus
// public.symlink, com.apple.alias-file and public.unix-executable.
//
// Everything here is thread-safe and touches no state but the file it is asked about.
namespace platform::TypeIdentifiers {

inline constexpr char kItem[] = "public.item";
inline constexpr char kData[] = "public.data";
inline constexpr char kContent[] = "public.content";
inline constexpr char kDirectory[] = "public.directory";
inline constexpr char kFolder[] = "public.folder";
inline constexpr char kSymlink[] = "public.symlink";
inline constexpr char kAliasFile[] = "com.apple.alias-file";
inline constexpr char kPackage[] = "com.apple.package";
inline constexpr char kBundle[] = "com.apple.bundle";
inline constexpr char kApplication[] = "com.apple.application";
inline constexpr char kApplicationBundle[] = "com.apple.application-bundle";
inline constexpr char kFramework[] = "com.apple.framework";
inline constexpr char kUnixExecutable[] = "public.unix-executable";
inline constexpr char kPlainText[] = "public.plain-text";
// The applications of a Linux desktop: a listed desktop entry, an AppImage file and a
// Flatpak deployment folder (a package). Their rows in the type graph, and the tests that
// lead to them, are their kinds' (LinuxApplicationKinds.h).
inline constexpr char kDesktopEntryApplication[] = "org.freedesktop.application-desktop-entry";
inline constexpr char kAppImage[] = "org.appimage.appimage";
inline constexpr char kFlatpakDeployment[] = "org.flatpak.deployment";

// The identifier of the item at a path, or an empty string when nothing is there.
//   - a symbolic link is "public.symlink" unless followLinks, which classifies its target
//     (a dangling link then answers empty);
//   - a folder is its package kind by extension ("com.apple.application-bundle" for .app,
//     ...), "com.apple.bundle" for another folder with Contents/Info.plist, the type of
//     the Linux application kind whose name test and type test take it (a Flatpak
//     deployment, isFlatpakDeployment: kFlatpakDeployment), else "public.folder";
//   - a regular file is the type of the Linux application kind whose name test and type
//     test take it (kDesktopEntryApplication for a listed desktop entry,
//     Bundle::isListedDesktopEntry; kAppImage for an AppImage, isAppImageFile),
//     "com.apple.alias-file" when it carries the alias attributes
//     (Alias.h), "public.unix-executable" when isExecutable(), else the identifier of its
//     extension, else of its MIME type (by content), else "public.data";
//   - anything else (pipe, socket, device) is "public.item".
// Never opens anything but a regular file, so a named pipe cannot block it.
QString typeOfFileAtPath(const QString& path, bool followLinks = false);

// The extension of the path's last name, without the dot, as written ("TTF"); empty
// when the name has no dot, only a leading one (".profile") or ends in one.
QString pathExtension(QStringView path);

// The identifier for a file name extension ("jpg", case-insensitive), empty if unknown.
QString identifierForExtension(QStringView extension);

// The identifier for a MIME type name or one of its ancestors ("image/x-foo" falls back
// to "public.image"), "public.data" when nothing closer is known.
QString identifierForMimeType(const QString& mimeType);

// The identifier followed by everything it conforms to, nearest first, each once
// (breadth first): "public.jpeg" -> public.jpeg, public.image, public.data,
// public.content, public.item. An identifier the table does not know is its own chain.
// Empty for an empty identifier.
QStringList conformanceChain(const QString& identifier);

// True when `identifier` is `other` or conforms to it, directly or through others.
bool conformsTo(const QString& identifier, const QString& other);

// A description of the kind for people, in the user's language where the shared MIME
// database has one ("JPEG image"), else in English ("Application"); empty for an
// identifier the table does not know.
QString localizedDescription(const QString& identifier);

// The description of the item at a path: its type's description, or for a file known
// only by its MIME type, that type's comment. Empty when nothing is there.
QString localizedDescriptionOfFileAtPath(const QString& path);

// What the MIME database made of the contents a set of copies shares (files known to hold
// the same bytes, such as the members of a group of duplicates). A file whose extension
// says nothing is typed by its first bytes, which costs a read and a match of them against
// every content rule of the database; typed through one memo, the copies after the first
// are neither read nor matched again. A copy whose name a rule of the database takes (a
// name rule can outweigh the contents) is typed as any other file. Not for use by two
// threads at once.
struct SharedContents
{
    std::optional<QString> mimeType; // once one copy was matched
};

// typeOfFileAtPath() (links not followed) of a file of the set of copies of the memo: the
// same answer, for less.
QString typeOfCopyAtPath(const QString& path, SharedContents& copies);

// typeOfFileAtPath() and localizedDescriptionOfFileAtPath() of one path at once, for the
// price of one look at the item (typing a file may mean reading it).
struct TypeAndDescription
{
    QString identifier;
    QString description;
};
// With `copies`, the path is one of a set of files with the same contents, all typed with
// that memo (see SharedContents).
TypeAndDescription typeAndLocalizedDescriptionOfFileAtPath(const QString& path,
                                                           SharedContents* copies = nullptr);

// ---- The package rule, shared by every caller ----
//
// A package is a folder shown to the user as one item: a folder whose extension is one
// of app, framework, bundle, plugin, prefPane, kext, saver, wdgt, component, xpc, appex,
// qlgenerator, mdimporter (case-insensitive), any folder holding Contents/Info.plist, or the
// item of a Linux application kind that is a package, a Flatpak deployment (so that walks
// never enter one).

// True when the extension (without the dot) is a package extension.
bool isPackageExtension(QStringView extension);

// True when the item at the path is a folder (not a link to one) that is a package.
bool isPackage(const QString& path);

// The same for the entry `name` of the open folder `dirFd`, which the caller already
// knows to be a folder (a walker's entry). `name` is the entry's raw file-system name.
bool isPackageEntry(int dirFd, const char* name);

// True when the item is a regular file (links followed) with an execute bit whose first
// bytes are an ELF header, a Mach-O header (thin or fat) or "#!": a program a user can
// run. Reads at most a few bytes, never from anything but a regular file.
bool isExecutable(const QString& path);

} // namespace platform::TypeIdentifiers
