#include "app/kit/bindings/VTRLKeyPathObserver.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/VTRLObservable.h"
#include "core/model/VTRLModelObservation.h"
#include "platform/proc/ThreadSanitizer.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QThread>

namespace {
// Stands for the queue through which a change on another thread reaches a link.
const char kChangeChannel = 0;
} // namespace

// One subscription: an object along the path and the key of its level. It lives on the
// observer's thread, so signals from other threads reach it through queued calls.
class VTRLKeyPathObserverLink : public QObject
{
    Q_OBJECT

public:
    VTRLKeyPathObserverLink(VTRLKeyPathObserver* observer, int level, QString key)
        : QObject(observer), m_observer(observer), m_level(level), m_key(std::move(key))
    {}

    ~VTRLKeyPathObserverLink() override { detach(); }

    // Stops every delivery: after this no call reaches the observer.
    void detach()
    {
        m_detached = true;
        m_modelObservation.reset();
        disconnect();
    }

    void watchQObject(QObject* object)
    {
        if (auto* observable = qobject_cast<VTRLObservable*>(object))
            connect(observable, &VTRLObservable::valueChanged, this, &VTRLKeyPathObserverLink::keyChanged);
        const QMetaObject* meta = object->metaObject();
        const int index = meta->indexOfProperty(m_key.toLatin1().constData());
        if (index < 0)
            return;
        const QMetaProperty property = meta->property(index);
        if (!property.hasNotifySignal())
            return;
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("fire()"));
        connect(object, property.notifySignal(), this, slot);
    }

    void watchModelObject(const std::shared_ptr<VTRLModelObject>& object)
    {
        // Called on the changing thread; the observation's removal waits for a running
        // call, so the link is alive while it posts.
        m_modelObservation = VTRLModelObservation(object, m_key, [this](const QString&) {
            if (QThread::currentThread() == thread()) {
                fire();
                return;
            }
            platform::ThreadSanitizer::handOver(&kChangeChannel);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    platform::ThreadSanitizer::takeOver(&kChangeChannel);
                    fire();
                },
                Qt::QueuedConnection);
        });
    }

public slots:
    void fire()
    {
        if (!m_detached && m_observer)
            m_observer->levelChanged(m_level);
    }

    void keyChanged(const QString& key)
    {
        if (key == m_key)
            fire();
    }

private:
    QPointer<VTRLKeyPathObserver> m_observer;
    int m_level;
    QString m_key;
    bool m_detached = false;
    VTRLModelObservation m_modelObservation;
};

VTRLKeyPathObserver::VTRLKeyPathObserver(const QVariant& root, const QString& keyPath, QObject* parent)
    : QObject(parent), m_keyPath(KeyValueCoding::sourceKeyPath(keyPath)), m_keys(m_keyPath.split(u'.'))
{
    if (QObject* object = KeyValueCoding::objectValue(root))
        m_rootObject = object;
    else if (auto model = VTRLModelObject::fromVariant(root))
        m_rootModel = model;
    else
        m_rootValue = root;
    resubscribe();
}

VTRLKeyPathObserver::~VTRLKeyPathObserver()
{
    for (VTRLKeyPathObserverLink* link : std::as_const(m_links))
        link->detach();
}

QVariant VTRLKeyPathObserver::root() const
{
    if (m_rootObject)
        return QVariant::fromValue(m_rootObject.data());
    if (auto model = m_rootModel.lock())
        return VTRLModelObject::variant(model);
    return m_rootValue;
}

QVariant VTRLKeyPathObserver::value() const
{
    return KeyValueCoding::valueForKeyPath(root(), m_keyPath);
}

void VTRLKeyPathObserver::resubscribe()
{
    // Links may be running (a link's call led here): stop them now, free them later.
    for (VTRLKeyPathObserverLink* link : std::as_const(m_links)) {
        link->detach();
        link->deleteLater();
    }
    m_links.clear();
    const QVariant start = root();
    if (start.isValid())
        subscribeLevel({start}, 0);
}

void VTRLKeyPathObserver::subscribeLevel(const QVariantList& values, int level)
{
    if (level >= m_keys.size())
        return;
    const QString& key = m_keys.at(level);
    if (key == u"@count")
        return; // the list itself is watched one level up
    // Lists are watched through their elements.
    QVariantList objects;
    for (const QVariant& value : values) {
        if (KeyValueCoding::isList(value))
            objects.append(KeyValueCoding::listValue(value));
        else
            objects.append(value);
    }
    if (key.startsWith(u'@')) {
        // "@sum": its argument, the rest of the path, applies to each element.
        subscribeLevel(objects, level + 1);
        return;
    }
    QVariantList next;
    for (const QVariant& object : std::as_const(objects)) {
        subscribeObject(object, level);
        if (level + 1 < m_keys.size())
            next.append(KeyValueCoding::valueForKey(object, key));
    }
    subscribeLevel(next, level + 1);
}

void VTRLKeyPathObserver::subscribeObject(const QVariant& object, int level)
{
    QObject* qobject = KeyValueCoding::objectValue(object);
    auto model = VTRLModelObject::fromVariant(object);
    if (!qobject && !model)
        return; // a dictionary or a plain value announces nothing
    auto* link = new VTRLKeyPathObserverLink(this, level, m_keys.at(level));
    if (qobject)
        link->watchQObject(qobject);
    else
        link->watchModelObject(model);
    m_links.append(link);
}

void VTRLKeyPathObserver::levelChanged(int level)
{
    if (level + 1 < m_keys.size())
        resubscribe();
    emit changed();
}

#include "VTRLKeyPathObserver.moc"
