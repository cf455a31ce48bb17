// The kernel extensions pane on a fixture tree of three bundles whose modules are loaded (A
// used by B; B and C used by none), with the privileged helper's elevation faked: what it
// lists and shows, its own confirmation, and the removal by unloading and moving to the
// Trash, extension by extension.
#include "tests/app/panes/lists/ListPaneFixtures.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/KextFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/ListPaneMembers.h"

#include "core/files/VTRLFileManager.h"
#include "core/search/VTRLKernelExtensionsSearchController.h"

#include "platform/plist/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using ListPaneFixtures::GatedSearch;
using ListPaneFixtures::ListPaneFixture;
using platform::UserDefaults;

namespace {

constexpr char kPanePath[] = "more.extensions.kernelExtensions";
constexpr char kCounterKey[] = "kernelExtensionsDeleteCount";
// The elevation's answers: the helper did its work; the password dialog was dismissed (the
// file manager answers -2).
constexpr int kDone = 0;
constexpr int kDismissed = 126;

QString text(const char* key)
{
    return KitStrings::localizedString(QLatin1String(key));
}

class KernelExtensionsPane : public testing::Test
{
protected:
    void SetUp() override
    {
        f.fx.writeFile(f.fx.base() + "/modules",
                       kextfixture::modulesTable({{"a", {"b"}}, {"b", {}}, {"c", {}}}));
        modules.set("VANTREL_MODULES", QString(f.fx.base() + "/modules").toUtf8());
        a = kextfixture::makeKext(local(), "A", "com.example.a", "a", "3.0");
        b = kextfixture::makeKext(local(), "B", "com.example.b", "b", "2.5");
        c = kextfixture::makeKext(local(), "C", "com.example.c", "c", "1.2");
        VTRLFileManager::destroy();
        elevation = std::make_unique<FakeElevation>(f.fx.base());
        helper = f.fx.base() + "/bundle/VantrelCoreHelper";
        VTRLFileManager::sharedInstance()->setVantrelCoreHelperPath(helper);
    }
    void TearDown() override
    {
        f.close();
        VTRLFileManager::destroy();
    }

    QString local() const { return f.fx.path("/Library/Extensions"); }

    // Opens the pane and waits for its search's first run.
    VTRLListPaneTemplate* openListed()
    {
        VTRLListPaneTemplate* pane = f.open(QLatin1String(kPanePath));
        if (!pane || !ListPaneFixture::waitForSearch(pane->search()))
            return nullptr;
        return pane;
    }

    // Selects the named extensions, presses Delete, answers the confirmation as told and
    // waits until the removal has ended (no dialog open, no transaction left).
    bool remove(const QStringList& names, PaneTestSeams::Button answer)
    {
        f.seams.answerDialogs(answer);
        f.select(names);
        if (!waitUntil([&] { return f.pane()->deleteButton()->isEnabled(); }))
            return false;
        const qsizetype shown = f.seams.shownDialogs().size();
        f.pane()->deleteButton()->click();
        // The answer reaches the pane when the dialog's fade ends and its window hides; the
        // removal then runs in that same call, serving events only inside its transaction.
        return waitUntil([&] {
                   return f.seams.shownDialogs().size() == shown + 1 && !dialogWindowShown() &&
                          !VTRLFileManager::sharedInstance()->currentTransaction();
               }) &&
               serveWhatIsQueued();
    }

    static bool dialogWindowShown()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
            return window->inherits("VTRLDialogWindow") && window->isVisible();
        });
    }

    // The helper's arguments (after its path) in each run so far.
    QList<QStringList> helperRuns() const
    {
        QList<QStringList> runs;
        for (QStringList run : elevation->runs()) {
            EXPECT_EQ(run.value(0), helper);
            run.removeFirst();
            runs << run;
        }
        return runs;
    }

    ListPaneFixture f{QStringLiteral("com.example.lists.kexts")};
    ScopedEnvironment modules;
    std::unique_ptr<FakeElevation> elevation;
    QString helper;
    QString a, b, c;
};

} // namespace

