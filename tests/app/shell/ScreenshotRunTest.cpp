// The developer option --screenshots: its arguments, the paths it shows by default, a run
// in this process with a member class of the test, and the application itself offscreen.
#include "tests/app/shell/GroupPaneTestObjects.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/shell/bar/VTRLPaneSelectionViewController.h"
#include "app/shell/launch/ScreenshotRun.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace GroupPaneFixtures;

namespace {

// Tests the --screenshots option at three levels: parsing its arguments and choosing default
// paths, a run inside the test process, and the built application started as a child process on
// the offscreen platform. A run leaves one JSON line per request and the picture files, and the
// tests compare both with what was asked for. For runs in this process RunWindow sets up the
// shared main controller and the class registry and clears them again, while AskingMember stands
// in for a pane that opens dialogs nobody will answer. The child processes get their root, home
// folder and mount table from a temporary folder that must outlive them.
QList<QJsonObject> jsonLines(const QByteArray& output)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : output.split('\n')) {
        // Splitting at line ends leaves an empty piece after the last one, which is skipped. A
        // line that is not JSON still adds an empty object, so stray output makes the callers'
        // line counts fail instead of going unseen.
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

// A member that asks something as soon as it is given an item, as a pane opened on a file
// may; the item's file name says how it asks ("later": a question from a later pass of the
// event loop). What each question came back with is logged.
class AskingMember : public ItemMember
{
public:
    // The run creates the members itself and the test holds no pointer to them, so the log is
    // static and shared by the instances. A test has to clear it before its run.
    static QStringList& answers()
    {
        static QStringList entries;
        return entries;
    }
    // The message dialogs asked, until their fade has ended.
    static QList<std::weak_ptr<VTRLMessageDialog>>& messages()
    {
        static QList<std::weak_ptr<VTRLMessageDialog>> asked;
        return asked;
    }

    // A member made without an item asks nothing, since the item's file name is what selects the
    // question.
    AskingMember(QWidget* container, const VTRLPaneDescriptionPtr& description)
        : ItemMember(container, description)
    {}
    AskingMember(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
        : ItemMember(container, description, item)
    {
        // The question is asked while the constructor is still running, so the run has to get past
        // a modal loop before it even has the pane object. updateItem() asks in the same way, so
        // the test does not depend on whether an item arrives with a new member or at an existing
        // one.
        askFor(item);
    }
    void updateItem(const QVariant& item) override
    {
        // The base class gets the item first, because askFor() may not return until its question
        // has been closed.
        ItemMember::updateItem(item);
        askFor(item);
    }

private:
    void askFor(const QVariant& item)
    {
        // The item is expected to be a file URL: "/items/menu" gives "menu". For an item without a
        // local path the name is empty, and ask() then does nothing.
        const QString how = QFileInfo(item.toUrl().toLocalFile()).fileName();
        // The timer is tied to this object, so it does not fire if the member is destroyed first.
        // It leads to the same message dialog, but from the event loop, when the call that
        // delivered the item has already returned.
        if (how == "later")
            QTimer::singleShot(0, this, [] { ask("message"); });
        else
            ask(how);
    }
    // Each branch waits for its question to end and only then logs the outcome. An entry in
    // answers() therefore proves that the question came back, and the entries stand in the order
    // in which the questions ended.
    static void ask(const QString& how)
    {
        if (how == "message") {
            auto dialog = VTRLMessageDialog::dialog();
            // The dialog is recorded before it is opened, since the call that opens it does not
            // return until the dialog has been closed. The result code read afterwards is then the
            // final one, 0 in the cases below.
            messages().append(dialog);
            dialog->setTitle("Replace the folder?");
            dialog->beginModalForWindow(nullptr, {});
            answers().append(QStringLiteral("message %1").arg(dialog->resultCode()));
        } else if (how == "panel") {
            auto panel = VTRLOpenPanel::openPanel();
            // Allowing folders and not files is what makes the run's note speak of a panel asking
            // for a folder.
            panel->setCanChooseFiles(false);
            panel->setCanChooseDirectories(true);
            answers().append(QStringLiteral("panel %1").arg(panel->runModal()));
        } else if (how == "dialog") {
            // A bare QDialog is not one of the application's own dialogs or panels, so it is not
            // cancelled at once and stays until the picture's time bound closes it. Its exec()
            // then returns 0, the code for a rejected dialog.
            QDialog dialog;
            dialog.setWindowTitle("Forgotten");
            answers().append(QStringLiteral("dialog %1").arg(dialog.exec()));
        } else if (how == "menu") {
            QMenu menu;
            menu.addAction("Open");
            // The menu returns the chosen action, or null when it was closed without a choice, so
            // closing it from outside logs "menu none".
            answers().append(menu.exec(QPoint(10, 10)) ? "menu chose" : "menu none");
        }
    }
};

// The window a run draws in: a content area under the bar and the main controller shared.
// The switcher comes once the window is on screen, as at the application's start, so the
// bar's first pane is still queued when a run starts: it must not take the first picture's
// place.
struct RunWindow
{
    RunWindow()
    {
        // The application's classes are registered first and the test's member classes after them,
        // both before the controllers exist that look panes up by class name.
        registerPaneControllerClasses();
        registerMemberClasses();
        window.resize(800, 600);
        // The window is the parent and owns the content area. It leaves 70 of the 600 pixels at
        // the top free for the bar and fills the remaining 530.
        auto* content = new QWidget(&window);
        content->setGeometry(0, 70, 800, 530);
        auto* main = new VTRLMainAppController;
        main->setContentContainer(content);
        VTRLMainAppController::setSharedInstance(main);
        window.show();
        // The result is kept in a field because a GoogleTest ASSERT cannot be used in a
        // constructor. Tests that make a RunWindow assert it before doing anything else.
        exposed = waitUntilExposed(&window);
        switcher = new VTRLPaneSelectionController(new VTRLPaneSelectionViewController);
        main->setPaneSelectionController(switcher);
    }
    ~RunWindow()
    {
        // The destructor body runs before the fields are destroyed, so the main controller goes
        // while the window and its content area still exist.
        VTRLMainAppController::destroySharedInstance();
        // The applications search the panes started ends here, not while the test
        // program's statics are being destroyed.
        VTRLPathSearchControllerManager::destroy();
        unregisterMemberClasses();
        // Leaves the registry empty, so the classes registered here and those added by a test do
        // not reach the next test.
        VTRLPaneControllerClasses::reset();
    }

    // Fields are destroyed in the reverse of their declared order, so the bundle scope, declared
    // first, still holds while the window is being destroyed.
    AppBundleScope bundle;
    QWidget window;
    VTRLPaneSelectionController* switcher = nullptr;
    bool exposed = false;
};

} // namespace

TEST(ScreenshotOption, Arguments)
{
    const QString here = QDir::currentPath();
    // The last two lists run in parallel: entry i of files belongs to entry i of paths and is
    // empty when the argument named no file.
    struct Case
    {
        const char* name;
        QStringList arguments;
        bool valid;
        QString directory;
        QStringList keys;
        QStringList paths;
        QStringList files;
    };
    // Options and paths may be mixed: in "more --keys a.b,c applications=/Apps/Sample.app" the
    // list after --keys is split at its comma, and what follows is read as a path again. The text
    // before '=' is the pane path and the text after it the file. A preferences argument stays one
    // path, with its colon. An empty list of paths stands for the default paths and is not filled
    // in by the parser.
    const Case cases[] = {
        {"a folder alone: the default paths",
         {"Vantrel", "--screenshots", "/tmp/out"},
         true,
         "/tmp/out",
         {},
         {},
         {}},
        {"a relative folder is made absolute",
         {"Vantrel", "--screenshots", "out"},
         true,
         here + "/out",
         {},
         {},
         {}},
        {"paths, a file for one, and keys",
         {"Vantrel", "--screenshots", "/o", "more", "--keys", "a.b,c", "applications=/Apps/Sample.app"},
         true,
         "/o",
         {"a.b", "c"},
         {"more", "applications"},
         {"", "/Apps/Sample.app"}},
        {"no folder", {"Vantrel", "--screenshots"}, false, {}, {}, {}, {}},
        {"an option in place of the folder",
         {"Vantrel", "--screenshots", "--keys", "a"},
         false,
         {},
         {},
         {},
         {}},
        {"--keys without its list", {"Vantrel", "--screenshots", "/o", "--keys"}, false, {}, {}, {}, {}},
        {"an unknown option", {"Vantrel", "--screenshots", "/o", "--fast"}, false, {}, {}, {}, {}},
        {"nothing after '='", {"Vantrel", "--screenshots", "/o", "more="}, false, {}, {}, {}, {}},
        {"the preferences window on a pane",
         {"Vantrel", "--screenshots", "/o", "preferences:GeneralPreferencePane"},
         true,
         "/o",
         {},
         {"preferences:GeneralPreferencePane"},
         {""}},
        {"a path that would leave the folder",
         {"Vantrel", "--screenshots", "/o", "../x"},
         false,
         {},
         {},
         {},
         {}},
        {"not the option", {"Vantrel", "--files", "/o"}, false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto options = ScreenshotRun::parseArguments(c.arguments, &error);
        // This must be an ASSERT, because the valid cases go on to read through the optional,
        // which needs a value.
        ASSERT_EQ(options.has_value(), c.valid) << error.toStdString();
        if (!c.valid) {
            // A refused command line has to come with a message, so the caller has something to
            // tell; the options themselves hold no value and are not touched.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(options->directory, c.directory);
        EXPECT_EQ(options->keys, c.keys);
        QStringList paths;
        QStringList files;
        for (const ScreenshotRun::Request& request : options->requests) {
            paths.append(request.path);
            files.append(request.file);
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(files, c.files);
    }
}

TEST(ScreenshotOption, DefaultPathsAddMembersWithRegisteredClassesInTreeOrder)
{
    AppBundleScope bundle;
    // The group panes alone, without the member panes the application registers.
    VTRLPaneControllerClasses::reset();
    // Only the class of the group panes is registered. The four top-level paths are still
    // expected, so they are listed whether or not their class is known, while members need a
    // registered class to be added.
    VTRLPaneControllerClasses::registerClass<VTRLPaneHostingPaneController>(
        QStringLiteral("VTRLPaneHostingPaneController"));
    const VTRLPaneDescriptionFactory factory;
    const QStringList topLevel = {"cleanUp", "applications", "systemMaintenance", "more"};
    EXPECT_EQ(ScreenshotRun::defaultPaths(factory), topLevel) << "no member class is registered";

    // Two members, registered in the opposite order of the flat list.
    const QList<VTRLPaneDescriptionPtr> flat = factory.paneDescriptions();
    VTRLPaneDescriptionPtr relics;
    VTRLPaneDescriptionPtr scripts;
    // Both descriptions are taken from the factory so that the classes can be registered under the
    // names the tree really uses.
    for (const VTRLPaneDescriptionPtr& description : flat) {
        if (description->identifier() == "relics")
            relics = description;
        if (description->identifier() == "maintenanceScripts")
            scripts = description;
    }
    ASSERT_TRUE(relics && scripts);
    VTRLPaneControllerClasses::registerClass<RecordedMember>(relics->controllerClassName());
    VTRLPaneControllerClasses::registerClass<RecordedMember>(scripts->controllerClassName());
    QStringList members = {"more.freeDiskSpace.relics", "systemMaintenance.maintenanceScripts"};
    // The expected order is derived from the flat list. There maintenanceScripts stands before
    // relics, so the pair is swapped and systemMaintenance.maintenanceScripts comes first,
    // although relics was registered first.
    if (flat.indexOf(scripts) < flat.indexOf(relics))
        std::swap(members[0], members[1]);
    EXPECT_EQ(ScreenshotRun::defaultPaths(factory), topLevel + members);
    VTRLPaneControllerClasses::reset();
}

TEST(ScreenshotOption, ARunWritesEachPictureAndItsLine)
{
    RunWindow run;
    ASSERT_TRUE(run.exposed);
    QWidget& window = run.window;
    VTRLPaneSelectionController* switcher = run.switcher;
    const VTRLPaneDescriptionPtr converter =
        switcher->paneDescriptionForPath("more.restore.archiveConverter");
    ASSERT_NE(converter, nullptr);
    // Registers the test's member under the converter's class name, so the run makes an ItemMember
    // for that path. The output line is expected to name the class of the pane object, ItemMember,
    // and not the name it was registered under.
    VTRLPaneControllerClasses::registerClass<ItemMember>(converter->controllerClassName());

    QTemporaryDir out;
    ScreenshotRun::Options options;
    // The temporary folder exists but "pictures" inside it does not, so the run has to create it.
    options.directory = out.filePath("pictures");
    // One key that the item member answers and one that leads nowhere, to show that an unknown key
    // is reported as null and does not end the run.
    options.keys = {"item", "nothing.here"};
    options.requests = {{"more.restore.archiveConverter", "/Users/anna/Old Game.vxa"}, {"cleanUp", {}}};
    QByteArray text;
    QTextStream stream(&text);
    EXPECT_EQ(ScreenshotRun::run(options, &window, switcher, stream), 0);
    // The text stream buffers what it is given, so the byte array is complete only after this
    // flush.
    stream.flush();
    const QList<QJsonObject> lines = jsonLines(text);
    ASSERT_EQ(lines.size(), 2) << text.constData();

    struct Expected
    {
        QString path;
        QJsonValue item;
        QJsonValue pane;
        QJsonValue itemKey;
    };
    // The item is expected as a plain local path both in the line and under the key "item",
    // although the pane received a URL. A request without a file gives null for both.
    const Expected expected[] = {
        {"more.restore.archiveConverter", "/Users/anna/Old Game.vxa", "ItemMember",
         "/Users/anna/Old Game.vxa"},
        {"cleanUp", QJsonValue::Null, "VTRLAutoCleanUpPaneController", QJsonValue::Null},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].path.toStdString());
        const QJsonObject& line = lines[i];
        EXPECT_EQ(line["path"].toString(), expected[i].path);
        EXPECT_EQ(line["item"], expected[i].item);
        EXPECT_EQ(line["pane"], expected[i].pane);
        const QString png = QDir(options.directory).filePath(expected[i].path + ".png");
        EXPECT_EQ(line["png"].toString(), png);
        // The picture is read back from disk, so the size check covers the written file and not
        // just the numbers in the line. A file that cannot be read gives a null image.
        const QImage picture(png);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(800, 600));
        EXPECT_EQ(line["width"].toInt(), 800);
        EXPECT_EQ(line["height"].toInt(), 600);
        const QJsonObject keys = line["keys"].toObject();
        EXPECT_EQ(keys["item"], expected[i].itemKey) << "a URL as its local path";
        EXPECT_TRUE(keys.contains("nothing.here"));
        // On a constant object a key that is absent reads as undefined, which does not equal null.
        // The run must therefore write the key out with a null value.
        EXPECT_EQ(keys["nothing.here"], QJsonValue::Null);
    }

    // A folder that cannot be written: the lines still come, the status says so.
    QFile blocker(out.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    options.directory = out.filePath("blocked");
    options.requests = {{"applications", {}}};
    QByteArray failed;
    QTextStream failedStream(&failed);
    // One picture that could not be written turns the status into 1, yet its line is still
    // printed, with null for the file.
    EXPECT_EQ(ScreenshotRun::run(options, &window, switcher, failedStream), 1);
    failedStream.flush();
    ASSERT_EQ(jsonLines(failed).size(), 1);
    EXPECT_EQ(jsonLines(failed).first()["png"], QJsonValue::Null);
}

// Nobody answers during a run: the dialogs and open panels of a pane are cancelled at once,
// a modal window that comes another way is closed at the picture's bound, and each item of
// one pane path gets a picture of its own.
TEST(ScreenshotOption, NoQuestionHoldsTheRunAndEachItemGetsItsOwnPicture)
{
    RunWindow run;
    ASSERT_TRUE(run.exposed);
    QWidget& window = run.window;
    VTRLPaneSelectionController* switcher = run.switcher;
    const QString path = "more.restore.archiveConverter";
    const VTRLPaneDescriptionPtr converter = switcher->paneDescriptionForPath(path);
    ASSERT_NE(converter, nullptr);
    // From here on the converter's path leads to AskingMember, so each of the requests below makes
    // the pane ask something during the run.
    VTRLPaneControllerClasses::registerClass<AskingMember>(converter->controllerClassName());
    AskingMember::answers().clear();

    struct Case
    {
        const char* how;
        QString note;
        QString answer;
    };
    // Short enough to keep the test quick, since the dialog and the menu each stay open for the
    // full bound. The same number appears in the expected note: "was still open after 3000 ms and
    // was closed".
    const auto bound = std::chrono::milliseconds(3000);
    const QString closed = QStringLiteral(" was still open after %1 ms and was closed").arg(bound.count());
    // The first three are the application's own dialogs and panels and are cancelled at once;
    // "later" gives the same note and answer as "message" although it asks after the item was
    // delivered. The last two are closed by the bound, which shows in the wording of their notes.
    const Case cases[] = {
        {"message", "VTRLMessageDialog \"Replace the folder?\" was cancelled", "message 0"},
        {"panel", "the open panel asking for a folder was cancelled", "panel 0"},
        {"later", "VTRLMessageDialog \"Replace the folder?\" was cancelled", "message 0"},
        {"dialog", "QDialog \"Forgotten\"" + closed, "dialog 0"},
        {"menu", "QMenu" + closed, "menu none"},
    };
    QTemporaryDir out;
    ScreenshotRun::Options options;
    options.directory = out.filePath("pictures");
    options.pictureTimeout = bound;
    // The five requests share one pane path and differ in their item, so they test at the same
    // time that pictures of one path do not overwrite each other.
    for (const Case& c : cases)
        options.requests.append({path, QStringLiteral("/items/") + c.how});
    QByteArray text;
    QTextStream stream(&text);
    // The status stays 0, because a cancelled question is told in the line's note and does not
    // count as a failure.
    EXPECT_EQ(ScreenshotRun::run(options, &window, switcher, stream), 0);
    stream.flush();
    const QList<QJsonObject> lines = jsonLines(text);
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases))) << text.constData();

    QStringList answers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.how);
        answers.append(c.answer);
        const QJsonObject& line = lines[i];
        EXPECT_EQ(line["item"].toString(), QStringLiteral("/items/") + c.how);
        EXPECT_EQ(line["note"].toString(), c.note) << text.constData();
        EXPECT_EQ(line["error"], QJsonValue::Null);
        // The first picture of a path has the plain name and later ones a number counted from 2:
        // index 1 gives more.restore.archiveConverter-2.png.
        const QString name = i == 0 ? path + ".png" : QStringLiteral("%1-%2.png").arg(path).arg(i + 1);
        EXPECT_EQ(line["png"].toString(), QDir(options.directory).filePath(name));
        EXPECT_EQ(QImage(line["png"].toString()).size(), QSize(800, 600));
    }
    // Equal lists mean that each question ended, including the one asked later from the event
    // loop, and that they ended in the order of the requests with none asked twice.
    EXPECT_EQ(AskingMember::answers(), answers) << "each question came back unanswered";
    EXPECT_EQ(QDir(options.directory).entryList(QDir::Files).size(), qsizetype(std::size(cases)));

    // After the run a dialog is no longer answered: it is still open on the pass after the
    // one a left-over answer would have closed it in.
    auto after = VTRLMessageDialog::dialog();
    AskingMember::messages().append(after);
    bool openAfter = false;
    // The call that opens the dialog blocks, so the check is queued beforehand and runs inside the
    // dialog's own event loop. The inner timer waits one more pass before it reads the state. It
    // then has to close the dialog, or the blocked call would not return; that call also keeps the
    // captured references valid.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            openAfter = after->isOpen();
            after->close();
        });
    });
    after->beginModalForWindow(&window);
    EXPECT_TRUE(openAfter);
    // Gives up the test's own reference. While it was held, the weak pointer to this dialog could
    // not expire and the wait below would not be met.
    after.reset();

    // Lets the dialogs finish their fade and go away before the window and the controllers are
    // destroyed at the end of the test.
    waitUntil([] {
        return std::all_of(AskingMember::messages().begin(), AskingMember::messages().end(),
                           [](const auto& dialog) { return dialog.expired(); });
    });
    AskingMember::messages().clear();
}

