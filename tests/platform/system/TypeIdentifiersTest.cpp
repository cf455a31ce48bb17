/*
 * Checks how files, folders, extensions and MIME types are mapped to type identifiers, and how
 * those identifiers conform to one another. The first tests question the conformance table alone;
 * the others write real files into a temporary tree and ask for their type, description or package
 * status. Where two calls should give the same answer, one serves as the reference for the other:
 * the combined call and the one using a shared memo are compared with the plain lookups. The last
 * test covers Linux applications, whose type depends on where an entry lies and on what overrides
 * it, not just on its contents.
 */
#include "platform/system/TypeIdentifiers.h"
#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;
using namespace platform::TypeIdentifiers;

namespace {

// Takes ints so that values above 0x7f, such as 0x89, need no cast in the braces. Zero bytes are
// kept, where a C string literal converted to a byte array would end at the first one.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Octal modes: kExecutable gives everyone the execute bit, kPlain gives it to nobody.
constexpr unsigned kExecutable = 0755;
constexpr unsigned kPlain = 0644;

} // namespace

TEST(TypeIdentifiers, ConformanceChainsRunNearestFirstToTheRoot)
{
    const struct
    {
        const char* identifier;
        // The order counts. Nearer ancestors come first and a shared one appears once, so the
        // application bundle names both direct parents, bundle and application, before the package
        // type and public.directory.
        QStringList chain;
    } cases[] = {
        {"public.jpeg", {"public.jpeg", "public.image", "public.data", "public.content", "public.item"}},
        {"public.folder", {"public.folder", "public.directory", "public.item"}},
        {"com.apple.application-bundle",
         {"com.apple.application-bundle", "com.apple.bundle", "com.apple.application", "com.apple.package",
          "public.executable", "public.directory", "public.item"}},
        {"com.apple.disk-image",
         {"com.apple.disk-image", "public.disk-image", "public.archive", "public.data", "public.item"}},
        {"public.symlink", {"public.symlink", "public.item"}},
        {"org.example.unknown", {"org.example.unknown"}},
        {"", {}},
    };
    // A chain starts with the identifier itself. An unknown identifier therefore yields a chain of
    // one, while an empty one yields no chain at all.
    for (const auto& c : cases)
        EXPECT_EQ(conformanceChain(QLatin1String(c.identifier)), c.chain) << c.identifier;
}

TEST(TypeIdentifiers, ConformanceFollowsEveryParent)
{
    const struct
    {
        const char* identifier;
        const char* other;
        bool conforms;
    } cases[] = {
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.content", true},
        {"public.mp3", "public.audio", true},
        {"public.mpeg-4", "public.movie", true},
        {"public.plain-text", "public.text", true},
        {"public.shell-script", "public.plain-text", true},
        {"com.apple.log", "public.text", true},
        {"com.apple.application-bundle", "com.apple.package", true},
        {"com.apple.application-bundle", "com.apple.application", true},
        {"com.apple.framework", "com.apple.bundle", true},
        {"com.apple.systempreference.prefpane", "public.directory", true},
        {"public.unix-executable", "public.data", true},
        {"com.apple.alias-file", "public.data", true},
        {"public.truetype-ttf-font", "public.font", true},
        {"public.image", "public.jpeg", false},
        {"public.folder", "com.apple.package", false},
        {"com.apple.package", "com.apple.application-bundle", false},
        {"com.apple.framework", "com.apple.application", false},
        {"public.symlink", "public.data", false},
        {"public.folder", "public.data", false},
        {"org.example.unknown", "org.example.unknown", true},
        {"org.example.unknown", "public.item", false},
        {"", "", false},
    };
    // Conformance runs in one direction: a JPEG is an image, but an image is not a JPEG. An
    // unknown identifier conforms to itself and not even to public.item, and an empty one does not
    // conform even to itself.
    for (const auto& c : cases)
        EXPECT_EQ(conformsTo(QLatin1String(c.identifier), QLatin1String(c.other)), c.conforms)
            << c.identifier << " -> " << c.other;
}

