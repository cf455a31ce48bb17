/*
 * Exercises the sheet on which a user chooses folders, by ticking default tiles or by filling a
 * custom list, and the grid that lays the tiles out. A Selection prepares a home with real
 * folders; show() loads the stored choice, so store() has to come before it. The tests act through
 * clicks, drops and prepared answers of the open panel, and compare the lists shown, the file on
 * disk and what the handler received. Closing is animated, so they wait until the sheet is gone.
 * The grid tests call the layout functions directly.
 */
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/app/shell/ConfigurationFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLTabView.h"
#include "app/shell/directories/VTRLDirectoriesSelectionBackground.h"
#include "app/shell/directories/VTRLDirectoriesView.h"
#include "app/shell/directories/VTRLDirectoriesViewContainer.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/directories/VTRLDirectoryView.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// In alphabetical order, because the tiles are sorted by name and selectedDirectories() follows
// the tiles; the tests compare it with this list as it stands.
const QStringList kDefaultNames{QStringLiteral("Desktop"),   QStringLiteral("Documents"),
                                QStringLiteral("Downloads"), QStringLiteral("Movies"),
                                QStringLiteral("Music"),     QStringLiteral("Pictures")};
const QString kName = QStringLiteral("EmptyFolders");

// A home with six default folders, a folder inside one of them and a file, and a pane
// that the selection covers.
struct Selection
{
    Selection()
    {
        // The application's own texts and icons.
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        // url() creates each folder on the way, so the six exist before a sheet is shown.
        for (const QString& name : kDefaultNames)
            defaults.append(url(name));
        tree.mkdir(path(QStringLiteral("Documents/Projects")));
        tree.mkdir(path(QStringLiteral("Elsewhere")));
        tree.writeFile(path(QStringLiteral("notes.txt")), "a file");
        pane.resize(800, 600);
    }
    ~Selection()
    {
        // The responders capture locals of a test by reference, so they must not outlive it.
        VTRLOpenPanel::setTestResponder({});
        platform::Bundle::setMainBundlePath(QString());
    }

    QString path(const QString& relative) const
    {
        const QString full = tree.homePath(relative);
        // Asking for a path creates the folder, even inside an expectation; a name with a dot,
        // such as notes.txt, counts as a file and is not made. A folder that has to be missing is
        // therefore written as a plain string, such as ~/Gone, and not passed through here.
        if (!relative.contains(QLatin1Char('.')))
            tree.mkdir(full);
        return full;
    }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    QList<QUrl> urls(const QStringList& relatives) const
    {
        QList<QUrl> list;
        for (const QString& relative : relatives)
            list.append(url(relative));
        return list;
    }

    void store(const QVariant& value) const
    {
        ConfigurationFixtures::writeConfiguration(tree, kName, value, false);
    }
    QString storedPath() const
    {
        // Asks the program's own code for the path, so the tests look where it reads and writes.
        return VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(kName, false).toLocalFile();
    }
    QVariant stored() const
    {
        return VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(kName);
    }

    // The handler captures this, so the Selection has to live as long as the sheet can call it. It
    // notes whether the sheet was still in the pane, from which the close test reads the order of
    // the two.
    VTRLDirectorySelectionView* show()
    {
        selection = VTRLDirectorySelectionView::showInContainer(
            &pane, QStringLiteral("Empty Folders"), defaults, kName, [this](const QList<QUrl>& chosen) {
                ++handlerCalls;
                handed = chosen;
                sheetPresentWhenHandled = !pane.findChildren<VTRLDirectoriesSelectionBackground*>().isEmpty();
            });
        return selection;
    }
    bool sheetGone() const { return pane.findChildren<VTRLDirectoriesSelectionBackground*>().isEmpty(); }

    FixtureTree tree;
    QList<QUrl> defaults;
    QWidget pane;
    QPointer<VTRLDirectorySelectionView> selection;
    int handlerCalls = 0;
    QList<QUrl> handed;
    bool sheetPresentWhenHandled = false;
};