// The application's first start tells of each volume it set up for the applications search,
// a few seconds after it starts: a mount table of the startup volume alone keeps that question
// out of the pictures, whichever item it would land on.
static void useStartupVolumeOnly(QProcessEnvironment& environment, const QTemporaryDir& fixture)
{
    // The table lies in the fixture folder, so the folder must exist until the child process has
    // ended. The file is closed when this function returns, before the process is started.
    const QString table = fixture.filePath(QStringLiteral("mountinfo"));
    QFile file(table);
    if (file.open(QIODevice::WriteOnly))
        file.write("1 0 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n");
    environment.insert(QStringLiteral("VANTREL_MOUNTINFO"), table);
}

TEST(ScreenshotOption, TheApplicationOffscreenWritesTheTopLevelPanes)
{
    QTemporaryDir fixture;
    QDir().mkpath(fixture.filePath("root/Applications"));
    QDir().mkpath(fixture.filePath("home/Library/Preferences"));
    // A QProcessEnvironment made this way starts empty instead of copying the test's own
    // variables, so what the application needs is inserted here. Root and home both point into the
    // fixture, away from the user's real folders.
    QProcessEnvironment environment;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VANTREL_ROOT", fixture.filePath("root"));
    environment.insert("HOME", fixture.filePath("home"));
    useStartupVolumeOnly(environment, fixture);
    const QString out = fixture.filePath("pictures");
    const QString program = QStringLiteral(VANTREL_BIN_DIR "/Vantrel");

    // The last argument limits the run to 120000 milliseconds, so an application that hangs fails
    // the test instead of blocking it.
    const ProgramResult run = runProgram(program, {"--screenshots", out}, environment, 120000);
    ASSERT_EQ(run.status, 0) << run.output.constData();
    const QList<QJsonObject> lines = jsonLines(run.output);
    const QStringList paths = {"cleanUp", "applications", "systemMaintenance", "more"};
    // The top-level panes, then the members of the groups that are built, each shown.
    ASSERT_GE(lines.size(), paths.size()) << run.output.constData();
    // How many members follow depends on which member classes the application registers, so their
    // number is not fixed. Each one must lie under one of the two groups, name a pane and have a
    // picture in the application's window size.
    for (qsizetype i = paths.size(); i < lines.size(); ++i) {
        const QString path = lines[i]["path"].toString();
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith("systemMaintenance.") || path.startsWith("more."));
        EXPECT_TRUE(lines[i]["pane"].isString()) << "a member that is built is shown";
        EXPECT_EQ(QImage(out + "/" + path + ".png").size(), QSize(1024, 768));
    }
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(lines[i]["path"].toString(), paths[i]);
        // Both groups are shown by the same hosting class, so the path is what tells their lines
        // apart; the other two panes have classes of their own.
        const bool group = paths[i] == "systemMaintenance" || paths[i] == "more";
        const QJsonValue pane = group                        ? QJsonValue("VTRLPaneHostingPaneController")
                                : paths[i] == "applications" ? QJsonValue("VTRLApplicationsPaneController")
                                                             : QJsonValue("VTRLAutoCleanUpPaneController");
        EXPECT_EQ(lines[i]["pane"], pane);
        const QImage picture(out + "/" + paths[i] + ".png");
        EXPECT_EQ(picture.size(), QSize(1024, 768));
    }

    // Without a folder the status is 2, which sets a wrong command line apart from the 1 of a run
    // that had failures, and no line is printed.
    const ProgramResult bad = runProgram(program, {"--screenshots"}, environment);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.output.isEmpty());
}

