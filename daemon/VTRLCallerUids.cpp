/*
 * Resolves a bus name to a uid with one asynchronous call and moves the name through two tables.
 * ask() answers from m_known, or parks the answer in m_asking until answered() takes that entry
 * out and runs what waited. nameOwnerChanged() later drops the name from m_known, so start()
 * belongs before the first ask(): a departure before it goes unheard and the entry stays.
 */
#include "daemon/VTRLCallerUids.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");

} // namespace

VTRLCallerUids::VTRLCallerUids(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

VTRLCallerUids::~VTRLCallerUids()
{
    if (m_started)
        m_bus.disconnect(kBusService, kBusPath, kBusInterface, QStringLiteral("NameOwnerChanged"), this,
                         SLOT(nameOwnerChanged(QString, QString, QString)));
}

void VTRLCallerUids::start()
{
    if (m_started)
        return;
    // Every name's going, from the bus itself: one subscription for all callers, however many.
    m_started = m_bus.connect(kBusService, kBusPath, kBusInterface, QStringLiteral("NameOwnerChanged"), this,
                              SLOT(nameOwnerChanged(QString, QString, QString)));
}

void VTRLCallerUids::ask(const QString& caller, Answer answer)
{
    const auto known = m_known.constFind(caller);
    if (known != m_known.cend())
        return answer(Verdict::Known, known->uid);
    const auto asking = m_asking.find(caller);
    if (asking != m_asking.end()) {
        // With 256 answers parked, the 257th is refused at once and the parked ones keep waiting.
        if (asking->size() >= std::size_t(kMaxCallsWaitingPerCaller))
            return answer(Verdict::TooMany, uid_t(-1));
        asking->push_back(std::move(answer));
        return;
    }
    // Reached only by a caller without an open question: at 64 open ones a new name gets Busy,
    // while calls of those 64 names can still join theirs.
    if (m_asking.size() >= kMaxOpenQuestions)
        return answer(Verdict::Busy, uid_t(-1));
    m_asking[caller].push_back(std::move(answer));

    QDBusMessage question = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                           QStringLiteral("GetConnectionUnixUser"));
    question << caller;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question, kQuestionTimeoutMs), this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, caller](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<uint> reply = *call;
            // A timeout also ends as an error, so after about 5000 ms without a reply the waiting
            // answers get Gone and the slot in m_asking is freed.
            answered(caller, reply.isError() ? std::nullopt : std::optional<uid_t>(reply.value()));
        });
}

void VTRLCallerUids::answered(const QString& caller, std::optional<uid_t> uid)
{
    // Taken out before any answer runs, so an answer that calls ask() again for this name does not
    // alter the list being walked.
    std::vector<Answer> waiting = m_asking.take(caller);
    // A caller that is gone is not kept: its name is never seen again.
    if (uid)
        m_known.insert(caller, Caller{*uid, false});
    for (const Answer& answer : waiting)
        answer(uid ? Verdict::Known : Verdict::Gone, uid ? *uid : uid_t(-1));
}

std::optional<uid_t> VTRLCallerUids::known(const QString& caller) const
{
    const auto known = m_known.constFind(caller);
    return known != m_known.cend() ? std::optional<uid_t>(known->uid) : std::nullopt;
}

bool VTRLCallerUids::takeFirstRefusal(const QString& caller)
{
    const auto known = m_known.find(caller);
    if (known == m_known.end() || known->refused)
        return false;
    known->refused = true;
    return true;
}

void VTRLCallerUids::nameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                      const QString& newOwner)
{
    // A unique name has one owner from its first call to its going.
    if (!name.startsWith(u':') || !newOwner.isEmpty())
        return;
    // A name without a stored uid is not reported to m_onGone.
    if (!m_known.remove(name))
        return;
    if (m_onGone)
        m_onGone(name);
}
