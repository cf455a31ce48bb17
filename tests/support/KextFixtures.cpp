/*
 * Writes small kernel extension bundles and composes the text of a modules table.
 */
#include "tests/support/KextFixtures.h"

#include "platform/plist/PropertyList.h"

#include <QDir>

namespace kextfixture {

QString makeKext(const QString& folder, const QString& name, const QString& identifier,
                 const QString& executable, const QString& version)
{
    const QString kext = folder + u'/' + name + QStringLiteral(".kext");
    // Makes Contents on the way, which the Info.plist needs. The executable is only named there;
    // no file is made for it.
    QDir().mkpath(kext + QStringLiteral("/Contents/MacOS"));
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), identifier},
                     {QStringLiteral("CFBundleExecutable"), executable}};
    if (!version.isEmpty())
        info.insert(QStringLiteral("CFBundleVersion"), version);
    platform::PropertyList::writeFile(kext + QStringLiteral("/Contents/Info.plist"), info,
                                      platform::PropertyList::Format::Xml);
    return kext;
}

// A module "snd" used by "a" and "b" gives "snd 16384 2 a,b, Live 0x0000000000000000"; without
// users the middle reads "0 -". Size, state and address are the same for each module.
QByteArray modulesTable(const QList<Module>& modules)
{
    QByteArray text;
    for (const Module& module : modules) {
        // The kernel ends a list of users with a comma, and writes "-" for none.
        const QByteArray users =
            module.users.isEmpty() ? QByteArray("-") : module.users.join(u',').toUtf8() + ',';
        text += module.name.toUtf8() + " 16384 " + QByteArray::number(module.users.size()) + ' ' + users +
                " Live 0x0000000000000000\n";
    }
    return text;
}

} // namespace kextfixture