TEST_F(KernelExtensionsPane, ListsTheLeavesWithVersionsSortsByVersionUnderTheDateLabel)
{
    VTRLListPaneTemplate* pane = openListed();
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(pane->metaObject()->className(), "VTRLKernelExtensionsPaneController");
    EXPECT_EQ(pane->view()->findChild<VTRLTableView*>(QStringLiteral("kextsTable")), pane->tableView());
    EXPECT_EQ(pane->findChild<VTRLArrayController*>(QStringLiteral("kextsController")),
              pane->arrayController());
    // A is used by B: only B and C are listed.
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext", "C.kext"}));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_FALSE(PaneOverlays::isShown(pane->placeholderView()));

    // The version column: the version through its transformer, which reads strings only.
    auto* model = qobject_cast<VTRLArrayControllerModel*>(pane->tableView()->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->columnCount(), 3);
    const QString formatted =
        KitStrings::localizedFormat(QStringLiteral("_KERNEL_EXTENSIONS_PANE_VERSION_LABEL_"), {"1.2"});
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), formatted);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(),
              KitStrings::localizedFormat(QStringLiteral("_KERNEL_EXTENSIONS_PANE_VERSION_LABEL_"), {"2.5"}));
    const ValueTransformers::Transformer version =
        ValueTransformers::named(QStringLiteral("VTRLKernelExtensionVersionValueTransformer"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version(QStringLiteral("1.2")).toString(), formatted);
    EXPECT_FALSE(version(QVariant()).isValid());
    EXPECT_FALSE(version(12).isValid());

    // The popover offers the version under the date's label; the choice is saved.
    VTRLSortController* sort = pane->sortController();
    EXPECT_EQ(sort->autosaveName(), "KEXTSSorting");
    EXPECT_EQ(sort->options(), (QMap<QString, QString>{{"localizedFilename", "_SORT_FILENAME_LABEL_"},
                                                       {"version", "_SORT_DATE_LABEL_"},
                                                       {"filesize", "_SORT_SIZE_LABEL_"}}));
    QComboBox* popup = sort->keyPopupButton();
    popup->setCurrentIndex(popup->findData(QStringLiteral("version")));
    sort->update(popup);
    EXPECT_EQ(UserDefaults::standard().value("KEXTSSorting").toMap().value("key"), "version");
    EXPECT_EQ(pane->arrayController()->sortDescriptors().first().keyPath(), "version");
    UserDefaults::standard().remove("KEXTSSorting");

    // For review: the pane with both rows.
    pane->tableView()->viewport()->update();
    EXPECT_TRUE(pane->view()->grab().save(ListPaneFixtures::reviewFolder() + "/kernel-extensions.png"));
}

TEST_F(KernelExtensionsPane, AskedEvenWhenDeletionsAreNotAskedAboutAndCancelRemovesNothing)
{
    UserDefaults::standard().setValue(
        QLatin1String(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey), true);
    ASSERT_NE(openListed(), nullptr);

    ASSERT_TRUE(remove({"B.kext"}, PaneTestSeams::Button::Deny));
    ASSERT_EQ(f.seams.shownDialogs().size(), 1);
    const PaneTestSeams::ShownDialog& dialog = f.seams.shownDialogs().first();
    EXPECT_EQ(dialog.className, "VTRLMessageDialog");
    EXPECT_EQ(dialog.title, text("_KERNEL_EXTENSIONS_PANE_DELETE_KEXT_DIAOG_TITLE_"));
    EXPECT_EQ(dialog.message, text("_KERNEL_EXTENSIONS_PANE_DELETE_KEXT_DIAOG_MESSAGE_"));
    EXPECT_EQ(dialog.buttons, 3);
    EXPECT_EQ(dialog.confirmButton, text("_DELETE_"));
    EXPECT_EQ(dialog.denyButton, text("_CANCEL_"));
    // Not the batch delete's.
    EXPECT_TRUE(f.seams.batches().isEmpty());

    EXPECT_TRUE(elevation->runs().isEmpty());
    EXPECT_EQ(f.counter(kCounterKey), 0);
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext", "C.kext"}));
    EXPECT_TRUE(QFileInfo::exists(b));
    UserDefaults::standard().remove(
        QLatin1String(VTRLPathOperationController::kDoNotAskWhenDeletingFilesKey));
}

