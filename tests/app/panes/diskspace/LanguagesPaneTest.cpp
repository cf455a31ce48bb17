// The localizations pane over fixture applications with localization folders, with the real
// languages search and the panes' test seams: what Delete hands over and how the lists follow
// a batch, the row menu, the placeholders, the two modes and the texts it shows.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/diskspace/VTRLLanguagesPaneController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/svg/SVGData.h"

#include "core/model/VTRLLanguage.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLLanguagesSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"

#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using Pane = VTRLLanguagesPaneController;

namespace {

// The path that open() looks up in the window's switcher. If no description or no controller class
// is found under it, open() returns null and the test stops at its ASSERT_NE.
constexpr char kPanePath[] = "more.freeDiskSpace.languages";
constexpr char kCounterKey[] = "languagesDeleteCount";

// Expected texts are looked up by key, so rewording a translation does not break a comparison.
// Whether a key has a translation at all has to be checked apart, as the tests do by looking for a
// leading underscore.
QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// A bar button's state once its bindings have looked at their values again.
bool becomes(const VTRLButtonBarButton* button, bool enabled)
{
    // This ends as soon as the state matches, so a button that is in the wanted state already
    // passes at once. A test that wants to see a change first brings the button into the other
    // state.
    return waitUntil([&] { return button->isEnabled() == enabled; });
}

// The result is null when the object is not a language. codes(), entry() and tickLanguages() use
// it unchecked because they pass entries of the languages list; packsOf() checks it because its
// code may not be listed.
std::shared_ptr<VTRLLanguage> languageOf(const QVariant& object)
{
    return std::dynamic_pointer_cast<VTRLLanguage>(VTRLModelObject::fromVariant(object));
}

// The main window, the pane classes, the test seams, the real languages search over the
// fixture tree (the user reads German and English: every other language starts ticked) and
// a container of 800 × 500 for the pane.
class LanguagesPane : public testing::Test
{
protected:
    // The preferences, the defaults domain and the pane classes have to be in place before open()
    // creates a pane. The container's 800 × 500 is the size the geometry expectations count on: a
    // strip of 33 and a split of 467 make up the 500.
    LanguagesPane()
    {
        platform::UserDefaults::setStandardDomain(QStringLiteral("com.vantrel.tests.languagespane"));
        fx.mkdir(fx.homePath("Library/Preferences"));
        platform::PropertyList::writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                                          QVariantMap{{"AppleLanguages", QStringList{"de", "en"}}});
        registerPaneControllerClasses();
        container.resize(800, 500);
        container.show();
    }
    // The order matters: the pane is told that it closes and is destroyed first, then what is
    // still queued gets delivered while the search controllers exist, and after that the shared
    // state goes. The controllers, classes and defaults domain are reached through static
    // functions, so whatever stayed would reach the next test.
    ~LanguagesPane() override
    {
        close();
        serveWhatIsQueued();
        VTRLPathSearchControllerManager::destroy();
        VTRLPaneControllerClasses::reset();
        platform::UserDefaults::setStandardDomain(QString());
    }

    // An application <folder>/<name>.app whose English stays and whose other localizations
    // may go.
    QString makeApp(const QString& folder, const QString& name, const QStringList& localizations)
    {
        // For {"fr", "ja"} this makes en.lproj, fr.lproj and ja.lproj under Contents/Resources.
        // Each gets a strings file with some content, which gives the packs the size above zero
        // that one test asserts.
        const QString app = fx.makeApplication(folder, name, "com.example." + name, "1.0",
                                               {{"CFBundleDevelopmentRegion", "en"}});
        for (const QString& l : QStringList{"en"} + localizations)
            fx.writeFile(app + "/Contents/Resources/" + l + ".lproj/Localizable.strings", "\"k\" = \"t\";\n");
        return app;
    }
    // This lies at root/Applications below the fixture's base. Applications made in fx.base() +
    // "/dropped" are outside it, so the search over all applications does not list them and they
    // come in only as a passed item.
    QString applications() const { return fx.path("/Applications"); }

