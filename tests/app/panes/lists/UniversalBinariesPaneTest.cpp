// The universal binaries pane on fixture applications holding universal executables: the
// placeholder while the architecture remover is missing and the poll after Install, the
// general list, the item mode under its location strip, and Trim with its own question.
#include "tests/app/panes/lists/ListPaneFixtures.h"
#include "tests/support/MachOFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/VTRLLipoPalceholderView.h"
#include "app/panes/lists/VTRLUniversalBinariesPaneController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"

#include "core/files/VTRLFileManager.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLExecutableFile.h"
#include "core/search/VTRLUniversalBinariesSearchController.h"

#include "platform/binaries/FatBinary.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using ListPaneFixtures::GatedSearch;
using ListPaneFixtures::ListPaneFixture;
using machofixture::Slice;
using Pane = VTRLUniversalBinariesPaneController;
using Search = GatedSearch<VTRLUniversalBinariesSearchController>;

namespace {

constexpr char kPanePath[] = "more.freeDiskSpace.universalBinaries";
// The counter stays at 0 after a denied Trim and goes up by one for a confirmed one, however many
// items were selected and even if the trim was refused.
constexpr char kCounterKey[] = "universalBinariesDeleteCount";

// Expected texts are looked up by key just like the pane's own, so the tests do not depend on the
// wording.
QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// The architecture names of the universal file at the path, as the platform's reader sees them.
QStringList architecturesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened or parsed gives an empty list, which fails the comparison with
    // the names a test expects.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The slice table lies at the very start of a universal file: 8 bytes of header and 20 for
    // each slice in the 32-bit layout, so two slices need 48 bytes and 4096 are ample.
    const auto slices = platform::MachO::slicesFromHeader(file.read(4096));
    if (!slices)
        return {};
    QStringList names = platform::MachO::architectureNamesOfSlices(*slices);
    // Sorted so that the order of the slices in the file does not matter: x86_64 and ppc are
    // written in that order and compared as "ppc", "x86_64".
    names.sort();
    return names;
}

// Each test builds its applications first, then opens the pane, waits for the search and for
// settled(), and only then reads the list. Opening earlier would let the search run before the
// files exist.
class UniversalBinariesPane : public testing::Test
{
protected:
    void SetUp() override
    {
        VTRLFileManager::destroy();
        // The gated search has to be in place before a pane is opened, so that the pane uses it
        // and the tests can hold it back and count its runs.
        search = Search::install();
    }
    void TearDown() override
    {
        // The pane goes first, while the file manager and the check it uses are still there.
        f.close();
        // The check is static and the tests' lambdas refer to their own local flags, so one left
        // behind would read a dead variable in a later test.
        Pane::setLipoCheck({});
        Pane::setLipoPollInterval(0);
        VTRLFileManager::destroy();
    }

    // An application <folder>/<name>.app with one universal executable per entry, E1, E2, ...
    QString makeApplication(const QString& folder, const QString& name,
                            const QList<QList<Slice>>& executables)
    {
        // The identifier is derived from the name, so applications with different names in one
        // test also have different identifiers.
        const QString app = f.fx.makeApplication(folder, name, "com.example." + name);
        for (qsizetype i = 0; i < executables.size(); ++i)
            machofixture::writeExecutable(app + QStringLiteral("/Contents/MacOS/E%1").arg(i + 1),
                                          machofixture::universal(executables[i]));
        return app;
    }
    QString applications() const { return f.fx.path("/Applications"); }

    Pane* open(const QVariant& item = QVariant())
    {
        // The result is null when the path leads to no pane or to one of another class; callers
        // assert on it before going on.
        return dynamic_cast<Pane*>(f.open(QLatin1String(kPanePath), item));
    }
    Pane* pane() const { return dynamic_cast<Pane*>(f.paneHolder.get()); }

    // Waits until the pane's list is settled: no indicator and either rows or the placeholder.
    bool settled() const
    {
        // Both halves are needed, as the indicator may be absent before any result is shown. The
        // condition does not tell which run the rows came from, so after a reload a test that
        // already had rows waits for the new search to end first. Serving the queue afterwards
        // lets pending updates land before the list is read.
        return waitUntil([this] {
                   return !pane()->loadingIndicator() &&
                          (!pane()->arrayController()->arrangedObjects().isEmpty() ||
                           PaneOverlays::isShown(pane()->placeholderView()));
               }) &&
               serveWhatIsQueued();
    }

