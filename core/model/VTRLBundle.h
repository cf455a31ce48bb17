#pragma once

#include "core/model/VTRLPackage.h"

#include <QStringList>

// A bundle with its identifier, versions, display name and localizations. All fields
// are locked fields and start null.
class VTRLBundle : public VTRLPackage
{
public:
    VTRLBundle() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The bundle identifier.
    QString identifier() const { return loadAtomic(m_identifier); }
    void setIdentifier(const QString& identifier);
    // The build version (the Info.plist's bundle version).
    QString version() const { return loadAtomic(m_version); }
    void setVersion(const QString& version);
    // The version shown to the user ("CFBundleShortVersionString").
    QString versionsString() const { return loadAtomic(m_versionsString); }
    void setVersionsString(const QString& versionsString);
    QString displayName() const { return loadAtomic(m_displayName); }
    void setDisplayName(const QString& displayName);
    // The bundle's localizations; empty when none are known.
    QStringList localizations() const { return loadAtomic(m_localizations); }
    void setLocalizations(const QStringList& localizations);

    // Archives hold the keys of VTRLPath, then "identifier", "version", "versionsString",
    // "displayName", "localizations" (nil when empty).

private:
    struct Fields; // the field table

    QString m_identifier;
    QString m_version;
    QString m_versionsString;
    QString m_displayName;
    QStringList m_localizations;
};
