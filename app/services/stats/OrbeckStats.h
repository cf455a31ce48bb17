#pragma once

#include "app/services/stats/OrbeckStatsAvgCounter.h"
#include "app/services/stats/OrbeckStatsNumber.h"
// The application's delegate, so that callers holding one pass it as the protocol.
#include "app/services/stats/VTRLOrbeckStatsDelegate.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class OrbeckStatsSendingManager;
class QTimer;
class QWidget;

// The opt-in usage statistics of the application. With the user's consent each run of the
// application is recorded in a CSV file of its own (the counters and values the panes
// record, a few facts about the system, whether the run ended in order) in the statistics
// folder, and finished runs are handed to the sending manager. The settings (installation
// id, consent, when the question was answered, when files were last sent) live in a small
// property list. The consent question is asked when the shell says so and it is due.
//
// One collector works per process: the one made first with a delegate. Another made while
// it lives, or one made without a delegate, only counts in memory: it reads and writes no
// file and asks nothing (the panes' tests use such collectors). The collector made last is
// sharedStats() until it is destroyed; then none is.
//
// Main thread only: a caller on a worker hands its increment to the main thread.
class OrbeckStats
{
public:
    // The times of the collector, in seconds unless named otherwise; tests shorten them.
    struct Timings
    {
        qint64 firstQuestDelay = 216'000;       // after "created", the question is first due
        qint64 repeatedQuestDelay = 15'379'200; // after "asked", it is due again
        qint64 sendInterval = 259'200;          // finished files wait this long after "sent"
        qint64 minimumTimerWait = 15;           // the least wait of the question's timer
        int refusalNoticeDelayMs = 5'000;       // a withdrawal is told to the service this late
    };
    static Timings& timings();
    // The clock the collector reads (tests); empty restores the system clock.
    static void setClock(std::function<QDateTime()> clock);

    // The consent question as the shell shows it.
    struct UserQuest
    {
        QWidget* window = nullptr; // window-modal on it, or application-modal when null
        QString message;
        QString informativeText;
        QString allowButton; // the default button, result 1
        QString denyButton;
    };
    // Shows the question and calls didEnd with the result (1 for the default button). The
    // shell installs one at start-up; without one no question is asked.
    using UserQuestPresenter = std::function<void(const UserQuest& quest, std::function<void(int)> didEnd)>;
    static void setUserQuestPresenter(UserQuestPresenter presenter);
    // Makes the sending manager when one is first needed (tests record); empty restores
    // the default.
    using SendingManagerFactory = std::function<std::unique_ptr<OrbeckStatsSendingManager>()>;
    static void setSendingManagerFactory(SendingManagerFactory factory);

    // The delegate is not owned and must outlive the collector.
    OrbeckStats(OrbeckStatsDelegateProtocol* delegate, bool useAutomaticUserQuests);
    virtual ~OrbeckStats();
    OrbeckStats(const OrbeckStats&) = delete;
    OrbeckStats& operator=(const OrbeckStats&) = delete;

    // The shared collector, or null when none exists.
    static OrbeckStats* sharedStats();

    // Whether this is the collector that keeps the settings and the run files.
    bool isWorkingCollector() const { return m_working; }

    // ---- Recording: each does nothing for an empty key, or while collecting is not
    // allowed; the values reach the run file when the run ends in order.
    // Adds one to the unsigned counter of the key.
    virtual void incrementCounterForStatsKey(const QString& key);
    void setBoolValue(bool value, const QString& key);
    void setDoubleValue(double value, const QString& key);
    void setIntegerValue(long long value, const QString& key);
    void setUnsignedIntegerValue(unsigned long long value, const QString& key);
    // A null string or an invalid date is ignored.
    void setString(const QString& value, const QString& key);
    void setDate(const QDateTime& value, const QString& key);
    void addAverageStatisticValue(double value, const QString& key);
    // The counter of the key in this run, read as unsigned; 0 when none.
    virtual qint64 counterForStatsKey(const QString& key) const;

    // Asks for the user's consent when that question is due and consent is not given.
    virtual void startUserQuestForStats();
    // Ends the run in order.
    virtual void appWillTerminate();

