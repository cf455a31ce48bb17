// The logging service installed on a Linux system as the first-run assistant installs it,
// through the privileged road: where each part goes, whose it is and its mode, what
// uninstalling takes away, what a package installed, and an earlier installation under
// /Library moved once.
#include "core/daemon/VTRLDaemonManager.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SystemctlStandIn.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDirIterator>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Paths are written as the installed machine knows them. Each look at the disk goes through
// tree.path(), which places them under the fixture's root; the package record further down takes
// them without that prefix.
constexpr char kApplication[] = "/usr/local/lib/vantrel/VantrelDaemon.app";
constexpr char kJob[] = "/etc/vantrel/com.orbecksoftware.VantrelDaemon.plist";
constexpr char kUnit[] = "/etc/systemd/system/vantrel-daemon.service";
constexpr char kBusPolicy[] = "/etc/dbus-1/system.d/com.orbecksoftware.Vantrel.conf";
constexpr char kPolkitAction[] = "/usr/share/polkit-1/actions/com.orbecksoftware.vantrel.policy";
constexpr char kUnitName[] = "vantrel-daemon.service";

// A file that cannot be opened reads as empty. Where absence must not pass for an empty text, the
// caller tests for it, as the polkit test does with its template.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every item beneath the folder named "Library", as paths relative to it.
QStringList itemsNamedLibrary(const QString& folder)
{
    QStringList found;
    // Hidden and System widen the walk to dot folders, sockets, pipes and broken links, so nothing
    // called "Library" escapes by its kind. Links to folders are not entered, as FollowSymlinks is
    // not given, so a link cannot lead the walk out of the tree.
    QDirIterator items(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        // The path starts with folder, so cutting off its length leaves the rest with its slash:
        // below /tmp/t, the item /tmp/t/Library is reported as /Library.
        const QString path = items.next();
        if (items.fileName() == QLatin1String("Library"))
            found << path.mid(folder.size());
    }
    return found;
}

// The texts of the polkit action's program annotations, in order; nullopt when the text is
// no well-formed XML.
std::optional<QStringList> annotatedPrograms(const QByteArray& action)
{
    QStringList programs;
    QXmlStreamReader reader(action);
    while (!reader.atEnd()) {
        // readElementText() reads on to the element's end tag, so the next turn continues behind
        // the annotation. A child element inside the annotation raises a reader error, which the
        // check after the loop sees.
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("annotate") &&
            reader.attributes().value(QLatin1String("key")) ==
                QLatin1String("org.freedesktop.policykit.exec.path"))
            programs << reader.readElementText();
    }
    // atEnd() also turns true when the parser stops at an error. Without this check a text cut off
    // after its first annotation would pass as a valid list of one program.
    if (reader.hasError())
        return std::nullopt;
    return programs;
}

class SystemInstallationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // The tests expect parts owned by user 0, so they need root. A machine that demands the
        // root tests gets a failure, as a skip would look like success there. Both macros return
        // from SetUp, and the test body does not run after either.
        if (!canDropPrivileges()) {
            if (rootTestsRequired())
                FAIL() << "installs as root";
            GTEST_SKIP() << "installs as root";
        }
        // The shipped main application, with the daemon application beside its executable,
        // is the running program's bundle: as when its first-run assistant installs.
        shippedApplication =
            tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                                 QStringLiteral("com.orbecksoftware.Vantrel"));
        // "13" is the version the move test finds after installing over an earlier "12".
        daemon.makeDaemonApplication(shippedApplication + QStringLiteral("/Contents/MacOS"),
                                     QStringLiteral("13"));
        platform::Bundle::setMainBundlePath(shippedApplication);
    }

    // GoogleTest calls this after a skipped or failed SetUp too, so each step must hold when
    // nothing was installed and no bundle path was set.
    void TearDown() override
    {
        VTRLDaemonManager::destroy();
        VTRLDaemonManager::setStartTimeout({});
        platform::Bundle::setMainBundlePath({});
    }

    // An ASSERT leaves only this helper. After a failed wait the calling test goes on, and its own
    // checks report the state it finds.
    void install() const
    {
        VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
        ASSERT_TRUE(runOffMainThread([m] { m->install(); }, 600000));
    }
    void uninstall() const
    {
        VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
        ASSERT_TRUE(runOffMainThread([m] { m->uninstall(); }, 600000));
    }

    // Whether one of the privileged runs was the helper with exactly these arguments.
    bool ranHelper(const QStringList& arguments) const
    {
        for (const QStringList& run : elevation.runs()) {
            // A run is the program followed by its arguments. The empty check must come first, as
            // front() needs an element. The rest must match in number and order: a run of the
            // helper with "--daemon" "move" matches those two, but not "--daemon" alone.
            if (!run.isEmpty() && run.front().endsWith(QLatin1String("/VantrelCoreHelper")) &&
                run.mid(1) == arguments)
                return true;
        }
        return false;
    }

    DaemonInstallation daemon;
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    SystemctlStandIn systemctl{tree.base()};
    QString shippedApplication;
};

