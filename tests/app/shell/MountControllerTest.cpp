/*
 * Checks how a mount controller sends dropped or opened items to a pane: later than the call,
 * straight to the pane if one fits, through a selection dialog if several do. Router joins a real
 * controller to recorders, so a test calls mountURLs, lets the event loop run with waitUntil and
 * then reads opened and requests. A request made during the controller's own selection is refused
 * with a beep, while one that comes due under some other dialog waits until that has closed.
 * Dialogs are answered by a test responder, which has to be set before the request that brings
 * them up.
 */
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialog.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentView.h"
#include "app/shell/launch/VTRLMountController.h"
#include "platform/widgets/Workspace.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace MountRules;

// A mount controller over panes that record what they are asked to open, with items on
// disk (an unsigned application, two documents) and a recording workspace.
class Router
{
public:
    // The callbacks set here capture this, so a Router has to stay where it was built.
    Router()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Plain.app/Contents/MacOS")));
        for (const char* name : {"doc1.txt", "doc2.txt"}) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        for (const QString& path :
             {kApplicationsPath, kUniversalBinariesPath, kLanguagesPath, kRelatedApplicationsPath}) {
            auto description = std::make_shared<VTRLPaneDescription>();
            // The title is the part of the pane's path after its last dot, which gives the tests
            // readable names such as "applications" to compare.
            description->setTitle(path.section(QLatin1Char('.'), -1));
            m_descriptions.insert(path, description);
        }
        // Both predicates answer false, so no item counts as protected and routing depends on the
        // kind of item alone.
        controller.setProtection({[](const QUrl&) { return false; }, [](const QUrl&) { return false; }});
        // The first function looks a pane up by its path and gives a null pointer for an unknown
        // one; the second stands in for opening the pane and notes the path with its item.
        controller.setPanes({[this](const QString& path) { return m_descriptions.value(path); },
                             [this](const QString& path, const QVariant& item) {
                                 opened.append({path, item});
                             }});
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            requests.append(request.kind);
            return true;
        });
    }
    // The hook is shared by the whole process and captures this, so it must be gone before the
    // members it writes to.
    ~Router() { platform::Workspace::setRecordingHook({}); }

    QUrl url(const char* name) const
    {
        return QUrl::fromLocalFile(m_dir.filePath(QString::fromLatin1(name)));
    }

    VTRLMountController controller;
    QList<std::pair<QString, QVariant>> opened;
    QList<platform::Workspace::RequestKind> requests;

private:
    QTemporaryDir m_dir;
    QHash<QString, VTRLPaneDescriptionPtr> m_descriptions;
};

TEST(MountController, RoutesOnALaterPassAndOpensTheOneFittingPane)
{
    DialogFixture fixture;
    Router router;
    const QList<QUrl> docs{router.url("doc2.txt"), router.url("doc1.txt")};
    router.controller.mountURLs(docs);
    // Still empty right after the call: routing needs the event loop, which has not run yet.
    EXPECT_TRUE(router.opened.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !router.opened.isEmpty(); }));
    ASSERT_EQ(router.opened.size(), 1);
    EXPECT_EQ(router.opened[0].first, kRelatedApplicationsPath);
    // Several documents arrive as one list. The comparison goes through itemSet because the pane
    // gets the set the rules make, not necessarily the order passed in.
    EXPECT_EQ(router.opened[0].second.value<QList<QUrl>>(), itemSet(docs));
}

TEST(MountController, SeveralPanesAskTheUserAndRequestsMeanwhileBeep)
{
    DialogFixture fixture;
    struct Case
    {
        const char* name;
        int row; // -1: Cancel
    };
    // The two ways to end the dialog. The responder captures the router and the case by reference,
    // so each round has to see its dialog closed before it ends.
    for (const Case c : {Case{"cancel", -1}, Case{"choose", 0}}) {
        SCOPED_TRACE(c.name);
        Router router;
        QStringList offered;
        VTRLDialog::setTestResponder([&](VTRLDialog& d) {
            // The cast holds because the pane selection is the only dialog this test brings up.
            auto& dialog = static_cast<VTRLPaneSelectionDialog&>(d);
            for (const VTRLPaneDescriptionPtr& description : dialog.descriptionsView()->paneDescriptions())
                offered << description->title();
            // A request while the dialog shows is refused with a beep.
            router.controller.mountURLs({router.url("doc1.txt")});
            if (c.row < 0) {
                dialog.cancel();
            } else {
                // A real click on the row's centre, so that hit testing in the list is covered
                // too. Row 0 is "applications", the first title offered.
                const auto rows = dialog.descriptionsView()->rowGeometries();
                QTest::mouseClick(dialog.descriptionsView(), Qt::LeftButton, Qt::NoModifier,
                                  rows[c.row].row.center().toPoint());
            }
        });
        const QUrl app = router.url("Plain.app");
        router.controller.mountURLs({app});
        ASSERT_TRUE(waitUntil([&] { return router.controller.dialogOpen(); }));
        // Pending: refused too.
        router.controller.mountURLs({router.url("doc2.txt")});
        ASSERT_TRUE(waitUntil([&] { return !router.controller.dialogOpen(); }));

        EXPECT_EQ(offered, (QStringList{QStringLiteral("applications"), QStringLiteral("languages"),
                                        QStringLiteral("universalBinaries")}));
        using Kind = platform::Workspace::RequestKind;
        // Two calls are refused, the one for doc1.txt and the one for doc2.txt, and each accounts
        // for one beep.
        EXPECT_EQ(router.requests, (QList<Kind>{Kind::Beep, Kind::RequestUserAttention, Kind::Beep,
                                                Kind::RequestUserAttention}));
        if (c.row < 0) {
            EXPECT_TRUE(router.opened.isEmpty());
        } else {
            ASSERT_EQ(router.opened.size(), 1);
            EXPECT_EQ(router.opened[0].first, kApplicationsPath);
            // A single application is handed over as a plain URL, not as a list of one.
            EXPECT_EQ(router.opened[0].second.value<QUrl>(), app);
        }
        // The refused requests were dropped, not queued.
        EXPECT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(router.opened.size(), c.row < 0 ? 0 : 1);
    }
}

TEST(MountController, ARequestDueUnderAnOpenDialogIsRoutedAfterItClosed)
{
    DialogFixture fixture;
    Router router;
    // Starts as true so that the test also fails if the responder never runs.
    bool routedUnderDialog = true;
    VTRLDialog::setTestResponder([&](VTRLDialog& d) {
        router.controller.mountURLs({router.url("doc1.txt")});
        // A timer of the same delay started later comes due after the router's.
        bool markerFired = false;
        // Once this marker has fired, the router's own timer has been due as well, so an empty
        // list of opened panes means the request was held back, not that it was early.
        QTimer::singleShot(VTRLMountController::kMountDelayMs, [&] { markerFired = true; });
        EXPECT_TRUE(waitUntil([&] { return markerFired; }));
        EXPECT_TRUE(serveWhatIsQueued());
        routedUnderDialog = !router.opened.isEmpty();
        d.close();
    });
    // Any dialog will do here. This one is not the controller's own, so the request made under it
    // is postponed instead of refused.
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(QStringLiteral("Empty the Trash?"));
    dialog->beginModalForWindow(nullptr);
    EXPECT_FALSE(routedUnderDialog);
    // No second mountURLs call is made: the request held back under the dialog is routed by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return !router.opened.isEmpty(); }));
    EXPECT_EQ(router.opened[0].first, kRelatedApplicationsPath);
}

} // namespace
