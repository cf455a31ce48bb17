/*
 * Runs the statistics collector through its life and checks what it leaves in the settings, the
 * run files and the fixture's logs: first launch, the consent question, recording, sending,
 * withdrawal and failed writes. A launch is played by makeStats() and its end by destroying the
 * collector, which has to happen before the next launch because a collector made beside a living
 * one is inert. Time is the fixture's m_now, moved by hand, so delays of days are tested without
 * waiting. Questions collect in m_quests and are answered from m_answer, while send passes, stops
 * and refusal texts collect in m_sendLog. Consent comes from stored settings, from an answered
 * question or from setCollectingStatsAllowed().
 */
#include "tests/app/services/stats/StatsFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include "app/services/stats/OrbeckStatsAvgCounter.h"
#include "app/services/stats/OrbeckStatsNumber.h"
#include "app/services/stats/VTRLOrbeckStatsDelegate.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/system/OwnFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Keys of the stored settings. The first launch writes id, created and collect_stats; asked joins
// them once the user has answered or withdrawn, and sent once a send date is noted, so a missing
// key means that this has not happened yet.
const QString kId = QStringLiteral("id");
const QString kCreated = QStringLiteral("created");
const QString kCollect = QStringLiteral("collect_stats");
const QString kAsked = QStringLiteral("asked");
const QString kSent = QStringLiteral("sent");

// A file that cannot be opened reads as empty bytes, in which valueOf() then finds no key.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of the first "key,..." line; nullopt when there is none.
std::optional<QString> valueOf(const QStringList& lines, const QString& key)
{
    // The comma is part of the match, so a key never matches a longer one that begins with it. For
    // "crashed,Y" the key has 7 characters and mid(8) gives "Y". Quotes around a value are left in
    // place, and a key with nothing after its comma gives an empty string, not nullopt.
    for (const QString& line : lines)
        if (line.startsWith(key + u','))
            return line.mid(key.size() + 1);
    return std::nullopt;
}

} // namespace

// ---- Creation --------------------------------------------------------------------------------

TEST_F(StatsTest, TheFirstLaunchMakesTheSettingsAndNeitherRecordsNorAsks)
{
    auto stats = makeStats();
    EXPECT_TRUE(stats->isWorkingCollector());
    EXPECT_EQ(OrbeckStats::sharedStats(), stats.get());
    const QVariantMap stored = settings();
    // The id is a UUID in upper case without braces, in groups of 8, 4, 4, 4 and 12 hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(stored.value(kId).toString())
                    .hasMatch())
        << stored.value(kId).toString().toStdString();
    EXPECT_EQ(stored.value(kCreated).toDateTime(), m_now);
    // A missing key would also read as false below, so its presence is checked on its own.
    ASSERT_TRUE(stored.contains(kCollect));
    EXPECT_FALSE(stored.value(kCollect).toBool());
    EXPECT_FALSE(stored.contains(kAsked));
    EXPECT_FALSE(stats->collectingStatsAllowed());

    // The clock has not moved since the settings were made, so the question is not due yet even
    // when asked for directly.
    stats->startUserQuestForStats();
    stats->incrementCounterForStatsKey(QStringLiteral("fontsDeleteCount"));
    EXPECT_EQ(stats->counterForStatsKey(QStringLiteral("fontsDeleteCount")), 0) << "no consent, no count";
    stats->appWillTerminate();
    EXPECT_TRUE(m_quests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(statsFolder())) << "no folder before consent";

    // The next launch keeps what the first one made.
    const QVariantMap first = settings();
    // The old collector has to go first: in a plain assignment makeStats() would run while it
    // still lives, and the new one would be inert.
    stats.reset();
    EXPECT_EQ(OrbeckStats::sharedStats(), nullptr);
    m_now = m_now.addSecs(60);
    stats = makeStats();
    // The clock is a minute further on, so equal settings show that neither the id nor the
    // creation time was made anew.
    EXPECT_EQ(settings(), first);
}

TEST_F(StatsTest, SettingsThatAreNoDictionaryAreReplacedByDefaults)
{
    // Each case is unusable in its own way: bytes that do not parse, a valid property list whose
    // root is not a dictionary, and no bytes at all. All three must end in the same three default
    // entries.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"not a property list", "collect_stats = YES"},
        {"an array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_tree.writeFile(OrbeckStats::statsConfigFilePath(), c.bytes);
        auto stats = makeStats();
        const QVariantMap stored = settings();
        EXPECT_FALSE(stored.value(kId).toString().isEmpty());
        EXPECT_EQ(stored.value(kCreated).toDateTime(), m_now);
        // Compared as a QVariant rather than through toBool(), so a missing entry fails here
        // instead of passing as false.
        EXPECT_EQ(stored.value(kCollect), QVariant(false));
        EXPECT_EQ(stored.size(), 3);
    }
}