// With or without systemd managing the machine.
class SystemInstallationPlacesTest : public SystemInstallationTest, public ::testing::WithParamInterface<bool>
{};

} // namespace

TEST_P(SystemInstallationPlacesTest, EveryPartGoesToItsLinuxPlaceAsRootsAndUninstallingTakesThemAway)
{
    // A /run/systemd/system folder is the usual sign that systemd manages the machine. It has to
    // exist before the installation, which chooses its way of starting the service by it.
    const bool systemd = GetParam();
    if (systemd)
        tree.mkdir(tree.path(QStringLiteral("/run/systemd/system")));
    // The stand-in starts nothing under systemd: the start waits for a notice until its
    // deadline. Without systemd the daemon announces itself at once.
    VTRLDaemonManager::setStartTimeout(systemd ? 1s : 600s);
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();

    install();
    EXPECT_TRUE(m->installed());
    // Being installed and running are separate answers. Under systemd the start runs into its 1 s
    // deadline with the parts already in place, so installed() holds while running() does not.
    EXPECT_EQ(m->running(), !systemd);

    // The type is compared with the S_IFMT bits of the status, the mode with its permission bits,
    // so that a folder and a file of equal permissions are told apart.
    struct Part
    {
        const char* path;
        mode_t type;
        mode_t mode;
    };
    const QString application = tree.path(QString::fromLatin1(kApplication));
    // Two modes are stricter than the usual 0755 and 0644: the record's folder is closed to all
    // but its owner, and the job is read-only even for its owner. The unit's row applies only
    // under systemd.
    const Part parts[] = {
        {"/usr/local/lib/vantrel", S_IFDIR, 0755},
        {kApplication, S_IFDIR, 0755},
        {"/var/lib/vantrel", S_IFDIR, 0700},
        {kJob, S_IFREG, 0444},
        {kBusPolicy, S_IFREG, 0644},
        {kPolkitAction, S_IFREG, 0644},
        {kUnit, S_IFREG, 0644},
    };
    for (const Part& part : parts) {
        struct stat status
        {};
        // lstat() looks at the item itself. With stat() a link at one of these places would be
        // judged by its target, and the type check would not notice it.
        const bool there =
            ::lstat(QFile::encodeName(tree.path(QLatin1String(part.path))).constData(), &status) == 0;
        // The status was never filled for an absent unit, so the loop must move on before the
        // checks below.
        if (!systemd && QLatin1String(part.path) == QLatin1String(kUnit)) {
            EXPECT_FALSE(there) << "no unit without systemd";
            continue;
        }
        ASSERT_TRUE(there) << part.path;
        // A regular file with mode 0644 has st_mode 0100644: the first mask leaves 0100000, which
        // is S_IFREG, and the second leaves 0644. The mask 07777 keeps the setuid, setgid and
        // sticky bits, so 04755 would not pass as 0755.
        EXPECT_EQ(status.st_mode & S_IFMT, part.type) << part.path;
        EXPECT_EQ(status.st_mode & 07777, part.mode) << part.path;
        EXPECT_EQ(status.st_uid, 0u) << part.path;
    }
    // The walk begins beneath the application's folder; the folder itself was checked as a row of
    // the table.
    QDirIterator inside(application, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
    while (inside.hasNext()) {
        const QString path = inside.next();
        EXPECT_EQ(inside.fileInfo().ownerId(), 0u) << path.toStdString();
    }
    EXPECT_EQ(contentsOf(tree.path(QString::fromLatin1(kBusPolicy))),
              contentsOf(QStringLiteral(VANTREL_SOURCE_DIR "/dist/dbus/com.orbecksoftware.Vantrel.conf")));
    // The action names the installed application's own programs, root's.
    const QString core = application + QStringLiteral("/Contents/Frameworks/VantrelCore.framework/");
    // The list is compared in order, and a nullopt equals no list, so an action that is not
    // well-formed fails here too.
    EXPECT_EQ(
        annotatedPrograms(contentsOf(tree.path(QString::fromLatin1(kPolkitAction)))),
        (QStringList{core + QStringLiteral("VantrelCoreHelper"), core + QStringLiteral("vantrel-diskutil"),
                     core + QStringLiteral("vantrel-mdutil")}));
    if (systemd) {
        const QByteArray unit = contentsOf(tree.path(QString::fromLatin1(kUnit)));
        // The newlines on both sides make this a match of the whole line: a further argument
        // behind the quoted path, or another key ending in ExecStart=, would not fit.
        EXPECT_TRUE(unit.contains("\nExecStart=\"" + QFile::encodeName(daemon.executablePath()) + "\"\n"))
            << unit.toStdString();
        // The reload has to come first, since systemd must have read the new unit before it can
        // enable and start it. Exactly two changes are expected, and the check after uninstalling
        // counts on that number.
        EXPECT_EQ(systemctl.changes(), (QList<QStringList>{{QStringLiteral("daemon-reload")},
                                                           {QStringLiteral("enable"), QStringLiteral("--now"),
                                                            QString::fromLatin1(kUnitName)}}));
    } else {
        EXPECT_TRUE(systemctl.runs().isEmpty());
    }
    EXPECT_EQ(itemsNamedLibrary(tree.root()), QStringList());

    uninstall();
    EXPECT_FALSE(m->installed());
    EXPECT_FALSE(m->running());
    for (const char* gone : {kJob, kUnit, kBusPolicy, kPolkitAction})
        EXPECT_FALSE(QFile::exists(tree.path(QLatin1String(gone)))) << gone;
    // The service's application and its record stay, as an uninstallation leaves them.
    EXPECT_TRUE(QFile::exists(application));
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("/var/lib/vantrel"))));
    if (systemd)
        EXPECT_EQ(systemctl.changes().mid(2),
                  (QList<QStringList>{
                      {QStringLiteral("disable"), QStringLiteral("--now"), QString::fromLatin1(kUnitName)},
                      {QStringLiteral("daemon-reload")}}));
    else
        EXPECT_TRUE(systemctl.runs().isEmpty());
    EXPECT_EQ(itemsNamedLibrary(tree.root()), QStringList());
}

