#pragma once

#include "platform/plist/KeyedArchive.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// The coder handed to KeyedArchivable::encodeWithCoder().
class KeyedArchiver
{
public:
    // Writes a value (any of the types above) under a key of the object being encoded.
    void encodeObject(const QVariant& value, const QString& key);

private:
    friend QByteArray KeyedArchive::archivedData(const QVariant&, PropertyList::Format);
    KeyedArchiver() = default;
    quint64 encodeValue(const QVariant& value, int depth);
    quint64 classUid(const QStringList& classNames);
    quint64 append(const QVariant& entry);

    QVariantList m_objects;
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    QHash<const KeyedArchivable*, quint64> m_done;
    QHash<const KeyedArchivable*, bool> m_inProgress;
    QList<KeyedArchive::Object> m_written; // kept alive, so that no address is reused
    QVariantMap* m_current = nullptr;      // the keys of the object being encoded
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace platform