// The application itself on items that once held or broke a run: each run ends within its
// items' bounds, writes a picture of its own for each line that has one, and a path that
// names no pane is told and makes the status 1.
TEST(ScreenshotOption, TheApplicationEndsEveryItemWithAPictureOfItsOwn)
{
    QTemporaryDir fixture;
    QDir().mkpath(fixture.filePath("root/Applications"));
    QDir().mkpath(fixture.filePath("home/Library/Preferences"));
    QDir().mkpath(fixture.filePath("home/Documents"));
    // The converter asks for the folder before it reads the archive.
    const QString archive = fixture.filePath("home/Documents/Old Game.vxa");
    // The file has to exist for the converter to be given something, but its content does not
    // matter, since the run ends at the question for the folder.
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not read");
    file.close();
    QProcessEnvironment environment;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VANTREL_ROOT", fixture.filePath("root"));
    environment.insert("HOME", fixture.filePath("home"));
    useStartupVolumeOnly(environment, fixture);
    const QString program = QStringLiteral(VANTREL_BIN_DIR "/Vantrel");

    // The lists run in parallel: argument i, the output line i, its picture and its note belong
    // together, so a case needs as many pictures and notes as arguments.
    struct Case
    {
        const char* name;
        QStringList arguments;
        int status;
        // Per line: the picture's file name, empty for none.
        QStringList pictures;
        // Per line: the start of its note, or of its error when it has no picture.
        QStringList notes;
    };
    const QString converter = "more.restore.archiveConverter";
    // An application that does not exist still gives a picture and status 0, while a path without
    // a pane gives an error and status 1 and does not keep the next request from being shown. In
    // the last case numbering is kept per pane path: both applications and the converter start
    // with a plain name and go on with -2.
    const Case cases[] = {
        {"an archive for the converter",
         {converter + "=" + archive},
         0,
         {converter + ".png"},
         {"the open panel asking for a folder was cancelled"}},
        {"an application that is not there",
         {"applications=/nonexistent.app"},
         0,
         {"applications.png"},
         {""}},
        {"a path that names no pane, then one that does",
         {"more.nothingHere", "cleanUp"},
         1,
         {"", "cleanUp.png"},
         {"no pane has this path", ""}},
        {"two items for one pane path",
         {"applications", "applications=/nonexistent.app", converter, converter + "=" + archive},
         0,
         {"applications.png", "applications-2.png", converter + ".png", converter + "-2.png"},
         {"", "", "", "the open panel"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the count of files at the end of the loop covers this run
        // alone.
        const QString out = fixture.filePath(QStringLiteral("pictures-%1").arg(++run));
        // The start, then each item's bound with room for its stop.
        const auto bound = std::chrono::seconds(30) + c.arguments.size() * 2 * ScreenshotRun::kPictureTimeout;
        // The limit grows with the requests: four arguments give 30 seconds plus eight times the
        // picture bound. It is converted because the limit is passed as a plain number of
        // milliseconds.
        const ProgramResult result =
            runProgram(program, QStringList{"--screenshots", out} + c.arguments, environment,
                       int(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()));
        // A status of -1 stands for a process that did not end in time, which has to be told apart
        // from the statuses 0 and 1 that the cases expect.
        ASSERT_NE(result.status, -1) << "the run did not end within its bound";
        EXPECT_EQ(result.status, c.status) << result.output.constData();
        const QList<QJsonObject> lines = jsonLines(result.output);
        ASSERT_EQ(lines.size(), c.pictures.size()) << result.output.constData();
        QSet<QString> written;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QJsonObject& line = lines[i];
            SCOPED_TRACE(line["path"].toString().toStdString());
            // The line names the pane path without its item: "applications=/nonexistent.app" is
            // reported as "applications". An argument without '=' is taken whole.
            EXPECT_EQ(line["path"].toString(), c.arguments[i].section('=', 0, 0));
            // For a request without a picture the expected note is compared with the error
            // instead, and the checks that need a file are skipped.
            if (c.pictures[i].isEmpty()) {
                EXPECT_EQ(line["png"], QJsonValue::Null);
                EXPECT_TRUE(line["error"].toString().startsWith(c.notes[i])) << result.output.constData();
                continue;
            }
            EXPECT_EQ(line["png"].toString(), out + "/" + c.pictures[i]);
            EXPECT_EQ(line["error"], QJsonValue::Null);
            if (c.notes[i].isEmpty())
                EXPECT_EQ(line["note"], QJsonValue::Null);
            else
                EXPECT_TRUE(line["note"].toString().startsWith(c.notes[i])) << result.output.constData();
            EXPECT_EQ(QImage(line["png"].toString()).size(), QSize(1024, 768));
            // A set keeps equal names once, so two lines that claimed the same file would leave it
            // smaller than the number of expected pictures.
            written.insert(line["png"].toString());
        }
        // Requests without a picture are taken off first: in the case with the unknown path that
        // is 2 - 1 = 1. The next line then checks that the folder holds exactly that many files
        // and no leftovers.
        EXPECT_EQ(written.size(), c.pictures.size() - c.pictures.count(QString()));
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), written.size());
    }
}