// An empty optional leaves the key out. That is not the same as a key holding an archived null or
// an empty list, and the load test needs all three.
QVariant dictionary(const std::optional<QVariant>& customPaths, const std::optional<QVariant>& defaultPaths)
{
    QVariantMap map;
    if (customPaths)
        map.insert(QStringLiteral("customPaths"), *customPaths);
    if (defaultPaths)
        map.insert(QStringLiteral("defaultPaths"), *defaultPaths);
    return map;
}

} // namespace

// A defaultPaths that is absent, null, empty or no list ticks all six tiles, but a filled list
// that matches no tile ticks none. A path may end in a slash, and the ticked folders come back in
// tile order: Music, Desktop in the file gives Desktop, Music. A list at the root is the older
// form and fills the custom rows instead. A string or a set at the root counts like no file.
TEST(DirectorySelectionLoad, TheStoredChoiceTicksTilesAndFillsTheCustomList)
{
    struct Case
    {
        const char* name;
        std::optional<QVariant> stored; // none: no file
        QStringList ticked;
        QStringList rows;
    };
    const QStringList all = kDefaultNames;
    const Case cases[] = {
        {"defaultPaths null", dictionary(QVariantList{}, platform::KeyedArchive::null()), all, {}},
        {"defaultPaths empty", dictionary(QVariantList{}, QVariantList{}), all, {}},
        {"defaultPaths absent", dictionary(QVariantList{}, std::nullopt), all, {}},
        {"two of the six",
         dictionary(std::nullopt, QVariantList{QStringLiteral("~/Music"), QStringLiteral("~/Desktop/")}),
         {QStringLiteral("Desktop"), QStringLiteral("Music")},
         {}},
        {"only unknown paths", dictionary(std::nullopt, QVariantList{QStringLiteral("~/Elsewhere")}), {}, {}},
        {"defaultPaths not a list, non-strings among the custom paths",
         dictionary(QVariantList{7, QStringLiteral("~/Elsewhere")}, QStringLiteral("~/Music")),
         all,
         {QStringLiteral("Elsewhere")}},
        {"the older root list: existing folders only, no tile ticked",
         QVariantList{QStringLiteral("~/Documents/Projects"), QStringLiteral("~/Gone"),
                      QStringLiteral("~/notes.txt")},
         {},
         {QStringLiteral("Documents/Projects")}},
        {"a root string", QStringLiteral("~/Music"), all, {}},
        {"a root set",
         QVariant::fromValue(platform::KeyedArchive::Set{{QStringLiteral("~/Music")}}),
         all,
         {}},
        {"no file", std::nullopt, all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selection s;
        if (c.stored)
            s.store(*c.stored);
        VTRLDirectorySelectionView* selection = s.show();
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->defaultDirectoriesView()->selectedDirectories(), s.urls(c.ticked));
        EXPECT_EQ(selection->customDirectories(), s.urls(c.rows));
        // Each tab's start button depends on its own list alone: six ticked tiles do not enable
        // the custom one.
        EXPECT_EQ(selection->defaultDirectoriesButton()->isEnabled(), !c.ticked.isEmpty());
        EXPECT_EQ(selection->customDirectoriesButton()->isEnabled(), !c.rows.isEmpty());
    }
}