    // Selects the named items, presses Trim, answers as told and waits for the answer's work.
    bool trim(const QStringList& names, PaneTestSeams::Button answer)
    {
        // The answer is arranged before the click, because the dialog is answered as soon as it
        // turns up.
        f.seams.answerDialogs(answer);
        f.select(names);
        // The button follows the selection with a delay, and a click on a disabled button would do
        // nothing and leave the wait below to run out.
        if (!waitUntil([&] { return pane()->trimButton()->isEnabled(); }))
            return false;
        // Counted before the click, so dialogs of earlier calls do not satisfy the wait: a second
        // call starts at 1 and needs 2.
        const qsizetype shown = f.seams.shownDialogs().size();
        pane()->trimButton()->click();
        // A recorded dialog alone is not the end. Its window must be gone and the file manager
        // must have no transaction left, or the tests would look at executables that are still
        // being rewritten.
        return waitUntil([&] {
                   return f.seams.shownDialogs().size() == shown + 1 && !dialogWindowShown() &&
                          !VTRLFileManager::sharedInstance()->currentTransaction();
               }) &&
               serveWhatIsQueued();
    }
    static bool dialogWindowShown()
    {
        // The window is found by its class name among all top-level widgets, so no pointer to the
        // dialog is needed. Visibility is checked because a closed window can stay in the list
        // until it is deleted.
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
            return window->inherits("VTRLDialogWindow") && window->isVisible();
        });
    }

    ListPaneFixture f{QStringLiteral("com.vantrel.tests.universalbinariespane")};
    // Set in SetUp. The tests use it to hold the search back, to count started and ended runs and
    // to read what it was told after a Trim.
    Search* search = nullptr;
};

TEST_F(UniversalBinariesPane, GeneralModeListsFoundApplicationsWithTheirRemovableArchitectures)
{
    makeApplication(applications(), "Fat", {{machofixture::x86_64(), machofixture::ppc()}});
    // With a single slice there is nothing to remove, so this one must not be listed.
    makeApplication(applications(), "Thin", {{machofixture::x86_64()}});
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.listedNames(), QStringList{"Fat.app"});
    EXPECT_EQ(Pane::removableArchitectures(p->arrayController()->arrangedObjects().value(0)).toString(),
              "ppc");
    // The location strip is not shown; the container fills the pane.
    EXPECT_EQ(p->locationView()->parentWidget(), nullptr);
    EXPECT_EQ(p->applicationsContainer()->geometry(), p->view()->rect());
    EXPECT_FALSE(PaneOverlays::isShown(p->lipoPlaceholderView()));
    EXPECT_TRUE(p->reloadButton()->isEnabled());
    // The picture is for looking at by eye; the test itself only checks that it could be saved.
    EXPECT_TRUE(p->view()->grab().save(ListPaneFixtures::reviewFolder() + "/universal-binaries-general.png"));
}

TEST_F(UniversalBinariesPane, ReloadIsDisabledWhileTheSearchRunsAndSearchesAfresh)
{
    makeApplication(applications(), "Fat", {{machofixture::x86_64(), machofixture::ppc()}});
    // Closed before the pane opens, so the search starts but cannot finish, and the disabled
    // button and the indicator can be checked without a race.
    search->close();
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitUntil([&] { return search->started.load() == 1; }));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(p->reloadButton()->isEnabled());
    EXPECT_NE(p->loadingIndicator(), nullptr);
    search->open();
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(waitUntil([&] { return p->reloadButton()->isEnabled(); }));

    // A new application is found by the next run only: Reload forgets the last one's.
    makeApplication(applications(), "Later", {{machofixture::x86_64(), machofixture::ppc()}});
    p->reload();
    // Fat.app may still be listed from the first run and would satisfy settled() at once, so the
    // end of the second run is awaited first.
    ASSERT_TRUE(waitUntil([&] { return search->ended.load() == 2; }));
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.listedNames(), (QStringList{"Fat.app", "Later.app"}));
}

