/*
 * Checks the views that list relics in the uninstall pane, from the arithmetic of a single entry
 * list up to a shown container with its blocks, clicks, menu and drawn pixels. Several layout
 * rules are static functions and are tested with plain numbers; the other tests build relics with
 * RelicsFixtures and read titles, heights and colours back from real widgets. Tests that need a
 * laid-out container go through ShownContainer, which shows the host and waits for its layout
 * before a relic is added. Later expectations build on the heights proved first, above all the 48
 * of a list with one entry.
 */
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/panes/uninstall/VTRLRelicApplicationTableCellView.h"
#include "app/panes/uninstall/VTRLRelicColumnHeaderView.h"
#include "app/panes/uninstall/VTRLRelicColumnView.h"
#include "app/panes/uninstall/VTRLRelicContentView.h"
#include "app/panes/uninstall/VTRLRelicEntryView.h"
#include "app/panes/uninstall/VTRLRelicsContainerView.h"
#include "app/panes/uninstall/VTRLRelicsContainerViewDelegate.h"
#include "core/model/VTRLRelatedFile.h"
#include "platform/widgets/Workspace.h"
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/panes/uninstall/RelicsFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using RelicsFixtures::relic;
using RelicsFixtures::relicApplication;
using RelicsFixtures::StringTableBundle;

namespace {

// The tests that use this path never create the file. The home folder in it is fixed, so the
// reveal test can compare the whole path as text on whatever machine it runs.
QUrl preferenceFile(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/home/anna/Library/Preferences/") + name);
}

// The inspected applications, by identifier.
struct RecordingDelegate : VTRLRelicsContainerViewDelegate
{
    // Kept in the order of the calls. An object that is not an application is recorded as "?", so
    // a wrong report shows up in the comparison of the lists.
    QStringList inspected;
    void relicContainerViewInspectEntry(VTRLRelicsContainerView*, const VTRLModelObjectPtr& object) override
    {
        // The cast gives null for another kind of model object, hence the check before the
        // identifier is read.
        const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(object);
        inspected << (application ? application->identifier() : QStringLiteral("?"));
    }
};

// The container as the pane holds it: the document of a bar-hosting scroll view, shown.
struct ShownContainer
{
    // Members are built in this order and destroyed in reverse, so the string table is there
    // before the views are made and outlives the host.
    StringTableBundle strings;
    VTRLBarHostingScrollView host;
    // This struct never deletes the container; the constructor hands it to the host as its
    // document view.
    VTRLRelicsContainerView* container = new VTRLRelicsContainerView;
    RecordingDelegate delegate;

    // The checks in here are EXPECT and not ASSERT because the ASSERT macros of GoogleTest return
    // from the function, which a constructor does not allow.
    explicit ShownContainer(const QSize& size = QSize(640, 400))
    {
        host.setDocumentView(container);
        container->setDelegate(&delegate);
        host.resize(size);
        host.show();
        EXPECT_TRUE(waitUntilExposed(&host));
        // An exposed window need not have its final layout yet. The tests derive columns and click
        // points from widths, so wait until the container has taken the width of the viewport.
        EXPECT_TRUE(
            waitUntil([this] { return container->width() == host.scrollArea()->viewport()->width(); }));
    }
    int viewportHeight() const { return host.scrollArea()->viewport()->height(); }
    // The block number follows the order of contentViews(), which is by file name and not by time
    // of adding. True picks the column of the relic file, false the column of its applications.
    VTRLRelicEntryView* entries(int block, bool left) const
    {
        VTRLRelicContentView* content = container->contentViews().at(block);
        return (left ? content->leftColumnView() : content->rightColumnView())->entryView();
    }
};

} // namespace

