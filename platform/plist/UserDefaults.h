#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

namespace platform {

// A program's settings: <domain>.plist. This program's own domains (those beginning
// "com.orbecksoftware.", and its standard domain) lie in its configuration folder
// (ownFolder(OwnFolder::Config)); other programs' domains are read from $HOME/Library/Preferences where that
// exists and are never written. A lookup tries the domain's own file, then the global preferences
// ($HOME/Library/Preferences/.GlobalPreferences.plist), then the registered defaults.
// Every change is written at once, atomically, the folder made on the first write. The
// file is read again when it changed on disk or HOME points elsewhere. Thread-safe.
class UserDefaults
{
public:
    explicit UserDefaults(const QString& domain);

    // The settings of this program: the main bundle's identifier, else
    // "com.orbecksoftware.Vantrel"; setStandardDomain() overrides it.
    static UserDefaults& standard();
    static void setStandardDomain(const QString& domain);

    QString domain() const { return m_domain; }
    QString filePath() const;
    // True for this program's own domains, the ones it writes.
    static bool isOwnDomain(const QString& domain);

    QVariant value(const QString& key) const;
    QString stringValue(const QString& key) const;
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;

    // Stores the value (an invalid one removes the key). False when writing failed or the
    // domain is not one of this program's.
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key) { return setValue(key, QVariant()); }

    // Defaults that answer when neither file has the key (not written).
    void registerDefaults(const QVariantMap& defaults);

    // Everything stored in the domain's own file.
    QVariantMap dictionaryRepresentation() const;

private:
    QVariantMap load() const; // with m_mutex held

    QString m_domain;
    mutable std::recursive_mutex m_mutex;
    mutable QString m_loadedPath;
    mutable qint64 m_loadedStamp = -1;
    mutable QVariantMap m_values;
    QVariantMap m_registered;
};

} // namespace platform
