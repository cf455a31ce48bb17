#pragma once

#include "platform/proc/CallbackGate.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// A notice posted to every observer of its name.
struct Notification
{
    QString name;
    const void* object = nullptr; // the sender, compared by identity only; may be null
    QVariantMap userInfo;
};

// The process's local notification centre. Delivery is synchronous, on the posting
// thread, in the order observers were added; observers that need the main thread hop
// there themselves. Once removeObserver() returned, the observer is not running on any
// other thread and is not called again (see CallbackGate). Thread-safe.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // Observes notices named name (any name when empty) from object (any sender when
    // null). Answers a token for removeObserver().
    Token addObserver(const QString& name, const void* object, Handler handler);
    void removeObserver(Token token);

    void post(const Notification& notification);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry
    {
        Token token = 0;
        QString name;
        const void* object = nullptr;
        Handler handler;
        CallbackGate gate; // closed when removed
    };

    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};

// Removes its observer when it goes away. Movable, not copyable.
class NotificationObservation
{
public:
    NotificationObservation() = default;
    NotificationObservation(const QString& name, const void* object, NotificationCenter::Handler handler,
                            NotificationCenter& center = NotificationCenter::defaultCenter());
    NotificationObservation(NotificationObservation&& other) noexcept;
    NotificationObservation& operator=(NotificationObservation&& other) noexcept;
    NotificationObservation(const NotificationObservation&) = delete;
    NotificationObservation& operator=(const NotificationObservation&) = delete;
    ~NotificationObservation();

    void reset();

private:
    NotificationCenter* m_center = nullptr;
    NotificationCenter::Token m_token = 0;
};

} // namespace platform