TEST(RelicsViews, EntryListsMeasureAndFindEntriesByTheirPitch)
{
    // Heights: 32 per entry, 4 between, 8 above and below; a note and 4 more under it.
    EXPECT_EQ(VTRLRelicEntryView::requiredHeightFor(0, std::nullopt), 0);
    // One entry: 8 + 32 + 8 = 48. An empty list above is 0 and not 16, so the margins count only
    // when there is an entry.
    EXPECT_EQ(VTRLRelicEntryView::requiredHeightFor(1, std::nullopt), 48);
    // Three entries have two gaps: 8 + 3 * 32 + 2 * 4 + 8 = 120.
    EXPECT_EQ(VTRLRelicEntryView::requiredHeightFor(3, std::nullopt), 120);
    EXPECT_EQ(VTRLRelicEntryView::requiredHeightFor(1, 19.5), 48 + 19.5 + 4);

    struct Case
    {
        qreal y;
        int count;
        int index;
    };
    // The pitch is 32 + 4 = 36 and the first entry starts at 8, so the index is (y - 8) / 36
    // rounded down. The gap belongs to the entry above it: 43.9 still gives 0, and 44 gives 1.
    // Above the first entry (7), at or past the end (8 + 3 * 36 = 116 would be index 3 of 3) and
    // in an empty list the answer is -1.
    const Case cases[] = {
        {8, 3, 0}, {43.9, 3, 0}, {44, 3, 1}, {7, 3, -1}, {8 + 3 * 36, 3, -1}, {100, 3, 2}, {20, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(VTRLRelicEntryView::indexOfEntryAtLocation(QPointF(30, c.y), c.count), c.index);
    }

    // The inspect button of an entry: 24 wide, 16 from the right edge, over the entry's rows.
    EXPECT_EQ(VTRLRelicEntryView::inspectButtonRect(300, 2), QRectF(260, 72, 24, 36));
    // A title gives way to the inspect button in the application column only.
    const QSizeF wide(500, 20);
    // The title is centred in its entry: 8 + (32 - 20) / 2 = 14, and one pitch lower, 50, for the
    // second. Its own width of 500 is cut to what the view leaves: 228 in the relic file's column
    // (true), 204 beside the button (false).
    EXPECT_EQ(VTRLRelicEntryView::titleRect(0, wide, 300, true), QRectF(52, 14, 300 - 16 - 52 - 4, 20));
    EXPECT_EQ(VTRLRelicEntryView::titleRect(1, wide, 300, false), QRectF(52, 50, 300 - 16 - 52 - 24 - 4, 20));
}

TEST(RelicsViews, ApplicationsAreTitledInThePreferredLanguageElseEnglishElseByIdentifier)
{
    const QVariantMap names{{"de", "Rechner"}, {"en", "Calculator"}};
    struct Case
    {
        QVariantMap names;
        QStringList languages;
        QString title;
    };
    // Languages are tried in order, and a region falls back to its language: "fr" has no name
    // here, so "de_CH" finds "de". English steps in when none of the listed languages has a name.
    // With an empty list of languages the identifier is used, even though an English name exists.
    const Case cases[] = {
        {names, {"fr", "de_CH"}, "Rechner"},    {names, {"fr"}, "Calculator"},   {names, {"de"}, "Rechner"},
        {{}, {"fr", "de"}, "com.example.calc"}, {names, {}, "com.example.calc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        const auto application = relicApplication(QStringLiteral("com.example.calc"), c.names);
        EXPECT_EQ(VTRLRelicContentView::displayNameOfApplication(*application, c.languages), c.title);
    }

    // A block titles its applications by the user's languages.
    FixtureTree fx; // a home without global preferences: the languages come from the environment
    StringTableBundle strings;
    // LANGUAGE holds a colon-separated list in order of preference. It is set before the block
    // gets its relic, because the titles are worked out from the languages in force.
    ScopedEnvironment language("LANGUAGE", "fr:de_CH");
    VTRLRelicContentView block;
    block.setRelic(relic(preferenceFile("com.example.calc.plist"),
                         {relicApplication(QStringLiteral("com.example.calc"), names)}));
    const QList<VTRLRelicEntryView::Entry> entries = block.rightColumnView()->entryView()->entries();
    // An assertion, because first() below must not be called on an empty list.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().title, QStringLiteral("Rechner"));
    EXPECT_EQ(block.leftColumnView()->headerView()->title(),
              StringTableBundle::text("_RELICS_PANE_RELIC_FILE_HEADER_TITLE_"));
    EXPECT_EQ(block.rightColumnView()->headerView()->title(),
              StringTableBundle::text("_RELICS_PANE_RELATED_APPLICATION_HEADER_TITLE_"));
}

// Folders the desktop's base folders hold share their names (~/.config/x, ~/.cache/x): a
// folder shows where it lies, a preference file its name.
TEST(RelicsViews, AFolderIsTitledWhereItLiesAFileByItsName)
{
    FixtureTree fx;
    const QString config = fx.mkdir(fx.homePath(".config/sample-game"));
    const QString cache = fx.mkdir(fx.homePath(".cache/sample-game"));
    const QString file = fx.writeFile(fx.homePath("Library/Preferences/com.example.game.plist"), "x");
    // The two folders have the same last component and differ only by their parent, which is why
    // the path with "~" for the home is expected. The preference file lies under the same home and
    // still shows its bare name.
    const std::pair<QString, QString> cases[] = {
        {config, "~/.config/sample-game"},
        {cache, "~/.cache/sample-game"},
        {file, "com.example.game.plist"},
    };
    for (const auto& [path, title] : cases) {
        VTRLRelicContentView block;
        block.setRelic(relic(QUrl::fromLocalFile(path), {relicApplication(QStringLiteral("sample-game"))}));
        const QList<VTRLRelicEntryView::Entry> entries = block.leftColumnView()->entryView()->entries();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().title, title);
    }
}

// Follows one container through its life: one relic, three relics out of order, the drawn picture,
// an overflow of the visible area, and emptied again. Each part relies on the blocks left by the
// part before it.
TEST(RelicsViews, BlocksStackFromTheTopInFileNameOrderWithLinesBetweenThem)
{
    ShownContainer shown;
    VTRLRelicsContainerView* container = shown.container;
    const auto apps = [](const QString& id) { return QList<VTRLApplicationBundlePtr>{relicApplication(id)}; };

    // The first relic sits at the top; the document fills the visible area.
    container->addRelic(relic(preferenceFile("c.plist"), apps("com.example.c")));
    ASSERT_EQ(container->contentViews().size(), 1);
    EXPECT_EQ(container->contentViews().first()->frame().top(), 0);
    EXPECT_EQ(container->height(), shown.viewportHeight());

    // Plain code-point order: "B" before "a".
    container->addRelic(relic(preferenceFile("a.plist"), apps("com.example.a")));
    container->addRelic(relic(preferenceFile("B.plist"), apps("com.example.b")));
    QStringList order;
    for (VTRLRelicContentView* block : container->contentViews())
        order << block->relic()->localizedFilename();
    // The relics were added as c, a, B, so each later one had to go in above a block already
    // there. "B" is U+0042 and "a" is U+0061; a comparison that ignores case would put "a" first.
    EXPECT_EQ(order, (QStringList{"B.plist", "a.plist", "c.plist"}));

    QList<QRectF> frames;
    for (VTRLRelicContentView* block : container->contentViews())
        frames << block->frame();
    EXPECT_EQ(frames.at(0).top(), 0);
    // The gap of 33 leaves 16 above the line, 1 for the line and 16 below it; its middle is at
    // 16.5, which is what separatorPositions() gives. Three blocks have two lines, with none above
    // the first or below the last.
    EXPECT_EQ(frames.at(1).top(), frames.at(0).bottom() + 33);
    EXPECT_EQ(frames.at(2).top(), frames.at(1).bottom() + 33);
    const QList<qreal> lines = VTRLRelicsContainerView::separatorPositions(frames);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), frames.at(0).bottom() + 16.5);
    EXPECT_EQ(lines.at(1), frames.at(1).bottom() + 16.5);

    // Drawn: the line in the middle of the gap, white above and below it on the left half;
    // the right half tinted.
    const QImage image = container->grab().toImage();
    // Saved to be looked at by a person; no check here reads the file.
    image.save(RelicsFixtures::reviewFolder() + QStringLiteral("/relics-container.png"));
    // The middle of the gap lies halfway through a pixel row, and rounding down gives the row that
    // holds the line. With 16 blank rows on either side, the samples 6 rows away are still inside
    // the gap.
    const int lineRow = int(std::floor(lines.at(0)));
    const QColor line = image.pixelColor(10, lineRow);
    EXPECT_TRUE(KitCellFixtures::nearColor(line, QColor(236, 236, 236))) << KitCellFixtures::colorText(line);
    EXPECT_EQ(image.pixelColor(10, lineRow - 6), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, lineRow + 6), QColor(Qt::white));
    // The samples at x = 10 lie in the left column. The one below is taken 4 pixels past the
    // column boundary, where the tint of the right column is expected.
    const int columnWidth = int(VTRLRelicsContainerView::relicFileColumnWidth(container->width()));
    EXPECT_TRUE(
        KitCellFixtures::nearColor(image.pixelColor(columnWidth + 4, lineRow - 6), QColor(250, 250, 250), 1));

    // The blocks' heights, the gaps and the bar below them, when that exceeds the visible area.
    for (int i = 0; i < 6; ++i)
        container->addRelic(
            relic(preferenceFile(QStringLiteral("more%1.plist").arg(i)), apps("com.example.more")));
    qreal blocks = 0;
    for (VTRLRelicContentView* block : container->contentViews())
        blocks += block->frame().height();
    // Nine blocks have eight gaps, 264 in all. With at least 48 for the entry of each block that
    // makes 696 before headers and bar, well beyond a window 400 high, so this branch of the
    // height rule is sure to be reached.
    const qreal required =
        std::ceil(blocks + 33 * (container->contentViews().size() - 1) + shown.host.barHeight());
    EXPECT_EQ(container->requiredHeight(), required);
    EXPECT_GT(required, shown.viewportHeight());
    EXPECT_EQ(container->height(), int(required));

    // Emptied, the document is the visible area's height again.
    container->removeAllRelics();
    EXPECT_TRUE(container->contentViews().isEmpty());
    EXPECT_EQ(container->height(), shown.viewportHeight());
}

