// The clean-up pane with the real searches over a fixture Trash (files with their
// ".trashinfo" records), log and cache folders, applications with localizations and device
// files, the real blurred overlay and the panes' test seams: the Delete button's rule, the
// total, what Delete hands over and tells afterwards, the panes opened in the overlay and
// the pane opened on an item.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLProgressIndicatingButtonCell.h"
#include "app/kit/cells/VTRLTextCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/panes/diskspace/VTRLAutoCleanUpPaneController.h"
#include "app/panes/diskspace/VTRLAutoCleanUpPaneSplitter.h"
#include "app/panes/diskspace/VTRLLanguagesPaneController.h"
#include "app/panes/lists/VTRLMobileDeviceBackupsPaneController.h"
#include "app/panes/lists/VTRLMobileDeviceFirmwarePaneController.h"
#include "app/panes/uninstall/VTRLAppDataPaneController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/overlay/VTRLBlurredOverlayView.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"

#include "core/model/VTRLLanguage.h"
#include "core/search/VTRLLogFilesSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLTemporaryFilesSearchController.h"
#include "core/search/VTRLTrashFilesSearchController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

using Pane = VTRLAutoCleanUpPaneController;

namespace {

// The statistics key read back through seams.stats(). One test expects it at 1 after a denied
// question and at 2 after a confirmed one.
constexpr char kCounterKey[] = "cleanUpDeleteCount";

QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// Where the tests save their screenshots. The folder is made on each call because saving a pixmap
// creates no folders; mkpath() also succeeds when it already exists.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/diskspace");
    QDir().mkpath(folder);
    return folder;
}

// A button whose cell is of another class reads as not spinning, since the cast gives null and the
// && stops there.
bool spins(const VTRLButton* button)
{
    const auto* cell = dynamic_cast<const VTRLProgressIndicatingButtonCell*>(button->cell());
    return cell && cell->indicatesProgress();
}

// Compares with the on state alone, so a button in any other state reads as unticked.
bool ticked(const VTRLButton* button)
{
    return button->state() == VTRLButtonCell::kOnState;
}

// The raw byte count, so that tests can check exact sums where the label shows a formatted size.
quint64 total(const Pane* pane)
{
    return pane->totalSize();
}

// Reads the red channel alone, so the result is a grey level only as long as the label's colour
// has equal channels.
double labelWhite(const VTRLTextField* label)
{
    return label->cell()->textColor().redF();
}

// The temporary files search, held in its first run until the test lets it go.
class HeldTemporaryFiles : public VTRLTemporaryFilesSearchController
{
public:
    using VTRLTemporaryFilesSearchController::VTRLTemporaryFilesSearchController;

    // Asks the manager for the plain temporary files type but passes a factory for this class, so
    // a pane that looks up the plain type later gets this object. It must therefore run before the
    // first pane is opened. Gives null when the manager returns an object of another class; the
    // callers check for that.
    static HeldTemporaryFiles* install()
    {
        return dynamic_cast<HeldTemporaryFiles*>(
            VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(
                typeid(VTRLTemporaryFilesSearchController),
                VTRLBasePathSearchController::factoryOf<HeldTemporaryFiles>()));
    }

    // Blocks the thread that runs the search, not the test's thread, which goes on checking the
    // pane meanwhile. The lock ends with the inner block, so hold() and release() stay callable
    // while the real search runs.
    void search() override
    {
        {
            std::unique_lock lock(m_mutex);
            // The predicate makes a release() that came before this wait count, and sends the
            // thread back to sleep after a spurious wake-up.
            m_opened.wait(lock, [this] { return !m_held; });
        }
        VTRLTemporaryFilesSearchController::search();
    }
    // Takes effect on a search() that has not yet passed the wait; one already inside the real
    // search is not stopped. No notification is needed, as closing the gate lets nobody go on.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    // Harmless when nothing waits, so the fixture's destructor can call it again after a test has
    // done so. The mutex is freed before the notification, so the woken thread can take it at
    // once.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    // Guarded by m_mutex. It starts open, so a pane can run this search normally until hold() is
    // called.
    bool m_held = false;
};