TEST_F(UniversalBinariesPane, WithoutTheRemoverOnlyItsPlaceholderShowsUntilInstallFindsIt)
{
    makeApplication(applications(), "Fat", {{machofixture::x86_64(), machofixture::ppc()}});
    // The check reads this flag afresh each time it is called, so the test can make the remover
    // turn up in the middle of the poll.
    std::atomic<bool> available{false};
    Pane::setLipoCheck([&available] { return available.load(); });
    Pane::setLipoPollInterval(10);
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(PaneOverlays::isShown(p->lipoPlaceholderView()));
    EXPECT_EQ(p->lipoPlaceholderView()->geometry(), p->view()->rect());
    EXPECT_EQ(p->lipoPlaceholderView()->button()->cell()->title(), text("_INSTALL_"));
    EXPECT_EQ(p->loadingIndicator(), nullptr);
    // Besides the missing indicator, the search itself must not have begun: the application made
    // above would otherwise be found behind the placeholder.
    EXPECT_EQ(search->started.load(), 0);
    EXPECT_FALSE(search->isRunning());
    // The button: its natural size, centred, its bottom edge 20 above the view's.
    const QRect button = p->lipoPlaceholderView()->button()->geometry();
    // QRect::bottom() is the last row inside the rectangle, one less than its lower edge. In a
    // view 500 high the edge is at 480 and bottom() gives 479.
    EXPECT_EQ(button.bottom() + 1, p->view()->height() - 20);
    // One pixel of tolerance, because halving odd sizes rounds to whole pixels.
    EXPECT_LE(std::abs(button.center().x() - p->view()->width() / 2), 1);
    EXPECT_TRUE(p->view()->grab().save(ListPaneFixtures::reviewFolder() + "/universal-binaries-lipo.png"));

    p->lipoPlaceholderView()->button()->click();
    EXPECT_TRUE(p->isWaitingForLipo());
    // Still missing: the poll goes on and nothing starts.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(search->started.load(), 0);
    available = true;
    // Nothing is clicked after the flag changes: the running poll has to notice it, take the
    // placeholder away and start the search by itself.
    ASSERT_TRUE(waitUntil([&] { return !f.listedNames().isEmpty(); }));
    EXPECT_EQ(f.listedNames(), QStringList{"Fat.app"});
    EXPECT_FALSE(p->isWaitingForLipo());
    EXPECT_FALSE(PaneOverlays::isShown(p->lipoPlaceholderView()));
}

TEST_F(UniversalBinariesPane, ClosingWhilePollingStopsThePoll)
{
    std::atomic<bool> available{false};
    Pane::setLipoCheck([&available] { return available.load(); });
    Pane::setLipoPollInterval(10);
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    p->installLipo();
    ASSERT_TRUE(p->isWaitingForLipo());
    p->willBeClosed();
    EXPECT_FALSE(p->isWaitingForLipo());
    // Turned on only after the close. A poll that was still alive would now find the remover, hide
    // the placeholder and start a search, which the checks below would show.
    available = true;
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(PaneOverlays::isShown(p->lipoPlaceholderView()));
    EXPECT_EQ(search->started.load(), 0);
    // The pane has already been told that it closes, so only the object is left to drop, and that
    // happens while the flag its check refers to still exists.
    f.paneHolder.reset();
}