// Adds two relics that differ only in their file, their application and the mark of a possible
// relic, so the plain one shows what the heights would be without the note.
TEST(RelicsViews, APossibleRelicsNoteLengthensItsBlockOnBothColumns)
{
    ShownContainer shown;
    shown.container->addRelic(relic(preferenceFile("com.example.gone.plist"),
                                    {relicApplication(QStringLiteral("com.example.gone"))}, true));
    shown.container->addRelic(relic(preferenceFile("com.example.sure.plist"),
                                    {relicApplication(QStringLiteral("com.example.sure"))}, false));
    // "gone" sorts before "sure", so the possible relic is block 0. The assertion below confirms
    // it before the rest relies on it.
    VTRLRelicContentView* possible = shown.container->contentViews().at(0);
    VTRLRelicContentView* sure = shown.container->contentViews().at(1);
    ASSERT_TRUE(possible->relic()->isPossibleRelic());
    EXPECT_EQ(possible->leftColumnView()->headerView()->title(),
              StringTableBundle::text("_RELICS_PANE_POSSIBLE_RELIC_FILE_HEADER_TITLE_"));

    VTRLRelicEntryView* left = possible->leftColumnView()->entryView();
    const QString note = StringTableBundle::text("_RELICS_PANE_POSSIBLE_RELIC_DESCRIPTION_")
                             .replace(QStringLiteral("%@"), QStringLiteral("com.example.gone.plist"));
    EXPECT_EQ(left->possibleRelicDescription(), note);
    // The 68 taken off the width matches the insets of a title, 52 on the left and 16 on the
    // right. The height of 10000 sets no limit, so the note wraps into as many lines as it needs.
    const qreal noteHeight =
        KitStyle::boundingSize(note, left->entryFont(), QSizeF(left->width() - 68, 10000)).height();
    EXPECT_GT(noteHeight, 0);
    EXPECT_EQ(left->requiredHeight(), 48 + noteHeight + 4);
    EXPECT_EQ(sure->leftColumnView()->entryView()->requiredHeight(), 48);
    // The application column has no note of its own, so its extra height further down can only
    // come from being stretched to its neighbour.
    EXPECT_EQ(possible->rightColumnView()->entryView()->possibleRelicDescription(), std::nullopt);

    // The application column is stretched to the note's column.
    const qreal header = shown.container->headerViewHeight();
    EXPECT_EQ(possible->leftColumnView()->requiredHeight(), header + 48 + noteHeight + 4);
    EXPECT_EQ(possible->rightColumnView()->height(), possible->leftColumnView()->height());
    EXPECT_EQ(possible->frame().height(), possible->leftColumnView()->requiredHeight());
    EXPECT_EQ(sure->frame().height(), header + 48);
    // The header: the title's height + 4, rounded up.
    const qreal title = KitStyle::boundingSize(QStringLiteral("Possible relic"),
                                               possible->leftColumnView()->headerView()->titleFont(),
                                               QSizeF(1e6, 1e6), KitStyle::LineBreakMode::Clip)
                            .height();
    EXPECT_EQ(header, std::ceil(title + 4));
}