TEST(DirectorySelectionSave, WhatIsWrittenAndWhen)
{
    Selection s;
    // Without defaultPaths all six tiles start ticked, so the clicks further down untick them.
    s.store(dictionary(QVariantList{QStringLiteral("~/Gone"), QStringLiteral("~/notes.txt")}, std::nullopt));
    VTRLDirectorySelectionView* selection = s.show();
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection->customDirectories().isEmpty()) << "paths that are no folders are dropped";

    // Drops save, in the order the rows were added (the list shows them sorted).
    EXPECT_TRUE(selection->acceptDrop({s.url(QStringLiteral("Pictures"))}));
    EXPECT_TRUE(selection->acceptDrop({s.url(QStringLiteral("Elsewhere"))}));
    EXPECT_EQ(selection->customDirectories(),
              s.urls({QStringLiteral("Elsewhere"), QStringLiteral("Pictures")}));
    EXPECT_EQ(s.stored().toMap().value(QStringLiteral("customPaths")),
              QVariant(QVariantList{QStringLiteral("~/Pictures"), QStringLiteral("~/Elsewhere")}))
        << "tilde-abbreviated, in the order added, the gone paths gone from the file";

    // Ticking tiles saves nothing; the next save writes null for no tile.
    for (VTRLDirectoryView* tile : selection->defaultDirectoriesView()->tiles())
        QTest::mouseClick(tile->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(selection->defaultDirectoriesView()->selectedDirectories().isEmpty());
    EXPECT_FALSE(selection->defaultDirectoriesButton()->isEnabled());
    EXPECT_FALSE(platform::KeyedArchive::isNull(s.stored().toMap().value(QStringLiteral("defaultPaths"))))
        << "not saved by a tick";
    VTRLButtonBarButton* removeButton = selection->buttonBar()->buttons().at(1);
    EXPECT_FALSE(removeButton->isEnabled()) << "nothing selected";
    // Index 1 counts in the sorted list, where it is Pictures; in the order of adding it would be
    // Elsewhere. The button need not follow the selection at once, hence the wait.
    selection->customDirectoriesController()->setSelectionIndexes({1});
    ASSERT_TRUE(waitUntil([&] { return removeButton->isEnabled(); }));
    QTest::mouseClick(removeButton, Qt::LeftButton);
    EXPECT_EQ(selection->customDirectories(), s.urls({QStringLiteral("Elsewhere")}));
    EXPECT_EQ(s.stored().toMap().value(QStringLiteral("customPaths")),
              QVariant(QVariantList{QStringLiteral("~/Elsewhere")}));
    // By the load rules a null ticks all six tiles at the next showing, so unticking them all is
    // not remembered.
    EXPECT_TRUE(platform::KeyedArchive::isNull(s.stored().toMap().value(QStringLiteral("defaultPaths"))));

    // The custom tab's Start saves nothing.
    ASSERT_TRUE(QFile::remove(s.storedPath()));
    selection->selectCustomDirectories(selection->customDirectoriesButton());
    ASSERT_TRUE(waitUntil([&] { return s.sheetGone(); }));
    EXPECT_FALSE(QFileInfo::exists(s.storedPath()));
    EXPECT_EQ(s.handed, s.urls({QStringLiteral("Elsewhere")}));
}

TEST(DirectorySelectionSave, TheDefaultTabsStartSavesTheTickedTiles)
{
    Selection s;
    VTRLDirectorySelectionView* selection = s.show();
    ASSERT_TRUE(selection);
    selection->defaultDirectoriesView()->setSelectedDirectories(s.urls({QStringLiteral("Music")}));
    ASSERT_FALSE(QFileInfo::exists(s.storedPath()));

    QTest::mouseClick(selection->defaultDirectoriesButton(), Qt::LeftButton);
    // Both keys are written, the custom list even when it is empty, and the file is there at once,
    // without waiting for the fade.
    EXPECT_EQ(s.stored(), dictionary(QVariantList{}, QVariantList{QStringLiteral("~/Music")}));
    ASSERT_TRUE(waitUntil([&] { return s.sheetGone(); }));
    EXPECT_EQ(s.handed, s.urls({QStringLiteral("Music")}));
}

