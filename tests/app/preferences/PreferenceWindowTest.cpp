// The preferences window: its panes' registration, the toolbar, showing and hiding a pane,
// and the window's frame around the pane shown.
#include "app/preferences/OBPreferencePane.h"
#include "app/preferences/OBPreferencePaneClasses.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/preferences/VTRLPreferencePaneBackground.h"
#include "platform/plist/Bundle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Panes are made by class name, so the same string has to be used when registering the factory and
// when adding a pane.
constexpr char kRecordingPane[] = "RecordingPane";
const QString kGeneral = QStringLiteral("GeneralPreferencePane");
const QString kWide = QStringLiteral("WidePane");

// A pane whose view has the size the test gives its nib, and that writes down what the
// window tells it.
class RecordingPane : public OBPreferencePane
{
public:
    // Both pointers are borrowed from the fixture. They are read each time a view is built or a
    // call is recorded, so their targets must outlive the pane.
    RecordingPane(const QHash<QString, QSize>* sizes, QStringList* journal)
        : m_sizes(sizes), m_journal(journal)
    {}
    // Each entry is the nib name, a space and the event, such as "WidePane update", so one journal
    // shows the order of calls across several panes.
    void update() override { *m_journal << nibName() + QStringLiteral(" update"); }
    void paneWillBeRemoved() override { *m_journal << nibName() + QStringLiteral(" removed"); }

protected:
    // The size is looked up when the view is built, not when the pane is made. The size table
    // therefore has to be filled before the first view is wanted.
    QWidget* buildView() override
    {
        auto* view = new QWidget();
        view->resize(m_sizes->value(nibName()));
        return view;
    }

private:
    const QHash<QString, QSize>* m_sizes;
    QStringList* m_journal;
};

class PreferenceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application's string tables.
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        // Clears the registry first, so that the recording class is the one class this fixture
        // registers on top of an empty start.
        OBPreferencePaneClasses::reset();
        OBPreferencePaneClasses::registerClass(QString::fromLatin1(kRecordingPane), [this] {
            return std::make_unique<RecordingPane>(&sizes, &journal);
        });
    }
    // The registered factory captures the fixture. Dropping it here keeps the static registry from
    // holding a pointer to a fixture that no longer exists.
    void TearDown() override
    {
        OBPreferencePaneClasses::reset();
        platform::Bundle::setMainBundlePath({});
    }

    // The general pane (400 × 300) and a wide one (600 × 200), in that order.
    void addPanes()
    {
        // Filled before the panes are added, because the panes read their view sizes from this
        // table.
        sizes = {{kGeneral, QSize(400, 300)}, {kWide, QSize(600, 200)}};
        // The order of adding is the order the tests rely on: the first pane is the one shown at
        // the first open. The display names are the first four letters, "Gene" and "Wide".
        for (const QString& nib : {kGeneral, kWide})
            controller.addPreferencePaneFromNibFileNamed(nib, nib.left(4), QImage(),
                                                         QString::fromLatin1(kRecordingPane));
    }
    // The window reaches its new frame some time after a pane is chosen. Tests that measure
    // geometry wait here first, and a false result means the resizing did not end in time.
    bool resized() const
    {
        return waitUntil([this] { return !controller.isResizing(); });
    }
    // Gives the identifier stored in the first checked toolbar item, or a null string when none is
    // checked, so a lost selection shows up as a mismatch.
    QString checkedItem() const
    {
        for (QAction* item : controller.toolbar()->actions()) {
            if (item->isChecked())
                return item->data().toString();
        }
        return {};
    }
    // Whether the pane's view is what the window shows.
    bool shows(const QString& nib) const
    {
        // Four things must agree: the current pane, an existing view, its parent, and a content
        // area with one direct child. The last catches a former view left behind. Visibility is
        // not asked, so the answer can be true while the window is closed.
        OBPreferencePane* pane = controller.paneForNibName(nib);
        return controller.currentPane() == pane && pane->contentView() &&
               pane->contentView()->parentWidget() == controller.contentArea() &&
               controller.contentArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() == 1;
    }

    // The controller is declared last and so destroyed first, while the sizes and the journal its
    // panes point to still exist.
    QHash<QString, QSize> sizes;
    QStringList journal;
    OBPreferenceWindowController controller;
};

} // namespace