// The preferences window on each of the panes asked for, the pane's keys in its line; a nib
// name no pane has is told and makes the status 1.
TEST(ScreenshotOption, TheApplicationShowsThePreferencesWindowOnAPane)
{
    QTemporaryDir fixture;
    QDir().mkpath(fixture.filePath("root/Applications"));
    QDir().mkpath(fixture.filePath("home/Library/Preferences"));
    QProcessEnvironment environment;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VANTREL_ROOT", fixture.filePath("root"));
    environment.insert("HOME", fixture.filePath("home"));
    useStartupVolumeOnly(environment, fixture);
    const QString out = fixture.filePath("pictures");
    // The general pane is asked for twice and a name without a pane stands between, so one run
    // covers numbering, an error in the middle and the requests that follow it.
    const ProgramResult run = runProgram(
        QStringLiteral(VANTREL_BIN_DIR "/Vantrel"),
        {"--screenshots", out, "--keys", "isDaemonRunning", "preferences:GeneralPreferencePane",
         "preferences:DaemonPreferencePane", "preferences:NoSuchPane", "preferences:GeneralPreferencePane"},
        environment, 120000);
    // The one unknown pane name is enough to make the status 1, although the other three requests
    // are carried out.
    EXPECT_EQ(run.status, 1) << run.output.constData();
    const QList<QJsonObject> lines = jsonLines(run.output);
    ASSERT_EQ(lines.size(), 4) << run.output.constData();
    struct Expected
    {
        QString picture;
        QJsonValue pane;
        QJsonValue running;
    };
    // In the file name the colon of the path becomes a dash. The second picture of the general
    // pane is numbered 2 although it belongs to the fourth line, so the number counts uses of the
    // same path and not lines. The daemon key has a value on the daemon pane alone, false here,
    // and is null on the general pane.
    const Expected expected[] = {
        {"preferences-GeneralPreferencePane.png", "VTRLGeneralPreferencePaneController", QJsonValue::Null},
        {"preferences-DaemonPreferencePane.png", "VTRLDaemonPreferencePaneController", false},
        {"", QJsonValue::Null, QJsonValue::Null},
        {"preferences-GeneralPreferencePane-2.png", "VTRLGeneralPreferencePaneController", QJsonValue::Null},
    };
    for (int i = 0; i < 4; ++i) {
        const QJsonObject& line = lines[i];
        SCOPED_TRACE(line["path"].toString().toStdString());
        EXPECT_EQ(line["pane"], expected[i].pane);
        // The error text only has to be there; its wording is left open. Leaving the loop pass
        // here also keeps the empty picture name from being looked for.
        if (expected[i].picture.isEmpty()) {
            EXPECT_EQ(line["png"], QJsonValue::Null);
            EXPECT_FALSE(line["error"].toString().isEmpty());
            continue;
        }
        EXPECT_EQ(line["png"].toString(), out + "/" + expected[i].picture);
        // False and null are different JSON values, so this tells a daemon that is not running
        // from a pane that has no such key.
        EXPECT_EQ(line["keys"].toObject()["isDaemonRunning"], expected[i].running);
        const QImage picture(line["png"].toString());
        // The window fits the pane: as wide as its view, the toolbar above it.
        EXPECT_EQ(picture.width(), line["width"].toInt());
        EXPECT_GT(picture.height(), 78);
    }
    // Fixes one full size in numbers: 480 wide and 196 + 78 = 274 high, the pane's view with the
    // toolbar's height added.
    EXPECT_EQ(QImage(out + "/preferences-GeneralPreferencePane.png").size(), QSize(480, 196 + 78));
}