TEST_F(StatsTest, ASecondCollectorOrOneWithoutDelegateOnlyCountsInMemoryAndLeavesTheWorkingOneAlone)
{
    // With consent already stored, the collector starts its run as soon as it is made, which is
    // why one run file exists below without any question.
    storeSettings({{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}});
    auto working = makeStats();
    ASSERT_TRUE(working->collectingStatsAllowed());
    const QStringList files = statsFolderFiles();
    ASSERT_EQ(files.size(), 1);
    const QByteArray settingsBefore = readAll(OrbeckStats::statsConfigFilePath());
    // Moves the clock well past the delay for asking again, so the empty m_quests below cannot be
    // explained by a wait still running.
    m_now = m_now.addSecs(OrbeckStats::timings().repeatedQuestDelay * 2);

    Delegate other;
    // The casts give both entries one type; a braced list holding a Delegate pointer and nullptr
    // has no common type to deduce.
    for (OrbeckStatsDelegateProtocol* delegate : {static_cast<OrbeckStatsDelegateProtocol*>(&other),
                                                  static_cast<OrbeckStatsDelegateProtocol*>(nullptr)}) {
        SCOPED_TRACE(delegate ? "a second collector" : "no delegate");
        {
            OrbeckStats inert(delegate, false);
            EXPECT_FALSE(inert.isWorkingCollector());
            // Even an inert collector takes over sharedStats() while it lives, so callers of the
            // shared instance then reach one that records nothing on disk.
            EXPECT_EQ(OrbeckStats::sharedStats(), &inert);
            inert.incrementCounterForStatsKey(QStringLiteral("relicsSearchCount"));
            inert.incrementCounterForStatsKey(QStringLiteral("relicsSearchCount"));
            // An inert collector counts in memory although it has no consent, whereas a working
            // one without consent stays at 0.
            EXPECT_EQ(inert.counterForStatsKey(QStringLiteral("relicsSearchCount")), 2);
            inert.startUserQuestForStats();
            // These calls would delete files, change the settings and finish the run on a working
            // collector. Here the files, the settings bytes and the working collector's consent
            // must all stay as they were.
            inert.setCollectingStatsAllowed(false);
            inert.appWillTerminate();
            EXPECT_FALSE(inert.collectingStatsAllowed());
        }
        EXPECT_TRUE(m_quests.isEmpty());
        EXPECT_EQ(statsFolderFiles(), files);
        EXPECT_EQ(readAll(OrbeckStats::statsConfigFilePath()), settingsBefore);
        EXPECT_EQ(working->counterForStatsKey(QStringLiteral("relicsSearchCount")), 0);
        EXPECT_TRUE(working->collectingStatsAllowed());
    }
    // The working collector was never ended, and ending an inert one does not reach its delegate,
    // so both tallies stay at 0.
    EXPECT_EQ(m_delegate.finishing, 0);
    EXPECT_EQ(other.finishing, 0);
}

// ---- The consent question --------------------------------------------------------------------

TEST_F(StatsTest, TheQuestionIsDueWhenItsWaitIsBelowZero)
{
    const QDateTime created = m_now;
    // A launch made and ended at once, just to store the creation time from which the first delay
    // is counted.
    makeStats().reset();
    // The wait left is the delay minus the time passed. One second early leaves 1, the exact
    // moment leaves 0 and neither asks; one second late leaves -1 and asks.
    const struct
    {
        qint64 after;
        bool asked;
    } cases[] = {
        {OrbeckStats::timings().firstQuestDelay - 1, false},
        {OrbeckStats::timings().firstQuestDelay, false},
        {OrbeckStats::timings().firstQuestDelay + 1, true},
    };
    // The case that asks has to stay last: its entry in m_quests is read after the loop, and the
    // answer stores an asked date that would change the wait of a later case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        m_quests.clear();
        m_now = created.addSecs(c.after);
        auto stats = makeStats();
        stats->startUserQuestForStats();
        EXPECT_EQ(m_quests.size(), c.asked ? 1 : 0);
    }
    // Its texts come from the collector's string table, with the process's name.
    ASSERT_EQ(m_quests.size(), 1);
    EXPECT_EQ(m_quests.first().window, nullptr);
    EXPECT_EQ(m_quests.first().allowButton, QStringLiteral("_ALLOW"));
    EXPECT_EQ(m_quests.first().denyButton, QStringLiteral("_DENY"));
}