// Bool() yields false and true, and the generator turns them into readable names. Test names must
// be unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Systemd, SystemInstallationPlacesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderSystemd" : "WithoutSystemd";
                         });

// The Debian package ships its own bus policy and polkit action, with its own programs'
// paths: an installation of the service leaves them as they are, and so does its removal.
TEST_F(SystemInstallationTest, APackagesBusPolicyAndPolkitActionAreLeftAlone)
{
    // Both texts differ from what the service would install, so an overwritten file shows at once.
    const QByteArray policy = "<busconfig><!-- the package's --></busconfig>\n";
    const QByteArray action = "<policyconfig><!-- the package's --></policyconfig>\n";
    tree.writeFile(tree.path(QString::fromLatin1(kBusPolicy)), policy);
    tree.writeFile(tree.path(QString::fromLatin1(kPolkitAction)), action);
    tree.addDebPackage(QStringLiteral("vantrel"), QStringLiteral("1.0-1"), 1,
                       {QString::fromLatin1(kBusPolicy), QString::fromLatin1(kPolkitAction)});
    // No /run/systemd/system folder is made in this test, so the daemon is started without systemd
    // and can announce itself.
    VTRLDaemonManager::setStartTimeout(600s);

    install();
    // Without this check the unchanged files could simply mean that the installation never
    // happened.
    EXPECT_TRUE(VTRLDaemonManager::sharedInstance()->running());
    EXPECT_EQ(contentsOf(tree.path(QString::fromLatin1(kBusPolicy))), policy);
    EXPECT_EQ(contentsOf(tree.path(QString::fromLatin1(kPolkitAction))), action);
    uninstall();
    EXPECT_EQ(contentsOf(tree.path(QString::fromLatin1(kBusPolicy))), policy);
    EXPECT_EQ(contentsOf(tree.path(QString::fromLatin1(kPolkitAction))), action);
}

