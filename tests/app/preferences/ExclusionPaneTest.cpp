// The exclusions pane: its registration, its three tabs and the switching between their
// views; the languages tab on the shared languages search; the fitting of a tab's label.
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/preferences/ExclusionTabLayout.h"
#include "app/preferences/OBPreferencePaneClasses.h"
#include "app/preferences/PreferencePaneClasses.h"
#include "app/preferences/VTRLExcludedApplicationsPreferencePaneController.h"
#include "app/preferences/VTRLExcludedDirectoriesPreferencePaneController.h"
#include "app/preferences/VTRLExclusionPreferencePaneController.h"
#include "app/preferences/VTRLLanguagesPreferencePaneController.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/search/VTRLLanguagesSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString text(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

// Only direct children count, so the controls inside a tab's view stay out, and a list of one view
// proves that the previous one was taken away.
QWidgetList childrenOf(QWidget* container)
{
    return container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// The application's texts, a home whose user reads German and English, and the pane made
// as the preferences window's registration makes it.
class ExclusionPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        // The folder has to exist before the preferences file can be written into it.
        fx.mkdir(fx.homePath("Library/Preferences"));
        ASSERT_TRUE(
            platform::PropertyList::writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                                              QVariantMap{{"AppleLanguages", QStringList{"de", "en"}}}));
        // Clearing the registry first means that make() finds only what the registration below
        // puts there.
        OBPreferencePaneClasses::reset();
        registerPreferencePaneClasses();
        made = OBPreferencePaneClasses::make(QStringLiteral("VTRLExclusionPreferencePaneController"));
        // The registry hands out the base type. The cast gives null for a missing or different
        // class, which the next check turns into a fatal failure before any use.
        pane = dynamic_cast<VTRLExclusionPreferencePaneController*>(made.get());
        ASSERT_NE(pane, nullptr);
        // The name has to be set before loadNib(), which builds the views from it.
        pane->setNibName(QStringLiteral("ExclusionPreferencePane"));
        pane->loadNib();
    }
    void TearDown() override
    {
        // The pane goes before the shared manager whose languages search it uses. From here on the
        // raw pane pointer must not be used.
        made.reset();
        VTRLPathSearchControllerManager::destroy();
        OBPreferencePaneClasses::reset();
        platform::Bundle::setMainBundlePath({});
    }

    // Returns the shared search that the languages tab edits, so a click in the tab can be checked
    // here without going through the tab.
    VTRLLanguagesSearchController* languagesSearch() const
    {
        return VTRLPathSearchController::controller<VTRLLanguagesSearchController>();
    }
    // The file lists the marked languages only: unmarking one removes its code, and unmarking all
    // leaves the list empty.
    QStringList storedCodes() const
    {
        return VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
                   QStringLiteral("DefaultSystemLanguageCodes"))
            .toStringList();
    }

    FixtureTree fx;
    DialogFixture dialogs;
    // Owns the pane; the pointer below only gives typed access to the same object.
    std::unique_ptr<OBPreferencePane> made;
    VTRLExclusionPreferencePaneController* pane = nullptr;
};

} // namespace