TEST(TypeIdentifiers, TypeOfFileAtPath)
{
    FixtureTree fx;
    const QString d = fx.mkdir(fx.base() + "/types");
    fx.makeApplication(d, "Editor", "org.example.editor");
    fx.mkdir(d + "/Tools.framework/Resources");
    // Loose has no telling extension, so its Contents/Info.plist alone makes it a bundle. NoInfo
    // below has the Contents folder without that file and stays a plain folder.
    fx.mkdir(d + "/Loose/Contents");
    fx.writeFile(d + "/Loose/Contents/Info.plist", "<plist/>");
    fx.mkdir(d + "/NoInfo/Contents");
    fx.mkdir(d + "/Plain Folder");
    // The extension wins over the contents, whatever its case: this text counts as public.jpeg.
    fx.writeFile(d + "/photo.JPG", "not really a jpeg");
    fx.writeFile(d + "/notes.txt", "hello");
    // Without an extension the signature decides, and these first bytes are enough for public.png.
    fx.writeFile(d + "/picture", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0}));
    fx.writeFile(d + "/script", "#!/bin/sh\necho hi\n");
    fx.writeFile(d + "/tool", bytes({0x7f, 'E', 'L', 'F', 2, 1, 1, 0}));
    // A universal binary and a Java class start with the same four bytes, so the number after them
    // has to decide: 2 is a plausible count of architectures, 52 is a class file's version. Hence
    // universal is an executable and Java is plain data, though both get the execute bit.
    fx.writeFile(d + "/universal", bytes({0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 2}));
    fx.writeFile(d + "/Main.class", bytes({0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 52}));
    fx.writeFile(d + "/Java", bytes({0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 52}));
    // The same bytes as tool. Only the missing execute bit makes this public.data instead of an
    // executable.
    fx.writeFile(d + "/noexec", bytes({0x7f, 'E', 'L', 'F', 2, 1, 1, 0}));
    fx.writeFile(d + "/Install.dmg", "koly");
    fx.writeFile(d + "/Fake.bundle", "a file, not a folder");
    fx.writeFile(d + "/Info.plist", "<plist/>");
    fx.writeFile(d + "/.hidden", "");
    // The modes are set explicitly, so the result does not depend on the umask or on how the
    // fixture creates files.
    for (const char* exe : {"/script", "/tool", "/universal", "/Java"})
        ASSERT_TRUE(setMode(d + exe, kExecutable));
    ASSERT_TRUE(setMode(d + "/noexec", kPlain));
    ASSERT_TRUE(makeSymlink(d + "/Editor.app", d + "/EditorLink"));
    // The target does not exist: the link itself is still a symlink, but following it must give an
    // empty identifier.
    ASSERT_TRUE(makeSymlink(d + "/missing", d + "/Dangling"));
    ASSERT_TRUE(makeFifo(d + "/pipe"));

    const struct
    {
        const char* name;
        // False asks about the link itself, true about what it points to; EditorLink and Dangling
        // are asked both ways.
        bool follow;
        const char* identifier;
    } cases[] = {
        {"Editor.app", false, "com.apple.application-bundle"},
        {"Tools.framework", false, "com.apple.framework"},
        {"Loose", false, "com.apple.bundle"},
        {"NoInfo", false, "public.folder"},
        {"Plain Folder", false, "public.folder"},
        {"photo.JPG", false, "public.jpeg"},
        {"notes.txt", false, "public.plain-text"},
        {"picture", false, "public.png"},            // known by its content
        {"script", false, "public.unix-executable"}, // "#!" and an execute bit
        {"tool", false, "public.unix-executable"},
        {"universal", false, "public.unix-executable"},
        {"Java", false, "public.data"}, // a class file shares the fat magic
        {"noexec", false, "public.data"},
        {"Install.dmg", false, "com.apple.disk-image"},
        {"Fake.bundle", false, "public.plain-text"}, // a package extension on a file says nothing
        {"Info.plist", false, "com.apple.property-list"},
        {"EditorLink", false, "public.symlink"},
        {"EditorLink", true, "com.apple.application-bundle"},
        {"Dangling", false, "public.symlink"},
        {"Dangling", true, ""},
        {"pipe", false, "public.item"},
        {"nothing here", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeOfFileAtPath(d + "/" + c.name, c.follow), QLatin1String(c.identifier))
            << c.name << (c.follow ? " (following)" : "");

    // The alias check runs only where the temporary folder's file system supports extended
    // attributes; elsewhere it is left out without failing the test.
    if (ExtendedAttributes::supported(d)) {
        ASSERT_EQ(Alias::createAlias(d + "/Editor alias", d + "/Editor.app"), 0);
        EXPECT_EQ(typeOfFileAtPath(d + "/Editor alias"), "com.apple.alias-file");
    }
}