    // Without an item the pane is created for all applications, with one for the passed
    // applications. Call close() before opening a second time: assigning to holder destroys the
    // former pane without its willBeClosed().
    Pane* open(const QVariant& item = QVariant())
    {
        const VTRLPaneDescriptionPtr description =
            main.switcher->paneDescriptionForPath(QLatin1String(kPanePath));
        if (!description || !description->paneControllerClass())
            return nullptr;
        holder = (item.isValid()
                      ? description->paneControllerClass()->initWithContainer(&container, description, item)
                      : description->paneControllerClass()->initWithContainer(&container, description));
        return pane();
    }
    // Null while nothing is open or when the controller is of another class. The helpers below
    // dereference it unchecked, so a test asserts the result of open() before it calls them.
    Pane* pane() const { return dynamic_cast<Pane*>(holder.get()); }
    // Calling this again does nothing, so the destructor can call it after a test that has closed
    // the pane or reset the holder itself.
    void close()
    {
        if (!holder)
            return;
        holder->willBeClosed();
        holder.reset();
    }

    // All applications: the search has run and its reports have reached the pane.
    bool searched() const
    {
        // didRun() rules out the time before a run and isRunning() the time during one. The
        // reports may still be queued when both are satisfied, so the queue is served before the
        // lists are read.
        VTRLLanguagesSearchController* search = pane()->search();
        return waitUntil([search] { return search->didRun() && !search->isRunning(); }) &&
               serveWhatIsQueued();
    }
    // Passed applications: the scan's answer is shown, as entries or as the placeholder.
    bool scanned() const
    {
        // Either result ends the wait. Without the placeholder as the second one, an application
        // that has nothing but English would be waited for in vain, as its list stays empty.
        return waitUntil([this] {
                   return !pane()->languagesController()->arrangedObjects().isEmpty() ||
                          PaneOverlays::isShown(pane()->languagesPlaceholderView());
               }) &&
               serveWhatIsQueued();
    }

    // The listed languages' codes, in the list's order.
    QStringList codes() const
    {
        // Nothing is sorted or merged here, so a comparison with {"fr", "ko"} checks the order of
        // the list and also that no language is listed twice.
        QStringList listed;
        for (const QVariant& object : pane()->languagesController()->arrangedObjects())
            listed << languageOf(object)->code();
        return listed;
    }
    // An invalid variant stands for a code that is not listed.
    QVariant entry(const QString& code) const
    {
        for (const QVariant& object : pane()->languagesController()->arrangedObjects())
            if (languageOf(object)->code() == code)
                return object;
        return {};
    }
    // The packs a language holds, as paths relative to the fixture's base, sorted.
    QStringList packsOf(const QString& code) const
    {
        // A language that is not listed gives an empty list. The sorting makes the result
        // independent of the order in which the applications were passed or found.
        QStringList packs;
        if (const auto language = languageOf(entry(code)))
            for (const VTRLPathPtr& pack : language->packs())
                packs << QDir(fx.base()).relativeFilePath(pack->url().toLocalFile());
        packs.sort();
        return packs;
    }
    // This selects the language's row, which decides what the packs table shows. It is not a tick:
    // deleteLanguages() goes by the ticks and not by the selected row.
    void showLanguage(const QString& code) const
    {
        pane()->languagesController()->setSelectedObjects({entry(code)});
    }
    // Ticks exactly these languages, as their check boxes would.
    void tickLanguages(const QStringList& ticked) const
    {
        // Languages missing from the argument are unticked, so the call does not add to earlier
        // ticks, and an empty list clears them all. selectLanguage(), the pane's action for a
        // changed tick, follows once after the whole list is set.
        for (const QVariant& object : pane()->languagesController()->arrangedObjects())
            languageOf(object)->setSelected(ticked.contains(languageOf(object)->code()));
        pane()->selectLanguage();
    }
    // The batch's packs relative to the fixture's base.
    QStringList batchPaths(const PaneTestSeams::Batch& batch) const
    {
        QStringList paths;
        for (const QString& path : batch.paths())
            paths << QDir(fx.base()).relativeFilePath(path);
        paths.sort();
        return paths;
    }

    // Members are destroyed in reverse order: a pane still held goes first, then its container,
    // the seams and the main window, and the fixture tree last. Keep holder below the things a
    // pane uses.
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    QWidget container;
    std::unique_ptr<VTRLPaneController> holder;
};

} // namespace

