#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// An object that answers values by key and announces their changes: the base of the
// kit's controllers and of the panes, whose bar buttons and bindings read key paths of
// them ("selectedObjects.@count", "!isRunning"). Keys are read on the object's thread.
class VTRLObservable : public QObject
{
    Q_OBJECT

public:
    explicit VTRLObservable(QObject* parent = nullptr);

    // The value of a key: by default the Q_PROPERTY of that name, else
    // valueForUndefinedKey(). Subclasses answer their computed keys here and call the base
    // for the others.
    virtual QVariant valueForKey(const QString& key) const;
    // What a key the object does not have answers: an invalid QVariant.
    virtual QVariant valueForUndefinedKey(const QString& key) const;
    // The value at a key path of this object (KeyValueCoding::valueForKeyPath).
    QVariant valueForKeyPath(const QString& keyPath) const;

    // Announces that the value of the key changed: emits valueChanged(key).
    void didChangeValueForKey(const QString& key);

signals:
    // The value of the key may have changed. Emitted on the thread that changed it.
    void valueChanged(const QString& key);
};