TEST(TypeIdentifiers, ANamedPipeIsNeverOpenedForReading)
{
    // Nobody writes to the pipe: a blocking open would never return.
    FixtureTree fx;
    const QString pipe = fx.base() + "/pipe";
    ASSERT_TRUE(makeFifo(pipe));
    // With the execute bit set, the mode cannot explain a "no" from isExecutable; the kind of file
    // has to.
    ASSERT_TRUE(setMode(pipe, kExecutable));
    // Starts before the first question, so that a call stuck on the pipe is noticed instead of
    // stalling the whole run.
    HangWatchdog watchdog("the type of a named pipe");
    EXPECT_EQ(typeOfFileAtPath(pipe), "public.item");
    EXPECT_FALSE(isExecutable(pipe));
    // The wording does not matter here. What counts is that the call returns, and with a string
    // that is not null.
    EXPECT_FALSE(localizedDescriptionOfFileAtPath(pipe).isNull());
}

TEST(TypeIdentifiers, ExtensionsAndMimeTypes)
{
    // Extensions are passed without their dot and match in any case.
    EXPECT_EQ(identifierForExtension(u"JPEG"), "public.jpeg");
    EXPECT_EQ(identifierForExtension(u"app"), "com.apple.application-bundle");
    EXPECT_EQ(identifierForExtension(u"otf"), "public.opentype-font");
    EXPECT_EQ(identifierForExtension(u"nope"), "");
    EXPECT_EQ(identifierForExtension(u""), "");

    EXPECT_EQ(identifierForMimeType("image/png"), "public.png");
    // A MIME type without an identifier of its own falls back to its family: this one to
    // public.image, audio/ogg to public.audio.
    EXPECT_EQ(identifierForMimeType("image/x-portable-pixmap"), "public.image");
    EXPECT_EQ(identifierForMimeType("audio/ogg"), "public.audio");
    EXPECT_EQ(identifierForMimeType("text/x-csrc"), "public.plain-text");
    EXPECT_EQ(identifierForMimeType("application/x-font-otf"), "public.opentype-font")
        << "an alias of font/otf";
    // An unknown MIME type still means some data, so it gives public.data, whereas an unknown
    // extension gives an empty string.
    EXPECT_EQ(identifierForMimeType("application/octet-stream"), "public.data");
    EXPECT_EQ(identifierForMimeType("no/such-type"), "public.data");
}

