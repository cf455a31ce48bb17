/*
 * Tests how desktop entry text becomes values, lists, localized names and a command line, and how
 * a path becomes a desktop file ID. Most tests are tables: the entry is parsed from text in memory
 * and each row is compared with one accessor's answer. Exec rows pass through two layers, value
 * escapes first and command quoting second. The last test goes the other way, building
 * applications with FixtureTree and reading their entries back, so that the fixtures and the
 * parser agree.
 */
#include "platform/plist/DesktopEntry.h"
#include "platform/plist/ExtraNames.h"

#include "tests/support/FixtureTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// ASSERT macros need a function that returns void, so a refused text is reported with EXPECT and
// an empty entry is returned, which lets the calling test run on.
DesktopEntry parsed(const QByteArray& text)
{
    QString error;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(text, &error);
    EXPECT_TRUE(entry.has_value()) << error.toStdString();
    return entry.value_or(DesktopEntry());
}

// The command goes into the file as given, without escaping, so each row's backslashes must
// already be in file form.
DesktopEntry withExec(const QString& exec)
{
    return parsed("[Desktop Entry]\nExec=" + exec.toUtf8() + '\n');
}

} // namespace

TEST(DesktopEntry, ReadsOnlyItsGroupWithEscapesAndFirstValueOfAKey)
{
    // The wanted group has others before and after it, and both carry keys that must not leak in.
    // A key before any group and a line without an equals sign are passed over without refusing
    // the whole text. Of the two Name lines the first one counts.
    const DesktopEntry entry = parsed("Name=Before any group\n"
                                      "[Desktop Action new-window]\n"
                                      "Name=Action\n"
                                      "Icon=action-icon\n"
                                      "[Desktop Entry]\n"
                                      "# a comment\n"
                                      "\n"
                                      "Name=Sample\\sEditor\\tTab\\\\slash\\nline\\rreturn\n"
                                      "Name=Second\n"
                                      "Comment = spaced around  \n"
                                      "Path=C:\\x\n"
                                      "Keywords=one;two\\;half;\\sthree;\n"
                                      "Categories=Graphics\n"
                                      "a line without equals sign\n"
                                      "[X-Vendor Extras]\n"
                                      "Exec=other\n"
                                      "Icon=other-icon\n");
    EXPECT_EQ(entry.value("Name"), "Sample Editor\tTab\\slash\nline\rreturn");
    EXPECT_EQ(entry.value("Comment"), "spaced around");
    EXPECT_EQ(entry.value("Path"), "C:\\x") << "an unknown escape stays as written";
    // Reading as a value undoes \s but leaves \; alone, because list() still needs it to tell a
    // semicolon within an item from a separator.
    EXPECT_EQ(entry.value("Keywords"), "one;two\\;half; three;");
    // The escaped semicolon stays inside its item, the closing one adds no empty item, and the
    // blank written as \s survives although plain blanks around a value are trimmed.
    EXPECT_EQ(entry.list("Keywords"), (QStringList{"one", "two;half", " three"}));
    EXPECT_EQ(entry.list("Categories"), (QStringList{"Graphics"}));
    EXPECT_TRUE(entry.list("Missing").isEmpty());
    // Exec and Icon do occur in the text, but only in other groups.
    for (const char* key : {"Exec", "Icon", "Missing"}) {
        EXPECT_FALSE(entry.contains(key)) << key;
        EXPECT_TRUE(entry.value(key).isEmpty()) << key;
    }
}