TEST_F(StatsTest, ARefusalIsKeptAndTheQuestionComesBack178DaysLater)
{
    const QDateTime created = m_now;
    makeStats().reset();
    m_now = created.addSecs(OrbeckStats::timings().firstQuestDelay + 1);
    const QDateTime refused = m_now;
    m_answer = 0;
    {
        auto stats = makeStats();
        stats->startUserQuestForStats();
        ASSERT_EQ(m_quests.size(), 1);
        EXPECT_FALSE(stats->collectingStatsAllowed());
        // The refusal notice belongs to consent that is taken back. A first refusal withdraws
        // nothing, so the service is told nothing.
        EXPECT_FALSE(stats->isRefusalNoticePending()) << "nothing was withdrawn";
    }
    QVariantMap stored = settings();
    EXPECT_EQ(stored.value(kAsked).toDateTime(), refused);
    EXPECT_EQ(stored.value(kCollect), QVariant(false));
    EXPECT_EQ(stored.value(kCreated).toDateTime(), created);
    // The three entries of the first launch plus asked.
    EXPECT_EQ(stored.size(), 4);
    EXPECT_EQ(statsFolderFiles(), QStringList());

    // 178 days are 178 * 86,400 = 15,379,200 seconds, counted from the refusal and not from the
    // creation. The exact moment does not ask yet, one second more does. The case that asks comes
    // second because its answer would store a new asked date.
    for (const auto& [after, asked] :
         {std::pair{qint64(15'379'200), false}, std::pair{qint64(15'379'201), true}}) {
        SCOPED_TRACE(after);
        m_quests.clear();
        m_now = refused.addSecs(after);
        auto stats = makeStats();
        stats->startUserQuestForStats();
        EXPECT_EQ(m_quests.size(), asked ? 1 : 0);
    }
}

TEST_F(StatsTest, AutomaticQuestionsWaitForTheirTimeAndTheDelegatesLeave)
{
    const QDateTime created = m_now;
    makeStats().reset();
    m_now = created.addSecs(OrbeckStats::timings().firstQuestDelay + 1);
    // Without this floor at zero the test would have to sit out the timer's shortest wait in real
    // time.
    OrbeckStats::timings().minimumTimerWait = 0;

    // Not allowed now: the delegate is asked again at each turn of the timer.
    m_delegate.allowedNow = false;
    {
        // The inner scope ends this collector before the next is made, since two at once would
        // leave the second one inert.
        OrbeckStats stats(&m_delegate, true);
        // Three consultations show that the timer starts again after a delegate's no instead of
        // giving up after the first.
        ASSERT_TRUE(waitUntil([this] { return m_delegate.consulted >= 3; }));
        EXPECT_TRUE(m_quests.isEmpty());
    }
    // Allowed: the question comes on its own.
    m_delegate.allowedNow = true;
    m_answer = 1;
    OrbeckStats stats(&m_delegate, true);
    // The question depends on a timer, so it cannot appear before the event loop runs, which
    // happens inside waitUntil().
    EXPECT_TRUE(m_quests.isEmpty()) << "not at creation";
    ASSERT_TRUE(waitUntil([this] { return !m_quests.isEmpty(); }));
    EXPECT_TRUE(stats.collectingStatsAllowed());
    EXPECT_EQ(m_quests.size(), 1);
}

