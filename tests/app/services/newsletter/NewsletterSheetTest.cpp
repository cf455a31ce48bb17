/*
 * Runs the newsletter sheet as a user would, from the menu command to the posted form, and checks
 * what the window, the settings and the delegate show afterwards. The fixture points the sender at
 * a loopback server and installs an opener that opens the real sheet and keeps a weak pointer to
 * it. A test sets the server's reply, opens a sheet, clicks or types, then waits for an alert or
 * for the sheet's end, because the answer arrives later. Strong pointers must be dropped before
 * waiting for a sheet to go.
 */
#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/services/newsletter/OBNewsletterSender.h"
#include "app/services/newsletter/OBNewsletterSubscription.h"
#include "app/services/newsletter/OrbeckNewsletterDelegateProtocol.h"
#include "app/services/newsletter/widgets/OBNewsletterGuiObject.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "platform/plist/UserDefaults.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Sheet = std::shared_ptr<OBNewsletterGuiObject>;
using Parts = QList<QPair<QByteArray, QByteArray>>;

// Looks the key up through the sheet's own table, so the expectations follow the wording in use
// and do not repeat it.
QString text(const char* key)
{
    return OBNewsletterGuiObject::localized(key);
}

// The name and content of each part of a multipart body, in order; empty when the body is
// not built from that boundary.
Parts multipartFields(const QByteArray& body, const QByteArray& boundary)
{
    const QByteArray opening = "--" + boundary + "\r\n";
    const QByteArray closing = "--" + boundary + "--\r\n";
    // The closing boundary is checked first: a body cut short, or built from another boundary, has
    // no such ending and gives an empty list.
    if (!body.endsWith(closing))
        return {};
    Parts parts;
    QByteArray rest = body.chopped(closing.size());
    while (!rest.isEmpty()) {
        if (!rest.startsWith(opening))
            return {};
        rest.remove(0, opening.size());
        // With its opening line removed, a part reads as header, blank line, content and CRLF,
        // followed by the next opening or by nothing.
        const qsizetype headerEnd = rest.indexOf("\r\n\r\n");
        const qsizetype partEnd = rest.indexOf("\r\n" + opening);
        // The last part has no opening after it, so its content ends two bytes before the end, in
        // front of its own CRLF. For content "Ann" that leaves out just the final line break.
        const qsizetype end = partEnd < 0 ? rest.size() - 2 : partEnd;
        // Refuses a part without a blank line, one whose first blank line already belongs to a
        // later part, and content that no CRLF ends.
        if (headerEnd < 0 || headerEnd > end || !rest.mid(end, 2).startsWith("\r\n"))
            return {};
        const QByteArray header = rest.left(headerEnd);
        const QByteArray prefix = "Content-Disposition: form-data; name=\"";
        // The name must close the header. A Content-Type line after it would end without the
        // quote, and the whole result would be empty.
        if (!header.startsWith(prefix) || !header.endsWith('"'))
            return {};
        // For name="email" the prefix is cut to leave email", and chopped(1) takes off the quote.
        // The 4 skips the blank line between header and content.
        parts.append({header.mid(prefix.size()).chopped(1), rest.mid(headerEnd + 4, end - headerEnd - 4)});
        // Takes the CRLF away with the content, so that rest starts at the next opening line or is
        // empty, which ends the loop.
        rest.remove(0, end + 2);
    }
    return parts;
}

// Writes each call into one list in the order it came, so a test can compare the order of a
// message and the subscription as well as their presence.
class RecordingDelegate : public OrbeckNewsletterDelegateProtocol
{
public:
    bool presentMessage(const QString& message, const QString& title) override
    {
        events << QStringLiteral("message %1: %2").arg(title, message);
        return true;
    }
    void didSubscribeToNewsletter() override { events << QStringLiteral("subscribed"); }
    void didCancelNewsletterSheet() override { events << QStringLiteral("cancelled"); }

    QStringList events;
};