// A listed folder covers itself and what lies below it. Choosing Documents takes
// Documents/Projects off the list and goes to the end, so the file changes from Projects, Music to
// Music, Documents.
TEST(DirectorySelectionAdd, TheOpenPanelAndDropsKeepOneFolderAboveTheOthers)
{
    Selection s;
    s.store(dictionary(QVariantList{QStringLiteral("~/Documents/Projects"), QStringLiteral("~/Music")},
                       std::nullopt));
    VTRLDirectorySelectionView* selection = s.show();
    ASSERT_TRUE(selection);

    // The panel: folders only, several; a chosen outer folder replaces the inner one.
    bool asked = false;
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
        asked = true;
        EXPECT_FALSE(panel.canChooseFiles());
        EXPECT_TRUE(panel.canChooseDirectories());
        EXPECT_TRUE(panel.allowsMultipleSelection());
        // Music is refused because it is listed already; Documents is allowed although a folder
        // inside it is listed.
        EXPECT_FALSE(panel.isURLEnabled(s.url(QStringLiteral("Music"))));
        EXPECT_TRUE(panel.isURLEnabled(s.url(QStringLiteral("Documents"))));
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK, {s.url(QStringLiteral("Documents"))}};
    });
    QTest::mouseClick(selection->buttonBar()->buttons().at(0), Qt::LeftButton);
    ASSERT_TRUE(asked);
    EXPECT_EQ(selection->customDirectories(), s.urls({QStringLiteral("Documents"), QStringLiteral("Music")}));
    EXPECT_EQ(s.stored().toMap().value(QStringLiteral("customPaths")),
              QVariant(QVariantList{QStringLiteral("~/Music"), QStringLiteral("~/Documents")}));

    // The inner folder can no longer be chosen.
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
        EXPECT_FALSE(panel.isURLEnabled(s.url(QStringLiteral("Documents/Projects"))));
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK,
                                     {s.url(QStringLiteral("Documents/Projects"))}};
    });
    // The answer names a folder that the panel has disabled, and the list must stay as it is all
    // the same.
    selection->add();
    EXPECT_EQ(selection->customDirectories(), s.urls({QStringLiteral("Documents"), QStringLiteral("Music")}));

    // Drops are judged as a whole.
    struct Case
    {
        const char* name;
        QStringList dropped;
        Qt::DropAction expected;
    };
    // One folder not yet covered is enough to accept the whole drop. The first drop is refused
    // because Documents covers Projects and Music is listed itself.
    const Case drops[] = {
        {"only covered folders",
         {QStringLiteral("Documents/Projects"), QStringLiteral("Music")},
         Qt::IgnoreAction},
        {"one new, one listed", {QStringLiteral("Pictures"), QStringLiteral("Music")}, Qt::CopyAction},
    };
    for (const Case& c : drops) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selection->validateDrop(s.urls(c.dropped)), c.expected);
    }
    EXPECT_TRUE(selection->acceptDrop(s.urls({QStringLiteral("Pictures"), QStringLiteral("Music")})));
    EXPECT_EQ(selection->customDirectories(), s.urls({QStringLiteral("Documents"), QStringLiteral("Music"),
                                                      QStringLiteral("Music"), QStringLiteral("Pictures")}))
        << "a listed folder dropped again is listed twice";

    // With nothing listed nothing is covered, so Music can be dropped again.
    selection->customDirectoriesController()->setContent({});
    EXPECT_EQ(selection->validateDrop(s.urls({QStringLiteral("Music")})), Qt::CopyAction) << "an empty list";
}

