#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class VTRLModelObject;
class VTRLKeyPathObserverLink;

// Watches the value at a key path of a root object and emits changed() when it may have
// changed. It subscribes to every object along the path that can announce a key: an
// observable's valueChanged(key), a Q_PROPERTY's NOTIFY signal, a model object's observer
// of the key; a list along the path is watched through each of its elements. When a value
// in the middle of the path changes, the objects after it are subscribed to afresh.
//
// Objects are not kept alive: QObjects are held by QPointer and model objects by
// weak_ptr, so an object that goes away ends its part of the observation quietly (the root
// with it). changed() is emitted on the observer's thread: a change announced there
// arrives at once, one announced on another thread through a queued call.
class VTRLKeyPathObserver : public QObject
{
    Q_OBJECT

public:
    // The root: a QObject pointer, a model object or another value (a dictionary row, a
    // list) in a QVariant. A leading "!" of a binding's path is ignored.
    VTRLKeyPathObserver(const QVariant& root, const QString& keyPath, QObject* parent = nullptr);
    ~VTRLKeyPathObserver() override;

    QString keyPath() const { return m_keyPath; }
    // The root as it is now (invalid once a root object went away).
    QVariant root() const;
    // The value at the path now.
    QVariant value() const;

signals:
    void changed();

private:
    friend class VTRLKeyPathObserverLink;

    // Drops every subscription and subscribes along the path from the root again.
    void resubscribe();
    void subscribeLevel(const QVariantList& values, int level);
    void subscribeObject(const QVariant& object, int level);
    // A link announced the key of its level.
    void levelChanged(int level);

    QString m_keyPath;
    QStringList m_keys;
    QPointer<QObject> m_rootObject;
    std::weak_ptr<VTRLModelObject> m_rootModel;
    QVariant m_rootValue; // a root that is neither
    QList<VTRLKeyPathObserverLink*> m_links;
};