// Holds the surroundings of one sheet at a time. The tests go through the application's own
// controller and menu item, and find the sheet again through m_sheet, which the opener fills.
class NewsletterSheetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here skips the test's body, but TearDown() still runs, so it has to cope with
        // fixtures that were never made.
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_server.isListening());
        // The settings land in a home of the test's own: root's are found from HOME alone.
        m_environment.set("HOME", m_home.path().toUtf8());
        m_environment.set("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        m_environment.set(OBNewsletterSender::kServerURLEnvironment, m_server.url().toString().toUtf8());
        // Made after the environment is set, so that whatever these read from it finds the
        // temporary home and the loopback server.
        m_fixture = std::make_unique<DialogFixture>();
        m_seams = std::make_unique<PaneTestSeams>();
        // Only a weak pointer is kept. A strong one would hold the sheet for the rest of the test,
        // and the waits for its end would time out.
        OBNewsletterSubscription::setSheetOpener(
            [this](const OBNewsletterSubscription& subscription, QWidget* window) {
                m_sheet = OBNewsletterGuiObject::openForSubscription(subscription, window);
            });
        VTRLMainAppController::MainMenu menu;
        // Registers the test's own action as the subscribe command; the same action is later
        // handed to validateMenuItem() to see whether the command is offered.
        menu.subscripeToNewsletterMenuItem = &m_menuItem;
        controller()->setMainMenu(menu);
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave its sheet open. It is closed here
        // while the main window it belongs to still exists; an expired pointer means nothing is
        // left to do.
        if (const Sheet sheet = m_sheet.lock())
            sheet->close();
        // The opener captures this test object, so it has to be taken out before the object is
        // destroyed.
        OBNewsletterSubscription::setSheetOpener({});
        m_seams.reset();
        m_fixture.reset();
        // The default locale belongs to the whole process; without this, a German default would
        // reach the tests that run next.
        QLocale::setDefault(QLocale::c());
    }

    VTRLMainAppController* controller() const { return VTRLMainAppController::mainAppController(); }

    // Opens the sheet as the menu command does, with the social-network page set or not.
    Sheet open(const QString& socialPage = {})
    {
        // Written on each call, also when no page is given, so that a page from an earlier open()
        // in the same test does not decide about this sheet.
        platform::UserDefaults::standard().setValue(
            QString::fromLatin1(VTRLMainAppController::kSocialNetworkPageURLKey),
            socialPage.isEmpty() ? QVariant() : QVariant(socialPage));
        controller()->subscribeToNewsletter();
        const Sheet sheet = m_sheet.lock();
        // Not an ASSERT, because those return without a value and cannot stand in a function that
        // returns a Sheet. After a failure here the caller may receive a null pointer.
        EXPECT_TRUE(sheet && sheet->window() && sheet->window()->isVisible());
        return sheet;
    }

    // Returns as soon as the click is handled; the server's answer needs the event loop, so
    // callers wait for its effect. A click on a disabled button does nothing, so a second attempt
    // has to wait until the button is enabled again.
    static void subscribe(const Sheet& sheet, const QString& email)
    {
        sheet->eMailAddressTextField()->setText(email);
        sheet->okButton()->click();
    }

    // Collects the titles of the dialogs shown since SetUp(), oldest first. Tests with several
    // cases note the size beforehand and compare only what was added.
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const PaneTestSeams::ShownDialog& dialog : m_seams->shownDialogs())
            titles << dialog.title;
        return titles;
    }

    static bool hasSubscribed()
    {
        return platform::UserDefaults::standard().boolValue(
            QString::fromLatin1(OBNewsletterSender::kHasSubscribedKey));
    }

    // Declared first and therefore destroyed last, so the folder outlives the server, the
    // environment and the fixtures that may still use it.
    QTemporaryDir m_home;
    LoopbackHttpServer m_server;
    ScopedEnvironment m_environment;
    std::unique_ptr<DialogFixture> m_fixture;
    std::unique_ptr<PaneTestSeams> m_seams;
    QAction m_menuItem;
    std::weak_ptr<OBNewsletterGuiObject> m_sheet;
};