TEST_F(UniversalBinariesPane, ItemModeChecksOnlyTheRoutedApplicationsUnderTheLocationStrip)
{
    // A general search would list this one, so its absence shows that only the passed item was
    // checked.
    makeApplication(applications(), "Elsewhere", {{machofixture::x86_64(), machofixture::ppc()}});
    const QString thin = makeApplication(f.fx.base() + "/dropped", "Thin", {{machofixture::x86_64()}});
    Pane* p = open(QUrl::fromLocalFile(thin));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(settled());
    // Nothing removable: the placeholder at once, no general search.
    EXPECT_TRUE(f.listedNames().isEmpty());
    EXPECT_TRUE(PaneOverlays::isShown(p->placeholderView()));
    EXPECT_EQ(p->placeholderView()->parentWidget(), p->applicationsContainer());
    EXPECT_EQ(search->started.load(), 0);
    EXPECT_EQ(p->locationView()->parentWidget(), p->view());
    // The strip takes the top 33 of the 500 rows and leaves 500 - 33 = 467 to the container.
    EXPECT_EQ(p->locationView()->geometry(), QRect(0, 0, 800, 33));
    EXPECT_EQ(p->applicationsContainer()->geometry(), QRect(0, 33, 800, 467));
    EXPECT_EQ(p->locationView()->location().toUrl(), QUrl::fromLocalFile(thin));

    // Reload checks the item again.
    machofixture::writeExecutable(thin + "/Contents/MacOS/E2",
                                  machofixture::universal({machofixture::x86_64(), machofixture::ppc()}));
    p->reload();
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.listedNames(), QStringList{"Thin.app"});
    EXPECT_FALSE(PaneOverlays::isShown(p->placeholderView()));
    EXPECT_EQ(search->started.load(), 0);

    // The strip's list button: back to the general list, searched.
    p->locationViewSelectFile(p->locationView());
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(settled());
    // Thin.app has a removable slice by now but lies in the "dropped" folder, outside the folder
    // searched here, so the general list does not hold it.
    EXPECT_EQ(f.listedNames(), QStringList{"Elsewhere.app"});
    EXPECT_TRUE(p->passedItem().isEmpty());
    EXPECT_EQ(p->locationView()->parentWidget(), nullptr);
    EXPECT_EQ(p->applicationsContainer()->geometry(), QRect(0, 0, 800, 500));
}

