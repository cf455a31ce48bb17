/*
 * Keeps the consent state of the usage statistics and, while consent holds, one run file per
 * session. The constructor loads the settings, prepares the folder and starts a run; recording
 * calls then fill a map in memory, and ending the run writes that map out. Starting a run also
 * checks whether earlier run files are due for sending. A change of consent starts or discards a
 * run, and two one-shot timers drive the question and the delayed refusal notice. A collector that
 * is not the working one uses the in-memory map alone.
 */
#include "app/services/stats/OrbeckStats.h"

#include "app/services/stats/OrbeckStatsDelegateProtocol.h"
#include "app/services/stats/OrbeckStatsSendingManager.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/fs/AtomicFile.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/Languages.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

namespace {

const QString kId = QStringLiteral("id");
const QString kCreated = QStringLiteral("created");
const QString kCollectStats = QStringLiteral("collect_stats");
const QString kAsked = QStringLiteral("asked");
const QString kSent = QStringLiteral("sent");
const QString kStringTable = QStringLiteral("OrbeckStatsLocalizable");
// Has no leading dot: startSessionStats adds one when it builds a name, while the folder scans
// match it as a plain suffix.
const QString kRunFileExtension = QStringLiteral("stat.csv");
const QString kArchiveSuffix = QStringLiteral(".zip");
const QString kAllowedChanged = QStringLiteral("OrbeckStatsCollectingStatsAllowedChanged");

// The collector made last, until it goes; and the one that works with the files.
OrbeckStats* g_sharedStats = nullptr;
// Claimed by the constructor and released by the destructor, so a collector made after the working
// one is gone can take over the files.
OrbeckStats* g_workingStats = nullptr;

// A function-local static is built at first use, so setting the clock does not depend on the order
// in which static objects are initialised. The presenter and the factory below are held the same
// way.
std::function<QDateTime()>& injectedClock()
{
    static std::function<QDateTime()> function;
    return function;
}

OrbeckStats::UserQuestPresenter& presenter()
{
    static OrbeckStats::UserQuestPresenter function;
    return function;
}

OrbeckStats::SendingManagerFactory& sendingManagerFactory()
{
    static OrbeckStats::SendingManagerFactory function;
    return function;
}

// Serves both as the installation id in the settings and as the unique part of each run file's
// name.
QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString processName()
{
    return QCoreApplication::applicationName();
}

QString localized(const char* key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key), {}, kStringTable);
}

// The statistics folder: "Stats" among the program's own data.
QString statsFolderLocation()
{
    const QString data = platform::ownFolder(platform::OwnFolder::Data);
    // Without a data folder the run files go under the temporary directory, so the returned path
    // is not empty in either case.
    if (data.isEmpty())
        return QDir::tempPath() + QStringLiteral("/Stats");
    return data + QStringLiteral("/Stats");
}

} // namespace

// One mutable set for the whole process: a change affects each collector the next time it reads a
// value, but not a timer that is already running.
OrbeckStats::Timings& OrbeckStats::timings()
{
    static Timings values;
    return values;
}

void OrbeckStats::setClock(std::function<QDateTime()> function)
{
    injectedClock() = std::move(function);
}

void OrbeckStats::setUserQuestPresenter(UserQuestPresenter function)
{
    presenter() = std::move(function);
}

void OrbeckStats::setSendingManagerFactory(SendingManagerFactory factory)
{
    sendingManagerFactory() = std::move(factory);
}

QDateTime OrbeckStats::now()
{
    // The injected clock is consulted on every call, so a test can move time between two steps of
    // the same collector.
    return injectedClock() ? injectedClock()() : QDateTime::currentDateTime();
}

QString OrbeckStats::statsConfigFilePath()
{
    return platform::ownFolder(platform::OwnFolder::Config) +
           QStringLiteral("/com.orbecksoftware.stats_config.plist");
}

// ---- Creation and end --------------------------------------------------------------------