TEST_F(NewsletterSheetTest, RefusesImplausibleAddressesWithOneAlert)
{
    // The accepted address gets a failing answer on purpose: the sheet then stays open, and each
    // case can end with the same cancel().
    m_server.setReply("_newsletter/subscribe", LoopbackHttpServer::Reply::answer(500));
    struct Case
    {
        const char* address;
        bool accepted;
    };
    for (const Case c : {Case{"a@b.", false}, Case{"abcde", false}, Case{"a@b.c", true}}) {
        const Sheet sheet = open();
        const int requestsBefore = m_server.requestCount();
        const qsizetype alertsBefore = alertTitles().size();
        subscribe(sheet, QString::fromLatin1(c.address));
        if (c.accepted) {
            EXPECT_TRUE(m_server.waitForRequests(requestsBefore + 1)) << c.address;
            // Waiting for the failure alert makes sure that the answer has been handled before
            // cancel(); while a request is under way the Cancel button is disabled.
            ASSERT_TRUE(waitUntil([&] { return alertTitles().size() > alertsBefore; })) << c.address;
        } else {
            // Comparing the whole rest of the list also proves that exactly one alert was added.
            EXPECT_EQ(alertTitles().mid(alertsBefore), QStringList{text("_EMAIL_INVALID")}) << c.address;
            EXPECT_EQ(m_seams->shownDialogs().last().message, text("_EMAIL_INVALID_INFO"));
            EXPECT_TRUE(sheet->emailString().isEmpty()) << c.address;
            EXPECT_TRUE(sheet->window()->isVisible()) << c.address;
            EXPECT_TRUE(sheet->okButton()->isEnabled()) << c.address;
            // A request could still be queued right after the click, so the queue is served before
            // the count is compared.
            serveWhatIsQueued();
            EXPECT_EQ(m_server.requestCount(), requestsBefore) << c.address;
        }
        sheet->cancel();
    }
}