// What an earlier version installed under /Library is read there until the next
// installation, which moves it to the Linux places (the record kept) and leaves no /Library.
TEST_F(SystemInstallationTest, AnEarlierInstallationUnderLibraryIsReadThereAndMovedOnce)
{
    const QString support = tree.path(QStringLiteral("/Library/Application Support/Vantrel"));
    // Version 12 lies below the shipped 13, and that makes updateRequired() true further down.
    daemon.makeDaemonApplication(support, QStringLiteral("12"));
    tree.writeFile(support + QStringLiteral("/Database.sql"), "the record so far");
    const QString earlierJob =
        tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbecksoftware.VantrelDaemon.plist"));
    tree.mkdir(QFileInfo(earlierJob).path());
    // The program's path is written without the fixture's prefix, as a job on a real machine holds
    // it, although the application itself lies under support.
    platform::PropertyList::writeFile(
        earlierJob,
        QVariantMap{
            {QStringLiteral("Label"), QStringLiteral("com.orbecksoftware.VantrelDaemon")},
            {QStringLiteral("ProgramArguments"),
             QStringList{QStringLiteral(
                 "/Library/Application Support/Vantrel/VantrelDaemon.app/Contents/MacOS/VantrelDaemon")}}},
        platform::PropertyList::Format::Xml);
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    EXPECT_TRUE(m->installed());
    // Until the move, the application, the job and the record are all answered from the old
    // places. The same static functions are asked again afterwards, where they must answer with
    // the new ones.
    EXPECT_EQ(VTRLDaemonManager::installedApplicationURL().toLocalFile(),
              support + QStringLiteral("/VantrelDaemon.app"));
    EXPECT_EQ(VTRLDaemonManager::jobFileURL().toLocalFile(), earlierJob);
    EXPECT_EQ(VTRLDaemonManager::databaseFileURL().toLocalFile(), support + QStringLiteral("/Database.sql"));
    EXPECT_TRUE(m->updateRequired());

    VTRLDaemonManager::setStartTimeout(600s);
    install();
    // The moved record alone would not show who moved it; this shows that a privileged run of the
    // helper was asked to.
    EXPECT_TRUE(ranHelper({QStringLiteral("--daemon"), QStringLiteral("move")}));
    EXPECT_TRUE(m->running());
    EXPECT_EQ(VTRLDaemonManager::installedApplicationURL().toLocalFile(),
              tree.path(QString::fromLatin1(kApplication)));
    // The move does not leave the old application in use: 13 has replaced 12.
    EXPECT_EQ(VTRLDaemonManager::bundleVersion(VTRLDaemonManager::installedApplicationURL()), 13);
    EXPECT_EQ(contentsOf(tree.path(QStringLiteral("/var/lib/vantrel/Database.sql"))), "the record so far");
    // Comparing parsed lists leaves layout and key order out of it. The new job equals the shipped
    // one, so the old program path was not carried over.
    EXPECT_EQ(platform::PropertyList::readFile(tree.path(QString::fromLatin1(kJob))),
              platform::PropertyList::readFile(VTRLDaemonManager::shippedJobFileURL().toLocalFile()));
    EXPECT_EQ(itemsNamedLibrary(tree.root()), QStringList());
}

