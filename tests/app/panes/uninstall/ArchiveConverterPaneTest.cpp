/*
 * Exercises the archive converter pane end to end against a temporary file tree, with the folder
 * panel, the dialogs and the reveal request answered by hooks instead of a user. A test prepares
 * files, settings and the folder to choose, opens the pane, waits for its background search, then
 * checks the list or runs a conversion and checks what was restored, shown and revealed. The
 * search runs asynchronously, so its results need a wait, while a conversion is checked straight
 * after the call that starts it. The hooks write into the fixture's members, which therefore have
 * to outlive the pane.
 */
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLArchiveConverterPaneController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/DiskImageFixtures.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/archives/VTRLArchive.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include "platform/proc/Latch.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Expected texts are looked up by key, so the checks don't depend on the wording of a language.
QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

// A home of its own with a main window, the statistics, and every way the pane reaches out
// recorded: the folder panel answered with `chosenFolder` (none: cancelled), each notice
// noted ("notice: <title> | <message>") and confirmed, and each reveal noted.
struct ConverterFixture
{
    // Members are destroyed in reverse order, so the file tree, declared first, goes last, and the
    // container outlives the pane placed in it.
    FixtureTree fx;
    ScopedEnvironment environment;
    DialogFixture dialogs;
    PaneTestSeams seams;
    std::optional<QString> chosenFolder;
    int panelRuns = 0;
    QStringList shownDialogs;
    QStringList revealed;
    QWidget container;
    std::unique_ptr<VTRLArchiveConverterPaneController> pane;

    ConverterFixture()
    {
        // Cached data goes beneath the fixture's own base, which keeps one fixture's cache apart
        // from another's. It has to be set before the pane opens.
        environment.set("XDG_CACHE_HOME", QFile::encodeName(fx.base() + QLatin1String("/cache")));
        // The four checks run whenever a test brings up the panel: it must take a single folder,
        // allow a new one to be created and refuse files.
        VTRLOpenPanel::setTestResponder([this](VTRLOpenPanel& panel) {
            ++panelRuns;
            EXPECT_TRUE(panel.canChooseDirectories());
            EXPECT_FALSE(panel.canChooseFiles());
            EXPECT_TRUE(panel.canCreateDirectories());
            EXPECT_FALSE(panel.allowsMultipleSelection());
            // Read when the panel runs, not when the responder is installed, so a test may set the
            // folder after building the fixture, provided it does so before the conversion starts.
            if (!chosenFolder)
                return VTRLOpenPanel::Answer{};
            return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK,
                                         {QUrl::fromLocalFile(*chosenFolder)}};
        });
        seams.respondToDialogs([this](VTRLDialog& dialog) {
            // Clicking the confirm button answers the notice without a user. Progress dialogs are
            // checked but not added to `shownDialogs`, so a successful conversion can still expect
            // that list to be empty.
            if (auto* message = qobject_cast<VTRLMessageDialog*>(&dialog)) {
                shownDialogs << QStringLiteral("notice: %1 | %2").arg(message->title(), message->message());
                EXPECT_EQ(message->buttons(), VTRLMessageDialog::kConfirmButton);
                message->confirmButton()->click();
            } else if (auto* progress = qobject_cast<VTRLProgressDialog*>(&dialog)) {
                // Shown unless the restore ended first; its end closes it.
                EXPECT_TRUE(progress->indeterminate());
                EXPECT_EQ(progress->title(), text("_ARCHIVE_CONVERTER_PANE_PROGRESS_LABEL_"));
            }
        });
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            revealed << request.argument;
            return true;
        });
        container.resize(700, 500);
    }
    ~ConverterFixture()
    {
        // The pane goes first because its search uses the manager's queue, and the manager goes
        // next. The two hooks cleared last captured `this`; left installed, they would point to a
        // destroyed fixture.
        pane.reset();
        VTRLPathSearchControllerManager::destroy();
        platform::Workspace::setRecordingHook({});
        VTRLOpenPanel::setTestResponder({});
    }

    // Takes the description from the real factory, so the pane is built with the one registered
    // under this identifier. Null if there is none.
    static VTRLPaneDescriptionPtr description()
    {
        const VTRLPaneDescriptionFactory factory;
        for (const VTRLPaneDescriptionPtr& description : factory.paneDescriptions()) {
            if (description->identifier() == QLatin1String("archiveConverter"))
                return description;
        }
        return nullptr;
    }
    // Without an argument the item is an invalid QVariant, meaning that no archive is handed over.
    // With one, the conversion already happens inside the constructor, so the folder answer must
    // be set beforehand.
    void open(const QVariant& item = QVariant())
    {
        pane = std::make_unique<VTRLArchiveConverterPaneController>(&container, description(), item);
    }
    // Needs an open pane. The tests assert the result, so that a search that doesn't finish stops
    // them before they read a partial list.
    bool searchEnded()
    {
        return waitUntil([this] { return !pane->operationRunning(); });
    }
    // The listed archives' paths, in list order.
    QStringList listed() const
    {
        // Reads the arranged objects, so the order is the one the controller presents. An object
        // that isn't a path is skipped.
        QStringList paths;
        for (const QVariant& object : pane->archivesController()->arrangedObjects()) {
            if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object)))
                paths << path->url().toLocalFile();
        }
        return paths;
    }
    // Having a placeholder view isn't enough: it counts as shown when it sits directly in the
    // pane's view, so a detached one counts as hidden.
    bool placeholderShown() const
    {
        return pane->placeholderView() && pane->placeholderView()->parentWidget() == pane->view();
    }

    // A vxa archive of the items at the path.
    void writeArchive(const QString& archivePath, const QStringList& items)
    {
        // The assertion below returns from this helper alone; the calling test is marked as failed
        // but carries on.
        VTRLArchive archive(QUrl::fromLocalFile(archivePath));
        QList<QUrl> urls;
        for (const QString& item : items)
            urls << QUrl::fromLocalFile(item);
        archive.addURLs(urls);
        ASSERT_TRUE(archive.writeFilesAndInfo(std::nullopt, nullptr)) << archivePath.toStdString();
    }
    QString defaultArchiveFolder() const
    {
        // The folder's name is localized, so it is looked up here as well instead of being spelled
        // out.
        return fx.homePath(QLatin1String("Documents/") +
                           text("_ARCHIVE_MANAGER_DEFAULT_ARCHIVES_DIRECTORY_NAME_"));
    }
};

} // namespace