OrbeckStats::OrbeckStats(OrbeckStatsDelegateProtocol* delegate, bool useAutomaticUserQuests)
    : m_delegate(delegate), m_useAutomaticUserQuests(useAutomaticUserQuests)
{
    // Only the first collector with a delegate works with files and asks the user.
    m_working = delegate && !g_workingStats;
    // Set before the early return, so a collector that counts in memory alone also becomes the
    // shared one.
    g_sharedStats = this;
    if (!m_working)
        return;
    // m_working must already be true here: loadStatsConfigFile ends by saving, and saving is
    // refused for a collector that is not working.
    g_workingStats = this;
    // Settings that cannot be saved leave collecting off for the process: a withdrawal
    // could not be kept.
    if (loadStatsConfigFile())
        m_collectingStatsAllowed = m_configDict->value(kCollectStats).toBool();
    else
        m_configDict.reset();
    // The folder is made when there is something to keep in it: a user who has not said yes
    // finds no statistics folder in the home. One an earlier consent made is used (to send
    // what it holds, or to empty it when consent is withdrawn).
    if (m_collectingStatsAllowed || QFileInfo(statsFolderLocation()).isDir())
        makeStatsFolder();
    if (m_useAutomaticUserQuests)
        startAutomaticUserQuestsManagement();
    // Comes after the settings and the folder, since a run needs both. Without consent or a folder
    // the call leaves no run recorded.
    startSessionStats(false);
}

// Does not end the run. Unless appWillTerminate came first, the run file stays as it was saved at
// the start, with the crashed mark set. A refusal notice still waiting is dropped with its timer.
OrbeckStats::~OrbeckStats()
{
    *m_alive = false;
    cancelQuestTimer();
    cancelRefusalNotice();
    if (m_sendingManager)
        m_sendingManager->stop();
    m_sendingManager.reset();
    // Another collector may have become the shared one meanwhile, so each pointer is cleared just
    // when it still names this object.
    if (g_sharedStats == this)
        g_sharedStats = nullptr;
    if (g_workingStats == this)
        g_workingStats = nullptr;
}

OrbeckStats* OrbeckStats::sharedStats()
{
    return g_sharedStats;
}

// ---- Recording ---------------------------------------------------------------------------

bool OrbeckStats::recordingAllowed(const QString& key) const
{
    if (key.isEmpty())
        return false;
    // A collector that works with no file counts in memory whatever the consent.
    return !m_working || m_collectingStatsAllowed;
}

void OrbeckStats::setValue(const QString& key, Value value)
{
    if (recordingAllowed(key))
        m_appStatsDict.insert(key, std::move(value));
}

// Builds on a number already stored under the key. A missing key, or one holding a string, a date
// or an average, starts at 1 and the old value is replaced: absent gives 1, a stored 4 gives 5.
void OrbeckStats::incrementCounterForStatsKey(const QString& key)
{
    if (!recordingAllowed(key))
        return;
    unsigned long long count = 1;
    if (const auto it = m_appStatsDict.constFind(key); it != m_appStatsDict.cend())
        if (const auto* number = std::get_if<OrbeckStatsNumber>(&*it))
            count = number->unsignedLongLongValue() + 1;
    m_appStatsDict.insert(key, OrbeckStatsNumber::numberWithUnsignedLongLong(count));
}

void OrbeckStats::setBoolValue(bool value, const QString& key)
{
    setValue(key, OrbeckStatsNumber::numberWithBool(value));
}

void OrbeckStats::setDoubleValue(double value, const QString& key)
{
    setValue(key, OrbeckStatsNumber::numberWithDouble(value));
}

void OrbeckStats::setIntegerValue(long long value, const QString& key)
{
    setValue(key, OrbeckStatsNumber::numberWithLongLong(value));
}

void OrbeckStats::setUnsignedIntegerValue(unsigned long long value, const QString& key)
{
    setValue(key, OrbeckStatsNumber::numberWithUnsignedLongLong(value));
}

void OrbeckStats::setString(const QString& value, const QString& key)
{
    // Tests for null, not for empty: an empty but non-null string is recorded.
    if (!value.isNull())
        setValue(key, value);
}

void OrbeckStats::setDate(const QDateTime& value, const QString& key)
{
    if (value.isValid())
        setValue(key, value);
}