// The main window, the pane classes, the test seams, the real searches over the fixture tree
// (the user reads English only) and a container for the pane.
class CleanUpPane : public testing::Test
{
protected:
    // The members below are already built when this body runs. The language preference and the
    // pane classes are in place before any test calls open().
    CleanUpPane()
    {
        platform::UserDefaults::setStandardDomain(QStringLiteral("com.vantrel.tests.cleanuppane"));
        fx.mkdir(fx.homePath("Library/Preferences"));
        // Makes English the user's one language, so that the "fr" and "ja" that localizedApp()
        // writes count as removable.
        platform::PropertyList::writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                                          QVariantMap{{"AppleLanguages", QStringList{"en"}}});
        // Fills the registry from which open() gets the pane's class; without it open() returns
        // null. The destructor resets it, so no registration carries over to the next test.
        registerPaneControllerClasses();
        container.resize(900, 640);
        container.show();
    }
    // The order matters: let go of a held search, close the pane that uses the searches, deliver
    // what is queued, and only then destroy the manager.
    ~CleanUpPane() override
    {
        // A test that stops at a failed ASSERT can leave the search's thread waiting on the gate;
        // without this it would never end.
        if (held)
            held->release();
        close();
        serveWhatIsQueued();
        // After this line the pointer in held must not be used any more.
        VTRLPathSearchControllerManager::destroy();
        VTRLPaneControllerClasses::reset();
        platform::UserDefaults::setStandardDomain(QString());
    }

    // An item of the user's Trash, with its record; a name ending in "/" is a folder
    // holding a file of that size.
    QString trash(const QString& name, qsizetype bytes)
    {
        // "Photos/" with 1000 bytes becomes the folder "Photos" holding the file "inside" of 1000
        // bytes, while "report.pdf" is written as a plain file. Either way the Trash gets one
        // item.
        const bool folder = name.endsWith('/');
        const QString item = folder ? name.chopped(1) : name;
        const QString files = fx.homePath(".local/share/Trash/files/" + item);
        fx.writeFile(folder ? files + "/inside" : files, QByteArray(bytes, 'x'));
        // The record is named after the item without its slash. Its path is percent-encoded, but
        // "/" is exempt so that the separators stay readable as such.
        fx.writeFile(fx.homePath(".local/share/Trash/info/" + item + ".trashinfo"),
                     "[Trash Info]\nPath=" + QUrl::toPercentEncoding(fx.homePath("Documents/" + item), "/") +
                         "\nDeletionDate=2026-11-02T18:45:00\n");
        // The item's own path in the Trash, for a folder as well, not that of the file inside.
        return files;
    }
    // Returns the file's path, so that a test can remove the file behind the pane's back.
    QString logFile(const QString& name, qsizetype bytes)
    {
        return fx.writeFile(fx.homePath("Library/Logs/" + name), QByteArray(bytes, 'l'));
    }
    // Returns the path of cache.db, not of the folder around it. The folder is what the tests
    // expect as the found item, so a test that needs it takes the path's parent.
    QString cache(const QString& name, qsizetype bytes)
    {
        return fx.writeFile(fx.homePath("Library/Caches/" + name + "/cache.db"), QByteArray(bytes, 'c'));
    }
    // An application in /Applications whose English stays and whose other localizations
    // may go.
    void localizedApp(const QString& name, const QStringList& localizations)
    {
        // English is both the development region and, through the loop below, a folder of its own.
        // {"fr", "ja"} therefore yields three .lproj folders, of which two may go.
        const QString app = fx.makeApplication(fx.path("/Applications"), name, "com.example." + name, "1.0",
                                               {{"CFBundleDevelopmentRegion", "en"}});
        for (const QString& l : QStringList{"en"} + localizations)
            fx.writeFile(app + "/Contents/Resources/" + l + ".lproj/Localizable.strings", "\"k\" = \"t\";\n");
    }
    // One backup and one firmware image, which makes the matching buttons of the clean-up view
    // usable and gives each list an entry at index 0.
    void deviceFiles()
    {
        fx.writeFile(fx.homePath("Library/Application Support/MobileSync/Backup/00008030-001A/Manifest.db"),
                     QByteArray(5000, 'b'));
        fx.writeFile(fx.homePath("Library/MobileDevice/Software Images/Phone_17.2_Restore.ipsw"),
                     QByteArray(7000, 'f'));
    }

    // Builds the pane through its registered class, as a valid item picks the overload that takes
    // one. Close an open pane first: assigning holder destroys the old one without its
    // willBeClosed(). The result is owned by holder and is null when the class is not registered
    // or is another one.
    Pane* open(const QVariant& item = QVariant())
    {
        const VTRLPaneDescriptionPtr description =
            main.switcher->paneDescriptionForPath(QStringLiteral("cleanUp"));
        if (!description || !description->paneControllerClass())
            return nullptr;
        holder = item.isValid()
                     ? description->paneControllerClass()->initWithContainer(&container, description, item)
                     : description->paneControllerClass()->initWithContainer(&container, description);
        return pane();
    }
    // Null after close() and before the first open(), so the helpers below that use it need an
    // open pane.
    Pane* pane() const { return dynamic_cast<Pane*>(holder.get()); }
    // Tells the pane before destroying it, then delivers queued events so that nothing meant for
    // the old pane is left for the next one. A second call does nothing, so the destructor may
    // follow a test's own close().
    void close()
    {
        if (!holder)
            return;
        holder->willBeClosed();
        holder.reset();
        serveWhatIsQueued();
    }

    // Both conditions are needed: a search that has not started is not running either. A run that
    // was cut short also passes; didCompleteRun() tells the two apart.
    static bool searched(VTRLPathSearchController* search)
    {
        return waitUntil([search] { return search->didRun() && !search->isRunning(); });
    }
    // Every search but the held one has run and its reports have reached the pane.
    bool searched() const
    {
        // The held search is skipped because waiting for it would time out while its gate is
        // closed. A test that has released it waits for it with searched(held).
        for (VTRLPathSearchController* search : pane()->searchControllers())
            if (search != held && !searched(search))
                return false;
        // The searches' flags can change before their reports are handled on this thread, so the
        // pane's labels and ticks can be relied on only after this.
        return serveWhatIsQueued();
    }
    // Start: the clean-up view has slid in (and the searches have started).
    bool slidIn() const
    {
        // The welcome view losing its parent marks the end of the slide, so this works only for a
        // pane opened without an item, which starts with that view.
        pane()->startCleanUp();
        return waitUntil(
            [this] { return !pane()->isAnimating() && !pane()->descriptionView()->parentWidget(); });
    }
    // ... and the searches have run.
    bool started() const { return slidIn() && searched(); }
    // Looked up afresh on each call, so it turns null once the overlay has been deleted; do not
    // keep the pointer across a close.
    VTRLBlurredOverlayView* overlay() const { return container.findChild<VTRLBlurredOverlayView*>(); }
    bool overlayOpened() const
    {
        // Waits for the opening animation as well, so that geometry, title and content are checked
        // in their final state.
        return waitUntil([this] { return overlay() && !overlay()->isAnimating(); });
    }
    // Closes through the overlay's own close button as sender. False when no overlay is shown, so
    // a test cannot pass by closing nothing.
    bool overlayClosed() const
    {
        VTRLBlurredOverlayView* shown = overlay();
        if (!shown)
            return false;
        shown->closeOverlay(shown->closeButton());
        // The overlay has to be gone from the container, not just hidden, before the pane's opener
        // buttons are checked.
        return waitUntil([this] { return !overlay(); }) && serveWhatIsQueued();
    }
    // The batch's items relative to the home.
    QStringList batchPaths(const PaneTestSeams::Batch& batch) const
    {
        QStringList paths;
        for (const QString& path : batch.paths())
            paths << QDir(fx.home()).relativeFilePath(path);
        // Sorted so that the expected lists do not depend on the order in which the pane collects
        // its kinds.
        paths.sort();
        return paths;
    }

    // Opens the pane once (every kind counted), closes it, then opens it again while the
    // temporary files are counted afresh and held at that: the pane shown, or null.
    Pane* reopenWhileTheTemporaryFilesCount()
    {
        // Has to come before the first open(), or the pane would get the plain search.
        held = HeldTemporaryFiles::install();
        if (!held || !open() || !started())
            return nullptr;
        close();
        // Invalidated so that its earlier result no longer counts, then held before the pane
        // opens: the gate has to be closed by the time Start sets the searches going.
        held->invalidate();
        held->hold();
        Pane* p = open();
        // Uses slidIn() and not started(), which would wait for searches that may be queued behind
        // the held one. isRunning() then shows that the search has reached its run and is not
        // merely queued.
        if (!p || !slidIn() || !waitUntil([this] { return held->isRunning(); }))
            return nullptr;
        return p;
    }

    // The order of these members matters: they are destroyed from last to first, so the pane in
    // holder goes before the container it sits in, and the fixture tree goes last.
    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    QWidget container;
    std::unique_ptr<VTRLPaneController> holder;
    // Not owned. Null in tests that do not install it, and searched() then waits for all the
    // searches.
    HeldTemporaryFiles* held = nullptr;
};

} // namespace

