// The applications for a MIME type over a fixture's applications folders (the home's and
// the system root's /usr/share) and its mimeapps.list files.
#include "platform/system/MimeApplications.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using platform::applicationsForMimeType;

namespace {

using Keys = QList<std::pair<QString, QString>>;

// A complete entry that varies only in its types, given as a semicolon-separated list. Having both
// Type=Application and Exec, it counts unless a test adds a key such as Hidden.
Keys viewer(const char* mimeTypes)
{
    return {{"Type", "Application"}, {"Name", "Viewer"}, {"Exec", "viewer %f"}, {"MimeType", mimeTypes}};
}

// Each test gets a fresh tree and starts without XDG_CURRENT_DESKTOP, as the session running the
// tests would otherwise influence which lists are read.
class MimeApplications : public testing::Test
{
protected:
    QString userApplications() const { return fx.homePath(".local/share/applications"); }
    QString systemApplications() const { return fx.path("/usr/share/applications"); }
    void writeList(const QString& path, const QByteArray& text) const { fx.writeFile(path, text); }

    FixtureTree fx;
    ScopedEnvironment environment{"XDG_CURRENT_DESKTOP", std::nullopt};
};

TEST_F(MimeApplications, EntriesThatNameTheTypeCountWhenTheyAreApplicationsWithACommand)
{
    EXPECT_TRUE(applicationsForMimeType("application/pdf").isEmpty()) << "nothing installed";

    fx.makeDesktopEntry(systemApplications(), "org.example.Reader", viewer("application/pdf;image/png;"));
    // A subfolder becomes part of the ID, joined by a hyphen: kde/okular is answered as
    // kde-okular.desktop. Its type is written Application/PDF to show that case does not matter in
    // the entry either.
    fx.makeDesktopEntry(systemApplications() + "/kde", "okular", viewer("image/tiff;Application/PDF;"));
    fx.makeDesktopEntry(userApplications(), "org.example.Paint", viewer("image/png;"));
    // This entry and the next two each fail one condition: it is hidden, it is a link, it has no
    // command. All name application/pdf and none may appear below.
    fx.makeDesktopEntry(userApplications(), "hidden", viewer("application/pdf;") + Keys{{"Hidden", "true"}});
    fx.makeDesktopEntry(userApplications(), "link",
                        {{"Type", "Link"}, {"URL", "https://example.org"}, {"MimeType", "application/pdf;"}});
    fx.makeDesktopEntry(userApplications(), "no-command",
                        {{"Type", "Application"}, {"Name", "Nothing"}, {"MimeType", "application/pdf;"}});
    // The user's own entry of an ID hides the system's, which then counts no more.
    fx.makeDesktopEntry(systemApplications(), "org.example.Writer", viewer("application/pdf;"));
    fx.makeDesktopEntry(userApplications(), "org.example.Writer", viewer("text/plain;"));

    // Writer is absent from application/pdf because the user's entry with the same ID claims only
    // text/plain; the types of the two are not merged. An empty type matches nothing.
    const struct
    {
        const char* type;
        QStringList applications;
    } cases[] = {
        {"application/pdf", {"kde-okular.desktop", "org.example.Reader.desktop"}},
        {"APPLICATION/pdf", {"kde-okular.desktop", "org.example.Reader.desktop"}},
        {"image/png", {"org.example.Paint.desktop", "org.example.Reader.desktop"}},
        {"text/plain", {"org.example.Writer.desktop"}},
        {"audio/ogg", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applicationsForMimeType(QLatin1String(c.type)), c.applications) << c.type;
}

// Only Reader names application/pdf in its entry, so the other three can appear in an answer only
// through one of the lists, and they then come before Reader.
TEST_F(MimeApplications, ListsPutDefaultsFirstAddAssociationsAndRemoveThem)
{
    fx.makeDesktopEntry(systemApplications(), "org.example.Reader", viewer("application/pdf;"));
    fx.makeDesktopEntry(systemApplications(), "org.example.Browser", viewer("text/html;"));
    fx.makeDesktopEntry(systemApplications(), "org.example.Draw", viewer("image/svg+xml;"));
    fx.makeDesktopEntry(systemApplications(), "org.example.Office", viewer("text/csv;"));
    const QString userList = fx.homePath(".config/mimeapps.list");
    const QString systemList = fx.path("/usr/share/applications/mimeapps.list");

    // A name without an installed entry, such as gone.desktop, is skipped and the next one moves
    // up. A removal in the user's list also cancels the system list's addition, but only for that
    // application: Office is dropped, Draw from the same line stays. A line before the first group
    // header has no effect.
    const struct
    {
        const char* what;
        QByteArray user;
        QByteArray system;
        const char* desktop; // XDG_CURRENT_DESKTOP, or null
        QStringList applications;
    } cases[] = {
        {"the entries alone", {}, {}, nullptr, {"org.example.Reader.desktop"}},
        {"a default first, a missing one ignored",
         "[Default Applications]\napplication/pdf=gone.desktop;org.example.Draw.desktop;\n",
         {},
         nullptr,
         {"org.example.Draw.desktop", "org.example.Reader.desktop"}},
        {"an added association",
         "# the user's\n[Added Associations]\nApplication/Pdf = org.example.Browser.desktop ;\n",
         {},
         nullptr,
         {"org.example.Browser.desktop", "org.example.Reader.desktop"}},
        {"removed by the user",
         "[Removed Associations]\napplication/pdf=org.example.Reader.desktop;\n",
         {},
         nullptr,
         {}},
        {"removed above an addition below it",
         "[Removed Associations]\napplication/pdf=org.example.Office.desktop\n",
         "[Added Associations]\napplication/pdf=org.example.Office.desktop;org.example.Draw.desktop;\n",
         nullptr,
         {"org.example.Draw.desktop", "org.example.Reader.desktop"}},
        {"the user's list before the system's",
         "[Default Applications]\napplication/pdf=org.example.Draw.desktop\n",
         "[Default Applications]\napplication/pdf=org.example.Browser.desktop\n",
         nullptr,
         {"org.example.Draw.desktop", "org.example.Browser.desktop", "org.example.Reader.desktop"}},
        {"keys outside a group",
         "application/pdf=org.example.Browser.desktop\n",
         {},
         nullptr,
         {"org.example.Reader.desktop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are rewritten in every pass, an empty array giving an empty file, so no list
        // survives from the case before.
        writeList(userList, c.user);
        writeList(systemList, c.system);
        EXPECT_EQ(applicationsForMimeType("application/pdf"), c.applications);
    }

    // A desktop's own list comes before the plain one of the same folder.
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    writeList(userList, "[Default Applications]\napplication/pdf=org.example.Browser.desktop\n");
    // The variable is a colon-separated list, and a name is lower-cased for the file: GNOME leads
    // to gnome-mimeapps.list. No such file is written for ubuntu, and the lookup simply goes on.
    writeList(fx.homePath(".config/gnome-mimeapps.list"),
              "[Default Applications]\napplication/pdf=org.example.Office.desktop\n");
    writeList(systemList, {});
    EXPECT_EQ(applicationsForMimeType("application/pdf"),
              (QStringList{"org.example.Office.desktop", "org.example.Browser.desktop",
                           "org.example.Reader.desktop"}));
}

} // namespace
