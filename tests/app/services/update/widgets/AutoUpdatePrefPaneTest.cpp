/*
 * Checks the update pane against the stored settings in both directions: stored values show up in
 * the boxes after an update, and clicks on the boxes are written back. It also checks the layout
 * after the profile controls are removed, and that the built application has a text for the listed
 * keys. The pane and the tests share the standard user defaults, so a value written by one is read
 * by the other without any further call.
 */
#include "tests/app/services/update/AutoUpdateFixture.h"

#include "app/kit/bindings/KitDates.h"
#include "app/services/update/widgets/OBAutoUpdatePrefPane.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/StringsFile.h"
#include "platform/plist/UserDefaults.h"

#include <QFile>

namespace {

platform::UserDefaults& settings()
{
    return platform::UserDefaults::standard();
}

} // namespace

TEST_F(AutoUpdateTest, PaneBoxesFollowTheStoredSettingsAndTheLastCheckDate)
{
    struct Case
    {
        const char* name;
        QVariantMap stored;
        // This box is the reverse of its setting: it is checked unless "DontCheckForUpdates" is
        // stored as true, so an empty store shows it checked.
        bool checks;
        bool betas;
        bool profile;
    };
    const QDateTime checked(QDate(2026, 11, 2), QTime(9, 30, 5));
    const QList<Case> cases{
        {"nothing stored", {}, true, false, false},
        {"all switched",
         {{"DontCheckForUpdates", true}, {"acceptBetaUpdates", true}, {"sendAnonymousSystemProfile", true}},
         false,
         true,
         true},
        {"stored off", {{"DontCheckForUpdates", false}, {"acceptBetaUpdates", false}}, true, false, false},
    };
    OBAutoUpdatePrefPane pane;
    pane.loadNib();
    ASSERT_NE(pane.contentView(), nullptr);
    EXPECT_EQ(pane.nibName(), QStringLiteral("OBAutoUpdatePrefPane.nib"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key that the case leaves out gets an invalid value, which has to count as not stored.
        // The third case depends on this: it names no profile setting, and the box must be off
        // again although the round before stored true.
        for (const QString key : {"DontCheckForUpdates", "acceptBetaUpdates", "sendAnonymousSystemProfile"})
            settings().setValue(key, c.stored.value(key));
        pane.update();
        EXPECT_EQ(pane.checkForUpdatesCheckBox()->isChecked(), c.checks);
        EXPECT_EQ(pane.accpetsBetasCheckBox()->isChecked(), c.betas);
        EXPECT_EQ(pane.sendAnonymousSystemProfileCheckBox()->isChecked(), c.profile);
    }
    // No date has been stored so far, so the text ends with the word for never. Both parts appear
    // as bare keys because no bundle with texts is set.
    EXPECT_EQ(pane.lastUpdateCheckTextField()->text(), QStringLiteral("_AUTO_UP_LAST_CHECK _AUTO_UP_NEVER"));
    settings().setValue(QStringLiteral("lastUpdateCheckDate"), checked);
    // The pane reads the date when it is updated, so storing it is not enough to change the text.
    pane.update();
    EXPECT_EQ(pane.lastUpdateCheckTextField()->text(),
              QStringLiteral("_AUTO_UP_LAST_CHECK ") +
                  KitDates::string(checked, KitDates::Style::Medium, KitDates::Style::Medium));
}

TEST_F(AutoUpdateTest, PaneClicksStoreTheSettingsAndADeclinedProfileIsAskedAgainIn182Days)
{
    OBAutoUpdatePrefPane pane;
    pane.loadNib();
    pane.update();
    pane.checkForUpdatesCheckBox()->click(); // off
    EXPECT_TRUE(settings().boolValue(QStringLiteral("DontCheckForUpdates")));
    pane.accpetsBetasCheckBox()->click(); // on
    EXPECT_TRUE(settings().boolValue(QStringLiteral("acceptBetaUpdates")));

    pane.sendAnonymousSystemProfileCheckBox()->click(); // on
    EXPECT_TRUE(settings().boolValue(QStringLiteral("sendAnonymousSystemProfile")));
    // Agreeing sets no time for another question. This has to be checked before the next click,
    // which stores one.
    EXPECT_FALSE(settings().value(QStringLiteral("profile_time")).isValid());
    pane.sendAnonymousSystemProfileCheckBox()->click(); // off
    EXPECT_FALSE(settings().boolValue(QStringLiteral("sendAnonymousSystemProfile")));
    // 182 days of 86,400 seconds are 15,724,800 seconds, counted from the fixture's own time.
    EXPECT_EQ(settings().value(QStringLiteral("profile_time")).toDateTime(), now.addSecs(15'724'800));
}

TEST_F(AutoUpdateTest, RemovingTheProfileControlsHidesThemAndClosesTheGapOnce)
{
    OBAutoUpdatePrefPane pane;
    pane.loadNib();
    const int height = pane.contentView()->height();
    const int boxHeight = pane.infoBox()->height();
    pane.removeSendProfileGuiElements();
    EXPECT_FALSE(pane.sendProfileGUIAvailable());
    EXPECT_TRUE(pane.sendAnonymousSystemProfileCheckBox()->isHidden());
    EXPECT_TRUE(pane.systemProfileInfoTextField()->isHidden());
    // The gap is measured instead of fixed, so the test holds when the layout changes. The box
    // around the controls must shrink by the same amount as the whole pane.
    const int gap = height - pane.contentView()->height();
    EXPECT_GT(gap, 0);
    EXPECT_EQ(boxHeight - pane.infoBox()->height(), gap);
    // A second removal must not shrink the pane again, so the height stays at the first result.
    pane.removeSendProfileGuiElements();
    EXPECT_EQ(pane.contentView()->height(), height - gap);
}

// Every text the update window, its alerts and the update pane show has an English text.
TEST_F(AutoUpdateTest, TheBuiltStringTablesHoldEveryUpdateText)
{
    // Opened by its path, so the main bundle of the test stays as it is.
    const platform::Bundle app = platform::Bundle::atPath(QStringLiteral(VANTREL_APP_BUNDLE));
    const struct
    {
        const char* table;
        QStringList keys;
    } tables[] = {
        {"OBAutoUpdate",
         {"_AutoUpdateConnectionFailed", "_AutoUpdateNoUpdateInformationError", "_AutoUpdateNoNewerVersion",
          "_AutoUpdateNoNewerVersionInfo", "_AutoUpdateSoftwareUpdate", "_AutoUpdateNewVersionAvailable",
          "_AutoUpdateNewVersionAvailbaleInfo", "_INFORMATION", "_DOWNLOAD", "_AutoUpdateSkipVersion",
          "_INSTALL", "_CANCEL", "_AutoUpdateInstallWaitInfo", "_AutoUpdateInstalledVersion",
          "_AutoUpdateActualVersion", "_AutoUpdateChanges", "_AutoUpdateNoServiceConfigured"}},
        {"OBPreferences",
         {"_AUTO_UP_UPDATE", "_AUTO_UP_CHECK_FOR_UPDATES", "_AUTO_UP_CHECK_FOR_BETAS",
          "_AUTO_UP_INCLUDE_ANONYM_SYSTEMPROFIL", "_AUTO_UP_SYSTEMPROFIL_INFO", "_AUTO_UP_LAST_CHECK",
          "_AUTO_UP_NEVER"}},
    };
    for (const auto& t : tables) {
        for (const QString& key : t.keys) {
            const QString text = app.localizedString(key, {}, QString::fromLatin1(t.table));
            // A lookup without a result can give the empty default or the key itself, so both are
            // ruled out. The table and key in the message tell which of the many lookups failed.
            EXPECT_FALSE(text.isEmpty()) << t.table << " " << key.toStdString();
            EXPECT_NE(text, key) << t.table << " " << key.toStdString();
        }
    }
}
