// The texts of the preferences window and its general and logging-service panes, as the
// built application holds them.
#include "platform/plist/Bundle.h"

#include <gtest/gtest.h>

TEST(PreferenceTexts, EveryKeyHasAnEnglishText)
{
    // The path comes from a macro fixed at build time, so the lookups read the string tables of
    // the built bundle and not the source tables.
    const platform::Bundle application = platform::Bundle::atPath(QStringLiteral(VANTREL_APP_BUNDLE));
    // Stops here on an unreadable bundle, which would otherwise be reported once per key below as
    // missing texts.
    ASSERT_TRUE(application.isValid());
    // The keys are compared letter by letter, so spellings such as DEAMON, PANE_PANE and TOOLIP
    // belong to them. Changing one here alone would look up a different key.
    const char* const mainKeys[] = {
        "_GENERAL_PREFERENCE_PANE_KWIVO_BOX_LABEL_",
        "_GENERAL_PREFERENCE_PANE_ENABLE_KWIVO_CHECKBOX_LABEL_",
        "_GENERAL_PREFERENCE_PANE_ENABLE_KWIVO_CHECKBOX_TOOLTIP_",
        "_GENERAL_PREFERENCE_PANE_WARNINGS_LABEL_",
        "_GENERAL_PREFERENCE_PANE_WARNINGS_BUTTON_LABEL_",
        "_DEAMON_PREFERENCE_PANE_DESCRIPTION_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_START_STOP_BUTTON_TOOLTIP_",
        "_DAEMON_PREFERENCE_PANE_PANE_REPAIR_DATABASE_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_REPAIR_DATABASE_BUTTON_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_REPAIR_DATABASE_BUTTON_TOOLTIP_",
        "_DAEMON_PREFERENCE_PANE_PANE_CREATE_NEW_DATABASE_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_CREATE_NEW_DATABASE_BUTTON_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_CREATE_NEW_DATABASE_BUTTON_TOOLTIP_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_POPUP_BUTTON_TOOLIP_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_NOTHING_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_ASK_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_OPEN_LABEL_",
        "_DAEMON_PREFERENCE_PANE_INSTALL_PREFERENCE_PANE_BUTTON_LABEL_",
        "_INSTALL_",
        "_DAEMON_PREFERENCE_PANE_INSTALL_PREFERENCE_PANE_BUTTON_TOOLTIP_",
        "_DAEMON_PREFERENCE_PANE_MAINTENANCE_BOX_LABEL_",
        "_DAEMON_PREFERENCE_PANE_DAEMON_BOX_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PREFERENCE_PANE_BOX_LABEL_",
        "_DAEMON_PREFERENCE_PANE_DELETION_BOX_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PREFERENCE_LOGGING_SERVICE_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_START_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_STOP_LABEL_",
        "_DAEMON_PREFERENCE_PANE_NEW_DATABASE_CREATED_SHEET_TITLE_",
        "_DAEMON_PREFERENCE_PANE_NEW_DATABASE_CREATED_SHEET_MESSAGE_",
        "_CLOSE_",
    };
    // Pairs a table's name with the keys expected in it, so that one loop covers both tables. A
    // new table needs just another entry below.
    struct Table
    {
        QString name;
        QList<const char*> keys;
    };
    const Table tables[] = {
        {QString(), QList<const char*>(std::begin(mainKeys), std::end(mainKeys))},
        {QStringLiteral("OBPreferences"), {"_PREFERENCES"}},
    };
    for (const Table& table : tables) {
        for (const char* key : table.keys) {
            // The second argument is left null, so the test supplies no wording of its own that
            // could pass for a table's entry.
            const QString text = application.localizedString(QString::fromLatin1(key), QString(), table.name);
            // Two results count as a missing text: an empty string, and the key handed back. If
            // "_CLOSE_" came back as "_CLOSE_", this check would pass and the next one would fail.
            EXPECT_FALSE(text.isEmpty()) << key;
            EXPECT_NE(text, QString::fromLatin1(key)) << table.name.toStdString() << ": " << key;
        }
    }
}