// The polkit action carries the programs' paths as written, or the installation refuses
// it: a path XML or polkit could read otherwise never reaches the file.
TEST(PolkitAction, TheProgramsPathsAreFilledInOrRefused)
{
    const QByteArray actionTemplate =
        contentsOf(QStringLiteral(VANTREL_SOURCE_DIR "/dist/polkit/com.orbecksoftware.vantrel.policy.in"));
    ASSERT_FALSE(actionTemplate.isEmpty());
    struct Case
    {
        const char* what;
        QString folder;
        bool accepted;
    };
    // Refused paths would not survive as written. An XML reader turns "a&amp;b" into "a&b", which
    // names another folder, and a path holding a template marker could itself be filled in if
    // markers are replaced one after another.
    const Case cases[] = {
        {"the installed application's core",
         QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app/Contents"), true},
        {"spaces, pluses, dashes and underscores", QStringLiteral("/opt/My Apps/c++/a_b-c.d"), true},
        {"markup", QStringLiteral("/opt/a<b>"), false},
        {"an entity", QStringLiteral("/opt/a&amp;b"), false},
        {"a quote", QStringLiteral("/opt/a\"b"), false},
        {"an apostrophe", QStringLiteral("/opt/a'b"), false},
        {"a marker of the template", QStringLiteral("/opt/@VANTREL_MDUTIL_PATH@"), false},
        {"a letter beyond ASCII", QStringLiteral("/opt/tête"), false},
        {"a newline", QStringLiteral("/opt/a\nb"), false},
        {"a relative path", QStringLiteral("opt/a"), false},
    };
    for (const Case& c : cases) {
        const QString helper = c.folder + QStringLiteral("/VantrelCoreHelper");
        const QString diskutil = c.folder + QStringLiteral("/vantrel-diskutil");
        const QString mdutil = c.folder + QStringLiteral("/vantrel-mdutil");
        // Refused in any of the three places.
        for (int refusedAt = 0; refusedAt < 3; ++refusedAt) {
            // One place at a time gets the path under test and the other two a harmless one: with
            // refusedAt 1 the arguments are plain, diskutil, plain. A check that covered only the
            // first argument would fail in the second round.
            const QString plain = QStringLiteral("/usr/lib/x");
            QString why;
            const std::optional<QByteArray> text = VTRLDaemonManager::polkitActionText(
                actionTemplate, refusedAt == 0 ? helper : plain, refusedAt == 1 ? diskutil : plain,
                refusedAt == 2 ? mdutil : plain, &why);
            if (!c.accepted) {
                EXPECT_FALSE(text) << c.what << " at " << refusedAt;
                // The reason has to name the path, so that whoever reads it knows which one was
                // refused.
                EXPECT_TRUE(why.contains(c.folder)) << c.what << ": " << why.toStdString();
            }
        }
        if (!c.accepted)
            continue;
        const std::optional<QByteArray> text =
            VTRLDaemonManager::polkitActionText(actionTemplate, helper, diskutil, mdutil);
        ASSERT_TRUE(text) << c.what;
        EXPECT_FALSE(text->contains("@VANTREL_")) << c.what;
        // Reading the text back through an XML parser shows what a reader of the action will see,
        // not merely what was written.
        EXPECT_EQ(annotatedPrograms(*text), (QStringList{helper, diskutil, mdutil})) << c.what;
    }
}
