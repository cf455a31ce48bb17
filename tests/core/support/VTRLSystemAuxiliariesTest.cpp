/*
 * Checks answers read from configuration, log and preference files, and console user lookups that
 * depend on the environment and the user database. The file-based tests build a FixtureTree, which
 * the code under test then reads as if it were the root directory; the tree must exist before the
 * lookup. The maintenance lookups build on one another: the defaults file gives the list of
 * configuration files, those name a log for a script, and the log gives the date of the last run.
 * Rewriting a file between two lookups changes the second answer.
 */
#include "core/support/VTRLSystemAuxiliaries.h"
#include "core/support/CoreBundle.h"
#include "core/support/VTRLSoundAuxilaries.h"
#include "core/support/VTRLUserPreferencesAuxiliaries.h"

#include "tests/support/FixtureTree.h"

#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using platform::PropertyList::Format;

TEST(VTRLSystemAuxiliaries, PeriodicConfigurationListsLaterFilesFirstAndFirstOutputWins)
{
    FixtureTree fx;
    fx.writeFile(fx.path("/private/etc/defaults/periodic.conf"),
                 "# defaults\n"
                 "periodic_conf_files=\"/etc/periodic.conf /etc/periodic.conf.local\"\n"
                 "daily_output=\"/var/log/daily.out\"\n"
                 "weekly_output=\"/var/log/weekly.out\"\n"
                 "monthly_output=\"/var/log/monthly.out\"\n");
    fx.writeFile(fx.path("/etc/periodic.conf.local"), "daily_output=\"/var/log/local-daily.out\"\n");
    // Listed but absent: passed over. A commented-out value still counts.
    fx.writeFile(fx.path("/etc/periodic.conf"), "#weekly_output=\"/var/log/commented.out\"\n");

    // The defaults list periodic.conf before periodic.conf.local; the answer turns that order
    // round and puts the defaults file last, so that an override is met before the value it
    // replaces. The paths come back without the tree's prefix.
    const auto files = VTRLSystemAuxiliaries::maintenanceScriptsConfigurationFiles();
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, QStringList({"/etc/periodic.conf.local", "/etc/periodic.conf",
                                   "/private/etc/defaults/periodic.conf"}));

    const QMap<QString, QString> logs = VTRLSystemAuxiliaries::maintenanceScriptsLogFiles();
    // daily is set in periodic.conf.local and in the defaults, and the earlier file in the list
    // wins. weekly is found in periodic.conf before the defaults are reached, and monthly is set
    // in the defaults alone.
    EXPECT_EQ(logs.value("daily"), "/var/log/local-daily.out");
    EXPECT_EQ(logs.value("weekly"), "/var/log/commented.out");
    EXPECT_EQ(logs.value("monthly"), "/var/log/monthly.out");
    EXPECT_EQ(logs.size(), 3);
}

TEST(VTRLSystemAuxiliaries, WithoutSystemDefaultsTheShippedFileStandsInAtItsRealPath)
{
    FixtureTree fx;
    const QString shipped = VTRLCoreBundle().pathForResource("periodic", "conf");
    ASSERT_FALSE(shipped.isEmpty());
    // Neither file under /etc exists in this tree, yet both are returned: the list is not filtered
    // by what is on disk.
    EXPECT_EQ(VTRLSystemAuxiliaries::maintenanceScriptsConfigurationFiles(),
              QStringList({"/etc/periodic.conf.local", "/etc/periodic.conf", shipped}));
    EXPECT_EQ(VTRLSystemAuxiliaries::maintenanceScriptsLogFiles(),
              (QMap<QString, QString>{{"daily", "/var/log/daily.out"},
                                      {"weekly", "/var/log/weekly.out"},
                                      {"monthly", "/var/log/monthly.out"}}));

    // The files it lists are still the root's, and the logs they name are read there.
    fx.writeFile(fx.path("/etc/periodic.conf.local"), "weekly_output=\"/var/log/local-weekly.out\"\n");
    fx.writeFile(fx.path("/var/log/local-weekly.out"),
                 "Tue, 06 Feb 2024 03:15:30 +0000\n\n-- End of weekly output --\n\n");
    EXPECT_EQ(VTRLSystemAuxiliaries::maintenanceScriptsLogFiles().value("weekly"),
              "/var/log/local-weekly.out");
    // Runs the whole chain: shipped list, override in the tree, log in the tree, date on the log's
    // first line.
    EXPECT_EQ(VTRLSystemAuxiliaries::lastRunOfMaintenanceScript("weekly"),
              QDateTime(QDate(2024, 2, 6), QTime(3, 15, 30), QTimeZone::utc()));

    // A system defaults file, even one without a list, is the one read.
    fx.writeFile(fx.path("/private/etc/defaults/periodic.conf"), "daily_output=\"/var/log/daily.out\"\n");
    // The new defaults file has no periodic_conf_files line. Getting no list shows that the
    // shipped file, whose list was returned above, is no longer consulted.
    EXPECT_FALSE(VTRLSystemAuxiliaries::maintenanceScriptsConfigurationFiles().has_value());
}