TEST(RelicsViews, OnlyAnApplicationsInspectButtonReportsAndOnlyTheRelicFileHasAMenu)
{
    ShownContainer shown;
    shown.container->addRelic(relic(preferenceFile("com.example.two.plist"),
                                    {relicApplication(QStringLiteral("com.example.alpha")),
                                     relicApplication(QStringLiteral("com.example.beta"))}));
    VTRLRelicEntryView* applications = shown.entries(0, false);
    VTRLRelicEntryView* file = shown.entries(0, true);
    ASSERT_EQ(applications->entries().size(), 2);

    struct Case
    {
        const char* name;
        bool left;
        QPoint point;
        QStringList inspected;
    };
    const int w = applications->width();
    // The rectangle spans y 48 to 72 and x w - 40 to w - 16, so its centre is (w - 28, 60), inside
    // the second entry, which starts at 8 + 36 = 44.
    const QPoint second = QRectF(w - 16 - 24, 8 + 36 + 4, 24, 24).center().toPoint(); // level with the icon
    // One pitch up, at y = 24, is the button of the first entry. The button reaches 12 to each
    // side of its centre, so 14 to the left misses it by 2. At y = 4 the click falls into the
    // margin above the first entry. The last case clicks at the same distance from the right edge
    // in the relic file's column, which has no button.
    const Case cases[] = {
        {"the second entry's button", false, second, {"com.example.beta"}},
        {"the first entry's button", false, second - QPoint(0, 36), {"com.example.alpha"}},
        {"the title of the row", false, QPoint(60, second.y()), {}},
        {"left of the button", false, second - QPoint(14, 0), {}},
        {"above the first entry", false, QPoint(second.x(), 4), {}},
        {"the relic file's row", true, QPoint(file->width() - 28, 8 + 16), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate lives as long as the window, so without this a case would also see the
        // reports of earlier ones.
        shown.delegate.inspected.clear();
        QTest::mouseClick(c.left ? file : applications, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(shown.delegate.inspected, c.inspected);
    }

    // A right-click on the relic file offers one item, which reveals the file.
    QStringList revealed;
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        if (request.kind == platform::Workspace::RequestKind::SelectFile)
            revealed << request.argument;
        return true;
    });
    EXPECT_EQ(applications->menuForLocation(QPointF(30, 24)), nullptr);
    EXPECT_EQ(file->menuForLocation(QPointF(30, 4)), nullptr);
    // The event carries the position both in the view and on the screen. sendEvent() delivers it
    // at once and does not take ownership, so it can live on the stack.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(30, 24), file->mapToGlobal(QPoint(30, 24)));
    QCoreApplication::sendEvent(file, &press);
    // The menu is looked up as a child of the view after sendEvent() has returned, so opening it
    // must not block until it is closed.
    QMenu* menu = file->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), StringTableBundle::text("_REVEAL_IN_FINDER_"));
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/home/anna/Library/Preferences/com.example.two.plist")});
    // The closed menu may be deleted only when the event loop runs, so its end is waited for. This
    // also proves that repeated right-clicks do not pile up menus.
    EXPECT_TRUE(waitUntil([file] { return !file->findChild<QMenu*>(); }));

    QContextMenuEvent onApplication(QContextMenuEvent::Mouse, QPoint(30, 24),
                                    applications->mapToGlobal(QPoint(30, 24)));
    QCoreApplication::sendEvent(applications, &onApplication);
    EXPECT_EQ(applications->findChild<QMenu*>(), nullptr);
    // The hook refers to the local list of revealed files, so it has to be taken out before the
    // test returns.
    platform::Workspace::setRecordingHook({});
}

