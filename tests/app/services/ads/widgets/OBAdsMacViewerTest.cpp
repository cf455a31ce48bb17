/*
 * Drives the campaign window as a user would and checks its layout, its page loading and the ways
 * it closes. Each viewer takes a campaign, fetches its page from a loopback server and marks the
 * campaign discarded on closing, after which it deletes itself. Addresses it opens go to a
 * Workspace hook that records them. The last test joins the viewer to OBAds as presenter and
 * follows one campaign from the service's reply to its discarding. Because viewers delete
 * themselves, the tests hold them in QPointer, and because discarding is remembered by ID,
 * separate cases use separate IDs.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/services/ads/OBAds.h"
#include "app/services/ads/OBAdsCampaign.h"
#include "app/services/ads/OBAdsDelegateProtocol.h"
#include "app/services/ads/OBAdsQuery.h"
#include "app/services/ads/widgets/OBAdsMacViewer.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;

// Creates the folder on demand, parents included, so that saving a picture does not fail on a new
// build directory.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/ads");
    QDir().mkpath(folder);
    return folder;
}

class OBAdsMacViewerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.isValid());
        ASSERT_TRUE(m_server.isListening());
        // The button texts come from the application's string tables, so the bundle must be set
        // before a viewer is made.
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        // Collects the argument of each request in order, so a test can compare exactly which
        // addresses a click led to.
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            m_opened << request.argument;
            return true;
        });
        m_server.setReply(
            "/spring.html",
            Reply::answer(200, "<html><body><h1>Spring</h1><p>Everything tidy.</p>"
                               "<p><a href=\"https://shop.example/more\">More</a></p></body></html>"));
    }
    void TearDown() override
    {
        // Viewers are direct children of the application object, so one still open outlives its
        // test's pointer. They are deleted while the hook, the bundle and the server still exist.
        // The list is a copy, so deleting while walking it is sound.
        for (OBAdsMacViewer* viewer : qApp->findChildren<OBAdsMacViewer*>(Qt::FindDirectChildrenOnly))
            delete viewer;
        platform::Workspace::setRecordingHook({});
        platform::Bundle::setMainBundlePath({});
    }

    // The page is served by the fixture, while the promoted address is merely recorded. Pass a
    // different ID wherever an earlier discard must not count.
    std::shared_ptr<OBAdsCampaign> campaign(const QString& id = QStringLiteral("C1"),
                                            const QString& page = QStringLiteral("spring.html"))
    {
        return OBAdsCampaign::adsCampaignFromDictionary({{"campaignID", id},
                                                         {"campaignTitle", "Spring cleaning"},
                                                         {"displayURL", m_server.url(page).toString()},
                                                         {"promotedURL", "https://shop.example/spring"}});
    }

    // A displayed viewer whose page has arrived.
    QPointer<OBAdsMacViewer> displayed(const std::shared_ptr<OBAdsCampaign>& shown)
    {
        // A QPointer turns null when the viewer deletes itself after closing, which is how the
        // tests see that it has gone.
        QPointer<OBAdsMacViewer> viewer = new OBAdsMacViewer(shown, nullptr);
        viewer->display();
        // An EXPECT and not an ASSERT, since a function that returns a value cannot use the
        // latter. After a page that never came, the caller still gets the viewer.
        EXPECT_TRUE(waitUntil([&] { return viewer->webView()->toPlainText().contains("Everything tidy."); }));
        return viewer;
    }

    FixtureTree m_tree;
    LoopbackHttpServer m_server;
    QStringList m_opened;
};

TEST_F(OBAdsMacViewerTest, TheButtonsCarryTheTextsOfTheirTable)
{
    // The table is checked on its own first. If it lacked a key, button and lookup could both give
    // the key itself, and the comparison below would pass.
    const QString keys[] = {"_OBAds_OpenButtonTitle", "_OBAds_NoThanksButtonTitle"};
    for (const QString& key : keys) {
        const QString text = platform::Bundle::main().localizedString(key, {}, "OBAds");
        EXPECT_FALSE(text.isEmpty()) << qPrintable(key);
        EXPECT_NE(text, key) << "the built table lacks it";
    }
    QPointer<OBAdsMacViewer> viewer = displayed(campaign());
    EXPECT_EQ(viewer->showPromotedURLButton()->text(),
              platform::Bundle::main().localizedString("_OBAds_OpenButtonTitle", {}, "OBAds"));
    EXPECT_EQ(viewer->noThanksButton()->text(),
              platform::Bundle::main().localizedString("_OBAds_NoThanksButtonTitle", {}, "OBAds"));
}

TEST_F(OBAdsMacViewerTest, TheWindowKeepsBothButtonsInsideAtItsFirstAndItsSmallestSize)
{
    QPointer<OBAdsMacViewer> viewer = displayed(campaign());
    QWidget* window = viewer->window();
    EXPECT_EQ(window->windowTitle(), "Spring cleaning");
    EXPECT_EQ(window->size(), QSize(1100, 600));
    EXPECT_EQ(window->minimumSize(), QSize(600, 300));
    EXPECT_FALSE(viewer->progressIndicator()->isVisible()) << "the page has arrived";

    struct Case
    {
        QSize size;
        const char* picture;
    };
    // The first row is the size the window opens with and the second its minimum, so the layout is
    // tested at both ends the user meets first.
    const Case cases[] = {{{1100, 600}, "campaign-window.png"}, {{600, 300}, "campaign-window-minimum.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        window->resize(c.size);
        // A window may take a new size some time after it is asked for, and the geometry below is
        // meaningful only once it has.
        ASSERT_TRUE(waitUntil([&] { return window->size() == c.size; }));
        const QRect inside = window->rect();
        QPushButton* open = viewer->showPromotedURLButton();
        QPushButton* noThanks = viewer->noThanksButton();
        EXPECT_TRUE(inside.contains(open->geometry())) << "open";
        EXPECT_TRUE(inside.contains(noThanks->geometry())) << "no thanks";
        EXPECT_FALSE(open->geometry().intersects(noThanks->geometry()));
        // Open at the bottom right, no thanks at the bottom left, 10 from the edges; each
        // 12 wider than its text needs; the page fills the rest above a 52-point band.
        EXPECT_EQ(open->geometry().right() + 1, c.size.width() - 10);
        EXPECT_EQ(open->geometry().bottom() + 1, c.size.height() - 10);
        EXPECT_EQ(open->width(), open->sizeHint().width() + 12);
        EXPECT_EQ(noThanks->geometry().topLeft(), QPoint(10, c.size.height() - 10 - noThanks->height()));
        EXPECT_EQ(noThanks->width(), noThanks->sizeHint().width() + 12);
        // At 1100 × 600 the page is 548 high, at 600 × 300 it is 248; the band for the buttons
        // keeps its 52 at both.
        EXPECT_EQ(viewer->webView()->geometry(), QRect(0, 0, c.size.width(), c.size.height() - 52));
        // The spinner keeps its left edge at 538 whatever the width: centred at 1100, as 538 + 12
        // = 550, but near the right side at 600. Its top follows the bottom edge, 563 and 263 in
        // the two rows.
        EXPECT_EQ(viewer->progressIndicator()->geometry(), QRect(538, c.size.height() - 13 - 24, 24, 24));
        EXPECT_TRUE(window->grab().save(reviewFolder() + u'/' + QLatin1String(c.picture)));
    }
}

TEST_F(OBAdsMacViewerTest, EveryWayOfClosingDiscardsTheCampaignAndOpenAlsoOpensThePromotedPage)
{
    struct Case
    {
        const char* name;
        std::function<void(OBAdsMacViewer&)> close;
        QStringList opened;
    };
    // Return in the window acts as the open button does. The close box and the refusal open
    // nothing, yet they discard the campaign just the same.
    const Case cases[] = {
        {"close box", [](OBAdsMacViewer& v) { v.window()->close(); }, {}},
        {"no thanks", [](OBAdsMacViewer& v) { QTest::mouseClick(v.noThanksButton(), Qt::LeftButton); }, {}},
        {"open",
         [](OBAdsMacViewer& v) { QTest::mouseClick(v.showPromotedURLButton(), Qt::LeftButton); },
         {"https://shop.example/spring"}},
        {"Return",
         [](OBAdsMacViewer& v) { QTest::keyClick(v.window(), Qt::Key_Return); },
         {"https://shop.example/spring"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // The ID is made from the row's name, such as "closebox", so that the mark left by one row
        // is not found by the next.
        const std::shared_ptr<OBAdsCampaign> shown = campaign(QString::fromLatin1(c.name).remove(u' '));
        QPointer<OBAdsMacViewer> viewer = displayed(shown);
        ASSERT_TRUE(viewer->windowIsVisible());
        EXPECT_FALSE(shown->hasCampaignBeenDiscardedBefore());
        c.close(*viewer);
        // Checked without waiting: the campaign is already marked when the closing call returns,
        // although the viewer itself goes later.
        EXPECT_TRUE(shown->hasCampaignBeenDiscardedBefore());
        EXPECT_EQ(m_opened, c.opened);
        // The viewer goes once the closing event is done.
        EXPECT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    }
}

TEST_F(OBAdsMacViewerTest, ALinkOpensInTheBrowserOnlyWhenItIsAWebAddressAndThePageStays)
{
    QPointer<OBAdsMacViewer> viewer = displayed(campaign());
    // The page as loaded is the measure for every link below, since following one must never
    // replace the content.
    const QString page = viewer->webView()->toHtml();
    struct Case
    {
        const char* link;
        QStringList opened;
    };
    // The relative "other.html" is completed with the address of the page it stands on, so it
    // reaches the browser as a full address on the test server. The file and custom schemes open
    // nothing.
    const Case cases[] = {
        {"https://shop.example/more", {"https://shop.example/more"}},
        {"other.html", {m_server.url("other.html").toString()}},
        {"file:///etc/passwd", {}},
        {"vantrel://run", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        m_opened.clear();
        // Emits the view's signal directly, which spares finding the link's position and allows
        // links that the page does not contain.
        emit viewer->webView()->anchorClicked(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(m_opened, c.opened);
        EXPECT_EQ(viewer->webView()->toHtml(), page);
        EXPECT_TRUE(viewer->window()->isVisible());
        EXPECT_TRUE(viewer->windowIsVisible());
    }
    // Following links is not a way of closing, so the campaign may be shown again.
    EXPECT_FALSE(viewer->campaign()->hasCampaignBeenDiscardedBefore());
}

TEST_F(OBAdsMacViewerTest, ThePageShowsWithoutWhatItRefersToAndAFailedLoadKeepsTheSpinnerTurning)
{
    // The file really exists, so a missing image resource later means the viewer did not load it,
    // not that there was nothing to load.
    const QString picture = m_tree.writeFile(m_tree.homePath("picture.png"), "not really a picture");
    m_server.setReply("/picture.html", Reply::answer(200, QStringLiteral("<p>Look</p><img src=\"%1\">")
                                                              .arg(QUrl::fromLocalFile(picture).toString())
                                                              .toUtf8()));
    m_server.setReply("/gone.html", Reply::drop());

    QPointer<OBAdsMacViewer> shown = new OBAdsMacViewer(campaign("P", "picture.html"), nullptr);
    shown->display();
    // The spinner is already turning when display() returns, before the event loop has had a
    // chance to deliver the page.
    EXPECT_TRUE(shown->progressIndicator()->isVisible());
    EXPECT_TRUE(shown->progressIndicator()->isAnimating());
    ASSERT_TRUE(waitUntil([&] { return shown->webView()->toPlainText().contains("Look"); }));
    EXPECT_FALSE(shown->progressIndicator()->isVisible());
    EXPECT_FALSE(shown->progressIndicator()->isAnimating());
    // The text is there while the document holds no resource for the image address: the page shows
    // without fetching what it refers to.
    EXPECT_FALSE(shown->webView()
                     ->document()
                     ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                     .isValid());

    QPointer<OBAdsMacViewer> failed = new OBAdsMacViewer(campaign("G", "gone.html"), nullptr);
    failed->display();
    // Read right after display(), so the wait that follows sees a change from loading to ended and
    // cannot pass because loading never began.
    ASSERT_TRUE(failed->isLoadingPage());
    ASSERT_TRUE(waitUntil([&] { return !failed->isLoadingPage(); }));
    // Success hides the spinner, failure leaves it turning over an empty page. Code that needs to
    // know whether loading goes on has to ask isLoadingPage() and not the spinner.
    EXPECT_TRUE(failed->progressIndicator()->isVisible());
    EXPECT_TRUE(failed->progressIndicator()->isAnimating());
    EXPECT_TRUE(failed->webView()->toPlainText().isEmpty());
}

class Delegate : public OBAdsDelegateProtocol
{
public:
    QString applicationIdentifierForAds(OBAds*) const override { return "Vantrel"; }
    QString applicationVersionForAds(OBAds*) const override { return "5.0"; }
    QString applicationLanguageIdentifierForAds(OBAds*) const override { return "en"; }
};

TEST_F(OBAdsMacViewerTest, ACampaignFromTheServiceOpensItsWindowOnceAndClosingItEndsItForGood)
{
    ScopedEnvironment environment(kOBAdsServerURLEnvironment, m_server.url().toString().toUtf8());
    // A local object whose destructor puts the static settings back, so this happens even when a
    // failed ASSERT leaves the test early.
    struct Restore
    {
        ~Restore()
        {
            OBAds::destroy();
            OBAds::setCampaignPresenter({});
            OBAds::setClock({});
            OBAds::showCampaignDelayMs() = OBAds::kDefaultShowCampaignDelayMs;
        }
    } restore;
    QDateTime now = QDateTime::currentDateTime();
    OBAds::setClock([&] { return now; });
    OBAds::showCampaignDelayMs() = 1;
    // The real presenter, so a campaign that is found goes through the timer to an actual window.
    OBAds::setCampaignPresenter(&OBAdsMacViewer::showCampaign);
    m_server.setReply(
        "/currentcampaign.php",
        Reply::answer(200, platform::PropertyList::toData(
                               QVariantMap{{"campaignID", "E2E"},
                                           {"campaignTitle", "Spring cleaning"},
                                           {"displayURL", m_server.url("spring.html").toString()},
                                           {"promotedURL", "https://shop.example/spring"}},
                               platform::PropertyList::Format::Binary)));
    // The shared checker has to be made before the clock moves on. Created afterwards, it would
    // take the later time as the first launch and still be waiting.
    OBAds* ads = OBAds::sharedOBAds();
    now = now.addSecs(OBAds::kFirstLaunchWaitSeconds + 1);
    Delegate delegate;
    // Looks the viewers up afresh at each call, as they come and go while the event loop runs.
    auto viewers = [] { return qApp->findChildren<OBAdsMacViewer*>(Qt::FindDirectChildrenOnly); };

    ads->checkAndShowAdsWithDelegate(&delegate);
    ASSERT_TRUE(waitUntil([&] { return viewers().size() == 1; }));
    QPointer<OBAdsMacViewer> viewer = viewers().first();
    // The window must refer to the very checker that ran the check, not to another one.
    EXPECT_EQ(viewer->ads().get(), ads);
    EXPECT_EQ(viewer->window()->windowTitle(), "Spring cleaning");
    // Closing discards "E2E", and that mark is what the second check runs into.
    viewer->close();
    ASSERT_TRUE(waitUntil([&] { return viewer.isNull(); }));

    ads->checkAndShowAdsWithDelegate(&delegate);
    ASSERT_TRUE(waitUntil([&] { return ads->currentAdsQuery() == nullptr; }));
    // The server sends the same campaign again, but with the timer idle no window can follow, so
    // the empty list below is final and not merely early.
    EXPECT_FALSE(ads->showCampaignTimer().isActive());
    EXPECT_TRUE(viewers().isEmpty());
}

} // namespace