    bool collectingStatsAllowed() const { return m_collectingStatsAllowed; }
    // Records the user's decision: a run starts at once on consent; a withdrawal deletes
    // every statistics file and tells the service a little later.
    void setCollectingStatsAllowed(bool allowed);

    OrbeckStatsDelegateProtocol* delegate() const { return m_delegate; }
    void setDelegate(OrbeckStatsDelegateProtocol* delegate) { m_delegate = delegate; }
    bool usesAutomaticUserQuests() const { return m_useAutomaticUserQuests; }

    // "sent" becomes now; the sending manager calls it at the end of each pass.
    void updateLastSendDateToNow();
    // Forgets the consent and when it was asked; false when no settings could be had.
    bool resetStatsConfigFile();

    // Where things are and what is in memory, for tests and the probe.
    static QString statsConfigFilePath();
    QVariantMap configDict() const { return m_configDict.value_or(QVariantMap()); }
    QString statsFolderPath() const { return m_statsFolderPath; }
    QString sessionStatsFilePath() const { return m_sessionStatsFilePath; }
    // The finished run files of the folder: every "*stat.csv" but the current run's.
    std::optional<QStringList> allStatFilePathsExceptCurrent() const;
    bool isRefusalNoticePending() const;
    // Whether the sending manager is in a pass.
    bool isSending() const;

    // The text of the run file as it would be written now; empty when no run is recorded.
    QByteArray statsFileText() const;

    // The value of a run file's CSV text: quoted when it holds a comma, a double quote, LF
    // or CR, inner double quotes doubled.
    static QString csvStringFromString(const QString& text);
    // "dd.MM.yyyy HH:mm:ss" in local time; empty for an invalid date.
    static QString csvStringFromDate(const QDateTime& date);
    // The hash of the run file's last line: FNV-1a 64 over the bytes.
    static quint64 statsHash(const QByteArray& bytes);

    // The event that ended the question (its result comes here from the presenter).
    void questAlertDidEnd(int returnCode);

private:
    using Value = std::variant<OrbeckStatsNumber, QString, QDateTime, OrbeckStatsAvgCounter>;

    // What a run records beside the application values; absent ones are left out.
    struct RunValues
    {
        bool crashed = true;
        std::optional<QString> id;
        std::optional<QString> hwModel;
        std::optional<QString> appName;
        std::optional<QString> appVersion;
        std::optional<QString> sysName;
        std::optional<bool> firstSession;
        std::optional<QString> sysVersion;
        std::optional<quint64> mem;
        std::optional<unsigned long> cpus;
        std::optional<QString> sysLanguage;
        QDateTime start;
        QDateTime end;
        std::optional<double> duration;
    };

    static QDateTime now();
    bool recordingAllowed(const QString& key) const;
    void setValue(const QString& key, Value value);

    bool loadStatsConfigFile();
    bool saveStatsConfigFile();
    void makeStatsFolder();
    qint64 timeToWaitForQuest() const;
    void startAutomaticUserQuestsManagement();
    void cancelQuestTimer();
    void userQuestResultCode(int returnCode);
    void startSessionStats(bool firstSession);
    void endSessionStats();
    void saveStatsState();
    void checkForSendingStatFiles();
    void sendStatFiles(const QStringList& files);
    void removeAllStatFiles();
    void sendDenyInfo();
    void cancelRefusalNotice();
    OrbeckStatsSendingManager& sendingManager();

    OrbeckStatsDelegateProtocol* m_delegate;
    const bool m_useAutomaticUserQuests;
    bool m_working = false;
    bool m_collectingStatsAllowed = false;
    std::optional<QVariantMap> m_configDict; // none: no settings loaded
    QString m_statsFolderPath;               // empty: no statistics folder
    QString m_sessionStatsFilePath;          // empty: no run recorded
    std::optional<RunValues> m_statsDict;
    QMap<QString, Value> m_appStatsDict;
    std::unique_ptr<QTimer> m_automaticTimer;
    std::unique_ptr<QTimer> m_refusalTimer;
    std::unique_ptr<OrbeckStatsSendingManager> m_sendingManager;
    // Cleared when the collector goes, so a question still open answers nobody.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