// With 800 and a divider of 1, 799 pixels are left: the first half is 399.5 rounded up to 400 and
// the second gets the remaining 399. A width of 0 would leave -1, and both halves are 0 instead of
// negative.
TEST(LanguagesPaneLayout, EachHalfIsHalfTheWidthLessTheDividerRounded)
{
    const struct
    {
        int width;
        int divider;
        std::pair<int, int> halves;
    } cases[] = {
        {801, 1, {400, 400}},
        {800, 1, {400, 399}},
        {10, 0, {5, 5}},
        {0, 1, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pane::splitWidths(c.width, c.divider), c.halves) << c.width << " " << c.divider;
}

TEST_F(LanguagesPane, DeletingTickedLanguagesHandsOverTheUnionOfTheirPacksWithTheNumberOfLanguages)
{
    makeApp(applications(), "Editor", {"fr", "ja", "de"});
    makeApp(applications(), "Sorter", {"fr", "ja"});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    // Four localizations are on disk, but English is not offered, which leaves French, Japanese
    // and German.
    ASSERT_EQ(codes().size(), 3);

    // The delete button follows the ticks.
    tickLanguages({});
    EXPECT_TRUE(becomes(p->deleteLanguagesButton(), false));
    tickLanguages({"fr", "ja"});
    EXPECT_TRUE(becomes(p->deleteLanguagesButton(), true));

    // The answer has to be set before the click, because the dialog is answered within it: the
    // batch is expected on the very next line, without a wait.
    seams.answerDialogs(PaneTestSeams::Button::Confirm);
    p->deleteLanguagesButton()->click();
    ASSERT_EQ(seams.batches().size(), 1);
    const PaneTestSeams::Batch& batch = seams.batches().last();
    // Two ticked languages in two applications make four packs. Editor's de.lproj is not among
    // them, since German was left unticked.
    EXPECT_EQ(batchPaths(batch), (QStringList{"root/Applications/Editor.app/Contents/Resources/fr.lproj",
                                              "root/Applications/Editor.app/Contents/Resources/ja.lproj",
                                              "root/Applications/Sorter.app/Contents/Resources/fr.lproj",
                                              "root/Applications/Sorter.app/Contents/Resources/ja.lproj"}));
    ASSERT_EQ(seams.shownDialogs().size(), 1);
    const PaneTestSeams::ShownDialog& dialog = seams.shownDialogs().last();
    EXPECT_EQ(dialog.title, text("_LOCALIZATIONS_PANE_DELETE_DIALOG_TITLE_"));
    // The number in the message is that of the languages, 2, and not that of the four packs handed
    // over.
    EXPECT_EQ(dialog.message, KitStrings::localizedFormat(
                                  QStringLiteral("_LOCALIZATIONS_PANE_DELETE_DIALOG_MESSAGE_"), {"2"}));
    // An untranslated key would come out the same on both sides of the comparison above. Looking
    // for the number itself, and for a title without a leading underscore, catches that.
    EXPECT_TRUE(dialog.message.contains(" 2 ")) << dialog.message.toStdString();
    EXPECT_FALSE(dialog.title.startsWith('_'));

    // The search prunes its languages; the pane lists what is left.
    ASSERT_TRUE(seams.completeLastBatchWithAll());
    // The removal goes through the search here and reaches the list later, so the test waits. With
    // passed applications the pane prunes its own list, and the tests there read it at once.
    ASSERT_TRUE(waitUntil([&] { return codes() == QStringList{"de"}; })) << codes().join(",").toStdString();
    // One batch counts once, whatever number of languages or packs it held.
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 1);
}

