/*
 * Brings the old configuration folder's files into the current one at start-up. Two tests on the
 * folders decide whether anything runs; then some files are copied as they are, while the
 * directory selections are read, reduced to plain folder lists and written under their new names.
 * The current folder has to be made before either step, since both write into it.
 */
#include "app/shell/model/VTRLMigrationController.h"

#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/TildePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

namespace {

// Copied byte for byte: their format did not change.
constexpr const char* kCopiedNames[] = {"ApplicationSearchPaths", "ExcludedDirectories",
                                        "DefaultSystemLanguageCodes"};

// Pairs an old selection file with the name its folder list is written under; the two may be
// equal, as for "EmptyFolders".
struct ConvertedSelection
{
    const char* oldName;
    const char* newName;
};
constexpr ConvertedSelection kConvertedSelections[] = {{"DuplicateFiles", "IdenticalFiles"},
                                                       {"EmptyFolders", "EmptyFolders"}};

bool isExistingFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

} // namespace

QStringList VTRLMigrationController::foldersOfOldDirectorySelection(const QVariant& oldSelection)
{
    QStringList folders;
    if (oldSelection.typeId() != QMetaType::QVariantMap)
        return folders;
    // A missing key gives an invalid variant, which fails the type test below just as a value of
    // the wrong kind does.
    const QVariant items = oldSelection.toMap().value(QStringLiteral("customItems"));
    if (items.typeId() != QMetaType::QVariantList)
        return folders;
    QSet<QString> seen;
    for (const QVariant& item : items.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant paths = item.toMap().value(QStringLiteral("paths"));
        if (paths.typeId() != QMetaType::QVariantList)
            continue;
        for (const QVariant& path : paths.toList()) {
            if (path.typeId() != QMetaType::QString)
                continue;
            const QString text = path.toString();
            // Existence is tested on the expanded path, but repeats are compared as written, so
            // "~/Music" and its absolute form both stay in the list.
            if (text.isEmpty() || seen.contains(text) ||
                !isExistingFolder(platform::expandingTildeInPath(text)))
                continue;
            seen.insert(text);
            folders.append(text);
        }
    }
    return folders;
}

bool VTRLMigrationController::migrateIfRequired()
{
    using Files = VTRLConfigurationFileAuxiliaries;
    if (!isExistingFolder(Files::folderPath(true)))
        return false;
    // The configuration folder holds the settings too: the files of this version mark
    // that it ran before.
    const QString current = Files::folderPath(false);
    // Looks for files with the configuration extension rather than for the folder, so an empty
    // current folder does not stop the migration.
    if (!QDir(current)
             .entryList({QStringLiteral("*.") + QLatin1String(Files::kExtension)}, QDir::Files)
             .isEmpty())
        return false;
    if (!platform::makeOwnFolder(platform::OwnFolder::Config))
        return true;

    for (const char* name : kCopiedNames) {
        const QString fileName = QLatin1String(name);
        // QFile::copy does not overwrite an existing target, and its result is not used, so one
        // failed copy leaves the others to go on.
        if (Files::configurationFileWithNameExists(fileName, true))
            QFile::copy(Files::urlForConfigurationFileWithName(fileName, true).toLocalFile(),
                        Files::urlForConfigurationFileWithName(fileName, false).toLocalFile());
    }
    for (const ConvertedSelection& selection : kConvertedSelections) {
        const QString oldName = QLatin1String(selection.oldName);
        if (!Files::configurationFileWithNameExists(oldName, true))
            continue;
        const QStringList folders =
            foldersOfOldDirectorySelection(Files::loadPropertyListFromOldConfigurationFileWithName(oldName));
        // With no folder left after filtering, no file is written for that selection.
        if (!folders.isEmpty())
            Files::writePropertyList(QVariantList(folders.cbegin(), folders.cend()),
                                     QLatin1String(selection.newName));
    }
    return true;
}
