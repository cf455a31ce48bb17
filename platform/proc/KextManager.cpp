/*
 * Joins two lists, the bundles found in the extension folders and the modules parsed from the
 * kernel's table, by comparing folded names. The constructor fills both lists once and the const
 * methods work only on them, while the static methods read the disk afresh. Where identifiers
 * repeat, the later bundle wins, so the order in which folders are read decides the outcome.
 */
#include "platform/proc/KextManager.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileContents.h"
#include "platform/system/DomainFolders.h"

#include <QHash>

#include <algorithm>

namespace platform {

namespace {

// A module line: name, size, instances, used by, state, address (and taints).
constexpr qsizetype kModuleFields = 4;

// A value that is missing or not a string gives an empty name. The table parser drops nameless
// modules, so such a bundle never matches one.
QString executableName(const Bundle& bundle)
{
    const QVariant name = bundle.infoDictionary().value(QStringLiteral("CFBundleExecutable"));
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

// Modules by folded name.
QHash<QString, const KextManager::Module*> modulesByName(const QList<KextManager::Module>& modules)
{
    // The values point into the caller's list, which must outlive the hash and stay unmodified.
    // When two names fold to the same key, the later module replaces the earlier.
    QHash<QString, const KextManager::Module*> byName;
    for (const KextManager::Module& module : modules)
        byName.insert(KextManager::foldedModuleName(module.name), &module);
    return byName;
}

} // namespace

KextManager::KextManager() : m_bundles(bundlesInFolders(extensionFolders())), m_modules(loadedModules()) {}

QStringList KextManager::extensionFolders()
{
    QStringList folders = searchPaths(Folder::Extensions, LocalDomain | SystemDomain);
    // Sorting fixes the reading order, and with it which of two bundles with the same identifier
    // wins: a path under "/Library" comes before one under "/System", so the latter's bundle is
    // found last.
    folders.sort();
    folders.removeDuplicates();
    return folders;
}

QList<KextManager::ExtensionBundle> KextManager::bundlesInFolders(const QStringList& folders)
{
    QList<ExtensionBundle> bundles;
    DirectoryWalker::Options options;
    options.includeHidden = false;
    options.maxDepth = 1;
    for (const QString& folder : folders) {
        DirectoryWalker::walk(folder, options, [&bundles](const WalkEntry& entry) {
            const QString path = entry.path();
            const Bundle bundle = Bundle::atPath(path);
            if (!bundle.bundleIdentifier().isEmpty())
                bundles.append({path, bundle});
            // Bundles are folders themselves; their contents are not searched, so an extension
            // nested in another one is not listed.
            return WalkAction::SkipChildren;
        });
    }
    return bundles;
}

QString KextManager::modulesTablePath()
{
    const QString path = qEnvironmentVariable("VANTREL_MODULES");
    return path.isEmpty() ? QStringLiteral("/proc/modules") : path;
}

QList<KextManager::Module> KextManager::parseModulesTable(const QByteArray& text)
{
    QList<Module> modules;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // simplified() turns runs of blanks into one space, so split() yields no empty fields in
        // between. A blank line gives a single empty field and is skipped below.
        const QList<QByteArray> fields = lines[index].simplified().split(' ');
        bool sized = false;
        bool counted = false;
        if (fields.size() < kModuleFields || fields[0].isEmpty())
            continue;
        fields[1].toULongLong(&sized);
        // A kernel that cannot unload modules writes "-" for the count and the users.
        counted = fields[2] == "-";
        if (!counted)
            fields[2].toLongLong(&counted);
        if (!sized || !counted)
            continue;
        Module module{QString::fromUtf8(fields[0]), qint64(index), {}};
        // Users end with ","; "[permanent]" marks a module that cannot be unloaded.
        if (fields[3] != "-")
            for (const QByteArray& user : fields[3].split(','))
                if (!user.isEmpty() && !user.startsWith('['))
                    module.users.append(QString::fromUtf8(user));
        modules.append(module);
    }
    return modules;
}

QList<KextManager::Module> KextManager::loadedModules()
{
    const std::optional<QByteArray> text = readFileUpTo(modulesTablePath(), kMaxModulesTableBytes);
    return text ? parseModulesTable(*text) : QList<Module>();
}

QString KextManager::foldedModuleName(const QString& name)
{
    return name.toLower().replace(u'-', u'_');
}

QString KextManager::loadedModuleOfBundleAtPath(const QString& path)
{
    const QString executable = executableName(Bundle::atPath(path));
    if (executable.isEmpty())
        return {};
    // The list is held in a local because the hash built from it stores only pointers into it.
    const QList<Module> modules = loadedModules();
    const Module* module = modulesByName(modules).value(foldedModuleName(executable));
    return module ? module->name : QString();
}

QVariantMap KextManager::loadedKextInfo() const
{
    struct Loaded
    {
        const ExtensionBundle* bundle;
        const Module* module;
    };
    const QHash<QString, const Module*> byName = modulesByName(m_modules);
    QList<Loaded> loaded;
    // Two bundles naming the same executable both match, and both entries then share one module
    // and its tag. The stored pointers refer to the member lists, which this const method leaves
    // unchanged.
    for (const ExtensionBundle& bundle : m_bundles)
        if (const Module* module = byName.value(foldedModuleName(executableName(bundle.bundle))))
            loaded.append({&bundle, module});

    QVariantMap info;
    for (const Loaded& dependent : loaded) {
        // The modules that name this one among their users are what it depends on.
        const QString name = foldedModuleName(dependent.module->name);
        QList<qint64> tags;
        // The table records users, so dependencies are found by looking backwards: if the module
        // with tag 4 lists "snd_pcm" as a user, the bundle of snd_pcm gets 4 as a dependency.
        // Modules without a bundle are not in this list and so never appear as dependencies.
        for (const Loaded& other : loaded) {
            const QStringList& users = other.module->users;
            if (std::any_of(users.cbegin(), users.cend(),
                            [&name](const QString& user) { return foldedModuleName(user) == name; }))
                tags.append(other.module->loadTag);
        }
        // unique() removes only neighbouring duplicates, so the sort has to come first: 7, 3, 7
        // becomes 3, 7, 7 and then 3, 7. Repeats arise when several bundles stand for the same
        // module.
        std::sort(tags.begin(), tags.end());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());

        const QString identifier = dependent.bundle->bundle.bundleIdentifier();
        QVariantMap record{{QLatin1String(kIdentifierKey), identifier},
                           {QLatin1String(kLoadTagKey), dependent.module->loadTag}};
        const QVariant version = dependent.bundle->bundle.infoDictionary().value(QLatin1String(kVersionKey));
        if (version.typeId() == QMetaType::QString && !version.toString().isEmpty())
            record.insert(QLatin1String(kVersionKey), version);
        if (!tags.isEmpty()) {
            QVariantList dependencies;
            for (const qint64 tag : tags)
                dependencies.append(tag);
            record.insert(QLatin1String(kDependenciesKey), dependencies);
        }
        // Inserting under an existing identifier replaces the record, so the last loaded bundle
        // wins.
        info.insert(identifier, record);
    }
    return info;
}

QUrl KextManager::urlForBundleIdentifier(const QString& identifier) const
{
    if (identifier.isEmpty())
        return {};
    // Searching from the back finds the last bundle first. Loading plays no part here, so the
    // result can be a different bundle from the one loadedKextInfo() describes.
    for (auto it = m_bundles.crbegin(); it != m_bundles.crend(); ++it)
        if (it->bundle.bundleIdentifier() == identifier)
            return QUrl::fromLocalFile(it->path);
    return {};
}

} // namespace platform