TEST_F(LanguagesPane, BothRoadsMoveToTheTrashInThePaneAndDeleteInTheOverlay)
{
    makeApp(applications(), "Editor", {"fr", "ja"});
    makeApp(applications(), "Sorter", {"fr"});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    EXPECT_TRUE(p->moveFilesToTrash()) << "on after creation";
    // Denying leaves the tree and the lists as they are, so the four cases can run one after
    // another on the same pane. The batch is still recorded and can be looked at.
    seams.answerDialogs(PaneTestSeams::Button::Deny);
    const struct
    {
        bool moveFilesToTrash;
        bool languages;
        // The expected operation follows the setting alone: 2 while files move to the trash, 1
        // while they do not, on both roads.
        int operation;
    } cases[] = {{true, true, 2}, {true, false, 2}, {false, true, 1}, {false, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("move %1, languages %2").arg(c.moveFilesToTrash).arg(c.languages).toStdString());
        p->setMoveFilesToTrash(c.moveFilesToTrash);
        tickLanguages({"fr"});
        // Both preparations are made in each case because the roads read different things:
        // deleteLanguages() the ticked languages, deleteLanguagePacks() the ticked packs of the
        // shown language. Here both come to the same two French packs, Editor's and Sorter's.
        showLanguage("fr");
        // The seams keep the batches of the earlier cases, so the test checks that exactly one has
        // been added.
        const qsizetype before = seams.batches().size();
        if (c.languages)
            p->deleteLanguages();
        else
            p->deleteLanguagePacks();
        ASSERT_EQ(seams.batches().size(), before + 1);
        EXPECT_EQ(seams.batches().last().operation, c.operation);
        EXPECT_EQ(batchPaths(seams.batches().last()).size(), 2);
        // The packs road asks with the standard texts.
        if (!c.languages) {
            EXPECT_NE(seams.shownDialogs().last().title, text("_LOCALIZATIONS_PANE_DELETE_DIALOG_TITLE_"));
        }
        EXPECT_FALSE(seams.batches().last().confirmed);
    }
    // Cancelled batches are not counted.
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 0);
}

TEST_F(LanguagesPane, PassedApplicationsArePrunedByThePaneAndCountedOncePerBatch)
{
    const QString editor = makeApp(fx.base() + "/dropped", "Editor", {"fr", "ja", "it"});
    const QString sorter = makeApp(fx.base() + "/dropped", "Sorter", {"fr", "it"});
    Pane* p =
        open(QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(sorter), QUrl::fromLocalFile(editor)}));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(scanned());
    EXPECT_EQ(packsOf("fr"), (QStringList{"dropped/Editor.app/Contents/Resources/fr.lproj",
                                          "dropped/Sorter.app/Contents/Resources/fr.lproj"}));

    // One of French's two packs goes: French stays with the other.
    showLanguage("fr");
    ASSERT_EQ(p->languagePacksController()->arrangedObjects().size(), 2);
    // French's packs come ticked along with their language. They are cleared first so that the
    // batch can hold a single pack.
    p->unmarkAll(p->languagePacksController());
    EXPECT_TRUE(becomes(p->deleteLanguagePacksButton(), false));
    // The first arranged pack is Editor's although Sorter was passed first; the batch's path below
    // confirms it.
    const QVariant editorPack = p->languagePacksController()->arrangedObjects().first();
    // Setting the tick on the model is half of what a check box does. The pane's action has to
    // follow, as in tickLanguages().
    std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(editorPack))->setSelected(true);
    p->selectLanguagePack();
    EXPECT_TRUE(becomes(p->deleteLanguagePacksButton(), true));
    seams.answerDialogs(PaneTestSeams::Button::Confirm);
    p->deleteLanguagePacks();
    ASSERT_EQ(seams.batches().size(), 1);
    EXPECT_EQ(batchPaths(seams.batches().last()),
              QStringList{"dropped/Editor.app/Contents/Resources/fr.lproj"});
    ASSERT_TRUE(seams.completeLastBatchWithAll());
    // No wait is needed: the pane has pruned its own list by the time the batch is completed.
    EXPECT_EQ(packsOf("fr"), QStringList{"dropped/Sorter.app/Contents/Resources/fr.lproj"});
    EXPECT_EQ(p->languagePacksController()->arrangedObjects().size(), 1) << "the shown packs follow";
    {
        // French has to stay selected through the pruning. value(0) gives an invalid variant for
        // an empty selection, so a lost one fails at the assertion below instead of reading past
        // the end.
        const auto french = std::dynamic_pointer_cast<VTRLLanguage>(
            VTRLModelObject::fromVariant(p->languagesController()->selectedObjects().value(0)));
        ASSERT_NE(french, nullptr);
        const auto sorterPack = std::dynamic_pointer_cast<VTRLPath>(
            VTRLModelObject::fromVariant(p->languagePacksController()->arrangedObjects().first()));
        // This keeps the comparison that follows from passing on two sizes that are both missing
        // or both zero.
        ASSERT_GT(sorterPack->filesize().value_or(0), 0u);
        EXPECT_EQ(french->filesize(), sorterPack->filesize()) << "the language's size follows its packs";
    }
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 1);

    // Its last pack goes: French leaves the list.
    p->markAll(p->languagePacksController());
    p->deleteLanguagePacks();
    ASSERT_TRUE(seams.completeLastBatchWithAll());
    EXPECT_EQ(codes().contains("fr"), false);
    EXPECT_TRUE(p->languagePacksController()->arrangedObjects().isEmpty());
    EXPECT_TRUE(PaneOverlays::isShown(p->selectionPlaceholderView())) << "no language is selected any more";
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 2);

    // A batch that reports nothing gone changes nothing, and is counted; a cancelled one is not.
    tickLanguages({"it"});
    p->deleteLanguages();
    // The batch was confirmed but none of its paths is reported as gone. Both Italian packs
    // therefore stay, while the counter rises from 2 to 3.
    ASSERT_TRUE(seams.completeLastBatch({}));
    EXPECT_EQ(packsOf("it").size(), 2);
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 3);
    seams.answerDialogs(PaneTestSeams::Button::Deny);
    p->deleteLanguages();
    // The batch was denied, so there is nothing to complete and the seam answers false.
    EXPECT_FALSE(seams.completeLastBatchWithAll());
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 3);

    // Deleting every language empties the list: the no-results placeholder.
    seams.answerDialogs(PaneTestSeams::Button::Confirm);
    // Italian and Japanese are what is left by now, as French went with its last pack.
    p->markAll(p->languagesController());
    p->deleteLanguages();
    ASSERT_TRUE(seams.completeLastBatchWithAll());
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_TRUE(PaneOverlays::isShown(p->languagesPlaceholderView()));
}