TEST_F(KernelExtensionsPane, OnlyWhatWasUnloadedAndTrashedLeavesTheListAndEachRemovalCountsOnce)
{
    ASSERT_NE(openListed(), nullptr);

    // B's unload is refused, C is unloaded and moved to the Trash.
    elevation->setAnswers({kDismissed, kDone});
    ASSERT_TRUE(remove({"B.kext", "C.kext"}, PaneTestSeams::Button::Confirm));
    EXPECT_EQ(helperRuns(), (QList<QStringList>{{"--ukext", "b"}, {"--ukext", "c"}}));
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext"}));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_EQ(f.counter(kCounterKey), 1);
    EXPECT_EQ(f.seams.shownDialogs().size(), 1) << "failures are not shown";

    // B unloads but cannot go to the Trash (a file stands where the Trash is): it stays listed.
    const QString trash = f.fx.homePath(".local/share/Trash");
    ASSERT_TRUE(QDir(trash).removeRecursively());
    f.fx.writeFile(trash, "in the way");
    elevation->setAnswers({kDone});
    ASSERT_TRUE(remove({"B.kext"}, PaneTestSeams::Button::Confirm));
    EXPECT_EQ(helperRuns().size(), 3);
    EXPECT_EQ(helperRuns().last(), QStringList({"--ukext", "b"}));
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext"}));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(f.counter(kCounterKey), 2);

    // Counted before anything is tried, whatever comes of it.
    elevation->setAnswers({kDismissed});
    ASSERT_TRUE(remove({"B.kext"}, PaneTestSeams::Button::Confirm));
    EXPECT_EQ(f.counter(kCounterKey), 3);
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext"}));
    EXPECT_EQ(f.seams.countedKeys(), QStringList(3, QString::fromLatin1(kCounterKey)));
}

TEST_F(KernelExtensionsPane, RemovingTheOnlyDependantListsTheExtensionItUsed)
{
    ASSERT_NE(openListed(), nullptr);
    elevation->setAnswers({kDone});
    ASSERT_TRUE(remove({"B.kext"}, PaneTestSeams::Button::Confirm));
    EXPECT_EQ(helperRuns(), (QList<QStringList>{{"--ukext", "b"}}));
    EXPECT_TRUE(waitUntil([&] {
        return f.listedNames() == QStringList({"A.kext", "C.kext"});
    })) << f.listedNames().join(u',').toStdString();
    EXPECT_FALSE(PaneOverlays::isShown(f.pane()->placeholderView()));
}

TEST_F(KernelExtensionsPane, OnlyTheFirstOpeningShowsTheLoadingIndicator)
{
    auto* search = GatedSearch<VTRLKernelExtensionsSearchController>::install();
    ASSERT_NE(search, nullptr);
    search->close();
    VTRLListPaneTemplate* pane = f.open(QLatin1String(kPanePath));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->loadingIndicator(), nullptr);
    EXPECT_EQ(pane->loadingIndicator()->text(), text("_KERNEL_EXTENSIONS_PANE_SEARCH_LABEL_"));
    search->open();
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    f.close();

    // The second opening lists what the last run found while the search runs again.
    search->close();
    pane = f.open(QLatin1String(kPanePath));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return search->started == 2; }));
    EXPECT_EQ(pane->loadingIndicator(), nullptr);
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext", "C.kext"}));
    search->open();
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    EXPECT_EQ(search->ended, 2);
    EXPECT_EQ(f.listedNames(), QStringList({"B.kext", "C.kext"}));
}