TEST(VTRLSystemAuxiliaries, PeriodicDefaultsWithoutListGiveNothingOrOnlyThemselves)
{
    FixtureTree fx;
    fx.writeFile(fx.path("/private/etc/defaults/periodic.conf"), "daily_output=\"/var/log/daily.out\"\n");
    // No list differs from an empty list. Without the periodic_conf_files line there is no answer
    // at all, and the daily_output in the same file is not used either.
    EXPECT_FALSE(VTRLSystemAuxiliaries::maintenanceScriptsConfigurationFiles().has_value());
    EXPECT_TRUE(VTRLSystemAuxiliaries::maintenanceScriptsLogFiles().isEmpty());

    fx.writeFile(fx.path("/private/etc/defaults/periodic.conf"),
                 "periodic_conf_files=\"\"\nweekly_output=\"/var/log/weekly.out\"\n");
    // With an empty list the defaults file still counts as a configuration file, so its
    // weekly_output is found.
    EXPECT_EQ(VTRLSystemAuxiliaries::maintenanceScriptsConfigurationFiles(),
              QStringList({"/private/etc/defaults/periodic.conf"}));
    const auto logs = VTRLSystemAuxiliaries::maintenanceScriptsLogFiles();
    EXPECT_EQ(logs.keys(), QStringList({"weekly"}));
}