TEST_F(LanguagesPane, TheRowMenuMarksAndUnmarksTheTableThatWasClicked)
{
    makeApp(applications(), "Editor", {"fr", "ja", "de"});
    makeApp(applications(), "Sorter", {"fr", "ja"});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    showLanguage("fr");
    VTRLTableView* languages = p->languagesTable();
    VTRLTableView* packs = p->languagePacksTable();
    ASSERT_TRUE(p->tableViewShouldOpenMenuForRow(languages, 0));
    EXPECT_FALSE(p->tableViewShouldOpenMenuForRow(languages, -1)) << "below the rows";

    // Asking for the menu is more than a query: it makes this table the one that both items act
    // on. That is why some calls below ignore the result and stand just before a trigger().
    const auto menuStates = [&](VTRLTableView* table) {
        EXPECT_EQ(p->tableViewMenuForRow(table, 0), p->contextMenu());
        return std::pair{p->markAllMenuItem()->isEnabled(), p->unmarkAllMenuItem()->isEnabled()};
    };
    // Preset: French and Japanese ticked (not the user's), German not.
    EXPECT_EQ(menuStates(languages), std::pair(true, true));
    // An item is enabled when it would change something. With both packs ticked there is nothing
    // left to mark; in a list with mixed ticks both items are enabled.
    EXPECT_EQ(menuStates(packs), std::pair(false, true)) << "both French packs are ticked";

    // Unmark all in the packs table leaves the languages as they were.
    menuStates(packs);
    p->unmarkAllMenuItem()->trigger();
    EXPECT_EQ(menuStates(packs), std::pair(true, false));
    EXPECT_EQ(p->selectedLanguagePacks().size(), 0);
    // French and Japanese keep their preset ticks although no French pack is ticked any more: a
    // change to the packs does not travel up to the languages.
    EXPECT_EQ(p->selectedLanguages().size(), 2);
    EXPECT_TRUE(becomes(p->deleteLanguagePacksButton(), false));

    // Mark all in the languages table ticks every language, and no pack.
    menuStates(languages);
    p->markAllMenuItem()->trigger();
    EXPECT_EQ(menuStates(languages), std::pair(false, true));
    EXPECT_EQ(p->selectedLanguages().size(), 3);
    // Nor does it travel down: French is ticked again by Mark all, yet its shown packs stay as
    // they were.
    EXPECT_EQ(p->selectedLanguagePacks().size(), 0);
    menuStates(languages);
    p->unmarkAllMenuItem()->trigger();
    EXPECT_EQ(menuStates(languages), std::pair(true, false));
    EXPECT_TRUE(becomes(p->deleteLanguagesButton(), false));
}

