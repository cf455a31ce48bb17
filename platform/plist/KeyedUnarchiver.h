#pragma once

#include "platform/plist/KeyedArchive.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

namespace platform {

// The coder handed to a ClassResolver. Typed decoders answer an empty value (a null
// QString, an empty QUrl, std::nullopt, an empty list) for a key that is absent or nil; a key that
// holds a value of another type marks the coder failed, and the whole archive is refused.
class KeyedUnarchiver
{
public:
    bool containsValue(const QString& key) const;
    QVariant decodeObject(const QString& key);
    QString decodeString(const QString& key);
    QUrl decodeUrl(const QString& key);
    QDateTime decodeDate(const QString& key);
    std::optional<qint64> decodeInteger(const QString& key);
    std::optional<bool> decodeBool(const QString& key);
    QVariantList decodeArray(const QString& key);
    QVariantList decodeSetMembers(const QString& key);
    KeyedArchive::Object decodeArchivable(const QString& key);

    // Refuses the archive (for a value the class cannot accept).
    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }

private:
    friend QVariant KeyedArchive::unarchivedObject(const QByteArray&, const KeyedArchive::ClassResolver&,
                                                   bool*);
    KeyedUnarchiver() = default;
    QVariant decodeUid(const QVariant& reference, int depth);
    QVariant decodeEntry(quint64 uid, int depth);
    QVariant decodeClassed(const QVariantMap& entry, const QString& className, int depth, quint64* size);
    std::optional<QVariantList> decodeReferences(const QVariant& list, int depth, quint64* size);
    // What writing the decoded value of a reference again writes, in objects (see
    // KeyedArchive::kMaxExpandedObjects); 0 for nil or a reference not decoded.
    quint64 expandedSize(const QVariant& reference) const;
    // Adds to a count, failing the archive once it passes the limit.
    void count(quint64* total, quint64 more);

    QVariantList m_objects;
    KeyedArchive::ClassResolver m_resolver;
    QHash<quint64, QVariant> m_decoded;
    std::vector<bool> m_inProgress;
    std::vector<quint64> m_expanded;        // per entry once decoded: expandedSize()
    quint64 m_objectsWrittenOnce = 0;       // the bodies of the objects of classes of their own
    quint64* m_currentBody = nullptr;       // the count of the object being decoded
    const QVariantMap* m_current = nullptr; // the keys of the object being decoded
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace platform