TEST_F(ExclusionPaneTest, ThreeTabsSwitchTheContainerToTheirControllersViews)
{
    VTRLTabView* tabs = pane->tabView();
    ASSERT_NE(tabs, nullptr);
    const QStringList labels = {text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_TITLE_"),
                                text("_EXCLUDED_APPLICATIONS_PREFERENCE_PANE_TITLE_"),
                                text("_LANGUAGES_PREFERENCE_PANE_TITLE_")};
    // Fatal, because the loops and at() calls that follow rely on there being three tabs.
    ASSERT_EQ(tabs->numberOfTabs(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tabs->tabLabelAtIndex(i), labels.at(i));
    const QList<VTRLExclusionTabController*> controllers = pane->controllers();
    ASSERT_EQ(controllers.size(), 3);
    EXPECT_EQ(controllers.at(0), pane->excludedDirsPrefPaneController());
    EXPECT_EQ(controllers.at(1), pane->excludedAppsPrefPaneController());
    EXPECT_EQ(controllers.at(2), pane->languagesPreferenceController());

    // The first tab shows at once; a press on another tab puts its view in its place.
    EXPECT_EQ(tabs->indexOfSelectedTab(), 0);
    EXPECT_EQ(childrenOf(pane->container()), QWidgetList{controllers.at(0)->view()});
    // A widget counts as visible only when its ancestors are shown, so the visibility checks in
    // the loop need this.
    pane->contentView()->show();
    // Tab 0 is selected at the start, so this order makes every click a real change and ends with
    // a return to the first view.
    for (int index : {2, 1, 0}) {
        // The click point comes from the tab view's own geometry, the centre of one of three
        // columns, so it follows the layout and the width of the labels.
        const QRectF box = VTRLTabView::boxRect(QRectF(tabs->rect()));
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          VTRLTabView::columnRect(box, 3, index).center().toPoint());
        EXPECT_EQ(tabs->indexOfSelectedTab(), index);
        EXPECT_EQ(childrenOf(pane->container()), QWidgetList{controllers.at(index)->view()}) << index;
        EXPECT_TRUE(controllers.at(index)->view()->isVisible());
    }
}

TEST_F(ExclusionPaneTest, TheLanguagesTabEditsTheSearchsMarks)
{
    VTRLLanguagesPreferencePaneController* languages = pane->languagesPreferenceController();
    languages->update();
    EXPECT_EQ(languages->descriptionLabel()->text(),
              text("_LANGUAGES_PREFERENCE_PANE_PREFERED_LANGUAGES_DESCRIPTION"));
    EXPECT_EQ(languages->resetButton()->text(), text("_RESET_"));
    EXPECT_EQ(languages->deselectAllButton()->text(), text("_UNMARK_ALL_"));
    // Both values are in the parent's coordinates, so equality means that the button ends flush
    // with the right edge.
    EXPECT_EQ(languages->resetButton()->geometry().right(),
              languages->resetButton()->parentWidget()->rect().right());

    pane->contentView()->show();
    const QRectF tabs = VTRLTabView::boxRect(QRectF(pane->tabView()->rect()));
    QTest::mouseClick(pane->tabView(), Qt::LeftButton, {},
                      VTRLTabView::columnRect(tabs, 3, 2).center().toPoint());
    ASSERT_EQ(pane->tabView()->indexOfSelectedTab(), 2);
    pane->contentView()->grab().save(shellReviewFolder() + "/preferences-exclusions-languages.png");

    // Every language of the search, by name as people read them.
    const QVariantList rows = languages->preferedLanguagesController()->arrangedObjects();
    ASSERT_EQ(rows.size(), languagesSearch()->preferedLanguages().size());
    // With fewer rows the order check below would prove little or nothing.
    ASSERT_GT(rows.size(), 2);
    // Comparing neighbours is enough for the whole order; zero is allowed, so equal names may
    // stand next to each other.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_LE(
            StringAdditions::localizedCaseInsensitiveCompare(rows.at(i - 1).toMap().value("name").toString(),
                                                             rows.at(i).toMap().value("name").toString()),
            0)
            << i;
    // Stays -1 when no row has the code, which the check after the loop catches before the value
    // is used as a row.
    int french = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).toMap().value("languageCode") == "fr")
            french = i;
    ASSERT_GE(french, 0);
    // A mark means that the language is not one the user reads: French is marked, while German,
    // from the user's list, is not.
    EXPECT_TRUE(languagesSearch()->isPreferedLanguage("fr"));
    EXPECT_FALSE(languagesSearch()->isPreferedLanguage("de"));

    // A click on French's box unmarks it and stores that at once; a click on the row's
    // name selects nothing.
    VTRLTableView* table = languages->languagesTable();
    // The row may lie below the visible part, and a click can only hit what is inside the
    // viewport.
    table->scrollTo(table->indexAtRow(french, 0));
    VTRLTableCellView* boxView = table->viewAtColumnRow(0, french, true);
    ASSERT_NE(boxView, nullptr);
    // The check box's frame is relative to its cell, so the cell's origin is added to get a point
    // in the viewport.
    const QPointF box =
        boxView->frame().topLeft() + boxView->elementWithIdentifier("checkBox")->frame().center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.toPoint());
    EXPECT_FALSE(languagesSearch()->isPreferedLanguage("fr"));
    EXPECT_FALSE(storedCodes().contains("fr"));
    // Japanese is still stored, so the click took out one code and did not clear the list.
    EXPECT_TRUE(storedCodes().contains("ja"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->indexAtRow(french, 1)).center());
    EXPECT_TRUE(table->selectedRowIndexes().isEmpty());
    EXPECT_TRUE(languages->preferedLanguagesController()->selectedObjects().isEmpty());

    QTest::mouseClick(languages->deselectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(storedCodes().isEmpty());
    // The languages themselves stay in the search; only their marks are gone.
    for (const auto& entry : languagesSearch()->preferedLanguages())
        EXPECT_FALSE(entry.marked) << entry.languageCode.toStdString();

    QTest::mouseClick(languages->resetButton(), Qt::LeftButton);
    // Only the part before the underscore is compared: a code such as "en_GB" gives "en" and stays
    // unmarked with English, while "pt_BR" gives "pt" and is marked.
    for (const auto& entry : languagesSearch()->preferedLanguages())
        EXPECT_EQ(entry.marked, !QStringList({"de", "en"}).contains(entry.languageCode.section('_', 0, 0)))
            << entry.languageCode.toStdString();

    // While shown the list follows the search; afterwards it does not.
    languages->preferedLanguagesController()->setContent({});
    // The rows were just emptied by hand, so they can only come back if the tab hears the search
    // reload.
    languagesSearch()->loadPreferedLanguages();
    EXPECT_EQ(languages->preferedLanguagesController()->arrangedObjects().size(), rows.size());
    // Ends the tab's link to the search; the same emptying and reloading must now leave the rows
    // empty.
    languages->willbeRemoved();
    languages->preferedLanguagesController()->setContent({});
    languagesSearch()->loadPreferedLanguages();
    EXPECT_TRUE(languages->preferedLanguagesController()->arrangedObjects().isEmpty());
}