TEST_F(LanguagesPane, ThePacksSideShowsTheSelectionPlaceholderUnlessNothingWasFound)
{
    makeApp(applications(), "Editor", {"fr", "ja"});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    // Nothing selected: the placeholder over the packs table.
    EXPECT_TRUE(PaneOverlays::isShown(p->selectionPlaceholderView()));
    EXPECT_FALSE(PaneOverlays::isShown(p->languagesPlaceholderView()));
    EXPECT_EQ(p->selectionPlaceholderView()->parentWidget(), p->splitView()->widget(1));
    // It leaves the packs bar uncovered, also after a resize.
    for (const QSize& size : {QSize(), QSize(900, 640)}) {
        // The first size is invalid on purpose and stands for the pass that checks the layout as
        // it was opened; the second pass resizes the container first.
        if (size.isValid())
            container.resize(size);
        const QWidget* bar = p->languagePacksButtonBar()->parentWidget();
        // This is a function because the bar moves as the layout settles. The position is mapped
        // to the right half, the placeholder's parent, so that both values are in the same
        // coordinates.
        const auto barTop = [&] { return bar->mapTo(p->splitView()->widget(1), QPoint()).y(); };
        // bottom() is the last row inside the rectangle, so being smaller than the bar's top means
        // no overlap. The other two conditions rule out a layout that has not happened yet: an
        // empty bar, or a placeholder too low to cover a table.
        EXPECT_TRUE(waitUntil([&] {
            return !bar->size().isEmpty() && p->selectionPlaceholderView()->geometry().bottom() < barTop() &&
                   p->selectionPlaceholderView()->geometry().height() > bar->height();
        })) << p->selectionPlaceholderView()->geometry().bottom()
            << " " << barTop();
    }
    EXPECT_TRUE(p->tableViewShouldSelectRow(p->languagesTable(), 0));
    EXPECT_FALSE(p->tableViewShouldSelectRow(p->languagePacksTable(), 0)) << "only languages are selected";

    showLanguage("ja");
    EXPECT_FALSE(PaneOverlays::isShown(p->selectionPlaceholderView()));
    EXPECT_EQ(p->languagePacksController()->arrangedObjects().size(), 1);
    EXPECT_EQ(p->tableViewTypeSelectStringForTableColumnRow(p->languagesTable(), nullptr, 0),
              languageOf(p->languagesController()->arrangedObjects().first())->displayName());
    // Clearing the selection has to empty the packs table as well as bring the placeholder back.
    p->languagesController()->setSelectionIndexes({});
    EXPECT_TRUE(PaneOverlays::isShown(p->selectionPlaceholderView()));
    EXPECT_TRUE(p->languagePacksController()->arrangedObjects().isEmpty());
    // The order matters: the pane lets go of the shared search, the manager is destroyed so that
    // the results found before are not listed again, and the application is removed before a new
    // pane searches.
    close();

    // A search without results: the no-results placeholder over the split, no selection one.
    VTRLPathSearchControllerManager::destroy();
    QDir(applications() + "/Editor.app").removeRecursively();
    p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    EXPECT_TRUE(PaneOverlays::isShown(p->languagesPlaceholderView()));
    EXPECT_FALSE(PaneOverlays::isShown(p->selectionPlaceholderView()));
    EXPECT_EQ(p->languagesPlaceholderView()->parentWidget(), p->splitContainer());
    EXPECT_EQ(p->languagesPlaceholderView()->geometry(), p->splitContainer()->rect());
}

