/*
 * Keeps registrations in a list under a mutex and calls the matching handlers on the posting
 * thread. post() collects the matching entries while it holds the lock and runs them after letting
 * it go, each through its entry's gate, which removeObserver() closes. NotificationObservation
 * holds the token of one registration and gives it back when it ends.
 */
#include "platform/bus/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object,
                                                          Handler handler)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    auto entry = std::make_shared<Entry>();
    entry->token = token;
    entry->name = name;
    entry->object = object;
    entry->handler = std::move(handler);
    m_entries.push_back(std::move(entry));
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    // Keeps the entry alive past its erase from the list, so that its gate can still be closed.
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [token](const auto& e) { return e->token == token; });
        if (it == m_entries.end())
            return;
        removed = *it;
        m_entries.erase(it);
    }
    // Outside the lock: a handler running elsewhere may post meanwhile.
    removed->gate.close();
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& e : m_entries) {
            if (!e->name.isEmpty() && e->name != notification.name)
                continue;
            if (e->object && e->object != notification.object)
                continue;
            // The shared pointer keeps the entry valid through the calls below even if it is
            // removed meanwhile. An observer added by one of those handlers is not in this list
            // and misses this notification.
            targets.push_back(e);
        }
    }
    for (const auto& e : targets)
        e->gate.run([&] { e->handler(notification); });
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(Notification{name, object, userInfo});
}

NotificationObservation::NotificationObservation(const QString& name, const void* object,
                                                 NotificationCenter::Handler handler,
                                                 NotificationCenter& center)
    : m_center(&center), m_token(center.addObserver(name, object, std::move(handler)))
{}

// The source keeps a null centre and token 0, so its destructor removes nothing.
NotificationObservation::NotificationObservation(NotificationObservation&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr)), m_token(std::exchange(other.m_token, 0))
{}

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept
{
    if (this != &other) {
        // Must come before the token is overwritten, or the old registration would stay in the
        // centre.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

NotificationObservation::~NotificationObservation()
{
    reset();
}

void NotificationObservation::reset()
{
    // Tokens are counted from 1, so 0 stands for no registration and a second reset() does
    // nothing.
    if (m_center && m_token)
        m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}

} // namespace platform