TEST_F(UniversalBinariesPane, UpdateItemTakesASetAsASortedListWithoutRepeats)
{
    const QString a =
        makeApplication(f.fx.base() + "/dropped", "A", {{machofixture::x86_64(), machofixture::ppc()}});
    const QString b =
        makeApplication(f.fx.base() + "/dropped", "B", {{machofixture::x86_64(), machofixture::ppc()}});
    Pane* p = open(QUrl::fromLocalFile(a));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.listedNames(), QStringList{"A.app"});
    // B, A, B goes in and A, B comes out: the repeat is dropped and the rest is sorted.
    p->updateItem(QVariant::fromValue(
        QList<QUrl>{QUrl::fromLocalFile(b), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    // The list already holds A.app from the open, so waiting for just any row would return before
    // the update took effect.
    ASSERT_TRUE(waitUntil([&] { return f.listedNames().size() == 2; }));
    EXPECT_EQ(f.listedNames(), (QStringList{"A.app", "B.app"}));
    EXPECT_EQ(p->passedItem(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_EQ(p->locationView()->location().value<QList<QUrl>>(), p->passedItem());
}

TEST_F(UniversalBinariesPane, TrimAsksWithTheRightMessageAndCountsOnlyAConfirmation)
{
    makeApplication(applications(), "One", {{machofixture::x86_64(), machofixture::ppc()}});
    makeApplication(applications(), "Two", {{machofixture::x86_64(), machofixture::ppc()}});
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(settled());
    struct Case
    {
        QStringList selected;
        QString message;
    };
    // A single item has a message of its own, without a number; two items put "2" into the general
    // one.
    const QList<Case> cases = {
        {{"One.app"}, text("_UNIVERSAL_BINARIES_PANE_TRIM_SINGLE_COMPONENT_MESSAGE_")},
        {{"One.app", "Two.app"},
         KitStrings::localizedFormat(QStringLiteral("_UNIVERSAL_BINARIES_PANE_TRIM_MESSAGE_"), {"2"})},
    };
    for (const Case& c : cases) {
        // Denying leaves the rows as they are, so the next case can select from the same list.
        ASSERT_TRUE(trim(c.selected, PaneTestSeams::Button::Deny)) << c.selected.join(",").toStdString();
        const auto& shown = f.seams.shownDialogs().last();
        EXPECT_EQ(shown.title, text("_UNIVERSAL_BINARIES_TRIM_MESSAGE_TITLE_"));
        EXPECT_EQ(shown.message, c.message);
        EXPECT_EQ(shown.buttons, 3);
        EXPECT_EQ(shown.confirmButton, text("_TRIM_"));
        EXPECT_EQ(shown.denyButton, text("_CANCEL_"));
    }
    EXPECT_EQ(f.counter(kCounterKey), 0);
    EXPECT_EQ(f.listedNames(), (QStringList{"One.app", "Two.app"}));
    EXPECT_EQ(architecturesOf(applications() + "/One.app/Contents/MacOS/E1"), (QStringList{"ppc", "x86_64"}));
}

TEST_F(UniversalBinariesPane, TrimRemovesTheSlicesKeepsWhatFailedListedAndTellsTheSearchTheRest)
{
    const QString full =
        makeApplication(applications(), "Full", {{machofixture::x86_64(), machofixture::ppc()}});
    const QString part = makeApplication(
        applications(), "Part",
        {{machofixture::x86_64(), machofixture::ppc()}, {machofixture::x86_64(), machofixture::ppc()}});
    const QString fullExecutable = full + "/Contents/MacOS/E1";
    ASSERT_EQ(::chmod(fullExecutable.toLocal8Bit().constData(), 0750), 0);
    // Giving a file to another user needs root on Linux, so without it the test stops here. The
    // unusual owner and mode would show up if the trimmed file were written anew with default
    // ones.
    ASSERT_EQ(::chown(fullExecutable.toLocal8Bit().constData(), 1234, 5678), 0);
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(settled());
    ASSERT_EQ(f.listedNames(), (QStringList{"Full.app", "Part.app"}));
    // One executable of Part goes missing after it was found: its trim fails.
    ASSERT_TRUE(QFile::remove(part + "/Contents/MacOS/E2"));

    ASSERT_TRUE(trim({"Full.app", "Part.app"}, PaneTestSeams::Button::Confirm));
    // One confirmation counts once, although two applications were selected and one of them failed
    // in part.
    EXPECT_EQ(f.counter(kCounterKey), 1);
    EXPECT_EQ(f.listedNames(), QStringList{"Part.app"});
    // The search is told once for the whole Trim, not once for each application.
    EXPECT_EQ(search->noted, QList<int>{1});
    const auto bundle = std::dynamic_pointer_cast<VTRLApplicationBundle>(
        VTRLModelObject::fromVariant(pane()->arrayController()->arrangedObjects().value(0)));
    ASSERT_TRUE(bundle);
    // E1 was trimmed and has left the bundle's list, so a further Trim would deal only with the
    // executable that failed.
    ASSERT_EQ(bundle->executableFiles().size(), 1);
    EXPECT_EQ(bundle->executableFiles().first()->url().fileName(), "E2");

    EXPECT_EQ(architecturesOf(fullExecutable), QStringList{"x86_64"});
    EXPECT_EQ(architecturesOf(part + "/Contents/MacOS/E1"), QStringList{"x86_64"});
    struct stat st
    {};
    ASSERT_EQ(::stat(fullExecutable.toLocal8Bit().constData(), &st), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
}

TEST_F(UniversalBinariesPane, AToolWhoseArchitecturesAllMayGoStaysAfterTheRefusedTrim)
{
    // Both slices are removable, so trimming them would leave a file with no architecture at all.
    // It is a plain executable and not a bundle, and is listed under its bare file name.
    const QString tool = machofixture::writeExecutable(
        applications() + "/tool", machofixture::universal({machofixture::ppc(), machofixture::ppc7400()}));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(settled());
    ASSERT_EQ(f.listedNames(), QStringList{"tool"});
    ASSERT_TRUE(trim({"tool"}, PaneTestSeams::Button::Confirm));
    // The confirmation counts even though nothing was removed.
    EXPECT_EQ(f.counter(kCounterKey), 1);
    EXPECT_EQ(f.listedNames(), QStringList{"tool"});
    // Nothing changed, so the search may be left untold or be told 0; the test accepts both.
    EXPECT_TRUE(search->noted.isEmpty() || search->noted == QList<int>{0});
    EXPECT_EQ(architecturesOf(tool), (QStringList{"ppc", "ppc7400"}));
}

} // namespace