TEST(ArchiveConverterPane, ListsTheArchivesOfTheArchiveFolderAndOfTheQueryOnceEach)
{
    struct Case
    {
        const char* name;
        // The "ArchiveManager" configuration file's path; none: no file.
        std::optional<QString> configured;
        // The folder the archives lie in, relative to the fixture's base; none: no folder.
        std::optional<QString> folder;
    };
    // The third folder lies beneath the home, within reach of both the folder listing and the
    // query, so an archive reported by both would show up as a duplicate. The fourth lies outside
    // the query's reach, so its archives can come from the folder listing alone.
    const Case cases[] = {
        {"the default folder", std::nullopt, QStringLiteral("@default")},
        {"a missing folder", std::nullopt, std::nullopt},
        {"a configured folder beneath the home", QStringLiteral("~/Old Archives"),
         QStringLiteral("root/Users/tester/Old Archives")},
        {"a configured folder the query does not reach", QStringLiteral("@base/Elsewhere"),
         QStringLiteral("Elsewhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps the files and the configuration of one case out of the
        // next.
        ConverterFixture f;
        QString folder;
        if (c.folder) {
            folder = *c.folder == QLatin1String("@default") ? f.defaultArchiveFolder()
                                                            : f.fx.base() + QLatin1Char('/') + *c.folder;
            f.fx.mkdir(folder);
            f.fx.writeFile(folder + QLatin1String("/First.vxa"), "a");
            // The upper-case extension must be accepted and the text file below left out.
            f.fx.writeFile(folder + QLatin1String("/Second.VXA"), "b");
            f.fx.writeFile(folder + QLatin1String("/notes.txt"), "c");
        }
        if (c.configured) {
            // "@base/Elsewhere" becomes an absolute path, while "~/Old Archives" is written with
            // its tilde, so the pane has to expand it to reach the same folder the files were put
            // in.
            QString configured = *c.configured;
            configured.replace(QLatin1String("@base"), f.fx.base());
            ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(
                configured,
                QLatin1String(VTRLArchiveConverterPaneController::kArchiveManagerConfigurationName)));
        }
        // Present in every case and outside the archive folder, so it shows that the query
        // contributes even where that folder is missing.
        const QString elsewhere = f.fx.writeFile(f.fx.homePath(QStringLiteral("Desktop/Found.vxa")), "d");
        // Without a folder on disk the default location is still reported, so the path doesn't
        // depend on the folder existing.
        if (folder.isEmpty())
            EXPECT_EQ(VTRLArchiveConverterPaneController::archiveDirectory().toLocalFile(),
                      f.defaultArchiveFolder());
        else
            EXPECT_EQ(VTRLArchiveConverterPaneController::archiveDirectory().toLocalFile(), folder);

        f.open();
        ASSERT_TRUE(f.searchEnded());
        // By file name.
        QStringList expected;
        // Sorting goes by name and not by path: First.vxa, Found.vxa from the desktop, then
        // Second.VXA. Comparing the whole list also catches duplicates and stray files.
        if (!folder.isEmpty())
            expected << folder + QLatin1String("/First.vxa");
        expected << elsewhere;
        if (!folder.isEmpty())
            expected << folder + QLatin1String("/Second.VXA");
        EXPECT_EQ(f.listed(), expected);
        EXPECT_FALSE(f.placeholderShown());
    }
}

TEST(ArchiveConverterPane, TheSearchKeepsReloadDisabledAndTheEmptyListShowsItsPlaceholder)
{
    ConverterFixture f;
    // A task ahead on the serial queue holds the search back until the test lets it go.
    platform::Latch release;
    // The block holds a reference to the local latch, so the latch must be opened before the test
    // can return. For that reason the checks up to `open()` are EXPECT, which carries on after a
    // failure, and not ASSERT.
    VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperationWithBlock(
        [&release] { release.wait(); });
    f.open();
    EXPECT_TRUE(f.pane->operationRunning());
    // The same state must be readable by its string key as well as through the getter.
    EXPECT_EQ(f.pane->valueForKey(QStringLiteral("operationRunning")), QVariant(true));
    // The button is polled because its state may follow the operation's with a delay.
    EXPECT_TRUE(waitUntil([&] { return !f.pane->reloadButton()->isEnabled(); }));
    EXPECT_FALSE(f.pane->extractButton()->isEnabled()) << "nothing is selected";
    release.open();
    ASSERT_TRUE(f.searchEnded());
    EXPECT_TRUE(waitUntil([&] { return f.pane->reloadButton()->isEnabled(); }));
    EXPECT_TRUE(f.listed().isEmpty());
    EXPECT_TRUE(f.placeholderShown());
    EXPECT_EQ(f.pane->placeholderView()->info(), text("_ARCHIVE_CONVERTER_PANE_NO_RESULTS_LABEL_"));

    // Reload takes the placeholder away while it searches; an archive that turned up is listed.
    const QString archive = f.fx.writeFile(f.fx.homePath(QStringLiteral("Desktop/Late.vxa")), "x");
    // The placeholder is checked right after this call with no wait, so `reload()` itself must
    // take it away before returning.
    f.pane->reload();
    EXPECT_FALSE(f.placeholderShown());
    ASSERT_TRUE(f.searchEnded());
    EXPECT_EQ(f.listed(), QStringList{archive});
    EXPECT_FALSE(f.placeholderShown());
    // The URL is built anew, so the duplicate has to be recognized by its value and not as the
    // same object.
    f.pane->addArchive(QUrl::fromLocalFile(archive));
    EXPECT_EQ(f.listed(), QStringList{archive}) << "an archive already listed is not added again";
}

TEST(ArchiveConverterPane, ExtractRestoresTheSelectedArchiveIntoAFreeFolderAndRevealsIt)
{
    ConverterFixture f;
    const QString item =
        f.fx.writeFile(f.fx.homePath(QStringLiteral("Library/Preferences/com.example.x.plist")), "prefs");
    const QString folderItem =
        f.fx.writeFile(f.fx.homePath(QStringLiteral("Library/Application Support/X/a.txt")), "a");
    const QString archive = f.defaultArchiveFolder() + QLatin1String("/X.vxa");
    f.fx.mkdir(f.defaultArchiveFolder());
    f.writeArchive(archive, {item, QFileInfo(folderItem).path()});
    const QString destination = f.fx.mkdir(f.fx.base() + QLatin1String("/Restored"));
    // A folder takes the name X and a plain file takes X 2, so both kinds must count as occupied
    // and the first free name is X 3.
    f.fx.mkdir(destination + QLatin1String("/X"));
    f.fx.writeFile(destination + QLatin1String("/X 2"), "taken");
    f.chosenFolder = destination;

    f.open();
    ASSERT_TRUE(f.searchEnded());
    ASSERT_EQ(f.listed(), QStringList{archive});
    // Extract works on the selection, and the button becomes enabled once there is one.
    f.pane->archivesController()->setSelectionIndex(0);
    EXPECT_TRUE(waitUntil([&] { return f.pane->extractButton()->isEnabled(); }));
    f.pane->extract();

    // Checked without waiting: by the time `extract()` returns, the restore and the reveal must be
    // complete.
    EXPECT_EQ(f.seams.stats().counterForStatsKey(QStringLiteral("archiveConverterConvertCount")), 1);
    const QString target = destination + QLatin1String("/X 3");
    // `item` is an absolute path, so the archive's full directory structure is expected again
    // beneath X 3.
    EXPECT_EQ(fileContents(target + item), "prefs");
    EXPECT_EQ(fileContents(target + folderItem), "a");
    EXPECT_TRUE(f.shownDialogs.isEmpty());
    EXPECT_EQ(f.revealed, QStringList{target});
    EXPECT_TRUE(QFileInfo(destination + QLatin1String("/X")).isDir()) << "what was there stays";
    EXPECT_EQ(fileContents(destination + QLatin1String("/X 2")), "taken");
}

TEST(ArchiveConverterPane, ConversionsThatCannotRestoreSayWhyAndRevealNothing)
{
    struct Case
    {
        const char* name;
        // What the archive file holds: "damaged vxa", "image", or "cancel" (a good archive,
        // the folder panel cancelled).
        const char* kind;
        // The disk-image tool attaches (only for images).
        bool attaches;
        // Whether a folder is restored and revealed. False covers two outcomes: a cancelled panel,
        // which stays silent, and a failure, which shows a notice.
        bool restored;
    };
    const Case cases[] = {
        {"a cancelled folder panel", "cancel", false, false},
        {"a damaged vxa archive", "damaged vxa", false, false},
        {"an image that does not attach", "image", false, false},
        {"an image that attaches", "image", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterFixture f;
        const QString kind = QLatin1String(c.kind);
        const QString archive = f.fx.base() + QLatin1String("/Archive.vxa");
        const QString item =
            f.fx.writeFile(f.fx.homePath(QStringLiteral("Library/Preferences/p.plist")), "p");
        if (kind == QLatin1String("image")) {
            // Not a vxa archive: taken for an old disk image, which the stand-in tool
            // attaches by copying the content folder.
            f.fx.writeFile(archive, "not a vxa archive");
            const QString content = f.fx.mkdir(f.fx.base() + QLatin1String("/content"));
            f.fx.writeFile(content + QLatin1String("/Users/u/p.plist"), "image item");
            ASSERT_TRUE(writeArchiveInformation(content, 3,
                                                {QUrl::fromLocalFile(QStringLiteral("/Users/u/p.plist"))}));
            const QString tool = f.fx.writeFile(f.fx.base() + QLatin1String("/hdiutil"),
                                                c.attaches ? QByteArray(kFakeDiskImageTool)
                                                           : QByteArray("#!/bin/sh\nexit 1\n"));
            // The tool is a script run as a program, so its owner needs the execute permission.
            QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            f.environment.set("VANTREL_HDIUTIL", QFile::encodeName(tool));
            f.environment.set("FAKE_LOG", QFile::encodeName(f.fx.base() + QLatin1String("/log")));
            f.environment.set("FAKE_CONTENT", QFile::encodeName(content));
        } else {
            f.writeArchive(archive, {item});
            if (kind == QLatin1String("damaged vxa")) {
                // The first 8 bytes are kept, so the file still begins like a vxa archive, and the
                // rest gives way to 64 filler bytes. The file is closed at the end of this block,
                // which gets the bytes to disk before the pane reads them.
                QFile file(archive);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                const QByteArray header = file.read(8);
                file.resize(0);
                file.write(header + QByteArray(64, '\x7f'));
            }
        }
        // Created for the cancelled case too, so that its emptiness can be checked.
        const QString destination = f.fx.mkdir(f.fx.base() + QLatin1String("/Restored"));
        if (kind != QLatin1String("cancel"))
            f.chosenFolder = destination;

        f.open();
        ASSERT_TRUE(f.searchEnded());
        // Called with the URL directly, so neither a selection nor a listed archive is needed.
        f.pane->convert(QUrl::fromLocalFile(archive));

        // One question for the folder in each case, with no second one after a failure.
        EXPECT_EQ(f.panelRuns, 1);
        // The destination starts out empty, so the archive's base name is free and gets no number.
        const QString target = destination + QLatin1String("/Archive");
        if (kind == QLatin1String("cancel")) {
            EXPECT_TRUE(f.shownDialogs.isEmpty());
            EXPECT_TRUE(folderEntries(destination).isEmpty());
        } else if (c.restored) {
            EXPECT_TRUE(f.shownDialogs.isEmpty());
            EXPECT_EQ(fileContents(target + QLatin1String("/Users/u/p.plist")), "image item");
            EXPECT_EQ(f.revealed, QStringList{target});
        } else {
            // The message names the file without its path. Comparing the whole list means exactly
            // one notice, with this title and text.
            const QString notice =
                QStringLiteral("notice: %1 | %2")
                    .arg(text("_ARCHIVE_CONVERTER_PANE_CONVERSION_FAILED_LABEL_"),
                         KitStrings::localizedFormat(
                             QStringLiteral("_ARCHIVE_CONVERTER_PANE_CONVERSION_FAILED_MESSAGE_"),
                             {QStringLiteral("Archive.vxa")}));
            EXPECT_EQ(f.shownDialogs, QStringList{notice});
            EXPECT_TRUE(folderEntries(destination).isEmpty()) << "no empty folder is left behind";
        }
        if (!c.restored) {
            EXPECT_TRUE(f.revealed.isEmpty());
        }
    }
}

TEST(ArchiveConverterPane, AnArchiveHandedToThePaneIsConvertedAtOnce)
{
    ConverterFixture f;
    const QString item = f.fx.writeFile(f.fx.homePath(QStringLiteral("Library/Preferences/q.plist")), "q");
    const QString archive = f.fx.base() + QLatin1String("/Dropped.vxa");
    f.writeArchive(archive, {item});
    const QString destination = f.fx.mkdir(f.fx.base() + QLatin1String("/Restored"));
    f.chosenFolder = destination;

    // Opened on the archive, then handed another while shown.
    f.open(QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(archive)}));
    // Read before the search is waited for: opening the pane must have finished the conversion by
    // itself.
    EXPECT_EQ(fileContents(destination + QLatin1String("/Dropped") + item), "q");
    ASSERT_TRUE(f.searchEnded());
    // The same archive again, this time as a single URL and not a list. "Dropped" now exists, so
    // the second restore goes to "Dropped 2".
    f.pane->updateItem(QUrl::fromLocalFile(archive));
    EXPECT_EQ(fileContents(destination + QLatin1String("/Dropped 2") + item), "q");
    EXPECT_EQ(f.revealed, (QStringList{destination + QLatin1String("/Dropped"),
                                       destination + QLatin1String("/Dropped 2")}));
    // Two conversions have run and the count is still 0, whereas `extract()` in the test above
    // raises it to 1.
    EXPECT_EQ(f.seams.stats().counterForStatsKey(QStringLiteral("archiveConverterConvertCount")), 0)
        << "only the Extract button counts";
}