TEST(CleanUpPaneSplitter, GreyAboveWhiteBelowFadingOutAtBothEnds)
{
    // The odd width gives an exact middle: pixels run from 0 to 200 with 100 in the centre, and
    // rows from 0 to 10.
    const QImage image = VTRLAutoCleanUpPaneSplitter::image(QSize(201, 11));
    ASSERT_FALSE(image.isNull());
    const struct
    {
        QPoint at;
        // Compared only where the alpha is 255. A fully transparent pixel has no meaningful
        // colour, and the half-transparent one gets its own check after the loop.
        int grey;
        // Matches a straight ramp from the edge to the middle: at x = 50 it is 255 * 50 / 100 =
        // 127.5, so about 128.
        int alpha;
    } cases[] = {
        {{100, 0}, VTRLAutoCleanUpPaneSplitter::kTopWhite, 255},
        {{100, 10}, 255, 255},
        {{0, 0}, 0, 0},
        {{200, 10}, 0, 0},
        {{50, 0}, 0, 128},
    };
    for (const auto& c : cases) {
        const QColor pixel = image.pixelColor(c.at);
        EXPECT_NEAR(pixel.alpha(), c.alpha, 3) << c.at.x() << "," << c.at.y();
        if (c.alpha == 255) {
            EXPECT_NEAR(pixel.red(), c.grey, 3) << c.at.x() << "," << c.at.y();
        }
    }
    // Half-way along, the shade keeps its grey at half the alpha.
    EXPECT_NEAR(image.pixelColor(50, 0).red(), VTRLAutoCleanUpPaneSplitter::kTopWhite, 4);
    // A size without width gives a null image, so callers have to expect one.
    EXPECT_TRUE(VTRLAutoCleanUpPaneSplitter::image(QSize(0, 4)).isNull());
}

TEST_F(CleanUpPane, DeleteWaitsForTheTemporaryFilesFirstRunAndFollowsTheTicks)
{
    // No cache folder is written, so the temporary files end up as the one empty kind, which the
    // later unticking depends on.
    trash("report.pdf", 1000);
    logFile("install.log", 300);
    held = HeldTemporaryFiles::install();
    ASSERT_NE(held, nullptr);
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    // The welcome view first; the searches have not started.
    EXPECT_EQ(p->descriptionView()->parentWidget(), p->view());
    // Opening a pane does not start a search that has never run; that happens after Start.
    EXPECT_FALSE(held->isRunning() || held->didRun());
    ASSERT_TRUE(started());
    EXPECT_EQ(p->cleanUpView()->geometry(), p->view()->rect());
    EXPECT_TRUE(p->deleteButton()->isEnabled());
    close();

    // The temporary files are searched afresh: the next pane finds the Trash and the log
    // files ticked, and the temporary files spinning in their first run.
    held->invalidate();
    held->hold();
    p = open();
    ASSERT_NE(p, nullptr);
    // started() cannot be used here: it would wait for searches that cannot finish before the held
    // one is let go.
    ASSERT_TRUE(slidIn());
    // The other searches wait behind it on the queue.
    ASSERT_TRUE(waitUntil([this] { return held->isRunning(); }));
    EXPECT_TRUE(spins(p->temporaryFilesButton()));
    EXPECT_FALSE(spins(p->trashButton()));
    EXPECT_TRUE(ticked(p->trashButton()) && ticked(p->logFilesButton()));
    EXPECT_TRUE(p->trashButton()->isEnabled() && p->logFilesButton()->isEnabled());
    // A batch that deleted nothing looks at the button again: held back by that first run.
    seams.answerDialogs(PaneTestSeams::Button::Confirm);
    p->deleteFiles();
    ASSERT_TRUE(seams.completeLastBatch({}));
    // The Trash and the log files are ticked and have results, yet Delete is off: a ticked kind in
    // its first run outweighs them.
    EXPECT_FALSE(p->deleteButton()->isEnabled());

    // Its run ends without results: the kind is unticked and Delete comes on.
    held->release();
    ASSERT_TRUE(searched());
    // searched() above leaves the held search out, so it is awaited by name. This overload looks
    // at the flags alone, hence the extra turn of the queue on the next line.
    ASSERT_TRUE(searched(held));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(spins(p->temporaryFilesButton()));
    EXPECT_FALSE(ticked(p->temporaryFilesButton()));
    EXPECT_FALSE(p->temporaryFilesButton()->isEnabled());
    EXPECT_TRUE(p->deleteButton()->isEnabled());
    EXPECT_TRUE(p->view()->grab().save(reviewFolder() + "/cleanup-started-no-temporary-files.png"));

    // The boxes: Delete is on exactly while one is ticked.
    QTest::mouseClick(p->trashButton(), Qt::LeftButton);
    // A real click runs the button's action, so no toggle() is needed here, unlike in the tests
    // that set the state directly.
    EXPECT_FALSE(ticked(p->trashButton()));
    EXPECT_TRUE(p->deleteButton()->isEnabled()) << "the log files are still ticked";
    QTest::mouseClick(p->logFilesButton(), Qt::LeftButton);
    EXPECT_FALSE(p->deleteButton()->isEnabled());
    QTest::mouseClick(p->logFilesButton(), Qt::LeftButton);
    EXPECT_TRUE(p->deleteButton()->isEnabled());
}

