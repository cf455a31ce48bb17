#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

// Who calls the daemon's service: the uid of each caller's connection, asked of the bus once
// per unique name and kept while that connection lives (the bus never gives a unique name
// out again; its going is heard on the bus and forgets the name). Calls that arrive while the
// question about their sender is open wait for its answer with it; the questions open at once
// and the calls waiting for each are bounded, so a flood of calls from new connections costs
// a bounded amount of memory and of questions, and a flood from one connection one question.
//
// Threads: it lives on the service's thread and is used there only (ask(), the answers); the
// names' going and the answers arrive there as events.
class VTRLCallerUids : public QObject
{
    Q_OBJECT

public:
    // The questions to the bus open at once, the calls waiting for each answer, and how long
    // the bus may take to answer. A client's first calls come in a burst (a manager that
    // connects asks for its grant, the lists and the settings at once) while the bus may be
    // slow to tell its uid on a loaded machine: the bound must let such a burst wait whole,
    // or the console user's own pane loses calls it never hears back about.
    static constexpr int kMaxOpenQuestions = 64;
    static constexpr int kMaxCallsWaitingPerCaller = 256;
    static constexpr int kQuestionTimeoutMs = 5000;

    enum class Verdict
    {
        Known,   // the uid is the caller's
        Gone,    // the bus could not tell: the caller left (or the bus failed)
        Busy,    // too many questions are open: not asked
        TooMany, // too many calls of this caller wait for its answer already
    };
    using Answer = std::function<void(Verdict verdict, uid_t uid)>;

    // Listens for callers' going on `bus` (once start() ran on this object's thread).
    explicit VTRLCallerUids(const QDBusConnection& bus, QObject* parent = nullptr);
    ~VTRLCallerUids() override;

    // Subscribes to the names' going. Call on this object's thread (a bus round trip).
    void start();

    // Calls `answer` with the caller's uid: at once when it is known, else once the bus has
    // answered (or at once with Busy or TooMany).
    void ask(const QString& caller, Answer answer);
    // The uid known of a caller, without asking.
    std::optional<uid_t> known(const QString& caller) const;
    // True the first time it is asked of a known caller: that caller's first refusal is
    // answered, later calls of it are dropped without a word.
    bool takeFirstRefusal(const QString& caller);
    // Called with each unique name that has left the bus, after it was forgotten.
    void setOnGone(std::function<void(const QString& caller)> onGone) { m_onGone = std::move(onGone); }

    int knownCount() const { return int(m_known.size()); }
    int openQuestions() const { return int(m_asking.size()); }

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Caller
    {
        uid_t uid = uid_t(-1);
        bool refused = false;
    };

    void answered(const QString& caller, std::optional<uid_t> uid);

    QDBusConnection m_bus;
    QHash<QString, Caller> m_known;
    QHash<QString, std::vector<Answer>> m_asking; // callers asked about -> the calls waiting
    std::function<void(const QString&)> m_onGone;
    bool m_started = false;
};