// A 200 or a 302 counts as subscribed, a 301 or a 500 as failed. Success closes the sheet and
// turns the menu command off; failure leaves both ready for another try.
TEST_F(NewsletterSheetTest, AnswersDecideTheOutcome)
{
    struct Case
    {
        int status;
        bool subscribed;
    };
    for (const Case c : {Case{200, true}, Case{302, true}, Case{301, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        // The 200 case before sets this flag, and the menu item would then be disabled at the
        // start of the 302 case.
        platform::UserDefaults::standard().remove(QString::fromLatin1(OBNewsletterSender::kHasSubscribedKey));
        LoopbackHttpServer::Reply reply = LoopbackHttpServer::Reply::answer(c.status);
        // The same Location goes out with each status, so the count of requests to "elsewhere" at
        // the end covers all four answers.
        reply.headers = {{"Location", m_server.url(QStringLiteral("elsewhere")).toEncoded()}};
        m_server.setReply("_newsletter/subscribe", reply);
        const qsizetype alertsBefore = alertTitles().size();
        EXPECT_TRUE(controller()->validateMenuItem(&m_menuItem));

        std::weak_ptr<OBNewsletterGuiObject> watched;
        {
            // The strong pointer lives only in this block. Afterwards the sheet has to keep itself
            // alive until the answer, and expiry shows that it has let go.
            const Sheet sheet = open();
            watched = sheet;
            subscribe(sheet, QStringLiteral("ann@example.org"));
            // Checked before the event loop runs again, while the answer cannot yet have been
            // handled.
            EXPECT_FALSE(sheet->okButton()->isEnabled());
            EXPECT_FALSE(sheet->cancelButton()->isEnabled());
            EXPECT_TRUE(sheet->indicator()->isAnimating());
        }
        if (c.subscribed) {
            // The sheet closes and lets go of itself; no alert without a delegate.
            ASSERT_TRUE(waitUntil([&] { return watched.expired(); }));
            EXPECT_TRUE(hasSubscribed());
            EXPECT_FALSE(controller()->validateMenuItem(&m_menuItem));
            EXPECT_EQ(alertTitles().size(), alertsBefore);
        } else {
            ASSERT_TRUE(waitUntil([&] { return alertTitles().size() > alertsBefore; }));
            EXPECT_EQ(alertTitles().mid(alertsBefore),
                      QStringList{text("_NewsletterSubscription_SubscriptionFailedMessage")});
            EXPECT_EQ(m_seams->shownDialogs().last().message,
                      text("_NewsletterSubscription_SubscriptionFailedInformative"));
            // The sheet can still be locked although the test holds no pointer to it: a failed
            // subscription must not end it.
            const Sheet sheet = watched.lock();
            ASSERT_TRUE(sheet);
            EXPECT_TRUE(sheet->window()->isVisible());
            EXPECT_TRUE(sheet->okButton()->isEnabled());
            EXPECT_TRUE(sheet->cancelButton()->isEnabled());
            EXPECT_FALSE(sheet->indicator()->isAnimating());
            EXPECT_FALSE(hasSubscribed());
            EXPECT_TRUE(controller()->validateMenuItem(&m_menuItem));
            sheet->cancel();
        }
    }
    // A redirect is the answer, never followed.
    EXPECT_EQ(m_server.requestCount("elsewhere"), 0);
}

TEST_F(NewsletterSheetTest, PostsTheFormInOrderWithoutCookies)
{
    // The first answer sets a cookie and fails; the retry must not send it back.
    LoopbackHttpServer::Reply refusal = LoopbackHttpServer::Reply::answer(500);
    refusal.headers = {{"Set-Cookie", "session=abc; Path=/"}};
    m_server.setReplies("_newsletter/subscribe", {refusal, LoopbackHttpServer::Reply::answer(200)});
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const Sheet sheet = open();
    sheet->firstNameTextField()->setText(QStringLiteral("Ann"));
    sheet->lastNameTextField()->setText(QString::fromUtf8("Müller"));
    subscribe(sheet, QStringLiteral("ann@example.org"));
    // The Subscribe button is disabled while the first request runs, so the retry has to wait for
    // the failure alert.
    ASSERT_TRUE(waitUntil([&] { return !alertTitles().isEmpty(); }));
    QTest::keyClick(sheet->window(), Qt::Key_Return); // Subscribe again
    ASSERT_TRUE(m_server.waitForRequests(2));

    for (const LoopbackHttpServer::Request& request : m_server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/_newsletter/subscribe");
        EXPECT_TRUE(request.header("Cookie").isNull());
        const QByteArray contentType = request.header("Content-Type");
        const QByteArray prefix = "multipart/form-data; boundary=";
        ASSERT_TRUE(contentType.startsWith(prefix)) << contentType.toStdString();
        // The boundary is taken from each request's own header, since the two requests do not
        // share one.
        const QByteArray boundary = contentType.mid(prefix.size());
        EXPECT_FALSE(boundary.isEmpty());
        // The list fixes the order of the fields too. The bytes C3 BC are ü in UTF-8, and the
        // escape ends before the l because that is no hexadecimal digit.
        const Parts expected = {{"firstname", "Ann"},
                                {"lastname", "M\xC3\xBCller"},
                                {"email", "ann@example.org"},
                                {"source", OBNewsletterSender::sourceName().toUtf8()},
                                {"lng", "de"}};
        EXPECT_EQ(multipartFields(request.body, boundary), expected);
    }
    EXPECT_TRUE(OBNewsletterSender::sourceName().startsWith(QLatin1String("InAppNewsletter-Vantrel")));
    // The header differs only if the boundary does, so this shows that the retry made a new one.
    EXPECT_NE(m_server.requests().at(0).header("Content-Type"),
              m_server.requests().at(1).header("Content-Type"));
}

TEST_F(NewsletterSheetTest, WithoutAServerNothingIsSentAndTheFailureShows)
{
    // SetUp() has put the loopback address into the environment. Both that and the stored address
    // are cleared, or the sheet would still reach the server.
    m_environment.set(OBNewsletterSender::kServerURLEnvironment, std::nullopt);
    platform::UserDefaults::standard().remove(QString::fromLatin1(OBNewsletterSender::kServerURLDefaultsKey));
    const Sheet sheet = open();
    subscribe(sheet, QStringLiteral("ann@example.org"));
    ASSERT_TRUE(waitUntil([&] { return !alertTitles().isEmpty(); }));
    EXPECT_EQ(alertTitles(), QStringList{text("_NewsletterSubscription_SubscriptionFailedMessage")});
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(NewsletterSheetTest, DelegateHearsOfSuccessAndCancel)
{
    m_server.setReply("_newsletter/subscribe", LoopbackHttpServer::Reply::answer(200));
    // Handed over as a plain pointer, so it has to outlive the sheet; both halves of the test wait
    // for the sheet's end before this goes out of scope.
    RecordingDelegate delegate;
    {
        // The subscription is gone before the sheet is used, so the sheet must keep what it needs
        // from it, the delegate included.
        OBNewsletterSubscription subscription;
        subscription.setDelegate(&delegate);
        subscription.openAsSheet(m_fixture->mainWindow());
    }
    Sheet sheet = m_sheet.lock();
    ASSERT_TRUE(sheet);
    subscribe(sheet, QStringLiteral("ann@example.org"));
    // This pointer alone would keep m_sheet from expiring.
    sheet.reset();
    ASSERT_TRUE(waitUntil([&] { return m_sheet.expired(); }));
    // The message comes before the subscribed call, and the address typed in replaces %@ in its
    // text.
    EXPECT_EQ(
        delegate.events,
        (QStringList{QStringLiteral("message %1: %2")
                         .arg(text("_EMAIL_SENT"), text("_EMAIL_SENT_INFO").replace("%@", "ann@example.org")),
                     QStringLiteral("subscribed")}));
    EXPECT_TRUE(alertTitles().isEmpty());

    // Escape cancels.
    delegate.events.clear();
    {
        OBNewsletterSubscription subscription;
        subscription.setDelegate(&delegate);
        subscription.openAsSheet(m_fixture->mainWindow());
    }
    // The key goes to the text field, where the cursor would be, and has to pass from there to the
    // window. The temporary from lock() keeps the sheet alive until the key press has been
    // handled.
    QTest::keyClick(m_sheet.lock()->eMailAddressTextField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_sheet.expired(); }));
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("cancelled")});
    // The one request is that of the first half; cancelling sends none.
    EXPECT_EQ(m_server.requestCount(), 1);
}