TEST_F(LanguagesPane, PassedApplicationsShowUnderTheStripAndItsButtonReturnsToAllApplications)
{
    // This application would be listed as French if the pane searched although an item was passed,
    // so the empty list below tells the two modes apart.
    makeApp(applications(), "Installed", {"fr"});
    const QString english = makeApp(fx.base() + "/dropped", "English", {});
    Pane* p = open(QUrl::fromLocalFile(english));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(scanned());
    // Nothing removable: the no-results placeholder, not the selection one, and no search.
    EXPECT_TRUE(codes().isEmpty());
    EXPECT_TRUE(PaneOverlays::isShown(p->languagesPlaceholderView()));
    EXPECT_FALSE(PaneOverlays::isShown(p->selectionPlaceholderView()));
    EXPECT_FALSE(p->search()->didRun());
    EXPECT_EQ(p->locationView()->parentWidget(), p->view());
    EXPECT_EQ(p->locationView()->geometry(), QRect(0, 0, 800, 33));
    // The strip takes the upper 33 of the 500 pixels and the split the other 467. Without a passed
    // item the split has the full height again.
    EXPECT_EQ(p->splitContainer()->geometry(), QRect(0, 33, 800, 467));
    EXPECT_EQ(p->locationView()->location().toUrl(), QUrl::fromLocalFile(english));

    // The strip's list button: all applications, searched.
    p->locationViewSelectFile(p->locationView());
    ASSERT_TRUE(searched());
    EXPECT_EQ(codes(), QStringList{"fr"});
    EXPECT_TRUE(p->passedItem().isEmpty());
    // The strip is taken out of the pane but not destroyed: it is used again when the next item is
    // passed.
    EXPECT_EQ(p->locationView()->parentWidget(), nullptr);
    EXPECT_EQ(p->splitContainer()->geometry(), QRect(0, 0, 800, 500));
    EXPECT_FALSE(PaneOverlays::isShown(p->languagesPlaceholderView()));

    // Reload searches afresh and lists each language once.
    makeApp(applications(), "Later", {"fr", "ko"});
    p->reload();
    ASSERT_TRUE(searched());
    EXPECT_EQ(codes(), (QStringList{"fr", "ko"}));
    // French is found in Installed and in Later. It stays one entry, now with two packs.
    EXPECT_EQ(packsOf("fr").size(), 2);

    // An item again: only its languages; the search's late reports stay out.
    const QString sorter = makeApp(fx.base() + "/dropped", "Sorter", {"it", "ja"});
    // The item replaces what the search has listed: Italian and Japanese come from Sorter, and
    // French and Korean have to go.
    p->updateItem(QUrl::fromLocalFile(sorter));
    ASSERT_TRUE(scanned());
    EXPECT_EQ(codes().size(), 2);
    EXPECT_FALSE(codes().contains("fr"));
    EXPECT_EQ(p->passedItem(), QList<QUrl>{QUrl::fromLocalFile(sorter)});
    EXPECT_EQ(p->splitContainer()->geometry(), QRect(0, 33, 800, 467));

    // Back once more: the search that ran before lists all it finds again.
    p->locationViewSelectFile(p->locationView());
    ASSERT_TRUE(searched());
    EXPECT_EQ(codes(), (QStringList{"fr", "ko"}));
}

TEST_F(LanguagesPane, ItsTextsAreShownInEnglish)
{
    makeApp(applications(), "Editor", {"fr"});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    p->tableViewMenuForRow(p->languagesTable(), 0);
    const QStringList shown = {
        p->deleteLanguagesButton()->barCell()->title(),
        p->deleteLanguagesButton()->toolTip(),
        p->reloadButton()->barCell()->title(),
        p->reloadButton()->toolTip(),
        p->deleteLanguagePacksButton()->barCell()->title(),
        p->deleteLanguagePacksButton()->toolTip(),
        p->markAllMenuItem()->text(),
        p->unmarkAllMenuItem()->text(),
        p->selectionPlaceholderView()->info(),
        p->languagesPlaceholderView()->info(),
    };
    // A key without a translation is shown as the key itself, and the keys start with an
    // underscore.
    for (const QString& s : shown) {
        EXPECT_FALSE(s.isEmpty());
        EXPECT_FALSE(s.startsWith('_')) << s.toStdString();
    }
    // Delete languages sits in the centre in the accent colour, Reload at the left.
    EXPECT_EQ(p->deleteLanguagesButton()->buttonAlignment(), 0);
    EXPECT_TRUE(p->deleteLanguagesButton()->useAlternateColor());
    EXPECT_EQ(p->reloadButton()->buttonAlignment(), -1);

    // Closing empties both bars.
    p->willBeClosed();
    EXPECT_TRUE(p->languagesButtonBar()->buttons().isEmpty());
    EXPECT_TRUE(p->languagePacksButtonBar()->buttons().isEmpty());
    // The holder is reset directly because close() would call willBeClosed() a second time.
    holder.reset();
}