TEST(ExclusionTabLayout, TheLabelGrowsDownIntoTheContainerOnlyWhenItsTextNeedsMore)
{
    // These frames count y from the bottom of the view, so growing downwards lowers y while the
    // height rises.
    const ExclusionTabLayout::Frames nib = ExclusionTabLayout::nibFrames();
    EXPECT_EQ(ExclusionTabLayout::fitLabel(nib, nib.label.height()), nib);
    // A text that needs 10 less leaves the frames as they are, so a short label does not move the
    // container.
    EXPECT_EQ(ExclusionTabLayout::fitLabel(nib, nib.label.height() - 10), nib) << "never shrinks";

    const ExclusionTabLayout::Frames fitted = ExclusionTabLayout::fitLabel(nib, nib.label.height() + 20);
    EXPECT_EQ(fitted.view, nib.view);
    // The label keeps its top edge and reaches 20 lower; the container keeps its bottom.
    EXPECT_EQ(fitted.label,
              QRectF(nib.label.x(), nib.label.y() - 20, nib.label.width(), nib.label.height() + 20));
    // The container keeps its y, which is its bottom edge, and loses the 20 in height, so its top
    // sinks as far as the label's lower edge.
    EXPECT_EQ(fitted.container, QRectF(nib.container.x(), nib.container.y(), nib.container.width(),
                                       nib.container.height() - 20));
    // In widgets: the label at the view's top, the container right under it.
    const QRect label = ExclusionTabLayout::flipped(fitted.label, fitted.view.height());
    const QRect container = ExclusionTabLayout::flipped(fitted.container, fitted.view.height());
    // Flipping turns the distance from the bottom into one from the top: the view's height less
    // the label's y and height.
    EXPECT_EQ(label.top(), int(fitted.view.height() - nib.label.y() - nib.label.height()));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the added 1.
    EXPECT_EQ(container.bottom() + 1, int(fitted.view.height()));
    EXPECT_LE(label.bottom(), container.top());
}