TEST(DirectorySelectionClose, StartTwiceCancelAndAPaneThatGoesDuringTheFade)
{
    {
        SCOPED_TRACE("Start twice");
        Selection s;
        VTRLDirectorySelectionView* selection = s.show();
        ASSERT_TRUE(selection);
        selection->selectDefaultDirectories(selection->defaultDirectoriesButton());
        // Comes while the sheet is still fading, and must not run the handler a second time.
        selection->selectDefaultDirectories(selection->defaultDirectoriesButton());
        EXPECT_FALSE(selection->defaultDirectoriesButton()->isEnabled());
        // There are two ends to wait for: the sheet leaves the pane, and the selection object is
        // deleted, which the QPointer shows.
        ASSERT_TRUE(waitUntil([&] { return s.sheetGone() && !s.selection; }));
        EXPECT_EQ(s.handlerCalls, 1);
        EXPECT_TRUE(s.sheetPresentWhenHandled) << "the handler runs before the sheet goes";
        EXPECT_EQ(s.handed, s.defaults);
    }
    {
        SCOPED_TRACE("cancel");
        Selection s;
        VTRLDirectorySelectionView* selection = s.show();
        ASSERT_TRUE(selection);
        // Changes the ticks, so that there is something a cancel could save by mistake.
        selection->defaultDirectoriesView()->setSelectedDirectories(s.urls({QStringLiteral("Music")}));
        selection->close();
        EXPECT_FALSE(s.sheetGone()) << "the sheet fades first";
        // A close with a list would hand it over, but the cancel before it has already decided.
        selection->close(s.urls({QStringLiteral("Music")}));
        ASSERT_TRUE(waitUntil([&] { return s.sheetGone() && !s.selection; }));
        EXPECT_EQ(s.handlerCalls, 0);
        EXPECT_FALSE(QFileInfo::exists(s.storedPath())) << "nothing saved";
    }
    {
        SCOPED_TRACE("the pane goes during the fade");
        Selection s;
        // A pane of its own inside s.pane, because that one is a member and cannot be deleted
        // here.
        auto* pane = new QWidget(&s.pane);
        pane->resize(400, 300);
        bool called = false;
        const QPointer<VTRLDirectorySelectionView> selection = VTRLDirectorySelectionView::showInContainer(
            pane, QStringLiteral("Disk Usage"), s.defaults, QString(),
            [&](const QList<QUrl>&) { called = true; });
        ASSERT_TRUE(selection);
        selection->selectDefaultDirectories(selection->defaultDirectoriesButton());
        delete pane;
        EXPECT_FALSE(selection) << "the selection goes with its pane";
        // A handler call left in the queue would run here, after the pane has gone.
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_FALSE(called);
    }
}

TEST(DirectorySelectionClose, APaneThatGoesWhileTheOpenPanelIsUpIsLeftAlone)
{
    Selection s;
    auto* pane = new QWidget(&s.pane);
    const QPointer<VTRLDirectorySelectionView> selection = VTRLDirectorySelectionView::showInContainer(
        pane, QStringLiteral("Empty Folders"), s.defaults, kName, {});
    ASSERT_TRUE(selection);
    // The selection is deleted while its own add() is waiting for the panel. Once the panel
    // returns, add() has to notice this before it uses a member or saves the answer.
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel&) {
        delete pane; // a folder routed to another pane replaced this one meanwhile
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK, {s.url(QStringLiteral("Music"))}};
    });
    selection->add();
    EXPECT_FALSE(selection);
    EXPECT_FALSE(QFileInfo::exists(s.storedPath())) << "nothing saved for a pane that has gone";
}

