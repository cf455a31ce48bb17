// The developer option --screenshots: its arguments, the paths it shows by default, a run
// in this process with a member class of the test, and the application itself offscreen.
#include "GroupPaneTestObjects.h"
#include "ProgramRun.h"
#include "QtPrinters.h"

#include "app/panes/PaneControllerClasses.h"
#include "app/shell/ScreenshotRun.h"
#include "app/shell/VTRLMainAppController.h"
#include "app/shell/VTRLPaneSelectionController.h"
#include "app/shell/VTRLPaneSelectionViewController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QUrl>

#include <gtest/gtest.h>

using namespace GroupPaneFixtures;

namespace {

QList<QJsonObject> jsonLines(const QByteArray& output)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

} // namespace

TEST(ScreenshotOption, Arguments)
{
    const QString here = QDir::currentPath();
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
        ASSERT_EQ(options.has_value(), c.valid) << error.toStdString();
        if (!c.valid) {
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
    registerPaneControllerClasses();
    const VTRLPaneDescriptionFactory factory;
    const QStringList topLevel = {"cleanUp", "applications", "systemMaintenance", "more"};
    EXPECT_EQ(ScreenshotRun::defaultPaths(factory), topLevel) << "no member class is registered yet";

    // Two members, registered in the opposite order of the flat list.
    const QList<VTRLPaneDescriptionPtr> flat = factory.paneDescriptions();
    VTRLPaneDescriptionPtr relics;
    VTRLPaneDescriptionPtr scripts;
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
    if (flat.indexOf(scripts) < flat.indexOf(relics))
        std::swap(members[0], members[1]);
    EXPECT_EQ(ScreenshotRun::defaultPaths(factory), topLevel + members);
    VTRLPaneControllerClasses::reset();
}

TEST(ScreenshotOption, ARunWritesEachPictureAndItsLine)
{
    AppBundleScope bundle;
    registerPaneControllerClasses();
    registerMemberClasses();
    QWidget window;
    window.resize(800, 600);
    auto* content = new QWidget(&window);
    content->setGeometry(0, 70, 800, 530);
    auto* main = new VTRLMainAppController;
    main->setContentContainer(content);
    VTRLMainAppController::setSharedInstance(main);
    auto* switcher = new VTRLPaneSelectionController(new VTRLPaneSelectionViewController);
    main->setPaneSelectionController(switcher);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const VTRLPaneDescriptionPtr converter =
        switcher->paneDescriptionForPath("more.restore.archiveConverter");
    ASSERT_NE(converter, nullptr);
    VTRLPaneControllerClasses::registerClass<ItemMember>(converter->controllerClassName());

    QTemporaryDir out;
    ScreenshotRun::Options options;
    options.directory = out.filePath("pictures");
    options.keys = {"item", "nothing.here"};
    options.requests = {{"more.restore.archiveConverter", "/Users/anna/Old Game.vxa"}, {"cleanUp", {}}};
    QByteArray text;
    QTextStream stream(&text);
    EXPECT_EQ(ScreenshotRun::run(options, &window, switcher, stream), 0);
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
    const Expected expected[] = {
        {"more.restore.archiveConverter", "/Users/anna/Old Game.vxa", "ItemMember",
         "/Users/anna/Old Game.vxa"},
        {"cleanUp", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].path.toStdString());
        const QJsonObject& line = lines[i];
        EXPECT_EQ(line["path"].toString(), expected[i].path);
        EXPECT_EQ(line["item"], expected[i].item);
        EXPECT_EQ(line["pane"], expected[i].pane);
        const QString png = QDir(options.directory).filePath(expected[i].path + ".png");
        EXPECT_EQ(line["png"].toString(), png);
        const QImage picture(png);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(800, 600));
        EXPECT_EQ(line["width"].toInt(), 800);
        EXPECT_EQ(line["height"].toInt(), 600);
        const QJsonObject keys = line["keys"].toObject();
        EXPECT_EQ(keys["item"], expected[i].itemKey) << "a URL as its local path";
        EXPECT_TRUE(keys.contains("nothing.here"));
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
    EXPECT_EQ(ScreenshotRun::run(options, &window, switcher, failedStream), 1);
    failedStream.flush();
    ASSERT_EQ(jsonLines(failed).size(), 1);
    EXPECT_EQ(jsonLines(failed).first()["png"], QJsonValue::Null);

    VTRLMainAppController::destroySharedInstance();
    unregisterMemberClasses();
    VTRLPaneControllerClasses::reset();
}

TEST(ScreenshotOption, TheApplicationOffscreenWritesTheTopLevelPanes)
{
    QTemporaryDir fixture;
    QDir().mkpath(fixture.filePath("root/Applications"));
    QDir().mkpath(fixture.filePath("home/Library/Preferences"));
    QProcessEnvironment environment;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VANTREL_ROOT", fixture.filePath("root"));
    environment.insert("HOME", fixture.filePath("home"));
    const QString out = fixture.filePath("pictures");
    const QString program = QStringLiteral(VANTREL_BIN_DIR "/Vantrel");

    const ProgramResult run = runProgram(program, {"--screenshots", out}, environment, 120000);
    ASSERT_EQ(run.status, 0) << run.output.constData();
    const QList<QJsonObject> lines = jsonLines(run.output);
    const QStringList paths = {"cleanUp", "applications", "systemMaintenance", "more"};
    ASSERT_EQ(lines.size(), paths.size()) << run.output.constData();
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(lines[i]["path"].toString(), paths[i]);
        const bool group = paths[i] == "systemMaintenance" || paths[i] == "more";
        const QJsonValue pane = group                        ? QJsonValue("VTRLPaneHostingPaneController")
                                : paths[i] == "applications" ? QJsonValue("VTRLApplicationsPaneController")
                                                             : QJsonValue(QJsonValue::Null);
        EXPECT_EQ(lines[i]["pane"], pane) << "null for panes not built yet";
        const QImage picture(out + "/" + paths[i] + ".png");
        EXPECT_EQ(picture.size(), QSize(1024, 768));
    }

    const ProgramResult bad = runProgram(program, {"--screenshots"}, environment);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.output.isEmpty());
}
