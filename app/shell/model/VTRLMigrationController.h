#pragma once

#include <QStringList>

// Carries the previous version's configuration over once: on the first start of this
// version, when the old folder "Vantrel4" of the user's application support folder
// exists and the current folder "Vantrel" does not, three configuration files are copied
// unchanged and the old duplicate-files and empty-folders selections become the custom
// folder lists of the current directory selections ("IdenticalFiles", "EmptyFolders").
// Main thread (called while the application starts); no state.
class VTRLMigrationController
{
public:
    VTRLMigrationController() = delete;

    // False when nothing had to be migrated (no old folder, or the current one exists
    // already, so this never runs twice); true when the migration ran, also when the
    // current folder could not be created and nothing was copied. Copies that fail are
    // skipped.
    static bool migrateIfRequired();

    // The folders of an old directory selection (the value of an old "DuplicateFiles" or
    // "EmptyFolders" file): the non-empty strings of every "paths" list of the
    // "customItems" list that name an existing folder after tilde expansion, written as
    // they were (their tilde kept), in first-seen order, each once. Elements of the wrong
    // kind are skipped; a value of the wrong kind yields nothing.
    static QStringList foldersOfOldDirectorySelection(const QVariant& oldSelection);
};