TEST(VTRLSystemAuxiliaries, LastRunIsTheDateHeadingTheLastRunsOutput)
{
    // Closes the output of a run. The date is expected on the first line with text after the
    // previous marker, or after the start of the log.
    const QByteArray end = "-- End of daily output --\n";
    struct Case
    {
        const char* what;
        QByteArray log;
        QDateTime expected;
    };
    // QTimeZone takes seconds east of UTC: 3600 matches +0100 in the log text and -18000 matches
    // -0500.
    const QDateTime first(QDate(2024, 2, 5), QTime(3, 15, 0), QTimeZone(3600));
    const QDateTime second(QDate(2024, 2, 6), QTime(3, 15, 30), QTimeZone::utc());
    const QDateTime third(QDate(2024, 2, 7), QTime(4, 0, 1), QTimeZone(-18000));
    // In the last case the two markers follow each other directly, so the last run has no output
    // and no date. The answer is then invalid; the date of the run before it is not used instead.
    const Case cases[] = {
        {"one run", "Mon, 05 Feb 2024 03:15:00 +0100\n\nRemoving old files:\n\n" + end, first},
        {"several runs: the last one",
         "Mon, 05 Feb 2024 03:15:00 +0100\nA\n" + end + "\nTue, 06 Feb 2024 03:15:30 +0000\nB\n" + end +
             "\n\nWed, 07 Feb 2024 04:00:01 -0500\nC\n" + end,
         third},
        {"two runs",
         "Mon, 05 Feb 2024 03:15:00 +0100\nA\n" + end + "\nTue, 06 Feb 2024 03:15:30 +0000\nB\n" + end,
         second},
        {"no end marker: read from the first line", "\n\nMon, 05 Feb 2024 03:15:00 +0100\nstill running\n",
         first},
        {"the date tool's own layout", "Tue Feb  6 03:15:30 UTC 2024\n\nB\n" + end, second},
        {"an unreadable date", "yesterday, probably\n" + end, QDateTime()},
        {"an empty log", "", QDateTime()},
        {"nothing after the second-to-last marker", "Mon, 05 Feb 2024 03:15:00 +0100\n" + end + end,
         QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case keeps the log of one case out of the next.
        FixtureTree fx;
        fx.writeFile(fx.path("/private/etc/defaults/periodic.conf"),
                     "periodic_conf_files=\"/etc/periodic.conf\"\ndaily_output=\"/var/log/daily.out\"\n");
        fx.writeFile(fx.path("/var/log/daily.out"), c.log);
        const QDateTime last = VTRLSystemAuxiliaries::lastRunOfMaintenanceScript("daily");
        // Validity is compared first, because an invalid date has no seconds worth comparing.
        EXPECT_EQ(last.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // Seconds since the epoch compare the moment and not the zone it is written in:
            // 03:15:00 +0100 equals 02:15:00 UTC.
            EXPECT_EQ(last.toSecsSinceEpoch(), c.expected.toSecsSinceEpoch())
                << last.toString().toStdString();
        }
    }
    FixtureTree fx;
    // The tree is empty, so the shipped configuration names a weekly log that does not exist.
    EXPECT_FALSE(VTRLSystemAuxiliaries::lastRunOfMaintenanceScript("weekly").isValid());
}

TEST(VTRLSystemAuxiliaries, ConsoleUserNamesAndHomes)
{
    // Chooses the console user for the lookups below. The expected ids and the group name are
    // those Debian-style systems give to nobody, so the test depends on such a user database.
    qputenv("VANTREL_CONSOLE_USER", "nobody");
    EXPECT_EQ(VTRLSystemAuxiliaries::userID(), 65534u);
    EXPECT_EQ(VTRLSystemAuxiliaries::userName(), "nobody");
    EXPECT_EQ(VTRLSystemAuxiliaries::userGroupID(), 65534u);
    EXPECT_EQ(VTRLSystemAuxiliaries::userGroupName(), "nogroup");
    qputenv("VANTREL_CONSOLE_USER", "3999999");
    // An id without an account comes back as its digits.
    EXPECT_EQ(VTRLSystemAuxiliaries::userName(), "3999999");
    // The environment belongs to the whole process, so a value left here would reach later tests.
    qunsetenv("VANTREL_CONSOLE_USER");

    EXPECT_EQ(VTRLSystemAuxiliaries::homeDirectoryURLForUser("root"), QUrl::fromLocalFile("/root"));
    EXPECT_TRUE(VTRLSystemAuxiliaries::homeDirectoryURLForUser("").isEmpty());
    EXPECT_TRUE(VTRLSystemAuxiliaries::homeDirectoryURLForUser("no-such-user-here").isEmpty());
}

TEST(VTRLUserPreferencesAuxiliaries, SelectedScreenSaverIsPerHostAndWidgetsAnyHost)
{
    FixtureTree fx;
    const QString saver = fx.mkdir(fx.path("/Library/Screen Savers/Drift.saver"));
    const QString other = fx.mkdir(fx.path("/Library/Screen Savers/Other.saver"));
    const QString widget = fx.mkdir(fx.homePath("Library/Widgets/Clock.wdgt"));
    const QString unused = fx.mkdir(fx.homePath("Library/Widgets/Unused.wdgt"));

    // Without a machine id there is no per-host file to read.
    EXPECT_FALSE(VTRLUserPreferencesAuxiliaries::isScreenSaverAtURLSelected(QUrl::fromLocalFile(saver)));
    const QByteArray id = "0123456789abcdef0123456789abcdef";
    fx.mkdir(fx.homePath("Library/Preferences/ByHost"));
    // The file ends in a newline, but the preference file's name below holds the bare id, so the
    // reader has to strip it.
    fx.writeFile(fx.path("/etc/machine-id"), id + "\n");
    // The stored path lacks the tree's prefix while the URL asked about comes from fx.path(), so
    // the two must be brought to one form before they are compared.
    platform::PropertyList::writeFile(
        fx.homePath("Library/Preferences/ByHost/com.apple.screensaver." + id + ".plist"),
        QVariantMap{{"moduleDict", QVariantMap{{"path", "/Library/Screen Savers/Drift.saver"}}}});
    // An entry that is not on disk comes first, so the search has to go on past it to reach the
    // real widget.
    platform::PropertyList::writeFile(
        fx.homePath("Library/Preferences/com.apple.dashboard.plist"),
        QVariantMap{{"layer-gadgets",
                     QVariantList{QVariantMap{{"path", "/nowhere.wdgt"}}, QVariantMap{{"path", widget}}}}},
        Format::Xml);

    EXPECT_TRUE(VTRLUserPreferencesAuxiliaries::isScreenSaverAtURLSelected(QUrl::fromLocalFile(saver)));
    EXPECT_FALSE(VTRLUserPreferencesAuxiliaries::isScreenSaverAtURLSelected(QUrl::fromLocalFile(other)));
    EXPECT_FALSE(VTRLUserPreferencesAuxiliaries::isScreenSaverAtURLSelected(QUrl()));

    EXPECT_TRUE(VTRLUserPreferencesAuxiliaries::isWidgetAtURLSelected(QUrl::fromLocalFile(widget)));
    EXPECT_FALSE(VTRLUserPreferencesAuxiliaries::isWidgetAtURLSelected(QUrl::fromLocalFile(unused)));
    EXPECT_FALSE(VTRLUserPreferencesAuxiliaries::isWidgetAtURLSelected(QUrl()));
    // Named in the preferences but gone from disk.
    EXPECT_FALSE(VTRLUserPreferencesAuxiliaries::isWidgetAtURLSelected(QUrl::fromLocalFile("/nowhere.wdgt")));
}

TEST(VTRLSoundAuxilaries, InterfaceSoundsFollowTheUsersSettingDefaultingToOn)
{
    FixtureTree fx;
    const QString file = fx.homePath("Library/Preferences/com.apple.systemsound.plist");
    fx.mkdir(fx.homePath("Library/Preferences"));
    // No preference file has been written yet, so this is the default.
    EXPECT_TRUE(VTRLSoundAuxilaries::shouldPlayUserInterfaceSoundEffects());
    platform::PropertyList::writeFile(file, QVariantMap{{"com.apple.sound.uiaudio.enabled", false}});
    EXPECT_FALSE(VTRLSoundAuxilaries::shouldPlayUserInterfaceSoundEffects());
    // The setting is the integer 1 this time, not a boolean, and must count as on as well.
    platform::PropertyList::writeFile(file, QVariantMap{{"com.apple.sound.uiaudio.enabled", 1}});
    EXPECT_TRUE(VTRLSoundAuxilaries::shouldPlayUserInterfaceSoundEffects());
}