TEST(TypeIdentifiers, TheOnePackageRule)
{
    FixtureTree fx;
    const QString d = fx.mkdir(fx.base() + "/packages");
    for (const char* name :
         {"A.app", "B.framework", "C.bundle", "D.plugin", "E.prefPane", "F.kext", "G.saver", "H.wdgt",
          "I.component", "J.xpc", "K.appex", "L.qlgenerator", "M.mdimporter", "Upper.APP"})
        fx.mkdir(d + "/" + name);
    // Has no package extension, so it counts only because Contents/Info.plist is a regular file.
    fx.mkdir(d + "/Described/Contents");
    fx.writeFile(d + "/Described/Contents/Info.plist", "<plist/>");
    fx.mkdir(d + "/Hollow/Contents/Info.plist"); // a folder named like the file does not count
    fx.mkdir(d + "/Folder.txt");
    // A package has to be a folder: a file with the right extension is none, and neither is a link
    // to a real package.
    fx.writeFile(d + "/File.app", "");
    ASSERT_TRUE(makeSymlink(d + "/A.app", d + "/Link.app"));

    for (const char* yes :
         {"A.app", "B.framework", "C.bundle", "D.plugin", "E.prefPane", "F.kext", "G.saver", "H.wdgt",
          "I.component", "J.xpc", "K.appex", "L.qlgenerator", "M.mdimporter", "Upper.APP", "Described"})
        EXPECT_TRUE(isPackage(d + "/" + yes)) << yes;
    for (const char* no : {"Hollow", "Folder.txt", "File.app", "Link.app", "Missing.app"})
        EXPECT_FALSE(isPackage(d + "/" + no)) << no;

    // The extension test ignores case like the folder test, and an empty extension is never a
    // match.
    EXPECT_TRUE(isPackageExtension(u"PREFPANE"));
    EXPECT_FALSE(isPackageExtension(u"rtfd"));
    EXPECT_FALSE(isPackageExtension(u""));
}

TEST(TypeIdentifiers, Descriptions)
{
    // The wording for a JPEG is left open; only its being there is required.
    EXPECT_FALSE(localizedDescription("public.jpeg").isEmpty());
    EXPECT_EQ(localizedDescription("com.apple.application-bundle"), "Application");
    EXPECT_EQ(localizedDescription("org.example.unknown"), "");

    FixtureTree fx;
    const QString csv = fx.writeFile(fx.base() + "/table.csv", "a,b\n");
    // An unknown extension over bytes that are not text leaves neither name nor contents to go by,
    // so the description is the one for public.data.
    const QString unknown = fx.writeFile(fx.base() + "/data.xyz123", bytes({0, 1, 2, 3, 0xff}));
    // Compared with the description of the identifier instead of fixed words, so a change of
    // wording does not break the test.
    EXPECT_EQ(localizedDescriptionOfFileAtPath(csv),
              localizedDescription("public.comma-separated-values-text"));
    EXPECT_EQ(localizedDescriptionOfFileAtPath(unknown), localizedDescription("public.data"));
    EXPECT_EQ(localizedDescriptionOfFileAtPath(fx.base() + "/missing"), "");
}

TEST(TypeIdentifiers, TypeAndDescriptionAtOnceAgreeWithEachAlone)
{
    FixtureTree fx;
    const QString d = fx.mkdir(fx.base() + "/both");
    fx.makeApplication(d, "Editor", "org.example.editor");
    fx.mkdir(d + "/Tools.framework/Resources");
    fx.mkdir(d + "/Plain Folder");
    fx.writeFile(d + "/table.csv", "a,b\n");
    fx.writeFile(d + "/data.xyz123", bytes({0, 1, 2, 3, 0xff}));
    fx.writeFile(d + "/picture", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0}));
    fx.writeFile(d + "/script", "#!/bin/sh\necho hi\n");
    ASSERT_TRUE(setMode(d + "/script", kExecutable));
    // The names cover the different routes to a type: a package folder, a plain folder, an
    // extension, a signature, an execute bit, and nothing to find at all.
    for (const char* name : {"/Editor.app", "/Tools.framework", "/Plain Folder", "/table.csv", "/data.xyz123",
                             "/picture", "/script", "/missing"}) {
        const QString path = d + name;
        // One call returns both answers. The separate calls below are the reference, so any
        // shortcut the combined call takes must not change either result.
        const TypeAndDescription both = typeAndLocalizedDescriptionOfFileAtPath(path);
        EXPECT_EQ(both.identifier, typeOfFileAtPath(path)) << name;
        EXPECT_EQ(both.description, localizedDescriptionOfFileAtPath(path)) << name;
    }
}

