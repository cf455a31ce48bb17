/*
 * Checks how the consent for a service is stored, asked for and announced. Two user defaults hold
 * the state: whether the service is used and whether to ask again. A fixture gives each test its
 * own defaults, counts the change notices and answers the dialog by a responder that must be set
 * before the dialog is asked for. The tests then compare the stored values, the notices and the
 * block's argument with tables of cases. The dialog's answer is waited for, while toggling is
 * checked at once.
 */
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/UserDefaults.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

using platform::UserDefaults;

namespace {

const QString kUseKwivo = QStringLiteral("UseKwivo");
const QString kAskForKwivoUsage = QStringLiteral("AskForKwivoUsage");

// A home of its own, the user defaults of a test domain in it, a main window for the
// dialog, the test seams (the dialog answered), and a count of the change notices.
struct ConsentFixture
{
    FixtureTree fx;
    DialogFixture dialogs;
    PaneTestSeams seams;
    int notices = 0;
    // Declared after the counter it increments, so the counter is there for as long as notices can
    // arrive. Each notice is also checked to carry no object and no user info.
    platform::NotificationObservation observation{QStringLiteral("KwivoUsageDidChange"), nullptr,
                                                  [this](const platform::Notification& n) {
                                                      EXPECT_EQ(n.object, nullptr);
                                                      EXPECT_TRUE(n.userInfo.isEmpty());
                                                      ++notices;
                                                  }};

    ConsentFixture() { UserDefaults::setStandardDomain(QStringLiteral("com.example.consent")); }
    ~ConsentFixture() { UserDefaults::setStandardDomain(QString()); }
    static void store(const QString& key, const QVariant& value)
    {
        // An invalid variant stands for a key that is not stored, which differs from a stored
        // false or 0.
        if (value.isValid())
            UserDefaults::standard().setValue(key, value);
        else
            UserDefaults::standard().remove(key);
    }
    // Answers the consent dialog with the box ticked or not and the confirm or deny button,
    // and notes what the dialog showed.
    QStringList shown;
    QStringList texts;
    void answer(bool tick, bool confirm)
    {
        // Only sets the responder; the lambda runs later, when a dialog comes up, and so takes
        // tick and confirm by value.
        seams.respondToDialogs([this, tick, confirm](VTRLDialog& d) {
            // An unchecked cast: this responder is only for tests in which each dialog is a
            // VTRLMessageDialog.
            auto& dialog = static_cast<VTRLMessageDialog&>(d);
            // Read before the box is changed below, so it records the state in which the dialog
            // came up.
            shown = {dialog.checkBox()->isVisible() ? QStringLiteral("box") : QStringLiteral("no box"),
                     dialog.checkBox()->isChecked() ? QStringLiteral("ticked") : QStringLiteral("unticked"),
                     QString::number(dialog.buttons())};
            texts = {dialog.titleLabel()->text(), dialog.messageLabel()->text(), dialog.checkBox()->text(),
                     dialog.confirmButton()->text(), dialog.denyButton()->text()};
            // The box is set before the click, since the click answers the dialog and its state is
            // stored with the answer.
            dialog.checkBox()->setChecked(tick);
            (confirm ? dialog.confirmButton() : dialog.denyButton())->click();
        });
    }
};

} // namespace

TEST(KwivoConsent, StoredValuesDecideWhetherToAskAndWhetherTheServiceIsUsed)
{
    ConsentFixture fixture;
    struct Case
    {
        QVariant use;
        QVariant ask;
        bool shouldAsk;
        bool enabled;
    };
    // The question is due only while use is not true and ask is not 0; a missing ask counts as
    // yes. So true with 1 does not ask, false with 1 does, and nothing stored at all asks while
    // the service stays off.
    const Case cases[] = {
        {QVariant(), QVariant(), true, false},
        {true, 0, false, true},
        {true, 1, false, true},
        {false, 0, false, false},
        {false, 1, true, false},
        {QVariant(), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.use.toString() + QLatin1Char('/') + c.ask.toString()).toStdString());
        // Both keys are set or removed in every round, so nothing of the case before remains in
        // the shared fixture.
        ConsentFixture::store(kUseKwivo, c.use);
        ConsentFixture::store(kAskForKwivoUsage, c.ask);
        EXPECT_EQ(VTRLKwivoAuxiliaries::shouldAskForKwivoUsgae(), c.shouldAsk);
        EXPECT_EQ(VTRLKwivoAuxiliaries::kwivoIsEnabled(), c.enabled);
    }
    // Neither reading the state nor writing the defaults directly sends a notice.
    EXPECT_EQ(fixture.notices, 0);
}

TEST(KwivoConsent, TheDialogStoresTheChoiceAnnouncesItAndReportsItToTheBlock)
{
    struct Case
    {
        const char* name;
        bool tick;
        bool confirm;
        bool use;
        int ask;
        bool askAgain;
    };
    // A ticked box stores 0 for ask, an unticked one 1. "agreed" stores 1 and still does not ask
    // again, because a service in use is not asked about.
    const Case cases[] = {
        {"agreed, do not ask again", true, true, true, 0, false},
        {"agreed", false, true, true, 1, false},
        {"declined, ask again", false, false, false, 1, true},
        {"declined, do not ask again", true, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsentFixture fixture;
        fixture.answer(c.tick, c.confirm);
        std::optional<bool> answered;
        // Starts at a value the count cannot have. The block copies the count as it runs, which
        // shows that the notice came before the block and not merely before the end of the test.
        int noticesWhenAnswered = -1;
        VTRLKwivoAuxiliaries::askForKwivoUsage([&](bool consent) {
            answered = consent;
            noticesWhenAnswered = fixture.notices;
        });
        ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
        EXPECT_EQ(fixture.shown, (QStringList{"box", "unticked", "3"}));
        // Every text comes from the string table, none is left a bare key.
        ASSERT_EQ(fixture.texts.size(), 5);
        // The string table's keys start with an underscore, so a text that does is a key without a
        // translation.
        for (const QString& shownText : fixture.texts)
            EXPECT_FALSE(shownText.isEmpty() || shownText.startsWith(u'_')) << shownText.toStdString();
        EXPECT_EQ(*answered, c.confirm);
        EXPECT_EQ(noticesWhenAnswered, 1); // announced before the block, whatever the choice
        EXPECT_EQ(fixture.notices, 1);
        EXPECT_EQ(UserDefaults::standard().value(kUseKwivo).toBool(), c.use);
        EXPECT_EQ(UserDefaults::standard().value(kAskForKwivoUsage).toInt(), c.ask);
        EXPECT_EQ(VTRLKwivoAuxiliaries::shouldAskForKwivoUsgae(), c.askAgain);
    }
}

TEST(KwivoConsent, AnUnansweredBlockIsOptionalAndTogglingFlipsAndAnnounces)
{
    ConsentFixture fixture;
    fixture.answer(false, true);
    VTRLKwivoAuxiliaries::askForKwivoUsage({});
    // With no block to report the answer, the stored consent is the only sign that the dialog is
    // done.
    ASSERT_TRUE(waitUntil([] { return VTRLKwivoAuxiliaries::kwivoIsEnabled(); }));

    VTRLKwivoAuxiliaries::toggleKwivoUsage();
    EXPECT_FALSE(VTRLKwivoAuxiliaries::kwivoIsEnabled());
    VTRLKwivoAuxiliaries::toggleKwivoUsage();
    EXPECT_TRUE(VTRLKwivoAuxiliaries::kwivoIsEnabled());
    // One notice from the dialog and one from each of the two toggles.
    EXPECT_EQ(fixture.notices, 3);
}
