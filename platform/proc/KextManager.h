#pragma once

#include "platform/plist/Bundle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace platform {

// The kernel extensions of this system: the bundles in the two extension folders
// ("/Library/Extensions" and "/System/Library/Extensions" under the system root) that
// stand for loaded kernel modules.
//
// A bundle is loaded when the kernel's modules table (/proc/modules, or the file that
// VANTREL_MODULES names) lists a module named like the bundle's "CFBundleExecutable",
// case and "-"/"_" folded ("Foo-Bar" is the module "foo_bar"). Its load tag is that
// module's line index in the table. The table's "used by" column names the modules that
// use a module, so a bundle depends on the loaded bundles whose modules name its own
// module there.
//
// An object is a snapshot of the folders and the table taken when it is made. No shared
// state; safe on any thread.
class KextManager
{
public:
    // A modules table larger than this is not one (tens of thousands of modules).
    static constexpr qint64 kMaxModulesTableBytes = 4 * 1024 * 1024;

    // The keys of a loaded bundle's record.
    static constexpr char kIdentifierKey[] = "CFBundleIdentifier";
    static constexpr char kVersionKey[] = "CFBundleVersion";
    static constexpr char kLoadTagKey[] = "OSBundleLoadTag";
    static constexpr char kDependenciesKey[] = "OSBundleDependencies";

    // One line of the modules table.
    struct Module
    {
        QString name;      // as the table spells it
        qint64 loadTag;    // the line's index in the table, from 0
        QStringList users; // the "used by" column: the modules that use this one
    };

    // One bundle directly inside an extension folder.
    struct ExtensionBundle
    {
        QString path;
        Bundle bundle;
    };

    // Reads the extension folders and the modules table.
    KextManager();

    // Bundle identifier -> record of every loaded bundle: "CFBundleIdentifier",
    // "CFBundleVersion" (only when the bundle has one), "OSBundleLoadTag" (a number) and,
    // when it depends on others, "OSBundleDependencies" (their load tags, ascending). Of
    // bundles with the same identifier, the one found last speaks for it.
    QVariantMap loadedKextInfo() const;
    // The bundle in the extension folders with that identifier, loaded or not (the one
    // found last); empty when none has it.
    QUrl urlForBundleIdentifier(const QString& identifier) const;

    // The extension folders (real paths), sorted: the order they are read in.
    static QStringList extensionFolders();
    // The items directly inside the folders that are bundles with a non-empty
    // identifier, hidden ones left out; folder by folder in the order given, each
    // folder's items in name order.
    static QList<ExtensionBundle> bundlesInFolders(const QStringList& folders);

    // Where the modules table is read from.
    static QString modulesTablePath();
    // The modules of a table's text; lines that are no module line are passed over (and
    // keep their index).
    static QList<Module> parseModulesTable(const QByteArray& text);
    // The modules of the table now; none when it cannot be read.
    static QList<Module> loadedModules();
    // The form in which module names are compared: lower case, "-" as "_".
    static QString foldedModuleName(const QString& name);
    // The loaded module the bundle at path stands for, spelt as the table spells it;
    // empty when it is no bundle, names no executable or its module is not loaded.
    static QString loadedModuleOfBundleAtPath(const QString& path);

private:
    QList<ExtensionBundle> m_bundles;
    QList<Module> m_modules;
};

} // namespace platform