TEST(TypeIdentifiers, CopiesTypedThroughOneMemoAnswerAsEachAlone)
{
    // Each set: one content, the names of its copies in the order they are typed. Names a
    // rule of the MIME database takes ("winmail.dat", "README", "Makefile", "core"), an
    // extension that decides and an execute bit on one copy must keep their own answer.
    const QByteArray png =
        bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    const QByteArray binary = bytes({0, 1, 2, 3, 0xff, 0xfe, 0x80, 0x7f, 0x10});
    const QByteArray elf = bytes({0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const struct
    {
        const char* folder;
        QByteArray contents;
        QStringList names;
        // The copies that get the execute bit, a subset of names; the others are explicitly made
        // plain.
        QStringList executable;
    } sets[] = {
        {"png", png, {"a.dat", "winmail.dat", "b", "README", "c.png", "d.dat"}, {}},
        {"binary", binary, {"winmail.dat", "x.dat", "Makefile", "y", "z.txt"}, {}},
        {"text", "hello\n", {"n1.dat", "core", "n2", "notes.dat"}, {}},
        {"elf", elf, {"tool", "tool copy", "tool.dat"}, {"tool"}},
    };
    FixtureTree fx;
    for (const auto& set : sets) {
        const QString d = fx.mkdir(fx.base() + "/" + set.folder);
        for (const QString& name : set.names) {
            fx.writeFile(d + "/" + name, set.contents);
            // Copies of the same bytes may differ in mode: "tool" is executable and "tool copy" is
            // not, so an executable's type must not pass from one to the other.
            ASSERT_TRUE(setMode(d + "/" + name, set.executable.contains(name) ? kExecutable : kPlain));
        }
        // A memo stands for one content, so each set starts with an empty one.
        SharedContents copies;
        const QString first = d + "/" + set.names.first();
        // The first copy is typed with the memo at hand and may fill it for the others. In the
        // binary set that copy is "winmail.dat", whose type comes from its name; it must not be
        // recorded as the type of the contents.
        const TypeAndDescription both = typeAndLocalizedDescriptionOfFileAtPath(first, &copies);
        EXPECT_EQ(both.identifier, typeOfFileAtPath(first)) << qPrintable(first);
        EXPECT_EQ(both.description, localizedDescriptionOfFileAtPath(first)) << qPrintable(first);
        // The remaining copies go through the memo in the listed order. The plain lookup, which
        // knows nothing of the memo, gives the expected type for each.
        for (const QString& name : set.names.mid(1))
            EXPECT_EQ(typeOfCopyAtPath(d + "/" + name, copies), typeOfFileAtPath(d + "/" + name))
                << set.folder << "/" << qPrintable(name);
    }
}

TEST(TypeIdentifiers, ACopyIsMatchedOnlyWhenItsNameLeavesTheContentsToDecide)
{
    // A memo that says PNG answers for a copy whose name says nothing, without a look at
    // its bytes; a name with a rule of its own, or a known extension, is not asked of it.
    FixtureTree fx;
    const QByteArray binary = bytes({0, 1, 2, 3, 0xff, 0xfe});
    const QString nameless = fx.writeFile(fx.base() + "/f000001.dat", binary);
    const QString mail = fx.writeFile(fx.base() + "/winmail.dat", binary);
    const QString text = fx.writeFile(fx.base() + "/notes.txt", binary);
    // The memo is deliberately wrong, since none of these files holds a PNG. An answer of
    // public.png therefore proves that the memo was used, and any other answer that it was not.
    SharedContents copies{QStringLiteral("image/png")};
    EXPECT_EQ(typeOfCopyAtPath(nameless, copies), "public.png");
    EXPECT_EQ(typeOfCopyAtPath(mail, copies), typeOfFileAtPath(mail));
    // The MIME database has a rule for this name, so the memo's PNG must not reach it.
    EXPECT_NE(typeOfCopyAtPath(mail, copies), "public.png");
    // A known extension settles the type before the memo or the bytes are considered.
    EXPECT_EQ(typeOfCopyAtPath(text, copies), "public.plain-text");

    // A copy that cannot be read leaves the memo empty for the next one.
    SharedContents fresh;
    // A failed read gives an empty type and must store nothing; otherwise the next copy would
    // inherit the failure as its answer.
    EXPECT_EQ(typeOfCopyAtPath(fx.base() + "/missing.dat", fresh), "");
    EXPECT_FALSE(fresh.mimeType.has_value());
    // The same memo then works for a readable file, which fills it.
    EXPECT_EQ(typeOfCopyAtPath(nameless, fresh), typeOfFileAtPath(nameless));
    EXPECT_TRUE(fresh.mimeType.has_value());
}

namespace {

// Writes the script first, since permissions can only be set on an existing file. The owner's
// execute bit is enough for the user running the test.
void makeProgram(const FixtureTree& fx, const QString& path)
{
    fx.writeFile(path, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(TypeIdentifiers, LinuxApplicationsConformToApplication)
{
    FixtureTree fx;
    ScopedEnvironment environment;
    // A fixed PATH keeps the developer's own from deciding whether "tool" is found and "absent" is
    // not.
    environment.set("PATH", QByteArrayLiteral("/usr/bin:/bin"));
    makeProgram(fx, fx.path("/usr/bin/tool"));
    const QList<std::pair<QString, QString>> app{{"Type", "Application"}, {"Name", "Tool"}, {"Exec", "tool"}};
    // Returns a new list with the extra keys at the end, so app stays the same for every entry
    // made from it.
    const auto with = [&app](const QList<std::pair<QString, QString>>& extra) { return app + extra; };
    const QString system = fx.path("/usr/share/applications");
    const QString user = fx.homePath(".local/share/applications");
    fx.makeDesktopEntry(system, "shadowed", app);
    // The user's entry has the same ID and takes precedence, so its Hidden key also has to
    // disqualify the system file that it covers.
    fx.makeDesktopEntry(user, "shadowed", with({{"Hidden", "true"}}));
    fx.makeDesktopEntry(system + "/kde", "foo", app);
    fx.makeDesktopEntry(system + "/kde", "bar", app);
    // A subfolder becomes part of the ID: kde/bar.desktop has the ID "kde-bar", so this flat file
    // covers it, and NoDisplay takes the system entry out as well. Nothing covers kde/foo.desktop,
    // which stays an application.
    fx.makeDesktopEntry(user, "kde-bar", with({{"NoDisplay", "true"}}));
    // A user copy over a package's entry: the package's is the one listed, the copy leads
    // to it.
    fx.addDebPackage("owned", "1.0-1", 4, {"/usr/share/applications/owned.desktop"});
    const QString owned = fx.makeDesktopEntry(system, "owned", app);
    const QString copy = fx.makeDesktopEntry(user, "owned", app);
    const QString appImage = fx.makeAppImage(fx.homePath("Applications"), "Editor-1.0", false).file;
    // Has the extension but only zero bytes inside, without the mark of an AppImage.
    const QString unmarked = fx.writeFile(fx.homePath("Applications/Plain.AppImage"), QByteArray(64, '\0'));
    const QString unnamed = fx.homePath("Applications/Editor");
    // The reverse case: the contents of a proper AppImage under a name without the extension. Both
    // are needed, so neither file counts as an application.
    ASSERT_TRUE(QFile::copy(appImage, unnamed));
    const QString flatpak =
        fx.makeFlatpak(fx.path("/var/lib/flatpak"), "org.example.Painter", "Painter", "3.1");
    // Has the folders of a deployment but no metadata, so it must count neither as an application
    // nor as a package.
    const QString hollow = fx.mkdir(fx.path("/var/lib/flatpak/app/org.example.Hollow/current/active"));
    // Built the same way as the deployment above, but not inside an installation; its location
    // alone must rule it out.
    const QString outsideInstallation =
        fx.makeFlatpak(fx.base() + "/elsewhere", "org.example.Painter", "Painter", "3.1");

    struct Case
    {
        const char* what;
        QString path;
        bool application;
        // Kept apart from application because the two are independent: a desktop entry or an
        // AppImage is an application but no package, while a Flatpak deployment is both.
        bool package;
    };
    // Several rows write their desktop entry while the array is being filled, so all the entries
    // exist before the loop asks its first question.
    const Case cases[] = {
        {"listed entry", fx.makeDesktopEntry(system, "tool", app), true, false},
        {"entry outside applications", fx.makeDesktopEntry(fx.path("/usr/share/tool"), "tool", app), false,
         false},
        {"xsessions", fx.makeDesktopEntry(fx.path("/usr/share/xsessions"), "tool", app), false, false},
        {"autostart", fx.makeDesktopEntry(fx.homePath(".config/autostart"), "tool", app), false, false},
        {"subfolder ID kde-foo", system + "/kde/foo.desktop", true, false},
        {"Hidden on the effective entry", system + "/shadowed.desktop", false, false},
        {"NoDisplay on the effective entry", system + "/kde/bar.desktop", false, false},
        {"owned entry under a user copy", owned, true, false},
        {"user copy over an owned entry", copy, true, false},
        {"not an application", fx.makeDesktopEntry(system, "link", {{"Type", "Link"}, {"URL", "x"}}), false,
         false},
        {"TryExec found", fx.makeDesktopEntry(system, "try", with({{"TryExec", "/usr/bin/tool"}})), true,
         false},
        {"TryExec missing", fx.makeDesktopEntry(system, "missing", with({{"TryExec", "absent"}})), false,
         false},
        {"AppImage", appImage, true, false},
        {"AppImage without the mark", unmarked, false, false},
        {"AppImage without the extension", unnamed, false, false},
        {"Flatpak deployment", flatpak, true, true},
        {"Flatpak folder without metadata", fx.path("/var/lib/flatpak/app/org.example.Hollow"), false, false},
        {"deployment outside an installation", outsideInstallation, false, false},
    };
    for (const Case& c : cases) {
        const QString type = typeOfFileAtPath(c.path);
        // Asks for conformance instead of one fixed identifier, since the different kinds of
        // application may each have a type of their own.
        EXPECT_EQ(conformsTo(type, QLatin1String(kApplication)), c.application)
            << c.what << ": " << type.toStdString();
        EXPECT_EQ(isPackage(c.path), c.package) << c.what;
    }
    // Being an application does not replace the other roles: the deployment is also a package, and
    // the AppImage is still a Unix executable.
    EXPECT_TRUE(conformsTo(typeOfFileAtPath(flatpak), QLatin1String(kPackage)));
    EXPECT_TRUE(conformsTo(typeOfFileAtPath(appImage), QLatin1String(kUnixExecutable)));
    // Only the creation of the folder mattered; the table spells out the path it asks about.
    Q_UNUSED(hollow);

    // A walk's test of a folder entry: the deployment is a package, its installation's app
    // folder is not.
    const QString appFolder = fx.path("/var/lib/flatpak/app");
    // The entry test takes an open folder and a name relative to it, so a walk need not build a
    // full path for each entry. O_DIRECTORY makes the open fail if the path is not a folder.
    const int dirFd = ::open(QFile::encodeName(appFolder).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    EXPECT_TRUE(isPackageEntry(dirFd, "org.example.Painter"));
    EXPECT_FALSE(isPackageEntry(dirFd, "org.example.Hollow"));
    ::close(dirFd);
}