TEST_F(CleanUpPane, KindsWhoseSearchRanEmptyStartUntickedAndKeepDeleteOff)
{
    // Nothing is put into the fixture tree, so all three kinds come out empty.
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    // Before Start every search is still to run: each button spins.
    for (VTRLPathSearchController* search : p->searchControllers())
        EXPECT_TRUE(spins(p->progressIndicatingButtonOf(search))) << search->metaObject()->className();
    // The welcome view fades in, then stands without its effect.
    EXPECT_TRUE(p->isAnimating());
    EXPECT_NE(dynamic_cast<QGraphicsOpacityEffect*>(p->descriptionView()->graphicsEffect()), nullptr);
    // The removal of the effect is the sign that the fade is over.
    ASSERT_TRUE(waitUntil([p] { return !p->descriptionView()->graphicsEffect(); }));
    EXPECT_FALSE(p->isAnimating());

    // Start: the clean-up view comes in from the right; the searches wait for its end.
    p->startCleanUp();
    // Off during the slide, so that it cannot be clicked again while the view is moving; it is
    // back on once the slide has ended.
    EXPECT_FALSE(p->descriptionView()->button()->isEnabled());
    EXPECT_TRUE(p->isAnimating());
    // Checked before any event is served, so the view still stands at its starting place, exactly
    // one pane width to the right.
    EXPECT_EQ(p->cleanUpView()->geometry(), p->view()->rect().translated(p->view()->width(), 0));
    for (VTRLPathSearchController* search : p->searchControllers())
        EXPECT_FALSE(search->isRunning() || search->didRun()) << search->metaObject()->className();
    ASSERT_TRUE(waitUntil([p] { return !p->isAnimating(); }));
    EXPECT_EQ(p->cleanUpView()->geometry(), p->view()->rect());
    EXPECT_EQ(p->descriptionView()->parentWidget(), nullptr);
    EXPECT_TRUE(p->descriptionView()->button()->isEnabled());
    ASSERT_TRUE(searched());
    EXPECT_FALSE(p->deleteButton()->isEnabled()) << "all three kinds are empty";
    close();

    // A later pane finds the shared searches run and empty.
    p = open();
    ASSERT_NE(p, nullptr);
    // The searches belong to the manager and outlive the pane, so the new pane knows the kinds are
    // empty as soon as it opens, before Start. Compare the first pane, where unrun searches made
    // the buttons spin.
    for (VTRLButton* kind : {p->trashButton(), p->logFilesButton(), p->temporaryFilesButton()}) {
        EXPECT_FALSE(ticked(kind)) << kind->objectName().toStdString();
        EXPECT_FALSE(kind->isEnabled()) << kind->objectName().toStdString();
        EXPECT_FALSE(spins(kind)) << kind->objectName().toStdString();
    }
    EXPECT_FALSE(p->deleteButton()->isEnabled());
    EXPECT_EQ(total(p), 0u);
}