TEST_F(PreferenceWindowTest, TheFirstOpenShowsTheFirstPaneAndSelectingWaitsForIt)
{
    addPanes();
    // Before the window was ever opened, selecting does nothing.
    controller.selectOBPrefPaneWithIdentifier(kGeneral);
    // The window and toolbar do not exist until the first open, so callers must expect null from
    // both accessors before it.
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_EQ(controller.toolbar(), nullptr);
    EXPECT_TRUE(journal.isEmpty());

    controller.open();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(shows(kGeneral));
    EXPECT_EQ(checkedItem(), kGeneral);
    EXPECT_EQ(journal, QStringList{"GeneralPreferencePane update"});

    struct Case
    {
        QString identifier;
        QString shown;
        QStringList told;
    };
    // The cases build on one another: each starts from the pane the one before left shown. The
    // first leaves the general pane, so it is told of its removal before the wide pane is updated.
    // Reordering the rows changes the expected calls.
    const Case cases[] = {
        {kWide, kWide, {"GeneralPreferencePane removed", "WidePane update"}},
        {kGeneral, kGeneral, {"WidePane removed", "GeneralPreferencePane update"}},
        {kGeneral, kGeneral, {}}, // already shown
        {QStringLiteral("NoSuchPane"), kGeneral, {}},
        {QString(), kGeneral, {}},
    };
    for (const Case& c : cases) {
        // Emptied for each case so that the journal holds the calls of this selection alone.
        journal.clear();
        controller.selectOBPrefPaneWithIdentifier(c.identifier);
        EXPECT_TRUE(shows(c.shown)) << c.identifier.toStdString();
        EXPECT_EQ(checkedItem(), c.shown) << c.identifier.toStdString();
        EXPECT_EQ(journal, c.told) << c.identifier.toStdString();
    }
}

TEST_F(PreferenceWindowTest, EveryShowingIsBracketedByUpdateAndRemoval)
{
    addPanes();
    controller.open();
    ASSERT_TRUE(resized());

    // Choosing the shown pane's item shows it again.
    journal.clear();
    // Triggering the item differs from selecting by identifier: the shown pane is removed and
    // updated again here, while selecting it by identifier calls nothing.
    controller.toolbar()->actions().constFirst()->trigger();
    EXPECT_EQ(journal, (QStringList{"GeneralPreferencePane removed", "GeneralPreferencePane update"}));
    EXPECT_TRUE(shows(kGeneral));

    // Opening the open window updates the pane.
    journal.clear();
    controller.open();
    EXPECT_EQ(journal, QStringList{"GeneralPreferencePane update"});

    // Closing keeps the window, the pane and its view; the next open shows them again.
    journal.clear();
    // Kept to prove after reopening that the same window came back and no second one was made.
    QWidget* window = controller.window();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(journal, QStringList{"GeneralPreferencePane removed"});
    // Still true with the window hidden, since the view keeps its place in the content area.
    // Closing tells the pane of its removal without taking the view out.
    EXPECT_TRUE(shows(kGeneral));
    journal.clear();
    controller.open();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(journal, QStringList{"GeneralPreferencePane update"});
    EXPECT_TRUE(shows(kGeneral));
}

TEST_F(PreferenceWindowTest, PanesAreMadeByTheirClassOrArePlainPanes)
{
    addPanes();
    struct Case
    {
        QString className;
        const char* made;
    };
    // A name without a registered class and an empty name both fall back to the plain pane; adding
    // never fails for want of a class.
    const Case cases[] = {
        {QString::fromLatin1(kRecordingPane), "RecordingPane"},
        {QStringLiteral("NoSuchPaneController"), "OBPreferencePane"},
        {QString(), "OBPreferencePane"},
    };
    for (const Case& c : cases) {
        // The class name is appended to keep the nib names distinct, since panes are found by
        // them. The empty class name gives "Pane".
        const QString nib = QStringLiteral("Pane") + c.className;
        OBPreferencePane* pane =
            controller.addPreferencePaneFromNibFileNamed(nib, QStringLiteral("Name"), QImage(), c.className);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(controller.paneForNibName(nib), pane);
        EXPECT_EQ(pane->nibName(), nib);
        EXPECT_EQ(pane->paneName(), QStringLiteral("Name"));
        // Compares two truth values, so the row fails both when a recording pane is missing and
        // when one appears where a plain pane is due.
        EXPECT_EQ(dynamic_cast<RecordingPane*>(pane) != nullptr, QByteArray(c.made) == "RecordingPane")
            << c.made;
        if (QByteArray(c.made) == "OBPreferencePane") {
            // The plain pane's view: white, 400 × 300.
            ASSERT_NE(qobject_cast<VTRLPreferencePaneBackground*>(pane->contentView()), nullptr);
            EXPECT_EQ(pane->contentView()->size(), QSize(400, 300));
        }
    }
    // The toolbar's identifiers: the nib names in registration order; none for others.
    const QStringList nibs = {kGeneral, kWide, QStringLiteral("PaneRecordingPane"),
                              QStringLiteral("PaneNoSuchPaneController"), QStringLiteral("Pane")};
    // All three lists are the same five names: the two from addPanes first, then one for each case
    // above.
    EXPECT_EQ(controller.toolbarDefaultItemIdentifiers(), nibs);
    EXPECT_EQ(controller.toolbarAllowedItemIdentifiers(), nibs);
    EXPECT_EQ(controller.toolbarSelectableItemIdentifiers(), nibs);
    EXPECT_EQ(controller.toolbarItemForItemIdentifier(QStringLiteral("NoSuchPane")), nullptr);
    EXPECT_EQ(controller.paneForNibName(QStringLiteral("NoSuchPane")), nullptr);
}

