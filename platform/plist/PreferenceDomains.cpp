/*
 * Finds the file that holds a preference domain and reads one key from it. A lookup goes from
 * preferenceValue through preferenceFile, which asks machineID for the id when the current host's
 * file is wanted. A failed step yields an empty string or an invalid value without saying which
 * step it was.
 */
#include "platform/plist/PreferenceDomains.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

#include <QFile>

namespace platform {

namespace {

// The machine id is 32 hexadecimal digits; anything else is not used in a file name.
bool isMachineID(const QString& id)
{
    if (id.size() != 32)
        return false;
    for (const QChar c : id) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

QString machineID()
{
    QFile file(systemPath(QStringLiteral("/etc/machine-id")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The line's newline must go before the check: 33 characters would fail the length test of 32.
    const QString id = QString::fromLatin1(file.readLine(256)).trimmed();
    return isMachineID(id) ? id : QString();
}

QString preferenceFile(const QString& domain, PreferenceHost host)
{
    const QString folder = homeFolder() + QStringLiteral("/Library/Preferences");
    if (host == PreferenceHost::AnyHost)
        return folder + u'/' + domain + QStringLiteral(".plist");
    const QString id = machineID();
    if (id.isEmpty())
        return {};
    return folder + QStringLiteral("/ByHost/") + domain + u'.' + id + QStringLiteral(".plist");
}

QVariant preferenceValue(const QString& key, const QString& domain, PreferenceHost host)
{
    // A slash would let the domain lead into another folder, as "../Other" does.
    if (domain.isEmpty() || domain.contains(u'/'))
        return {};
    const QString path = preferenceFile(domain, host);
    if (path.isEmpty())
        return {};
    return PropertyList::readFile(path).toMap().value(key);
}

} // namespace platform