TEST_F(CleanUpPane, WhileAKindCountsItsSizeAndTheTotalShowNoFigureAsFinal)
{
    trash("report.pdf", 1000);
    logFile("install.log", 300);
    // The temporary files are counted afresh; the other kinds keep their figures.
    Pane* p = reopenWhileTheTemporaryFilesCount();
    ASSERT_NE(p, nullptr);
    const QString counting = text("_CLEAN_UP_PANE_COUNTING_LABEL_");
    const auto size = [](quint64 bytes) { return VTRLLanguageAuxiliaries::localizedSizeString(bytes); };
    // Wraps a size in the "so far" wording. The expected texts come from the same lookup as the
    // pane's, so the test checks which form is chosen and not how it is worded.
    const auto soFar = [&](quint64 bytes) {
        return KitStrings::localizedFormat(QStringLiteral("_CLEAN_UP_PANE_COUNTED_SO_FAR_FORMAT_"),
                                           {size(bytes)});
    };

    // Nothing found yet: counting, not "Zero bytes"; the total is no final figure either.
    EXPECT_TRUE(spins(p->temporaryFilesButton()));
    EXPECT_EQ(p->temporaryFilesSizeLabel()->stringValue(), counting);
    EXPECT_EQ(p->trashSizeLabel()->stringValue(), size(1000));
    EXPECT_EQ(p->logFilesSizeLabel()->stringValue(), size(300));
    // 1000 + 300 + 0 so far. The temporary files are ticked and unfinished, which is enough to
    // keep the whole sum from being shown as final.
    EXPECT_EQ(p->totalSizeLabel()->stringValue(), soFar(1300));
    EXPECT_FALSE(p->deleteButton()->isEnabled());
    EXPECT_TRUE(p->view()->grab().save(reviewFolder() + "/cleanup-counting.png"));
    // The form of the total depends on the ticked kinds. The temporary files alone have found
    // nothing, so it says counting; without them 1000 + 300 is final; with no kind ticked it is a
    // plain zero; with all three it is 1300 so far.
    const struct
    {
        bool trash;
        bool logs;
        bool temporary;
        QString total;
    } cases[] = {
        {false, false, true, counting},
        {true, true, false, size(1300)},
        {false, false, false, size(0)},
        {true, true, true, soFar(1300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trash << c.logs << c.temporary);
        p->trashButton()->setState(c.trash);
        p->logFilesButton()->setState(c.logs);
        p->temporaryFilesButton()->setState(c.temporary);
        // Setting a state is not a click, so the pane is told by hand to work out the total and
        // the button again. The last row leaves all three ticked, which the figures below need.
        p->toggle();
        EXPECT_EQ(p->totalSizeLabel()->stringValue(), c.total);
    }

    // A first find shows as a figure so far.
    const QString found = QFileInfo(cache("com.example.Editor", 2000)).path();
    // Added by hand while the real search still waits at the gate. Once released, that search
    // meets the same folder, and the final 2000 below shows that it is not counted twice.
    held->addResult(held->tempFileWithURL(QUrl::fromLocalFile(found)));
    // The result reaches the pane's list with a delay, so the labels are read only after the list
    // has it.
    ASSERT_TRUE(waitUntil([p] { return p->temporaryFilesController()->arrangedObjects().size() == 1; }));
    EXPECT_EQ(p->temporaryFilesSizeLabel()->stringValue(), soFar(2000));
    // 1000 + 300 + 2000, still marked as so far because the search has not ended.
    EXPECT_EQ(p->totalSizeLabel()->stringValue(), soFar(3300));

    // Counted whole: plain figures, and Delete.
    held->release();
    ASSERT_TRUE(searched(held));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(spins(p->temporaryFilesButton()));
    EXPECT_EQ(p->temporaryFilesSizeLabel()->stringValue(), size(2000));
    EXPECT_EQ(p->totalSizeLabel()->stringValue(), size(3300));
    EXPECT_TRUE(p->deleteButton()->isEnabled());
}

TEST_F(CleanUpPane, LeftWhileCountingItCountsOnWhenShownAgainAndKeepsWhatItHad)
{
    trash("report.pdf", 1000);
    // The temporary files are counted afresh, and another pane is chosen meanwhile: the
    // searches stop, that count is cut short.
    Pane* p = reopenWhileTheTemporaryFilesCount();
    ASSERT_NE(p, nullptr);
    close();
    // Released after close(), so the stop is already requested while the search waits at the gate,
    // and the run ends without being complete.
    held->release();
    ASSERT_TRUE(waitUntil([this] { return held->didRun() && !held->isRunning(); }));
    // didRun() is true by now, so it alone cannot tell a kind that is really empty from one whose
    // count was cut short.
    EXPECT_FALSE(held->didCompleteRun());
    EXPECT_TRUE(held->results().empty());
    // Written only after the cut-short run has ended, so the 2000 bytes at the end can come only
    // from a new count.
    cache("com.example.Editor", 2000);

    // Back on Clean Up: the Trash keeps its figure; the temporary files were never counted
    // whole, so they are neither taken for empty nor shown as "Zero bytes".
    p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(spins(p->trashButton()));
    EXPECT_EQ(p->trashSizeLabel()->stringValue(), VTRLLanguageAuxiliaries::localizedSizeString(1000));
    // Still ticked, unlike a kind whose search ran to its end and found nothing: here it is not
    // known whether there is anything to delete.
    EXPECT_TRUE(ticked(p->temporaryFilesButton()));
    EXPECT_TRUE(spins(p->temporaryFilesButton()));
    EXPECT_NE(p->temporaryFilesSizeLabel()->stringValue(), VTRLLanguageAuxiliaries::localizedSizeString(0));

    // Start: the count goes on and ends with the figure.
    ASSERT_TRUE(started());
    // started() does not wait for the held search, even though its gate is open again.
    ASSERT_TRUE(searched(held));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(held->didCompleteRun());
    EXPECT_FALSE(spins(p->temporaryFilesButton()));
    EXPECT_TRUE(ticked(p->temporaryFilesButton()));
    EXPECT_EQ(p->temporaryFilesSizeLabel()->stringValue(),
              VTRLLanguageAuxiliaries::localizedSizeString(2000));
    // 1000 from the Trash and 2000 from the cache folder; there are no log files.
    EXPECT_EQ(total(p), 3000u);
}

TEST_F(CleanUpPane, TheTotalCountsTheTickedKindsAndWhatTheirSearchesStillHold)
{
    trash("Photos/", 1000);
    logFile("install.log", 300);
    // The path is kept to remove this file later, while the pane is open.
    const QString system = logFile("system.log", 40);
    cache("com.example.Editor", 2000);
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(started());
    ASSERT_EQ(p->logFilesController()->arrangedObjects().size(), 2);
    // 1000 + (300 + 40) + 2000.
    EXPECT_EQ(total(p), 3340u);
    EXPECT_EQ(p->trashSizeLabel()->stringValue(), VTRLLanguageAuxiliaries::localizedSizeString(1000));
    EXPECT_EQ(p->totalSizeLabel()->stringValue(), VTRLLanguageAuxiliaries::localizedSizeString(3340));

    // Each total leaves out the unticked kinds: without the Trash it is 340 + 2000 = 2340, without
    // the logs 1000 + 2000 = 3000, without the temporary files 1000 + 340 = 1340. The last row
    // ticks everything again for the removal below.
    const struct
    {
        bool trash;
        bool logs;
        bool temporary;
        quint64 total;
    } cases[] = {
        {false, true, true, 2340}, {true, false, true, 3000}, {true, true, false, 1340},
        {false, false, false, 0},  {true, true, true, 3340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trash << c.logs << c.temporary);
        p->trashButton()->setState(c.trash);
        p->logFilesButton()->setState(c.logs);
        p->temporaryFilesButton()->setState(c.temporary);
        p->toggle();
        EXPECT_EQ(total(p), c.total);
        EXPECT_EQ(p->deleteButton()->isEnabled(), c.trash || c.logs || c.temporary);
        // An unticked kind's size is drawn in a lighter grey. The tolerance leaves room for
        // colours rounded to 8 bits: 128 / 255 is 0.50196.
        EXPECT_NEAR(labelWhite(p->trashSizeLabel()), c.trash ? 0.25 : 0.5, 0.002);
        EXPECT_NEAR(labelWhite(p->logFilesSizeLabel()), c.logs ? 0.25 : 0.5, 0.002);
        EXPECT_NEAR(labelWhite(p->temporaryFilesSizeLabel()), c.temporary ? 0.25 : 0.5, 0.002);
    }

    // A log file removed elsewhere: the search withdraws it, the list and the total follow.
    ASSERT_TRUE(QFile::remove(system));
    // 3340 - 40, reached without any call to the pane, so the wait gives the search time to notice
    // the missing file.
    ASSERT_TRUE(waitUntil([&] { return total(p) == 3300u; })) << total(p);
    EXPECT_EQ(p->logFilesController()->arrangedObjects().size(), 1);
    EXPECT_EQ(p->logFilesSizeLabel()->stringValue(), VTRLLanguageAuxiliaries::localizedSizeString(300));
}

TEST_F(CleanUpPane, DeleteHandsOverTheTickedKindsOutrightAndTellsWhatWasFreed)
{
    trash("report.pdf", 1000);
    trash("Photos/", 2500);
    logFile("install.log", 300);
    cache("com.example.Editor", 2000);
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(started());
    // Leaves the cache folder out, so its 2000 bytes must appear neither in the batch nor in the
    // freed size.
    p->temporaryFilesButton()->setState(VTRLButtonCell::kOffState);
    p->toggle();

    // Counted before the question: a cancelled deletion counts too.
    seams.answerDialogs(PaneTestSeams::Button::Deny);
    QTest::mouseClick(p->deleteButton(), Qt::LeftButton);
    // A denied deletion is recorded as a batch too, with confirmed false, so its items and its
    // question can still be looked at.
    ASSERT_EQ(seams.batches().size(), 1);
    EXPECT_FALSE(seams.batches().last().confirmed);
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 1);
    ASSERT_EQ(seams.shownDialogs().size(), 1);
    {
        // The question says the items are deleted, not moved to the Trash, how many and how much.
        const PaneTestSeams::ShownDialog& question = seams.shownDialogs().first();
        const QString what = VTRLPathOperationController::itemsDescription(seams.batches().first().items);
        // The two Trash items and the log file; the unticked cache folder is not counted.
        EXPECT_TRUE(what.startsWith("3 items")) << what.toStdString();
        EXPECT_EQ(question.title, "Delete " + what + "?");
        EXPECT_TRUE(question.message.startsWith("The selected items will be deleted outright"))
            << question.message.toStdString();
        EXPECT_FALSE(question.message.contains("moved to the Trash")) << question.message.toStdString();
        EXPECT_EQ(question.confirmButton, "Delete");
    }

    seams.answerDialogs(PaneTestSeams::Button::Confirm);
    p->deleteFiles();
    ASSERT_EQ(seams.batches().size(), 2);
    const PaneTestSeams::Batch& batch = seams.batches().last();
    EXPECT_EQ(batch.operation, 1);
    EXPECT_EQ(batchPaths(batch),
              (QStringList{".local/share/Trash/files/Photos", ".local/share/Trash/files/report.pdf",
                           "Library/Logs/install.log"}));
    EXPECT_EQ(seams.stats().counterForStatsKey(kCounterKey), 2);

    // The Trash went: its results leave, its box is unticked; the log file stayed.
    QVariantList trashed;
    // Picks the items by the path at the same index, so items and paths() have to run in the same
    // order.
    for (qsizetype i = 0; i < batch.items.size(); ++i)
        if (batch.paths().at(i).contains("/Trash/"))
            trashed << batch.items.at(i);
    ASSERT_EQ(trashed.size(), 2);
    // A baseline taken after both questions, so that the checks below count only the dialogs that
    // follow.
    const qsizetype dialogs = seams.shownDialogs().size();
    // Reports a partial success: the two Trash items are gone and the log file is not among the
    // deleted ones.
    ASSERT_TRUE(seams.completeLastBatch(trashed));
    EXPECT_FALSE(ticked(p->trashButton()));
    EXPECT_TRUE(ticked(p->logFilesButton()));
    // Only the ticked log file is left to count. This holds before the queue is served, as the
    // next checks run in the same turn.
    EXPECT_EQ(total(p), 300u);
    EXPECT_TRUE(p->deleteButton()->isEnabled());
    EXPECT_EQ(seams.shownDialogs().size(), dialogs) << "the freed size is told in a later turn";

    // The message is awaited first because it comes in a later turn; the list and the box are then
    // looked at in their settled state.
    ASSERT_TRUE(waitUntil([&] { return seams.shownDialogs().size() == dialogs + 1; }));
    EXPECT_TRUE(p->trashFilesController()->arrangedObjects().isEmpty());
    EXPECT_FALSE(p->trashButton()->isEnabled());
    const PaneTestSeams::ShownDialog& saved = seams.shownDialogs().last();
    EXPECT_EQ(saved.title, text("_CLEAN_UP_PANE_SAVED_MESSAGE_TITLE_"));
    // 1000 + 2500, the items reported as deleted. The log file's 300 was in the batch but is not
    // in the sum.
    EXPECT_EQ(saved.message,
              KitStrings::localizedFormat(QStringLiteral("_CLEAN_UP_PANE_SAVED_MESSAGE_LABEL_"),
                                          {VTRLLanguageAuxiliaries::localizedSizeString(3500)}));
    EXPECT_EQ(saved.buttons, 2);
    EXPECT_EQ(saved.confirmButton, text("_CLOSE_"));
    // Keys begin with an underscore. An untranslated key would be equal on both sides of the
    // comparisons above, so it needs a check of its own.
    EXPECT_FALSE(saved.title.startsWith('_') || saved.message.startsWith('_'));

    // Nothing deleted: no word afterwards.
    p->deleteFiles();
    ASSERT_EQ(seams.batches().size(), 3);
    EXPECT_EQ(batchPaths(seams.batches().last()), QStringList{"Library/Logs/install.log"});
    ASSERT_TRUE(seams.completeLastBatch({}));
    // Gives a freed-size message the chance to appear; without this turn the count below would
    // prove nothing.
    ASSERT_TRUE(serveWhatIsQueued());
    // The freed-size message from before and the new question.
    EXPECT_EQ(seams.shownDialogs().size(), dialogs + 2) << "only the question";
    EXPECT_TRUE(ticked(p->logFilesButton()));
}