TEST(DirectoriesGrid, TilesFillRowsCentredAsFullRows)
{
    struct Case
    {
        const char* name;
        int tiles;
        QRectF bounds;
        int perRow;
        int rows;
        qreal x0;
    };
    // 520 has room for five tiles of 100, and (520 − 500) / 2 = 10 is left on each side. From 3
    // with a width of 521 the start is 3 + 10.5 = 13.5, rounded to 14. Three tiles make a row of
    // three: (520 − 300) / 2 = 110. A row holds at least one tile, even one too wide, which sticks
    // out evenly: (50 − 100) / 2 = −25.
    const Case cases[] = {
        {"eight tiles, room for five", 8, QRectF(0, 0, 520, 300), 5, 2, 10},
        {"an odd half point rounds up", 8, QRectF(3, 0, 521, 300), 5, 2, 14},
        {"fewer tiles than room", 3, QRectF(0, 0, 520, 300), 3, 1, 110},
        {"no room for one", 2, QRectF(0, 0, 50, 300), 1, 2, -25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width and height may come from different tiles: in the case of two, 100 × 30 and 80 × 40
        // give 100 × 40. The lines below need at least two tiles.
        QList<QSizeF> sizes(c.tiles, QSizeF(100, 40));
        sizes[1] = QSizeF(80, 40); // the largest width and height count
        sizes[0] = QSizeF(100, 30);
        const VTRLDirectoriesView::Grid grid = VTRLDirectoriesView::calculateGrid(sizes, c.bounds);
        EXPECT_EQ(grid.tileSize, QSizeF(100, 40));
        EXPECT_EQ(grid.viewsPerRow, c.perRow);
        EXPECT_EQ(grid.numberOfRows, c.rows);
        ASSERT_EQ(grid.frames.size(), c.tiles);
        EXPECT_EQ(grid.frames.first(), QRectF(c.x0, 0, 100, 40));
        // With eight tiles, five in a row, the last has index 7: column 2, row 1, so it lies at
        // (10 + 200, 40).
        const int last = c.tiles - 1;
        EXPECT_EQ(grid.frames.last(), QRectF(c.x0 + (last % c.perRow) * 100, (last / c.perRow) * 40, 100, 40))
            << "a short last row starts at the grid's left edge";
    }
    EXPECT_TRUE(VTRLDirectoriesView::calculateGrid({}, QRectF(0, 0, 500, 300)).frames.isEmpty());
}

TEST(DirectoriesGrid, TilesAreSortedByNameAndLaidOutInside)
{
    Selection s;
    VTRLDirectoriesView view;
    view.resize(600, 200);
    view.setDirectories(
        s.urls({QStringLiteral("cherry"), QStringLiteral("apple"), QStringLiteral("Banana")}));
    // The order ignores case; by character code Banana would come before apple.
    QStringList names;
    for (const VTRLDirectoryView* tile : view.tiles())
        names.append(tile->directoryInfo().value(QStringLiteral("filename")).toString());
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")}));
    EXPECT_TRUE(view.selectedDirectories().isEmpty()) << "no tile is ticked by new folders";
    // The three tiles fit into one row at a width of 600, so one tile's height is enough.
    EXPECT_EQ(view.requiredHeight(), 40);

    // The 24 high boxes are centred, (40 − 24) / 2 = 8, with gaps of 4: 8 + 24 + 4 = 36 and 36 +
    // 24 + 4 = 64, which leaves 200 − 64 = 136 for the label. Its top is 40 − 13 − 15 = 12.
    const VTRLDirectoryView::Layout layout = VTRLDirectoryView::layoutFor(QSizeF(200, 40), 15);
    EXPECT_EQ(layout.checkBox, QRectF(8, 8, 24, 24));
    EXPECT_EQ(layout.image, QRectF(36, 8, 24, 24));
    EXPECT_EQ(layout.label, QRectF(64, 12, 136, 15)) << "y-up ceil(20 − 7.5) = 13, flipped";
    const VTRLDirectoryView* tile = view.tiles().at(0);
    EXPECT_EQ(tile->requiredSize().height(), 40);
    EXPECT_EQ(tile->checkBox()->geometry(), QRect(8, 8, 24, 24));
}

TEST(DirectorySelectionReview, DefaultAndCustomTabs)
{
    Selection s;
    s.store(dictionary(QVariantList{QStringLiteral("~/Documents/Projects"), QStringLiteral("~/Elsewhere")},
                       QVariantList{QStringLiteral("~/Music"), QStringLiteral("~/Pictures")}));
    // Shown before the checks, because isVisible() is false for a widget in a hidden window.
    s.pane.show();
    ASSERT_TRUE(waitUntilExposed(&s.pane));
    VTRLDirectorySelectionView* selection = s.show();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->view()->geometry(), s.pane.rect());
    EXPECT_EQ(selection->tabView()->indexOfSelectedTab(), 0);
    EXPECT_TRUE(selection->defaultDirectoriesContainer()->isVisible()) << "the default tab shows first";
    EXPECT_TRUE(s.pane.grab().save(ShellFixtures::reviewFolder() +
                                   QStringLiteral("/directory-selection-default.png")));

    // Three quarters of the way across hits the second of the two tabs.
    QTest::mouseClick(selection->tabView(), Qt::LeftButton, {},
                      QPoint(selection->tabView()->width() * 3 / 4, selection->tabView()->height() / 2));
    ASSERT_TRUE(selection->customDirectoriesContainer()->isVisible());
    EXPECT_FALSE(selection->defaultDirectoriesContainer()->isVisible());
    EXPECT_EQ(selection->customDirectoriesContainer()->geometry(), selection->contentContainer()->rect());
    EXPECT_TRUE(s.pane.grab().save(ShellFixtures::reviewFolder() +
                                   QStringLiteral("/directory-selection-custom.png")));
}