// The country decides, not the language alone: de_AT is German too but gets English. The locale is
// set before the sheet opens, because the choice is already made when it appears.
TEST_F(NewsletterSheetTest, GermanIsPreselectedInGermany)
{
    struct Case
    {
        const char* locale;
        int tag;
    };
    for (const Case c :
         {Case{"de_DE", OBNewsletterGuiObject::kGermanTag}, Case{"de_AT", OBNewsletterGuiObject::kEnglishTag},
          Case{"en_US", OBNewsletterGuiObject::kEnglishTag}}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const Sheet sheet = open();
        EXPECT_EQ(sheet->languageSelectionPopUp()->currentData().toInt(), c.tag) << c.locale;
        sheet->cancel();
    }
}

TEST_F(NewsletterSheetTest, SocialButtonOpensOnlyWebAddressesNamedBeforeTheBuild)
{
    struct Case
    {
        const char* page;
        bool opened;
    };
    for (const Case c : {Case{"https://social.invalid/vantrel", true}, Case{"http://social.invalid/v", true},
                         Case{"file:///etc/passwd", false}, Case{"ftp://social.invalid/v", false}}) {
        const qsizetype before = m_seams->workspaceRequests().size();
        const Sheet sheet = open(QString::fromLatin1(c.page));
        // The button is there for file and ftp pages as well; the scheme is checked when it is
        // clicked, and a refused page opens nothing.
        ASSERT_TRUE(sheet->faceBookButton()) << c.page;
        sheet->faceBookButton()->click();
        const auto requests = m_seams->workspaceRequests().mid(before);
        if (c.opened) {
            ASSERT_EQ(requests.size(), 1) << c.page;
            EXPECT_EQ(requests[0].argument, QString::fromLatin1(c.page));
        } else {
            EXPECT_TRUE(requests.isEmpty()) << c.page;
        }
        sheet->cancel();
    }

    // Made without the opener, so m_sheet does not know this sheet and the test has to close it
    // itself. Its page is set after createGUI(), too late for a button to be made.
    const Sheet late = OBNewsletterGuiObject::make();
    late->createGUI();
    late->setFacebookURL(QUrl(QStringLiteral("https://social.invalid/vantrel")));
    late->openAsSheet(m_fixture->mainWindow());
    EXPECT_EQ(late->faceBookButton(), nullptr);
    late->close();
}