TEST_F(PreferenceWindowTest, AnEmptyNibNameLoadsNothing)
{
    // A pane made directly, without the controller, starts with no nib name, and loading it then
    // leaves the view null instead of building a default one.
    OBPreferencePane pane;
    pane.loadNib();
    EXPECT_EQ(pane.contentView(), nullptr);
    pane.setNibName(QStringLiteral("Pane"));
    pane.loadNib();
    QWidget* view = pane.contentView();
    ASSERT_NE(view, nullptr);
    // A second load keeps the existing view, so pointers to it stay good and nothing already set
    // up in it is lost.
    pane.loadNib();
    EXPECT_EQ(pane.contentView(), view);
}

TEST(PreferenceWindowGeometry, TheTopEdgeAndTheCentreStay)
{
    struct Case
    {
        QRect old;
        int oldContentWidth;
        QSize view;
        bool toolbar;
        QRect expected;
    };
    // In the first row the old centre is 100 + 400 / 2 = 300, so a 600-wide frame starts at 300 -
    // 300 = 0. The toolbar takes 378 - 300 = 78, giving a height of 200 + 78 = 278. Without a
    // toolbar the height is the view's own 200. The third row is the way back, and the last
    // changes the height alone.
    const Case cases[] = {
        {QRect(100, 50, 400, 378), 400, QSize(600, 200), true, QRect(0, 50, 600, 278)},
        {QRect(100, 50, 400, 378), 400, QSize(600, 200), false, QRect(0, 50, 600, 200)},
        {QRect(0, 50, 600, 278), 600, QSize(400, 300), true, QRect(100, 50, 400, 378)},
        {QRect(0, 50, 600, 278), 600, QSize(600, 300), true, QRect(0, 50, 600, 378)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            OBPreferenceWindowController::windowGeometryForPane(c.old, c.oldContentWidth, c.view, c.toolbar),
            c.expected);
}

TEST_F(PreferenceWindowTest, TheWindowFitsThePaneShown)
{
    addPanes();
    controller.open();
    ASSERT_TRUE(resized());
    EXPECT_EQ(controller.toolbar()->height(), 78);
    EXPECT_EQ(controller.toolbar()->objectName(), QStringLiteral("PreferenceToolbar"));
    EXPECT_FALSE(controller.toolbar()->isMovable());
    EXPECT_EQ(controller.toolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The frame of the first pane, once at rest, is the reference for the top edge and centre in
    // every step below.
    const QRect general = controller.window()->geometry();
    EXPECT_EQ(general.size(), QSize(400, 378));
    // The content area begins right under the 78-high toolbar and has the pane's exact size, so 78
    // + 300 fills the window's 378.
    EXPECT_EQ(controller.contentArea()->geometry(), QRect(0, 78, 400, 300));

    struct Step
    {
        QString pane;
        bool toolbar;
        QSize window;
    };
    // Each step starts from the frame of the one before. The wide pane gives 200 + 78 = 278 with
    // the toolbar and 200 without it.
    const Step steps[] = {
        {kWide, true, QSize(600, 278)},
        {kGeneral, true, QSize(400, 378)},
        {kWide, false, QSize(600, 200)},
        {kGeneral, false, QSize(400, 300)},
    };
    for (const Step& step : steps) {
        // Set before the pane is chosen, because the new frame is worked out from whether the
        // toolbar is showing.
        controller.toolbar()->setVisible(step.toolbar);
        controller.selectOBPrefPaneWithIdentifier(step.pane);
        ASSERT_TRUE(resized());
        const QRect now = controller.window()->geometry();
        EXPECT_EQ(now.size(), step.window) << step.pane.toStdString();
        EXPECT_EQ(now.top(), general.top()) << step.pane.toStdString();
        // Compares centres in whole pixels. The widths 400 and 600 are even, so the halves are
        // exact; an odd width would bring rounding into the comparison.
        EXPECT_EQ(now.left() + now.width() / 2, general.left() + general.width() / 2)
            << step.pane.toStdString();
        EXPECT_EQ(controller.contentArea()->size(), sizes.value(step.pane)) << step.pane.toStdString();
    }
}