TEST(RelicsViews, ARelicRowIsGreyerUntilItsLeftoversWereSearchedAndWhiteWhenSelected)
{
    // No value leaves the related files unset, meaning not searched yet; an empty list sets them
    // to an empty set, meaning searched without a find. The row has to tell these two apart.
    const auto withFiles = [](std::optional<QList<qint64>> sources) {
        auto application = relicApplication(QStringLiteral("com.example.row"));
        application->setDisplayName(QStringLiteral("Row"));
        if (sources) {
            VTRLApplicationBundle::RelatedFiles files;
            int n = 0;
            for (const qint64 source : *sources) {
                auto file = std::make_shared<VTRLRelatedFile>();
                file->setURL(QUrl::fromLocalFile(QStringLiteral("/tmp/related%1").arg(n++)));
                file->setSource(source);
                files.insert(file);
            }
            application->setRelatedFiles(files);
        }
        return VTRLModelObject::variant(application);
    };
    const QColor half = QColor::fromRgbF(0.5, 0.5, 0.5);
    const QColor quarter = QColor::fromRgbF(0.25, 0.25, 0.25);
    struct Case
    {
        const char* name;
        std::optional<QList<qint64>> sources;
        bool selected;
        QColor color;
    };
    // Source values combine bits, as in 1 | 8. One file with such a source brings back the darker
    // quarter grey, even next to an ordinary leftover. Being selected comes before all this: the
    // last case has a plain leftover and would otherwise be half grey.
    const Case cases[] = {
        {"not searched", std::nullopt, false, quarter},
        {"searched, none found", QList<qint64>{}, false, half},
        {"searched, leftovers only", QList<qint64>{2, 4}, false, half},
        {"its own bundle found", QList<qint64>{2, 1 | 8}, false, quarter},
        {"selected", QList<qint64>{2}, true, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLRelicApplicationTableCellView row;
        // No nib is loaded here, so the set-up that normally follows loading is called by hand
        // before the row gets its value.
        row.awakeFromNib();
        row.setObjectValue(withFiles(c.sources));
        row.setRowSelected(c.selected);
        // The light background is set for the selected case too, so the white text there comes
        // from the selection and not from the background style.
        row.setBackgroundStyle(VTRLTableCellView::BackgroundStyle::Light);
        ASSERT_EQ(row.textFields().size(), 1);
        EXPECT_EQ(row.textFields().first()->textCell()->textColor(), c.color);
    }

    // The width: the field's left margin, its one-line text and the margin right of it,
    // whatever the row's width.
    VTRLRelicApplicationTableCellView row;
    row.awakeFromNib();
    row.setObjectValue(withFiles(std::nullopt));
    row.setFrame(QRectF(0, 0, 300, 40));
    VTRLCellViewElement* field = row.textField();
    // Brings the name from the row's object into the field, so that the text cell has something to
    // measure.
    field->applyBindings(row.objectValue());
    // With 10000 to spare the text is measured at its natural width, neither wrapped nor cut.
    const qreal text =
        field->textCell()->cellSizeForBounds(QRectF(0, 0, 10000, field->frame().height())).width();
    EXPECT_GT(text, 0);
    EXPECT_EQ(row.requiredWidth(), field->frame().x() + text + (300 - field->frame().right()));
    const double atThree = row.requiredWidth();
    row.setFrame(QRectF(0, 0, 500, 40));
    EXPECT_EQ(row.requiredWidth(), atThree);
}