TEST_F(NewsletterSheetTest, SheetLayoutAndPictures)
{
    for (const bool social : {false, true}) {
        const Sheet sheet = open(social ? QStringLiteral("https://social.invalid/vantrel") : QString());
        QDialog* window = sheet->window();
        EXPECT_EQ(window->size(), QSize(500, 260));
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_EQ(window->parentWidget(), m_fixture->mainWindow());
        // Frames written from the bottom left, shown from the top left.
        EXPECT_EQ(sheet->okButton()->geometry(), QRect(330, 220, 150, 24));
        // A frame's y turns into window height minus y minus its own height. A button 24 high that
        // starts 16 above the bottom of the 260 high window is at 260 - 16 - 24 = 220.
        EXPECT_EQ(sheet->cancelButton()->geometry(), QRect(210, 220, 120, 24));
        EXPECT_EQ(sheet->firstNameTextField()->geometry(), QRect(210, 78, 266, 22));
        EXPECT_EQ(sheet->indicator()->geometry(), QRect(24, 212, 24, 24));
        EXPECT_FALSE(sheet->indicator()->isVisible());
        EXPECT_TRUE(sheet->okButton()->isDefault());
        EXPECT_EQ(sheet->firstNameTextField()->accessibleName(),
                  text("_NewsletterSubscription_FirstNameLabel"));
        EXPECT_EQ(sheet->lastNameTextField()->accessibleName(),
                  text("_NewsletterSubscription_LastNameLabel"));
        EXPECT_EQ(sheet->eMailAddressTextField()->accessibleName(),
                  text("_NewsletterSubscription_EmailLabel"));
        EXPECT_TRUE(sheet->eMailAddressTextField()->text().isEmpty());
        if (social) {
            // Fills the space left of Cancel: 20 + 190 = 210, where that button begins.
            EXPECT_EQ(sheet->faceBookButton()->geometry(), QRect(20, 220, 190, 24));
        }
        // Two names, so that the second pass does not overwrite the first picture.
        const QString name =
            social ? QStringLiteral("newsletter-sheet-social.png") : QStringLiteral("newsletter-sheet.png");
        EXPECT_TRUE(window->grab().save(shellReviewFolder() + u'/' + name));
        sheet->cancel();
    }
}

TEST(NewsletterTexts, TableHoldsEveryKey)
{
    DialogFixture fixture;
    for (const char* key :
         {"_NewsletterSubscription_DescriptionLabel", "_NewsletterSubscription_FirstNameLabel",
          "_NewsletterSubscription_LastNameLabel", "_NewsletterSubscription_EmailLabel",
          "_NewsletterSubscription_LanguageSelectionLabel", "_ENGLISH", "_GERMAN",
          "_NewsletterSubscription_SubscribeButton", "_CANCEL", "_VISIT_ON_FACEBOOK", "_OK", "_EMAIL_INVALID",
          "_EMAIL_INVALID_INFO", "_EMAIL_SENT", "_EMAIL_SENT_INFO",
          "_NewsletterSubscription_SubscriptionFailedMessage",
          "_NewsletterSubscription_SubscriptionFailedInformative"}) {
        const QString value = text(key);
        // An entry can be lacking in two ways, as an empty text or as the key itself handed back,
        // so both are refused.
        EXPECT_FALSE(value.isEmpty()) << key;
        EXPECT_NE(value, QString::fromLatin1(key)) << key;
    }
}

// Spaces become underscores in the name and in the version, and another underscore joins the two:
// "My App" with "5.0 b" gives My_App_5.0_b. An empty version adds nothing, not even the
// underscore.
TEST(NewsletterForm, SourceNamesTheProgramAndItsVersion)
{
    struct Case
    {
        const char* name;
        const char* version;
        const char* source;
    };
    for (const Case c : {Case{"My App", "5.0 b", "InAppNewsletter-My_App_5.0_b"},
                         Case{"My App", "", "InAppNewsletter-My_App"},
                         Case{"Vantrel", "2.1", "InAppNewsletter-Vantrel_2.1"}})
        EXPECT_EQ(OBNewsletterSender::sourceName(QString::fromLatin1(c.name), QString::fromLatin1(c.version)),
                  QString::fromLatin1(c.source))
            << c.name << " " << c.version;
}

} // namespace