void OrbeckStats::addAverageStatisticValue(double value, const QString& key)
{
    if (!recordingAllowed(key))
        return;
    // A value of another kind under the key is replaced by a fresh average counter, which also
    // makes the std::get below certain to find its type.
    auto it = m_appStatsDict.find(key);
    if (it == m_appStatsDict.end() || !std::holds_alternative<OrbeckStatsAvgCounter>(*it))
        it = m_appStatsDict.insert(key, OrbeckStatsAvgCounter());
    std::get<OrbeckStatsAvgCounter>(*it).addDoubleValue(value);
}

qint64 OrbeckStats::counterForStatsKey(const QString& key) const
{
    // Reads without asking for consent. A key holding something other than a number counts as 0,
    // like a missing one.
    const auto it = m_appStatsDict.constFind(key);
    if (it == m_appStatsDict.cend())
        return 0;
    const auto* number = std::get_if<OrbeckStatsNumber>(&*it);
    return number ? qint64(number->unsignedLongLongValue()) : 0;
}

// ---- Settings ----------------------------------------------------------------------------

bool OrbeckStats::loadStatsConfigFile()
{
    // A file that cannot be read, or whose root is not a map, is treated as empty settings. The
    // checks below then fill in what is absent, so a new installation gets an id, a creation time
    // and no consent, while existing entries are kept.
    bool ok = false;
    const QVariant read = platform::PropertyList::readFile(statsConfigFilePath(), &ok);
    m_configDict = ok && read.typeId() == QMetaType::QVariantMap ? read.toMap() : QVariantMap();
    QVariantMap& config = *m_configDict;
    if (config.value(kId).toString().isEmpty())
        config.insert(kId, newGuid());
    if (!config.value(kCreated).toDateTime().isValid())
        config.insert(kCreated, now());
    if (!config.contains(kCollectStats))
        config.insert(kCollectStats, false);
    // Saved at every load, so that settings that can no longer be written are known now.
    return saveStatsConfigFile();
}

bool OrbeckStats::saveStatsConfigFile()
{
    // Refusing here keeps a collector that is not working from touching the settings, whichever
    // method asked for the save.
    if (!m_working || !m_configDict)
        return false;
    if (!platform::makeOwnFolder(platform::OwnFolder::Config))
        return false;
    return platform::PropertyList::writeFile(statsConfigFilePath(), *m_configDict,
                                             platform::PropertyList::Format::Xml);
}

void OrbeckStats::updateLastSendDateToNow()
{
    if (!m_configDict)
        return;
    m_configDict->insert(kSent, now());
    saveStatsConfigFile();
}

bool OrbeckStats::resetStatsConfigFile()
{
    if (!m_working)
        return false;
    // Settings may be missing because the load at construction failed, so it is tried once more.
    // On failure the half-made map is dropped again, because an empty m_configDict is what tells
    // the other methods that no settings are available.
    if (!m_configDict && !loadStatsConfigFile()) {
        m_configDict.reset();
        return false;
    }
    // The id, the creation time and the last send time survive. With "asked" gone, the next
    // question is reckoned from "created" again.
    m_configDict->insert(kCollectStats, false);
    m_configDict->remove(kAsked);
    return saveStatsConfigFile();
}