TEST_F(LanguagesPane, CheckBoxesTickTheirEntryAndTheTablesShareTheWidth)
{
    makeApp(applications(), "Editor", {"de", "fr", "ja"});
    makeApp(applications(), "Sorter", {"fr", "it"});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(searched());
    // Each table gets half of the pane less the divider, and the divider stays put.
    const auto [first, second] = Pane::splitWidths(800, p->splitView()->handleWidth());
    EXPECT_EQ(p->splitView()->widget(0)->width(), first);
    EXPECT_EQ(p->splitView()->widget(1)->width(), second);
    // handle(1) is the divider between the two tables; Qt's handle(0) lies before the first widget
    // and is not shown.
    EXPECT_FALSE(p->splitView()->handle(1)->isEnabled());

    // A click on German's box ticks it (the user reads German: it starts unticked).
    tickLanguages({});
    ASSERT_TRUE(becomes(p->deleteLanguagesButton(), false));
    // The row is looked up because it depends on the list's order. A missing German gives -1 and
    // stops the test before the click.
    const int german = int(p->languagesController()->arrangedObjects().indexOf(entry("de")));
    ASSERT_GE(german, 0);
    // repaint() paints at once, while update() would only ask for it, so the row's check box
    // exists when the click arrives.
    p->languagesTable()->viewport()->repaint();
    const QRect row = p->languagesTable()->rectOfRow(german);
    // 15 pixels from the row's left edge is on the check box. The middle of the row, clicked
    // further down in the packs table, is beside it.
    QTest::mouseClick(p->languagesTable()->viewport(), Qt::LeftButton, {},
                      QPoint(row.x() + 15, row.center().y()));
    EXPECT_EQ(p->selectedLanguages(), QVariantList{entry("de")});
    EXPECT_TRUE(becomes(p->deleteLanguagesButton(), true));

    // The same in the packs table, which selects no row.
    showLanguage("fr");
    p->unmarkAll(p->languagePacksController());
    ASSERT_TRUE(becomes(p->deleteLanguagePacksButton(), false));
    // The table makes its rows' views as it paints them.
    p->languagePacksTable()->viewport()->repaint();
    // French has two packs, Editor's and Sorter's; this is the second row.
    const QRect pack = p->languagePacksTable()->rectOfRow(1);
    QTest::mouseClick(p->languagePacksTable()->viewport(), Qt::LeftButton, {},
                      QPoint(pack.x() + 15, pack.center().y()));
    EXPECT_EQ(p->selectedLanguagePacks().size(), 1);
    EXPECT_TRUE(becomes(p->deleteLanguagePacksButton(), true));
    // A click beside the box neither selects the pack's row nor takes the selection away from
    // French in the other table.
    QTest::mouseClick(p->languagePacksTable()->viewport(), Qt::LeftButton, {}, pack.center());
    EXPECT_TRUE(p->languagePacksController()->selectedObjects().isEmpty());
    EXPECT_EQ(p->languagesController()->selectedObjects(), QVariantList{entry("fr")});
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/diskspace");
    // Saving does not create missing folders, so the folder has to exist first. The pictures are
    // there to be looked at: the test checks that they were written, not what they show.
    QDir().mkpath(folder);
    EXPECT_TRUE(p->view()->grab().save(folder + "/languages-french-shown.png"));

    // The same with an application passed, under its strip.
    p->updateItem(QUrl::fromLocalFile(applications() + "/Sorter.app"));
    ASSERT_TRUE(scanned());
    showLanguage("it");
    // Italian's pack comes ticked, as Italian is.
    EXPECT_TRUE(becomes(p->deleteLanguagePacksButton(), true));
    EXPECT_TRUE(p->view()->grab().save(folder + "/languages-sorter-italian-shown.png"));
}