TEST_F(CleanUpPane, PanesInTheOverlayDeleteOutrightAndTheirButtonsFollowTheirResults)
{
    localizedApp("Editor", {"fr", "ja"});
    deviceFiles();
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(started());
    EXPECT_FALSE(p->containersButton()->isEnabled()) << "no containers";
    // Denied, so nothing is carried out, yet each batch is recorded with its operation and its
    // question, which is what the loop looks at.
    seams.answerDialogs(PaneTestSeams::Button::Deny);

    const struct
    {
        const char* name;
        VTRLButton* opener;
        // Runs the deletion inside the shown pane. False means that it is another pane than
        // expected, that it would move files to the Trash, or that its list stayed empty.
        std::function<bool(VTRLPaneController*)> deleteInPane;
    } cases[] = {
        {"languages", p->languagePacksButton(),
         [](VTRLPaneController* shown) {
             auto* languages = dynamic_cast<VTRLLanguagesPaneController*>(shown);
             if (!languages || languages->moveFilesToTrash() ||
                 !waitUntil([&] { return !languages->languagesController()->arrangedObjects().isEmpty(); }))
                 return false;
             // The languages pane deletes what is marked, whereas the two device panes delete what
             // is selected in their lists.
             languages->markAll(languages->languagesController());
             languages->deleteLanguages();
             return true;
         }},
        {"backups", p->mobileDeviceBackupsButton(),
         [](VTRLPaneController* shown) {
             auto* backups = dynamic_cast<VTRLMobileDeviceBackupsPaneController*>(shown);
             if (!backups || backups->moveFilesToTrash() ||
                 !waitUntil([&] { return !backups->arrayController()->arrangedObjects().isEmpty(); }))
                 return false;
             backups->arrayController()->setSelectionIndex(0);
             EXPECT_EQ(backups->deleteButton()->toolTip(),
                       "Delete the selected items outright: they do not go to the Trash");
             backups->deleteSelection();
             return true;
         }},
        {"firmware", p->mobileDeviceFirmwareButton(),
         [](VTRLPaneController* shown) {
             auto* firmware = dynamic_cast<VTRLMobileDeviceFirmwarePaneController*>(shown);
             if (!firmware || firmware->moveFilesToTrash() ||
                 !waitUntil([&] { return !firmware->arrayController()->arrangedObjects().isEmpty(); }))
                 return false;
             firmware->arrayController()->setSelectionIndex(0);
             EXPECT_EQ(firmware->deleteButton()->toolTip(),
                       "Delete the selected items outright: they do not go to the Trash");
             firmware->deleteSelection();
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's files make this hold: a kind without results keeps its opener off, like
        // the containers button above.
        ASSERT_TRUE(c.opener->isEnabled());
        QTest::mouseClick(c.opener, Qt::LeftButton);
        ASSERT_TRUE(overlayOpened());
        EXPECT_FALSE(c.opener->isEnabled()) << "while its overlay is shown";
        ASSERT_NE(p->overlayPaneController(), nullptr);
        EXPECT_EQ(overlay()->contentView(), p->overlayPaneController()->view());
        EXPECT_EQ(overlay()->titleLabel()->stringValue(),
                  p->overlayPaneController()->paneDescription()->title());
        if (QStringLiteral("languages") == c.name) {
            EXPECT_TRUE(
                p->view()->parentWidget()->grab().save(reviewFolder() + "/cleanup-languages-overlay.png"));
        }

        // Compared by difference, since the batches of the earlier cases stay recorded.
        const qsizetype before = seams.batches().size();
        ASSERT_TRUE(c.deleteInPane(p->overlayPaneController()));
        ASSERT_EQ(seams.batches().size(), before + 1);
        EXPECT_EQ(seams.batches().last().operation, 1) << "deleted, not moved to the Trash";
        // Its question does not promise the Trash.
        const std::shared_ptr<VTRLMessageDialog> question = seams.batches().last().confirmation;
        // The batch still holds the dialog after it was answered, so its texts can be read here.
        ASSERT_NE(question, nullptr);
        EXPECT_FALSE(question->title().contains("Trash")) << question->title().toStdString();
        EXPECT_FALSE(question->message().contains("moved to the Trash")) << question->message().toStdString();
        EXPECT_EQ(question->confirmButtonTitle(), "Delete");

        // Each overlay has to be gone before the next case, as the helper finds the overlay by its
        // type in the container.
        ASSERT_TRUE(overlayClosed());
        EXPECT_EQ(p->overlayPaneController(), nullptr);
        // Closing gives the button back according to its kind's results, so the containers button,
        // which has none, must stay off.
        EXPECT_TRUE(c.opener->isEnabled());
        EXPECT_FALSE(p->containersButton()->isEnabled()) << "follows its search's results";
    }
}

TEST_F(CleanUpPane, OpenedOnAnItemItShowsTheCleanUpViewUnderTheAppDataOverlay)
{
    const QString app =
        fx.makeApplication(fx.path("/Applications"), "Photo Sorter", "com.example.PhotoSorter");
    Pane* p = open(QUrl::fromLocalFile(app));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->descriptionView()->parentWidget(), nullptr) << "no welcome";
    EXPECT_EQ(p->cleanUpView()->parentWidget(), p->view());
    EXPECT_EQ(p->cleanUpView()->geometry(), p->view()->rect());
    ASSERT_TRUE(overlayOpened());
    auto* appData = dynamic_cast<VTRLAppDataPaneController*>(p->overlayPaneController());
    ASSERT_NE(appData, nullptr);
    EXPECT_FALSE(appData->moveFilesToTrash());
    // No button was clicked to open this overlay, so there is no place on the pane for it to come
    // from.
    EXPECT_EQ(overlay()->sourceRect(), QRectF()) << "no sender";
    // startCleanUp() was never called: opened on an item, the pane sets its searches going by
    // itself.
    ASSERT_TRUE(searched());

    // Closed with its overlay shown, the pane takes the one inside with it.
    const QPointer<QWidget> inside = appData->view();
    close();
    // The guarded pointer turns null only if the view was really destroyed; a view merely hidden
    // or left without a parent would still be found here.
    EXPECT_TRUE(inside.isNull());
}

TEST_F(CleanUpPane, ItsTextsAreShownInEnglishAndTheDriveSpaceTextFitsItsLabel)
{
    Pane* p = open();
    ASSERT_NE(p, nullptr);
    // Read without Start: the clean-up view has its texts while the welcome view is still the one
    // shown.
    const QStringList shown = {
        p->descriptionView()->titleLabel()->stringValue(),
        p->descriptionView()->descriptionLabel()->stringValue(),
        p->descriptionView()->button()->cell()->title(),
        p->filesLabel()->stringValue(),
        p->filesDescriptionLabel()->stringValue(),
        p->trashButton()->cell()->title(),
        p->logFilesButton()->cell()->title(),
        p->temporaryFilesButton()->cell()->title(),
        p->totalLabel()->stringValue(),
        p->deleteButton()->cell()->title(),
        p->driveSpaceTitleLabel()->stringValue(),
        p->driveSpaceDescriptionLabel()->stringValue(),
        p->containersLabel()->stringValue(),
        p->languagePacksLabel()->stringValue(),
        p->mobileDeviceBackupsLabel()->stringValue(),
        p->mobileDeviceFirmwareLabel()->stringValue(),
    };
    for (const QString& s : shown) {
        EXPECT_FALSE(s.isEmpty());
        // A leading underscore means that a key was shown in place of its text.
        EXPECT_FALSE(s.startsWith('_')) << s.toStdString();
    }
    EXPECT_FALSE(p->descriptionView()->imageView()->pixmap().isNull()) << "the picture";

    // The description is as tall as its text; what lies below it moved down with it.
    VTRLTextField* description = p->driveSpaceDescriptionLabel();
    // Measures the text wrapped at the label's real width, with a height so large that it does not
    // limit the result.
    const QSizeF needed = KitStyle::boundingSize(description->stringValue(), description->cell()->font(),
                                                 QSizeF(description->width(), 10000));
    EXPECT_GE(description->height(), needed.height());
    // Makes sure the text really wraps; with a single line the height check above could pass
    // without any resizing.
    EXPECT_GT(needed.height(), QFontMetricsF(description->cell()->font()).height()) << "the text takes lines";
    EXPECT_GE(p->containersLabel()->y(), description->geometry().bottom());
    EXPECT_GE(p->containersButton()->y(), description->geometry().bottom());
    // The last control still lies within its parent, so the parent has grown along with the moved
    // controls.
    EXPECT_GE(description->parentWidget()->height(), p->mobileDeviceFirmwareButton()->geometry().bottom());
    // Delete at its own size, centred.
    const QWidget* deleteButton = p->deleteButton();
    const QSizeF natural = p->deleteButton()->cell()->cellSize();
    // The cell's size may be fractional, so it is rounded up to whole pixels to keep the title
    // from being cut.
    EXPECT_EQ(deleteButton->size(), QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height()))));
    // Doubling the centre avoids halving an odd width. QRect::center() rounds down, so a button
    // 100 wide at x = 400 in a parent of 900 gives 449 * 2 = 898, which is 2 off though centred.
    EXPECT_LE(std::abs(deleteButton->geometry().center().x() * 2 - deleteButton->parentWidget()->width()), 2);
}
