// stats: the usage statistics as the application keeps them, each verb one run of it: the
// collector is made with the application's own delegate (no window, no question asked)
// and its run ends in order before the probe does.
#include "tools/probe/Probe.h"

#include "app/services/stats/OrbeckStats.h"
#include "app/services/stats/OrbeckStatsSendingManager.h"
#include "app/services/stats/VTRLOrbeckStatsDelegate.h"
#include "platform/plist/Bundle.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>

#include <memory>
#include <optional>

namespace {

QJsonObject settingsJson(const QVariantMap& settings)
{
    QJsonObject object;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        // Dates are converted to UTC explicitly, so the output does not depend on the machine's
        // time zone: 14:00 at two hours ahead of UTC is printed as 12:00:00Z.
        if (it.value().typeId() == QMetaType::QDateTime)
            object.insert(it.key(), it.value().toDateTime().toUTC().toString(Qt::ISODate));
        else
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return object;
}

// One run of the application's statistics: made at the start, ended in order at the end,
// once a sending pass it started has ended.
class Run
{
public:
    Run() : m_stats(&m_delegate, false) {}
    ~Run()
    {
        // A sending pass works on the event loop; it ends before the run does.
        while (m_stats.isSending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Runs in the destructor's body, while both members still exist, so leaving a scope by an
        // early return also ends the statistics in order.
        m_stats.appWillTerminate();
    }
    OrbeckStats& stats() { return m_stats; }

private:
    // Must stay declared before m_stats: members are built in this order and destroyed in reverse,
    // so the delegate m_stats was given a pointer to outlives it.
    VTRLOrbeckStatsDelegate m_delegate;
    OrbeckStats m_stats;
};

// Takes "--bundle PATH" out of the arguments; false when PATH is missing.
bool takeBundle(QStringList& args)
{
    const qsizetype at = args.indexOf(QLatin1String("--bundle"));
    // Having no "--bundle" is fine and leaves the main bundle as it is.
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    // runStats calls this before any Run is made, so the statistics are built with the chosen
    // bundle already in place.
    platform::Bundle::setMainBundlePath(args.at(at + 1));
    // Removes the option and its value wherever they stand, so that "--bundle X load" leaves just
    // "load" for the code that picks the verb.
    args.remove(at, 2);
    return true;
}

int runLoad(Run& run)
{
    probe::printJson(settingsJson(run.stats().configDict()));
    return probe::kDone;
}

int runConsent(Run& run, const QString& answer)
{
    if (answer != QLatin1String("yes") && answer != QLatin1String("no"))
        return probe::usage("stats");
    run.stats().setCollectingStatsAllowed(answer == QLatin1String("yes"));
    QJsonObject object = settingsJson(run.stats().configDict());
    // Reads the setting back from the statistics after the change instead of echoing the answer.
    object.insert(QStringLiteral("collecting"), run.stats().collectingStatsAllowed());
    probe::printJson(object);
    return probe::kDone;
}

// Parses all the arguments before making a Run, so a malformed one returns without starting a run
// or recording part of the list. Recordings are then applied in the order given.
int runRecording(QStringList args)
{
    struct Recording
    {
        bool average;
        QString key;
        // Used for averages only; a counter stores 0 here and is simply incremented.
        double value;
    };
    QList<Recording> recordings;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return probe::usage("stats");
        const QString argument = args.takeFirst();
        if (option == QLatin1String("--count")) {
            recordings.append({false, argument, 0});
        } else if (option == QLatin1String("--average")) {
            const qsizetype equals = argument.indexOf(u'=');
            bool ok = false;
            // The first equals sign splits the text and needs a key before it: "size=2.5" gives
            // the key "size" and 2.5, while "size", "=5" and "a=b=3" leave ok false and are
            // refused.
            const double value = equals > 0 ? argument.mid(equals + 1).toDouble(&ok) : 0;
            if (!ok)
                return probe::fail(QStringLiteral("not KEY=VALUE: %1").arg(argument));
            recordings.append({true, argument.left(equals), value});
        } else {
            return probe::usage("stats");
        }
    }
    QString path;
    {
        // The block ends the run before the file is read, so the text printed is what remains
        // after appWillTerminate. The path has to be fetched while the run still exists.
        Run run;
        path = run.stats().sessionStatsFilePath();
        for (const Recording& recording : recordings) {
            if (recording.average)
                run.stats().addAverageStatisticValue(recording.value, recording.key);
            else
                run.stats().incrementCounterForStatsKey(recording.key);
        }
    }
    // With no session file the path is null and the "text" key is absent.
    QJsonObject object{{QStringLiteral("path"), path.isEmpty() ? QJsonValue() : QJsonValue(path)}};
    if (!path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return probe::failed(probe::unreadableReason(path), path);
        object.insert(QStringLiteral("text"), QString::fromUtf8(file.readAll()));
    }
    probe::printJson(object);
    return probe::kDone;
}

int runFiles(Run& run)
{
    // No value means the folder could not be listed, which is an error; an empty list is a valid
    // answer and prints as an empty array.
    const std::optional<QStringList> files = run.stats().allStatFilePathsExceptCurrent();
    if (!files)
        return probe::failed(QStringLiteral("the statistics folder cannot be listed"),
                             run.stats().statsFolderPath());
    probe::printJson({{QStringLiteral("folder"), run.stats().statsFolderPath()},
                      {QStringLiteral("files"), QJsonArray::fromStringList(*files)}});
    return probe::kDone;
}

// One sending pass to the configured address: the one the send rule starts with the run,
// else one over the finished run files. Prints what became of each archive, the system log
// lines of the pass, the archives left and "sent".
int runSend()
{
    using Manager = OrbeckStatsSendingManager;
    QJsonArray uploads;
    const auto observe = [&uploads](const Manager::UploadOutcome& outcome) {
        // Acknowledged is tested first, so "refused" means that a reply came without an
        // acknowledgement, and "failed" that no reply came at all. The entry then holds either the
        // reply or the error, to match.
        const char* status = outcome.acknowledged ? "acknowledged" : outcome.replied ? "refused" : "failed";
        QJsonObject upload{{QStringLiteral("archive"), QFileInfo(outcome.filePath).fileName()},
                           {QStringLiteral("status"), QString::fromLatin1(status)},
                           {QStringLiteral("deleted"), outcome.deleted}};
        if (outcome.replied)
            upload.insert(QStringLiteral("reply"), QString::fromUtf8(outcome.reply));
        else
            upload.insert(QStringLiteral("error"), outcome.error);
        uploads.append(upload);
    };
    // Serves both as the factory for the statistics' own manager and for the one made below, so
    // uploads are observed whichever of them does the sending.
    const auto makeManager = [&observe] {
        auto manager = std::make_unique<Manager>();
        manager->setUploadObserver(observe);
        return manager;
    };
    // The packing thread logs too.
    QMutex logMutex;
    QStringList log;
    platform::setSystemLogSink([&logMutex, &log](const QString& message) {
        const QMutexLocker locker(&logMutex);
        log << message;
    });
    // Has to be set before the Run is made, because the statistics may start a sending pass as
    // they are constructed, and that pass needs the observer.
    OrbeckStats::setSendingManagerFactory(makeManager);

    QJsonObject object;
    {
        Run run;
        OrbeckStats& stats = run.stats();
        std::unique_ptr<Manager> own;
        // A pass already under way at this point is the one the send rule started; a second is
        // started only when there is none.
        bool started = stats.isSending();
        if (!started) {
            own = makeManager();
            const std::optional<QStringList> files = stats.allStatFilePathsExceptCurrent();
            // If the folder could not be listed, nothing is started and "started" is false.
            started = files && own->startSendingFiles(*files, stats.statsFolderPath());
        }
        // Waits for whichever manager is at work, sleeping between events. The archives and the
        // "sent" date are read only afterwards, so they show the state the pass left behind.
        while (stats.isSending() || (own && own->isSending()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QStringList archives;
        for (const QString& path : Manager::allZipFilesForSending(stats.statsFolderPath()))
            archives << QFileInfo(path).fileName();
        const QDateTime sent = stats.configDict().value(QStringLiteral("sent")).toDateTime();
        object.insert(QStringLiteral("started"), started);
        object.insert(QStringLiteral("uploads"), uploads);
        object.insert(QStringLiteral("archives"), QJsonArray::fromStringList(archives));
        object.insert(QStringLiteral("sent"),
                      sent.isValid() ? QJsonValue(sent.toUTC().toString(Qt::ISODate)) : QJsonValue());
    }
    // The factory and the sink refer to locals of this function, so both are cleared before it
    // returns, and only after the Run has been destroyed, since ending it may still use them.
    OrbeckStats::setSendingManagerFactory({});
    platform::setSystemLogSink({});
    object.insert(QStringLiteral("log"), QJsonArray::fromStringList(log));
    probe::printJson(object);
    return probe::kDone;
}

int runStats(const QStringList& arguments)
{
    QStringList args = arguments;
    if (!takeBundle(args) || args.isEmpty())
        return probe::usage("stats");
    const QString what = args.takeFirst();
    if (what == QLatin1String("run"))
        return runRecording(args);
    if (what == QLatin1String("send"))
        return args.isEmpty() ? runSend() : probe::usage("stats");
    // "run" and "send" are handled above because they make their own Run, at a moment they choose;
    // one made earlier would overlap with theirs.
    Run run;
    if (what == QLatin1String("load") && args.isEmpty())
        return runLoad(run);
    if (what == QLatin1String("consent") && args.size() == 1)
        return runConsent(run, args.first());
    if (what == QLatin1String("files") && args.isEmpty())
        return runFiles(run);
    return probe::usage("stats");
}

probe::Registration stats{"stats",
                          "stats [--bundle PATH] load | consent yes|no | run [--count KEY]... "
                          "[--average KEY=VALUE]... | files | send",
                          &runStats};

} // namespace
