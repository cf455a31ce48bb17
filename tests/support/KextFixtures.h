#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Kernel extension bundles and modules tables, for tests of the kernel extension manager
// and its search.
namespace kextfixture {

// Makes <folder>/<name>.kext with Contents/Info.plist naming the identifier and the
// executable, and "CFBundleVersion" unless version is empty. Answers the bundle's path.
QString makeKext(const QString& folder, const QString& name, const QString& identifier,
                 const QString& executable, const QString& version = QStringLiteral("1.0"));

// One module of a table, with the modules that use it.
struct Module
{
    QString name;
    QStringList users;
};

// The text of a modules table (as /proc/modules has it) with these modules in this order.
QByteArray modulesTable(const QList<Module>& modules);

} // namespace kextfixture