// The comparison is exact after trimming: " true" counts, while "True" and "1" do not. A missing
// key is false.
TEST(DesktopEntry, BooleansAreTrueOnlyWhenWrittenTrue)
{
    const DesktopEntry entry = parsed("[Desktop Entry]\nNoDisplay=true\nHidden=false\nTerminal=True\n"
                                      "StartupNotify=1\nDBusActivatable= true\n");
    const struct
    {
        const char* key;
        bool expected;
    } cases[] = {
        {"NoDisplay", true},      {"Hidden", false},         {"Terminal", false},
        {"StartupNotify", false}, {"DBusActivatable", true}, {"Missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry.boolean(c.key), c.expected) << c.key;
}

// For one language the keys are tried as language with region and modifier, with region, with
// modifier, then bare. sr_ME@latin finds neither Name[sr_ME@latin] nor Name[sr_ME], so
// Name[sr@latin] gives "Primer lat". All listed languages are tried before the plain key, and a
// codeset such as .UTF-8 is ignored.
TEST(DesktopEntry, LocalizedValuesFallBackFromRegionAndModifierToLanguageToPlainKey)
{
    const DesktopEntry entry = parsed("[Desktop Entry]\n"
                                      "Name=Sample\n"
                                      "Name[de]=Beispiel\n"
                                      "Name[de_AT]=Beispiel AT\n"
                                      "Name[sr]=Primer cyr\n"
                                      "Name[sr@latin]=Primer lat\n"
                                      "Name[sr_RS@latin]=Primer RS lat\n"
                                      "Name[pt_BR]=Exemplo\n"
                                      "GenericName=Editor\n"
                                      "GenericName[sr_RS]=Uredjivac RS\n"
                                      "GenericName[sr@latin]=Uredjivac lat\n"
                                      "Comment[fr]=Sans\\sclef\n");
    const struct
    {
        const char* key;
        QStringList languages;
        // A bare language does not reach for a region: pt skips Name[pt_BR] and gets "Sample".
        // With neither a match nor a plain key the answer is empty.
        const char* expected;
    } cases[] = {
        {"Name", {"sr_RS@latin"}, "Primer RS lat"},
        {"Name", {"sr_ME@latin"}, "Primer lat"},
        {"Name", {"sr_ME"}, "Primer cyr"},
        {"Name", {"de_AT"}, "Beispiel AT"},
        {"Name", {"de_AT.UTF-8"}, "Beispiel AT"},
        {"Name", {"de_CH"}, "Beispiel"},
        {"Name", {"pt"}, "Sample"},
        {"Name", {"fr", "it", "de"}, "Beispiel"},
        {"Name", {}, "Sample"},
        // The region comes before the modifier.
        {"GenericName", {"sr_RS@latin"}, "Uredjivac RS"},
        {"GenericName", {"sr_ME@latin"}, "Uredjivac lat"},
        {"Comment", {"fr_FR"}, "Sans clef"},
        {"Comment", {"en"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry.localized(c.key, c.languages), c.expected)
            << c.key << " " << c.languages.join(':').toStdString();
}

// Value escapes are undone before the command is split, so \s separates two arguments, and a quote
// inside quotes needs two backslashes in the file: \\" becomes \" as a value and " as an argument.
TEST(DesktopEntry, ExecIsSplitByItsQuotingWithoutFieldCodes)
{
    const struct
    {
        const char* exec; // as written in the file
        // An argument that is only a field code disappears, but one that contains a code keeps the
        // rest: --open=%f becomes --open=. A doubled percent sign stands for one, so %%f gives the
        // text %f. An empty pair of quotes still makes an empty argument.
        QStringList arguments;
        // A leading env and the assignments after it are skipped, so "env LANG=C sample" would
        // name sample. Without env in front, LANG=C is an ordinary argument, and env with nothing
        // but assignments names no program.
        const char* program;
        // Set only if the program is flatpak and its subcommand is run: the ID is the first word
        // that is neither an option nor an option's value. In "--branch stable --arch x86_64
        // org.example.Viewer" both values are stepped over. A flatpak that is merely an argument
        // of another program does not count.
        const char* flatpakAppId;
    } cases[] = {
        {"sample-editor %U", {"sample-editor"}, "sample-editor", ""},
        {"sample-editor\t--new-window  %F", {"sample-editor", "--new-window"}, "sample-editor", ""},
        {"sample-editor --open=%f --raise", {"sample-editor", "--open=", "--raise"}, "sample-editor", ""},
        {R"("/opt/Sample Editor/bin/sample" %u)",
         {"/opt/Sample Editor/bin/sample"},
         "/opt/Sample Editor/bin/sample",
         ""},
        {R"(sh -c "echo \\"hi\\" \\`id\\` \\\\ \\$HOME")",
         {"sh", "-c", "echo \"hi\" `id` \\ $HOME"},
         "sh",
         ""},
        {R"(tool "" last)", {"tool", "", "last"}, "tool", ""},
        {R"(tool "a b"c d)", {"tool", "a bc", "d"}, "tool", ""},
        {"printf 100%% %i %c %k", {"printf", "100%"}, "printf", ""},
        {"printf %%f", {"printf", "%f"}, "printf", ""},
        {"viewer %d %D %n %N %v %m file", {"viewer", "file"}, "viewer", ""},
        {"sample\\sname", {"sample", "name"}, "sample", ""},
        {"env LANG=C GDK_BACKEND=x11 /usr/bin/sample-editor %u",
         {"env", "LANG=C", "GDK_BACKEND=x11", "/usr/bin/sample-editor"},
         "/usr/bin/sample-editor",
         ""},
        {"/usr/bin/env _X1=a=b sample", {"/usr/bin/env", "_X1=a=b", "sample"}, "sample", ""},
        {"env FOO=1", {"env", "FOO=1"}, "", ""},
        {"sample-editor LANG=C", {"sample-editor", "LANG=C"}, "sample-editor", ""},
        {"/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=sample --file-forwarding "
         "org.example.SampleEditor @@u %U @@",
         {"/usr/bin/flatpak", "run", "--branch=stable", "--arch=x86_64", "--command=sample",
          "--file-forwarding", "org.example.SampleEditor", "@@u", "@@"},
         "/usr/bin/flatpak",
         "org.example.SampleEditor"},
        {"flatpak run --branch stable --arch x86_64 org.example.Viewer",
         {"flatpak", "run", "--branch", "stable", "--arch", "x86_64", "org.example.Viewer"},
         "flatpak",
         "org.example.Viewer"},
        {"env FLATPAK_FOO=1 flatpak run org.example.Viewer --help",
         {"env", "FLATPAK_FOO=1", "flatpak", "run", "org.example.Viewer", "--help"},
         "flatpak",
         "org.example.Viewer"},
        {"flatpak install org.example.Viewer", {"flatpak", "install", "org.example.Viewer"}, "flatpak", ""},
        {"flatpak run --verbose", {"flatpak", "run", "--verbose"}, "flatpak", ""},
        {"runner flatpak run org.example.Viewer",
         {"runner", "flatpak", "run", "org.example.Viewer"},
         "runner",
         ""},
        {R"(sample "unterminated %f)", {}, "", ""},
        {"%U", {}, "", ""},
    };
    for (const auto& c : cases) {
        const DesktopEntry entry = withExec(QString::fromUtf8(c.exec));
        // An unterminated quote voids the whole command, so the words before it are not returned
        // either, and the program is empty too.
        EXPECT_EQ(entry.execArguments(), c.arguments) << c.exec;
        EXPECT_EQ(entry.program(), c.program) << c.exec;
        EXPECT_EQ(entry.flatpakAppId(), c.flatpakAppId) << c.exec;
    }
    EXPECT_TRUE(parsed("[Desktop Entry]\nName=No command\n").execArguments().isEmpty());
}

TEST(DesktopEntry, RefusesOversizeAndBrokenTextWhole)
{
    FixtureTree fx;
    // Ends in a comment sign so that the padding after it is one long comment and cannot affect
    // the parsed keys.
    const QByteArray head = "[Desktop Entry]\nName=Padded\n#";
    // The 1 taken off makes room for the final newline: head, padding and newline add up to
    // exactly the bound.
    const QByteArray fits =
        head + QByteArray(DesktopEntry::kMaxDesktopEntryBytes - head.size() - 1, 'x') + '\n';
    ASSERT_EQ(fits.size(), DesktopEntry::kMaxDesktopEntryBytes);
    // Each refused encoding breaks UTF-8 differently: FF never occurs in it, C0 AF spells a slash
    // in two bytes, C3 lacks its second byte, and ED A0 80 encodes a surrogate. The last literal
    // is split before its e, since e is a hex digit and would otherwise join the \x9f escape.
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"exactly the bound", fits, true},
        {"one byte more", fits + '\n', false},
        {"an invalid byte", "[Desktop Entry]\nName=Bad\xff\n", false},
        {"an overlong encoding", "[Desktop Entry]\nName=\xc0\xaf\n", false},
        {"a sequence cut short", "[Desktop Entry]\nName=Cut\xc3", false},
        {"a surrogate", "[Desktop Entry]\nName=\xed\xa0\x80\n", false},
        {"bad UTF-8 in a group that is ignored", "[Desktop Entry]\nName=Ok\n[Other]\nName=\xff\n", false},
        {"valid UTF-8",
         "[Desktop Entry]\nName=Gr\xc3\xbc\xc3\x9f"
         "e\n",
         true},
    };
    for (const auto& c : cases) {
        const QString path = fx.writeFile(fx.base() + "/entry.desktop", c.bytes);
        QString error;
        const std::optional<DesktopEntry> entry = DesktopEntry::read(path, &error);
        EXPECT_EQ(entry.has_value(), c.accepted) << c.what;
        // An accepted file must leave the message empty and a refused one must set it.
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.what;
        // Parsing the same bytes directly must agree with reading them from disk, so the size
        // bound and the encoding check hold for both ways in. The error pointer may be left out.
        EXPECT_EQ(DesktopEntry::parse(c.bytes).has_value(), c.accepted) << c.what;
    }
    // Reads what the last row left on disk, so the valid UTF-8 row has to stay last.
    EXPECT_EQ(DesktopEntry::read(fx.base() + "/entry.desktop")->value("Name"), QString::fromUtf8("Grüße"));

    QString error;
    EXPECT_FALSE(DesktopEntry::read(fx.base() + "/missing.desktop", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(DesktopEntry::read(fx.base(), &error)) << "a folder";
}

// The ID is the part below the last applications folder, with slashes turned into dashes:
// kde/foo.desktop becomes kde-foo.desktop. A relative path works as well. The answer is empty
// without that folder, with nothing below it, or with another file suffix.
TEST(DesktopEntry, DesktopFileIdIsThePathBelowTheApplicationsFolder)
{
    const struct
    {
        const char* path;
        const char* id;
    } cases[] = {
        {"/usr/share/applications/org.example.Viewer.desktop", "org.example.Viewer.desktop"},
        {"/usr/share/applications/kde/foo.desktop", "kde-foo.desktop"},
        {"/home/u/.local/share/applications/a/b/c.desktop", "a-b-c.desktop"},
        {"applications/kde/foo.desktop", "kde-foo.desktop"},
        {"/srv/applications/x/.local/share/applications/foo.desktop", "foo.desktop"},
        {"/usr/share/applications/foo.txt", ""},
        {"/usr/share/foo.desktop", ""},
        {"/usr/share/applications", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopFileId(c.path), c.id) << c.path;
}

TEST(DesktopEntry, KitApplicationsReadBackAsTheirKinds)
{
    FixtureTree fx;

    const FixtureTree::AppImage appImage = fx.makeAppImage(fx.homePath("Applications"), "SampleEditor", true);
    QFile file(appImage.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(16);
    // The literal is split because E is a hex digit and would be taken into the \x7f escape.
    EXPECT_TRUE(header.startsWith("\x7f"
                                  "ELF"));
    // Bytes 8 to 10 of the ELF header carry the mark of a type 2 AppImage: the letters AI and the
    // number 2.
    EXPECT_EQ(header.mid(8, 3), QByteArray("AI\x02", 3));
    EXPECT_TRUE(QFileInfo(appImage.file).isExecutable());
    const std::optional<DesktopEntry> integration = DesktopEntry::read(appImage.entry);
    ASSERT_TRUE(integration);
    EXPECT_EQ(integration->program(), appImage.file);
    EXPECT_EQ(integration->localized("Name", {"de"}), "SampleEditor");
    // The entry names its icon without folder or suffix, so the file's path is cut down to match.
    EXPECT_EQ(integration->value("Icon"), QFileInfo(appImage.icon).completeBaseName());
    EXPECT_TRUE(appImage.entry.startsWith(fx.homePath(".local/share/applications/appimagekit_")));
    EXPECT_TRUE(desktopFileId(appImage.entry).endsWith("-SampleEditor.desktop"));
    EXPECT_TRUE(QFileInfo(appImage.icon).isFile());

    const QString id = "org.example.SampleEditor";
    const QString app = fx.makeFlatpak(fx.path("/var/lib/flatpak"), id, "Sample Editor", "2.1");
    EXPECT_TRUE(QFileInfo(app + "/current/active/metadata").isFile());
    EXPECT_TRUE(
        QFileInfo(app + "/current/active/export/share/icons/hicolor/128x128/apps/" + id + ".png").isFile());
    // The exported entry lies directly in an applications folder, which is why its ID below is
    // just the file name.
    const QString exported = app + "/current/active/export/share/applications/" + id + ".desktop";
    const std::optional<DesktopEntry> entry = DesktopEntry::read(exported);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->flatpakAppId(), id);
    EXPECT_EQ(desktopFileId(exported), id + ".desktop");
    // The program is flatpak itself, a word that names no application.
    EXPECT_EQ(
        extraNames({entry->localized("Name"), id, id, entry->program(), {}, {}}),
        (QStringList{"Sample Editor", "Sample-Editor", "Sample_Editor", "SampleEditor",
                     "org.example.SampleEditor", "org.example.Sample-Editor", "org.example.Sample_Editor"}));

    // The key is written twice on purpose: the entry must keep both lines for the first to be seen
    // winning. The kde folder then shows up in the ID as a prefix.
    const QString plain = fx.makeDesktopEntry(fx.homePath(".local/share/applications/kde"), "sample",
                                              {{"Exec", "first"}, {"Exec", "second"}});
    EXPECT_EQ(DesktopEntry::read(plain)->program(), "first");
    EXPECT_EQ(desktopFileId(plain), "kde-sample.desktop");
}