TEST_F(StatsTest, ConsentStartsARunThatAnOrderlyEndCompletes)
{
    const QDateTime created = m_now;
    makeStats().reset();
    m_now = created.addSecs(OrbeckStats::timings().firstQuestDelay + 1);
    const platform::Bundle bundle(platform::Bundle::atPath(
        m_tree.makeApplication(m_tree.path(QStringLiteral("/Applications")), QStringLiteral("Vantrel"),
                               QStringLiteral("com.orbecksoftware.Vantrel"), QStringLiteral("4.2"),
                               {{QStringLiteral("CFBundleVersion"), QStringLiteral("420")}})));
    platform::Bundle::setMainBundlePath(bundle.bundlePath());
    // Puts the main bundle path back on each way out of the test. A failed ASSERT returns from the
    // function at once and would skip a plain call at the end.
    struct MainBundleBack
    {
        ~MainBundleBack() { platform::Bundle::setMainBundlePath({}); }
    } mainBundleBack;

    // Declared before the collectors that hold its address, so it outlives them when the test
    // returns.
    VTRLOrbeckStatsDelegate delegate;
    delegate.setKwivoEnabledProvider([] { return true; });
    m_answer = 1;
    auto stats = makeStats(&delegate);
    stats->startUserQuestForStats();
    ASSERT_TRUE(stats->collectingStatsAllowed());
    EXPECT_EQ(settings().value(kCollect), QVariant(true));
    const QString runFile = stats->sessionStatsFilePath();
    ASSERT_FALSE(runFile.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/[0-9A-F-]{36}\\.stat\\.csv$")).match(runFile).hasMatch());
    QStringList started = lines(readAll(runFile));
    EXPECT_EQ(valueOf(started, QStringLiteral("first_session")), QStringLiteral("Y"));
    // The file is written as crashed from the start and turned to N by appWillTerminate(), so a
    // run that dies midway is already on disk with the right answer.
    EXPECT_EQ(valueOf(started, QStringLiteral("crashed")), QStringLiteral("Y"));
    EXPECT_EQ(valueOf(started, QStringLiteral("app_version")), QStringLiteral("4.2 (420)"));
    EXPECT_EQ(valueOf(started, QStringLiteral("sys_name")), QStringLiteral("Linux"));
    EXPECT_EQ(valueOf(started, QStringLiteral("id")), settings().value(kId).toString());
    EXPECT_EQ(valueOf(started, QStringLiteral("end")), std::nullopt);
    // Consent also looks for finished runs to send, but the current run's own file does not count
    // as one.
    EXPECT_EQ(m_sendLog->passes.size(), 0) << "only the current run's file exists";

    stats->incrementCounterForStatsKey(QStringLiteral("fontsDeleteCount"));
    // 90,250 milliseconds become the duration "90.25", in seconds with two decimals.
    m_now = m_now.addMSecs(90'250);
    stats->appWillTerminate();
    const QStringList ended = lines(readAll(runFile));
    EXPECT_EQ(valueOf(ended, QStringLiteral("crashed")), QStringLiteral("N"));
    EXPECT_EQ(valueOf(ended, QStringLiteral("first_session")), QStringLiteral("Y"));
    EXPECT_EQ(valueOf(ended, QStringLiteral("start")), valueOf(started, QStringLiteral("start")));
    EXPECT_EQ(valueOf(ended, QStringLiteral("end")), OrbeckStats::csvStringFromDate(m_now));
    EXPECT_EQ(valueOf(ended, QStringLiteral("duration")), QStringLiteral("90.25"));
    EXPECT_EQ(valueOf(ended, QStringLiteral("#fontsDeleteCount")), QStringLiteral("1"));
    EXPECT_EQ(valueOf(ended, QStringLiteral("#daemonRunning")), QStringLiteral("N"));
    EXPECT_EQ(valueOf(ended, QStringLiteral("#kwivoEnabled")), QStringLiteral("Y"));
    // Ending the run rewrites its own file under the same name instead of adding a second one.
    EXPECT_EQ(statsFolderFiles(), QStringList{QFileInfo(runFile).fileName()});
    stats.reset();

    // The next launch records a run of its own, not a first one; the last one is finished.
    auto next = makeStats(&delegate);
    ASSERT_TRUE(next->collectingStatsAllowed());
    EXPECT_NE(next->sessionStatsFilePath(), runFile);
    // The line is left out for later runs rather than written as N.
    EXPECT_EQ(valueOf(lines(readAll(next->sessionStatsFilePath())), QStringLiteral("first_session")),
              std::nullopt);
    EXPECT_EQ(next->allStatFilePathsExceptCurrent(), QStringList{runFile});
    VTRLDaemonManager::destroy();
}

// ---- The run file ----------------------------------------------------------------------------

TEST_F(StatsTest, TheRunFileWritesEachValueInItsPlaceAndForm)
{
    const QString sysfs = m_tree.base() + QStringLiteral("/sys");
    // The comma in the model name makes the writer quote the value, and the line end must be
    // trimmed: the expected line is hw_model,"Work,Station".
    m_tree.writeFile(sysfs + QStringLiteral("/devices/virtual/dmi/id/product_name"), "Work,Station\n");
    const ScopedEnvironment sysfsRoot("VANTREL_SYSFS", QFile::encodeName(sysfs));
    // No language set anywhere: the run says so rather than guessing one.
    ScopedEnvironment noLanguage;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        noLanguage.set(name, std::nullopt);
    m_tree.writeFile(m_tree.path(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
                     "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                     "<key>ProductVersion</key><string>12.6.1</string>"
                     "<key>ProductBuildVersion</key><string>21G217</string></dict></plist>");
    storeSettings({{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}});
    auto stats = makeStats();
    ASSERT_FALSE(stats->sessionStatsFilePath().isEmpty());

    // The keys are set out of order on purpose, since the file must sort them. The accented key
    // goes in before "a", yet "a" is written first: both fold to the same letter and the raw code
    // 0x61 is below 0xC1.
    for (int i = 0; i < 3; ++i)
        stats->incrementCounterForStatsKey(QStringLiteral("fontsDeleteCount"));
    // The average of 1.5 and 2.5 is 2.0. One key gives four lines, AVG, MIN, MAX and COUNT, kept
    // in that order rather than sorted among themselves.
    stats->addAverageStatisticValue(1.5, QStringLiteral("scan"));
    stats->addAverageStatisticValue(2.5, QStringLiteral("scan"));
    stats->setString(QStringLiteral("say \"hi\""), QStringLiteral("quote"));
    stats->setString(QStringLiteral("one\ntwo"), QStringLiteral("lf"));
    stats->setString(QStringLiteral("one\rtwo"), QStringLiteral("cr"));
    stats->setString(QStringLiteral("plain"), QStringLiteral("b"));
    stats->setBoolValue(false, QStringLiteral("\u00c1"));
    stats->setIntegerValue(-4, QStringLiteral("a"));
    stats->setDoubleValue(0.5, QStringLiteral("d"));
    stats->setDate(startTime(), QStringLiteral("when"));
    m_now = m_now.addSecs(2);
    stats->appWillTerminate();

    const QByteArray text = readAll(QDir(statsFolder()).filePath(statsFolderFiles().value(0)));
    // Lines are cut at LF, so the quoted value of "lf" takes two entries in the expected list,
    // while the CR in "cr" stays inside one.
    const QStringList written = lines(text);
    const QStringList expected = {
        QStringLiteral("app_name,") + QCoreApplication::applicationName(),
        QStringLiteral("sys_name,Linux"),
        QStringLiteral("sys_version,Version 12.6.1 (Build 21G217)"),
        QStringLiteral("sys_language,unknown"),
        QStringLiteral("date_secs_from_gmt,%1").arg(m_now.offsetFromUtc()),
        QStringLiteral("start,13.12.2026 15:02:21"),
        QStringLiteral("end,13.12.2026 15:02:23"),
        QStringLiteral("duration,2.00"),
        QStringLiteral("crashed,N"),
        QStringLiteral("id,INSTALLATION"),
        QStringLiteral("hw_model,\"Work,Station\""),
        QStringLiteral("mem,") + written.value(11).section(u',', 1),
        QStringLiteral("cpus,") + written.value(12).section(u',', 1),
        // Application values: case and diacritics folded, a tie ordered by the raw key.
        QStringLiteral("#a,-4"),
        QStringLiteral("#\u00c1,N"),
        QStringLiteral("#b,plain"),
        QStringLiteral("#cr,\"one\rtwo\""),
        QStringLiteral("#d,0.500000"),
        QStringLiteral("#delegateRecorded,Y"),
        QStringLiteral("#fontsDeleteCount,3"),
        QStringLiteral("#lf,\"one"),
        QStringLiteral("two\""),
        QStringLiteral("#quote,\"say \"\"hi\"\"\""),
        QStringLiteral("#scan#_AVG,2.00000"),
        QStringLiteral("#scan#_MIN,1.50000"),
        QStringLiteral("#scan#_MAX,2.50000"),
        QStringLiteral("#scan#_COUNT,2"),
        QStringLiteral("#when,13.12.2026 15:02:21"),
    };
    // The last line is the hash, left out here and checked by itself below.
    EXPECT_EQ(written.mid(0, written.size() - 1), expected);
    EXPECT_NE(written.value(3).section(u',', 1), QString());
    // Memory and processor count differ between machines, so the expected list copies them from
    // the output and cannot fail on them. These two checks do the testing: text that is no number
    // converts to 0 and fails.
    EXPECT_GT(written.value(11).section(u',', 1).toULongLong(), 0u);
    EXPECT_GT(written.value(12).section(u',', 1).toULong(), 0u);

    // The hash covers every byte before its line, the last LF included.
    ASSERT_TRUE(text.endsWith('\n'));
    // The search includes the LF before "hash," and the + 1 leaves that LF in the covered part. If
    // the line were missing, -1 + 1 gives 0 and the comparison below would take the whole text and
    // fail.
    const qsizetype hashLine = text.lastIndexOf("\nhash,") + 1;
    const QByteArray covered = text.left(hashLine);
    // This is 64-bit FNV-1a: start from the offset basis, then XOR each byte before multiplying by
    // the prime, with overflow wrapping modulo 2^64. The cast to unsigned char matters for the
    // accented key, whose bytes above 127 could otherwise be sign-extended and change the upper
    // bits.
    quint64 fnv = 14695981039346656037ULL;
    for (const char byte : covered)
        fnv = (fnv ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    EXPECT_EQ(text.mid(hashLine), "hash," + QByteArray::number(fnv) + '\n');
}

TEST_F(StatsTest, TypedNumbersDescribeThemselvesByKind)
{
    // The narrow types join the wide kinds: char counts as signed (5), unsigned char as unsigned
    // (6) and float as double (4). A char is thus described as a number, -3, not as a character.
    // The largest unsigned value must come out whole, without a detour through a signed or
    // floating type.
    const struct
    {
        OrbeckStatsNumber number;
        int kind;
        const char* description;
    } cases[] = {
        {OrbeckStatsNumber::numberWithBool(true), 3, "YES"},
        {OrbeckStatsNumber::numberWithBool(false), 3, "NO"},
        {OrbeckStatsNumber::numberWithDouble(1.25), 4, "1.250000"},
        {OrbeckStatsNumber::numberWithLongLong(-7), 5, "-7"},
        {OrbeckStatsNumber::numberWithUnsignedLongLong(18446744073709551615ULL), 6, "18446744073709551615"},
        {OrbeckStatsNumber::numberWithChar(-3), 5, "-3"},
        {OrbeckStatsNumber::numberWithFloat(0.5f), 4, "0.500000"},
        {OrbeckStatsNumber::numberWithUnsignedChar(255), 6, "255"},
        {OrbeckStatsNumber(), 0, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.number.statsType(), c.kind);
        EXPECT_EQ(c.number.description(), QLatin1String(c.description));
    }
    // Each accessor reads its own field: a signed number has no unsigned value.
    EXPECT_EQ(OrbeckStatsNumber::numberWithLongLong(5).unsignedLongLongValue(), 0u);

    OrbeckStatsAvgCounter counter;
    EXPECT_EQ(counter.count(), 0u);
    // An empty counter gives 0.0 instead of dividing by its zero count.
    EXPECT_EQ(counter.avg(), 0.0);
    // The sum is 4 - 2 + 7 = 9, so three values average 3. The smallest and largest are in neither
    // first nor sorted position, so each value has to be compared.
    for (const double value : {4.0, -2.0, 7.0})
        counter.addDoubleValue(value);
    EXPECT_EQ(counter.count(), 3u);
    EXPECT_DOUBLE_EQ(counter.avg(), 3.0);
    EXPECT_EQ(counter.min(), -2.0);
    EXPECT_EQ(counter.max(), 7.0);
    counter.addDoubleValue(-5.0);
    EXPECT_EQ(counter.min(), -5.0) << "a value added after a read is counted";
    EXPECT_EQ(counter.count(), 4u);
}

// ---- Recording -------------------------------------------------------------------------------

TEST_F(StatsTest, RecordingChangesNothingWithoutConsentOrKeyAndIgnoresNullValues)
{
    auto stats = makeStats();
    ASSERT_FALSE(stats->collectingStatsAllowed());
    // Values recorded before consent are dropped, not held back: "before" still counts 0 once
    // consent is given, and neither early key reaches the file.
    stats->incrementCounterForStatsKey(QStringLiteral("before"));
    stats->setUnsignedIntegerValue(9, QStringLiteral("unsignedBefore"));
    stats->setCollectingStatsAllowed(true);
    ASSERT_TRUE(stats->collectingStatsAllowed());

    stats->incrementCounterForStatsKey(QString());
    stats->setBoolValue(true, QString());
    stats->setString(QString(), QStringLiteral("nullString"));
    stats->setDate(QDateTime(), QStringLiteral("nullDate"));
    stats->setUnsignedIntegerValue(5, QStringLiteral("counted"));
    stats->incrementCounterForStatsKey(QStringLiteral("counted"));
    // Typed values and counters share one store per key, so the increment goes on from the stored
    // 5 and gives 6.
    EXPECT_EQ(stats->counterForStatsKey(QStringLiteral("counted")), 6);
    EXPECT_EQ(stats->counterForStatsKey(QStringLiteral("before")), 0);

    const QString runFile = stats->sessionStatsFilePath();
    stats->appWillTerminate();
    QStringList values;
    for (const QString& line : lines(readAll(runFile)))
        if (line.startsWith(u'#'))
            values << line;
    // The full list is compared, so a line for an empty key, a null string, a null date or
    // anything from before consent would fail the test.
    EXPECT_EQ(values, (QStringList{QStringLiteral("#counted,6"), QStringLiteral("#delegateRecorded,Y")}));
}

// ---- Sending and withdrawal ------------------------------------------------------------------

TEST_F(StatsTest, FinishedRunsAreSentWhenEnoughGatheredOrTheLastSendIsOld)
{
    // A pass needs more than ten finished files, or at least one file and a last send more than
    // three days ago (3 * 86,400 = 259,200 seconds). Both limits are strict, and never having sent
    // counts as long ago. With no finished file there is nothing to send, however late it is.
    const struct
    {
        const char* what;
        int finished;
        std::optional<qint64> sentAgo;
        bool sent;
    } cases[] = {
        {"ten files, sent a day ago", 10, 86'400, false},
        {"eleven files, sent a day ago", 11, 86'400, true},
        {"one file, never sent", 1, std::nullopt, true},
        {"one file, sent three days ago", 1, 259'200, false},
        {"one file, sent three days and a second ago", 1, 259'201, true},
        {"no file, never sent", 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The collector of the previous case was destroyed without an orderly end and left its run
        // file behind, which would add to this case's count.
        QDir(statsFolder()).removeRecursively();
        m_sendLog->passes.clear();
        QVariantMap stored{{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}};
        if (c.sentAgo)
            stored.insert(kSent, m_now.addSecs(-*c.sentAgo));
        storeSettings(stored);
        QStringList finished;
        // Two padded digits keep name order equal to creation order, RUN10 after RUN09, so the
        // pass can be compared with the list as it stands.
        for (int i = 0; i < c.finished; ++i)
            finished << m_tree.writeFile(
                statsFolder() + QStringLiteral("/RUN%1.stat.csv").arg(i, 2, 10, QLatin1Char('0')),
                "crashed,Y\n");
        // A file that is not a run: it must neither count towards the limit nor appear in a pass.
        m_tree.writeFile(statsFolder() + QStringLiteral("/other.txt"));
        auto stats = makeStats();
        ASSERT_EQ(m_sendLog->passes.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(m_sendLog->passes.first(), finished);
        }
    }

    // The last run left its file (it did not end in order): the next launch sends it and
    // notes the pass's end, and the launch a day later leaves the files waiting.
    m_sendLog->passes.clear();
    auto stats = makeStats();
    ASSERT_EQ(m_sendLog->passes.size(), 1);
    stats->updateLastSendDateToNow();
    EXPECT_EQ(settings().value(kSent).toDateTime(), m_now);
    stats.reset();
    m_sendLog->passes.clear();
    m_now = m_now.addDays(1);
    auto later = makeStats();
    // Two earlier runs left their files. Two is below the limit of eleven and one day is within
    // the three, so no pass starts.
    EXPECT_EQ(later->allStatFilePathsExceptCurrent()->size(), 2);
    EXPECT_TRUE(m_sendLog->passes.isEmpty());
}

TEST_F(StatsTest, WithdrawalDeletesEveryStatisticsFileAndTellsTheServiceLater)
{
    storeSettings({{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}});
    // Four files are in the folder once the run starts: an old run, a packed archive, the current
    // run and a note that is not the collector's. Withdrawal removes the first three and must
    // leave the note.
    m_tree.writeFile(statsFolder() + QStringLiteral("/OLD.stat.csv"), "crashed,Y\n");
    m_tree.writeFile(statsFolder() + QStringLiteral("/PACKED.zip"), "PK");
    m_tree.writeFile(statsFolder() + QStringLiteral("/notes.txt"), "mine");
    auto stats = makeStats();
    ASSERT_FALSE(stats->sessionStatsFilePath().isEmpty());
    // One old file and no send date start a pass at creation. Nothing ends it, so it is still
    // under way when consent is withdrawn and has to be stopped.
    ASSERT_EQ(m_sendLog->passes.size(), 1);
    EXPECT_EQ(OrbeckStats::timings().refusalNoticeDelayMs, 5000);

    QList<const void*> announced;
    const platform::NotificationObservation observation(
        QStringLiteral("OrbeckStatsCollectingStatsAllowedChanged"), nullptr,
        [&announced](const platform::Notification& notice) { announced << notice.object; });
    // Shortened after the real value was checked and before the withdrawal that starts the wait.
    OrbeckStats::timings().refusalNoticeDelayMs = 20;
    stats->setCollectingStatsAllowed(false);
    // Checked with no wait in between: observers are called before setCollectingStatsAllowed()
    // returns.
    EXPECT_EQ(announced, QList<const void*>{stats.get()});
    EXPECT_EQ(statsFolderFiles(), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(m_sendLog->stops, 1) << "the pass under way stops";
    EXPECT_FALSE(settings().value(kCollect).toBool());
    EXPECT_TRUE(settings().value(kAsked).toDateTime().isValid());
    EXPECT_TRUE(stats->isRefusalNoticePending());
    EXPECT_TRUE(m_sendLog->denyTexts.isEmpty()) << "not at once";
    ASSERT_TRUE(waitUntil([this] { return !m_sendLog->denyTexts.isEmpty(); }));
    EXPECT_EQ(m_sendLog->denyTexts,
              QStringList{QStringLiteral("id,INSTALLATION\ncollecting_stats_allowed,N\n")});

    // Consent given back within the wait: nothing is told.
    m_sendLog->denyTexts.clear();
    // Consent is off at this point, so it is given first; the second call then starts a new wait
    // and the third has to cancel it. These three changes and the first withdrawal make the four
    // announcements below.
    stats->setCollectingStatsAllowed(true);
    stats->setCollectingStatsAllowed(false);
    stats->setCollectingStatsAllowed(true);
    EXPECT_FALSE(stats->isRefusalNoticePending());
    EXPECT_EQ(announced.size(), 4);
    // A timer due after the notice would have been fires after it.
    bool later = false;
    QTimer::singleShot(OrbeckStats::timings().refusalNoticeDelayMs * 5, [&later] { later = true; });
    ASSERT_TRUE(waitUntil([&later] { return later; }));
    EXPECT_TRUE(m_sendLog->denyTexts.isEmpty());
}

// ---- Failures --------------------------------------------------------------------------------

TEST_F(StatsTest, SettingsThatCannotBeSavedKeepCollectingOffForTheRun)
{
    // Root is not held back by folder permissions, so the failure can be produced only as an
    // ordinary user. Where root tests are required, missing privileges fail the test instead of
    // skipping it.
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    }
    storeSettings({{kId, QStringLiteral("INSTALLATION")}, {kCreated, m_now}, {kCollect, true}});
    // Opens the tree to the ordinary user first, so that the folder locked next is the one
    // obstacle.
    m_tree.makeWorldWritable();
    const QString config = platform::ownFolder(platform::OwnFolder::Config);
    // Mode 0555 lets the folder be entered and read but no file be created or replaced in it: the
    // stored consent can be read, a new decision cannot be saved.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0555), 0);
    // The checks report through the status: 1 means collecting was allowed all the same, 2 that a
    // statistics file was written, 0 that neither happened.
    const int status = runUnprivileged([this] {
        auto stats = makeStats();
        stats->setCollectingStatsAllowed(true);
        stats->incrementCounterForStatsKey(QStringLiteral("fontsDeleteCount"));
        stats->appWillTerminate();
        if (stats->collectingStatsAllowed())
            return 1;
        if (!statsFolderFiles().isEmpty())
            return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(settings().value(kCollect), QVariant(true)) << "the stored consent is left as it was";
}

TEST_F(StatsTest, WithoutAStatisticsFolderConsentWorksAndNothingIsWrittenOrSent)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    }
    // With no send date stored, this file would start a pass at once if the collector could reach
    // it.
    m_tree.writeFile(statsFolder() + QStringLiteral("/OLD.stat.csv"), "crashed,Y\n");
    m_tree.makeWorldWritable();
    const QString data = platform::ownFolder(platform::OwnFolder::Data);
    // The statistics folder cannot be reached.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0), 0);
    // Status 1 means that consent failed or a folder was reported after all, 2 that a pass was
    // started or stopped. Recording, ending the run and withdrawing must all get by without a
    // folder.
    const int status = runUnprivileged([this] {
        auto stats = makeStats();
        stats->setCollectingStatsAllowed(true);
        if (!stats->collectingStatsAllowed() || !stats->statsFolderPath().isEmpty())
            return 1;
        stats->incrementCounterForStatsKey(QStringLiteral("fontsDeleteCount"));
        stats->appWillTerminate();
        stats->setCollectingStatsAllowed(false);
        if (!m_sendLog->passes.isEmpty() || m_sendLog->stops != 0)
            return 2;
        return 0;
    });
    ::chmod(QFile::encodeName(data).constData(), 0777);
    EXPECT_EQ(status, 0);
    // The settings live in another folder that can still be written, so the consent and then the
    // withdrawal are saved, and the later one stands.
    EXPECT_EQ(settings().value(kCollect), QVariant(false)) << "both decisions were kept";
    EXPECT_TRUE(settings().value(kAsked).toDateTime().isValid());
    // The withdrawal could not reach the folder, so the old file is still there.
    EXPECT_EQ(statsFolderFiles(), QStringList{QStringLiteral("OLD.stat.csv")});
}
