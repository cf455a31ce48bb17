/*
 * Puts test substitutes in place of the collector's static clock, sending manager factory and
 * question presenter before each test, and takes them away afterwards. The substitutes work on the
 * fixture's own members, so a test moves time through m_now, scripts the answer through m_answer
 * and reads the results from m_quests and m_sendLog.
 */
#include "tests/app/services/stats/StatsFixture.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/OwnFolders.h"

#include <QDir>
#include <QFile>

QDateTime StatsTest::startTime()
{
    return QDateTime(QDate(2026, 12, 13), QTime(15, 2, 21));
}

void StatsTest::SetUp()
{
    ASSERT_TRUE(m_tree.isValid());
    m_now = startTime();
    OrbeckStats::setClock([this] { return m_now; });
    // The shared log is captured by value, so each manager made here writes to the same log and
    // keeps it alive.
    OrbeckStats::setSendingManagerFactory(
        [log = m_sendLog] { return std::make_unique<RecordingSendingManager>(log); });
    OrbeckStats::setUserQuestPresenter(
        [this](const OrbeckStats::UserQuest& quest, std::function<void(int)> didEnd) {
            m_quests << quest;
            // With no answer set, didEnd is dropped uncalled and the question stays open.
            if (m_answer)
                didEnd(*m_answer);
        });
}

void StatsTest::TearDown()
{
    OrbeckStats::setClock({});
    OrbeckStats::setSendingManagerFactory({});
    OrbeckStats::setUserQuestPresenter({});
    // The timings are handed out by reference, so a test's changes would otherwise reach the next
    // test.
    OrbeckStats::timings() = OrbeckStats::Timings();
}

std::unique_ptr<OrbeckStats> StatsTest::makeStats(OrbeckStatsDelegateProtocol* delegate)
{
    return std::make_unique<OrbeckStats>(delegate ? delegate : &m_delegate, false);
}

void StatsTest::storeSettings(const QVariantMap& settings) const
{
    ASSERT_TRUE(platform::makeOwnFolder(platform::OwnFolder::Config));
    ASSERT_TRUE(platform::PropertyList::writeFile(OrbeckStats::statsConfigFilePath(), settings,
                                                  platform::PropertyList::Format::Xml));
}

QVariantMap StatsTest::settings() const
{
    return platform::PropertyList::readFile(OrbeckStats::statsConfigFilePath()).toMap();
}

QString StatsTest::statsFolder() const
{
    return platform::ownFolder(platform::OwnFolder::Data) + QStringLiteral("/Stats");
}

QStringList StatsTest::statsFolderFiles() const
{
    return QDir(statsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList StatsTest::lines(const QByteArray& text)
{
    QStringList result = QString::fromUtf8(text).split(u'\n');
    // A closing newline leaves one empty last element, so "a\nb\n" gives two lines, not three.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}