void OrbeckStats::makeStatsFolder()
{
    const QString folder = statsFolderLocation();
    QString partial;
    // Creates the path one level at a time, as mkdir makes a single directory: for "/a/b/Stats" it
    // tries "/a", "/a/b" and "/a/b/Stats". New levels are open to the owner alone; existing ones
    // keep their permissions.
    for (const QString& component : folder.split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + component;
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
    // EEXIST is also reported when a plain file has that name, so the result is checked before the
    // path is kept. An empty m_statsFolderPath prevents a run from being recorded.
    if (QFileInfo(folder).isDir())
        m_statsFolderPath = folder;
}

// ---- The consent question ----------------------------------------------------------------

qint64 OrbeckStats::timeToWaitForQuest() const
{
    // An answered question takes precedence over the creation time. With the default timings the
    // first question falls due 216,000 s (60 hours) after "created", and a repeat 15,379,200 s
    // (178 days) after "asked".
    const QDateTime asked = m_configDict ? m_configDict->value(kAsked).toDateTime() : QDateTime();
    const QDateTime created = m_configDict ? m_configDict->value(kCreated).toDateTime() : QDateTime();
    QDateTime due;
    if (asked.isValid())
        due = asked.addSecs(timings().repeatedQuestDelay);
    else if (created.isValid())
        due = created.addSecs(timings().firstQuestDelay);
    else
        return timings().firstQuestDelay;
    // Negative once the due time has passed. The caller tests for less than 0, so at exactly 0 the
    // question is not yet due.
    return now().secsTo(due);
}

void OrbeckStats::startUserQuestForStats()
{
    cancelQuestTimer();
    if (!m_working || m_collectingStatsAllowed || !m_configDict)
        return;
    // The delegate is asked whether the moment suits just for automatic questions; a collector
    // without them relies on its caller to choose the time.
    const bool allowedNow = m_delegate && (!m_useAutomaticUserQuests || m_delegate->isUserQuestAllowedNow());
    if (timeToWaitForQuest() < 0 && allowedNow && presenter()) {
        const QString name = processName();
        UserQuest quest;
        // The description takes the application name twice, the title below once. A non-empty text
        // from the delegate replaces either of them independently.
        quest.informativeText =
            StringAdditions::stringWithFormat(localized("_USER_QUEST_STD_DESC"), {name, name});
        if (const auto custom = m_delegate->customStatsUserQuestDescription(); custom && !custom->isEmpty())
            quest.informativeText = *custom;
        quest.message = StringAdditions::stringWithFormat(localized("_USER_QUEST"), {name});
        if (const auto custom = m_delegate->customStatsUserQuest(); custom && !custom->isEmpty())
            quest.message = *custom;
        quest.allowButton = localized("_ALLOW");
        quest.denyButton = localized("_DENY");
        quest.window = m_delegate->windowForUserQuestAlert();
        // The answer may arrive after the collector is destroyed. The weak pointer and the flag
        // behind it are checked before this is used, so a late answer is dropped.
        presenter()(quest, [this, alive = std::weak_ptr<bool>(m_alive)](int returnCode) {
            if (const auto living = alive.lock(); living && *living)
                questAlertDidEnd(returnCode);
        });
        // The timer stays stopped while the question is open, which prevents a second one. The
        // answer arms it again through setCollectingStatsAllowed if it is a refusal.
        return;
    }
    // Not due, not a good moment, or no presenter: try again later.
    if (m_useAutomaticUserQuests)
        startAutomaticUserQuestsManagement();
}

void OrbeckStats::questAlertDidEnd(int returnCode)
{
    userQuestResultCode(returnCode);
}

void OrbeckStats::userQuestResultCode(int returnCode)
{
    // Any result other than 1 counts as a refusal.
    setCollectingStatsAllowed(returnCode == 1);
}

void OrbeckStats::startAutomaticUserQuestsManagement()
{
    cancelQuestTimer();
    if (m_collectingStatsAllowed || !m_configDict)
        return;
    // The lower bound stops an overdue question from firing again and again while the delegate
    // says no: a wait of -100 s becomes 15 s with the default timings.
    const qint64 wait = std::max(timings().minimumTimerWait, timeToWaitForQuest());
    // Made once and only stopped afterwards: it may be re-armed from its own timeout.
    if (!m_automaticTimer) {
        m_automaticTimer = std::make_unique<QTimer>();
        m_automaticTimer->setSingleShot(true);
        m_automaticTimer->callOnTimeout([this] { startUserQuestForStats(); });
    }
    // A timer cannot wait longer than about 24 days; a later question is re-armed then.
    m_automaticTimer->start(int(std::min<qint64>(wait * 1000, std::numeric_limits<int>::max())));
}

void OrbeckStats::cancelQuestTimer()
{
    if (m_automaticTimer)
        m_automaticTimer->stop();
}

// ---- Consent -----------------------------------------------------------------------------

void OrbeckStats::setCollectingStatsAllowed(bool allowed)
{
    // Without loaded settings the decision could not be kept, so the call changes nothing, not
    // even in memory.
    if (!m_working || !m_configDict)
        return;
    if (allowed == m_collectingStatsAllowed) {
        // A refusal at the question: the question comes back after the long wait.
        if (!allowed) {
            m_configDict->insert(kAsked, now());
            saveStatsConfigFile();
            if (m_useAutomaticUserQuests)
                startAutomaticUserQuestsManagement();
        }
        return;
    }
    // Must change before the run is started or ended below: startSessionStats records nothing
    // while it is false, and endSessionStats uses it to choose between writing the run file and
    // deleting it.
    m_collectingStatsAllowed = allowed;
    // Consent given again before the notice has gone out withdraws the notice.
    cancelRefusalNotice();
    cancelQuestTimer();
    m_configDict->insert(kCollectStats, allowed);
    if (allowed) {
        m_configDict->insert(kAsked, now());
        saveStatsConfigFile();
        // The folder may not exist before the first consent, and startSessionStats needs its path.
        makeStatsFolder();
        startSessionStats(true);
    } else {
        // Deletes the current run file and forgets the recorded values; removeAllStatFiles then
        // clears the finished runs and archives.
        endSessionStats();
        m_configDict->insert(kAsked, now());
        saveStatsConfigFile();
        removeAllStatFiles();
        if (!m_refusalTimer) {
            m_refusalTimer = std::make_unique<QTimer>();
            m_refusalTimer->setSingleShot(true);
            m_refusalTimer->callOnTimeout([this] { sendDenyInfo(); });
        }
        m_refusalTimer->start(timings().refusalNoticeDelayMs);
        if (m_useAutomaticUserQuests)
            startAutomaticUserQuestsManagement();
    }
    // Posted last, so observers find the flag, settings and files in their new state. A repeated
    // refusal returns earlier and posts nothing.
    platform::NotificationCenter::defaultCenter().post(kAllowedChanged, this);
}

void OrbeckStats::cancelRefusalNotice()
{
    if (m_refusalTimer)
        m_refusalTimer->stop();
}

bool OrbeckStats::isRefusalNoticePending() const
{
    return m_refusalTimer && m_refusalTimer->isActive();
}

void OrbeckStats::sendDenyInfo()
{
    // Consent is checked again when the timer fires, and a missing id leaves nothing to report.
    if (m_collectingStatsAllowed || !m_configDict)
        return;
    const QString id = m_configDict->value(kId).toString();
    if (id.isEmpty())
        return;
    sendingManager().sendDenyInfoWithCSVString(QStringLiteral("id,") + id +
                                               QStringLiteral("\ncollecting_stats_allowed,N\n"));
}

// ---- Runs --------------------------------------------------------------------------------

void OrbeckStats::startSessionStats(bool firstSession)
{
    // Cleared first, so that each early return leaves the collector without a run; an empty path
    // is how the other methods recognise that.
    m_sessionStatsFilePath.clear();
    if (!m_collectingStatsAllowed || m_statsFolderPath.isEmpty() || !m_configDict)
        return;
    m_sessionStatsFilePath = m_statsFolderPath + u'/' + newGuid() + u'.' + kRunFileExtension;
    // Values recorded earlier do not carry over into the new run.
    m_appStatsDict.clear();
    RunValues run;
    // Assumed until the run ends in order. The file is saved with this mark below, so a process
    // that dies leaves it standing.
    run.crashed = true;
    run.id = m_configDict->value(kId).toString();
    run.hwModel = platform::SystemInfo::hardwareModel();
    run.appName = processName();
    const platform::Bundle bundle = platform::Bundle::main();
    const QString shortVersion =
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
    const QString version = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    // Short version "1.2" and version "34" give "1.2 (34)". If both are empty the field is left
    // out.
    if (!shortVersion.isEmpty() || !version.isEmpty())
        run.appVersion = QStringLiteral("%1 (%2)").arg(shortVersion, version);
    // The value is data for the maker's service: the name of the platform it came from.
    run.sysName = QStringLiteral("Linux");
    if (firstSession)
        run.firstSession = true;
    run.sysVersion = platform::SystemInfo::systemVersion().versionText();
    run.mem = platform::SystemInfo::physicalMemory();
    run.cpus = platform::SystemInfo::processorCount();
    const QStringList languages = platform::preferredLanguages();
    run.sysLanguage =
        languages.isEmpty() || languages.first().isEmpty() ? QStringLiteral("unknown") : languages.first();
    run.start = now();
    m_statsDict = std::move(run);
    saveStatsState();
    // Needs the new file's path to be set, since that is how the current run is kept out of the
    // files to send.
    checkForSendingStatFiles();
}

void OrbeckStats::appWillTerminate()
{
    endSessionStats();
}

void OrbeckStats::endSessionStats()
{
    if (m_working && !m_sessionStatsFilePath.isEmpty()) {
        if (m_collectingStatsAllowed && m_statsDict) {
            // Clears the mark set at the start; the save below replaces the file written then.
            m_statsDict->crashed = false;
            if (!m_statsDict->end.isValid()) {
                m_statsDict->end = now();
                if (m_statsDict->start.isValid())
                    m_statsDict->duration = double(m_statsDict->start.msecsTo(m_statsDict->end)) / 1000.0;
            }
            // The delegate's last chance to record values. It must come before the save, which
            // writes them, and before the map is cleared.
            if (m_delegate)
                m_delegate->updateStatisticValuesBeforeFinishedForStats(*this);
            saveStatsState();
        } else if (!m_collectingStatsAllowed) {
            QFile::remove(m_sessionStatsFilePath);
        }
    }
    // Clearing the path makes a second call harmless, such as appWillTerminate after a withdrawal.
    // A collector that counts in memory keeps its values.
    if (m_working) {
        m_statsDict.reset();
        m_appStatsDict.clear();
        m_sessionStatsFilePath.clear();
    }
}

void OrbeckStats::saveStatsState()
{
    if (!m_statsDict || m_sessionStatsFilePath.isEmpty())
        return;
    platform::writeFileAtomically(m_sessionStatsFilePath, statsFileText());
}

// ---- Sending -----------------------------------------------------------------------------

std::optional<QStringList> OrbeckStats::allStatFilePathsExceptCurrent() const
{
    // No run gives an empty list, whereas a folder that is missing or unreadable gives no list at
    // all. checkForSendingStatFiles sends nothing in either case.
    if (m_sessionStatsFilePath.isEmpty())
        return QStringList();
    QDir folder(m_statsFolderPath);
    if (m_statsFolderPath.isEmpty() || !folder.exists() || !folder.isReadable())
        return std::nullopt;
    // The current run's name less its last extension: "<GUID>.stat".
    const QString current = QFileInfo(m_sessionStatsFilePath).completeBaseName();
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (name.endsWith(kRunFileExtension) && !name.startsWith(current))
            paths << folder.filePath(name);
    return paths;
}

void OrbeckStats::checkForSendingStatFiles()
{
    if (!m_collectingStatsAllowed || !m_configDict)
        return;
    const std::optional<QStringList> files = allStatFilePathsExceptCurrent();
    if (!files || files->isEmpty())
        return;
    const QDateTime sent = m_configDict->value(kSent).toDateTime();
    // More than 10 files go at once, as do files when nothing was ever sent. Otherwise the
    // interval must have passed: with the default 259,200 s (3 days), 4 files wait if the last
    // pass was 2 days ago.
    if (files->size() > 10 || !sent.isValid() || sent.secsTo(now()) > timings().sendInterval)
        sendStatFiles(*files);
}

bool OrbeckStats::isSending() const
{
    return m_sendingManager && m_sendingManager->isSending();
}

void OrbeckStats::sendStatFiles(const QStringList& files)
{
    sendingManager().startSendingFiles(files, m_statsFolderPath);
}

OrbeckStatsSendingManager& OrbeckStats::sendingManager()
{
    // Made on first need and made anew after removeAllStatFiles has dropped it, which is how a
    // refusal notice still finds a manager.
    if (!m_sendingManager)
        m_sendingManager = sendingManagerFactory() ? sendingManagerFactory()()
                                                   : std::make_unique<OrbeckStatsSendingManager>();
    return *m_sendingManager;
}

void OrbeckStats::removeAllStatFiles()
{
    if (m_statsFolderPath.isEmpty())
        return;
    // Stopped and destroyed before the files go, so that no pass is left working on files being
    // deleted.
    if (m_sendingManager)
        m_sendingManager->stop();
    m_sendingManager.reset();
    const QDir folder(m_statsFolderPath);
    // Archives are matched as well as run files; other files in the folder are left alone.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(kRunFileExtension) || name.endsWith(kArchiveSuffix))
            QFile::remove(folder.filePath(name));
}
