#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

// The small named configuration files that keep the user's lists between runs
// ("ApplicationSearchPaths", "ExcludedDirectories", "DefaultSystemLanguageCodes",
// "IdenticalFiles", "EmptyFolders", "ArchiveManager"): one value a file, stored as
// <name>.conf in the folder "Vantrel" of the user's application support folder
// ($HOME/Library/Application Support). The older version's folder "Vantrel4" beside
// it is only read.
//
// A file holds the keyed archive (binary property list) of one root value: arrays and
// dictionaries of strings, numbers and URLs as the owner of the name stores them. An
// absent value is stored as NSNull, so a stored absence and a missing file both read
// back as null. Writes replace the whole file atomically: a write that fails leaves the
// previous file as it was. No state; safe on any thread (concurrent writers of one
// name: the last one wins).
//
// A name is one file name: an empty name, ".", "..", or one holding "/" or a NUL would
// address another file than <name>.conf in the folder, and is refused by every call.
class VTRLConfigurationFileAuxiliaries
{
public:
    static constexpr const char* kOldFolderName = "Vantrel4";
    static constexpr const char* kExtension = "conf";

    VTRLConfigurationFileAuxiliaries() = delete;

    // The folder of the files: the program's configuration folder
    // (platform::ownFolder(OwnFolder::Config), made on the first write); with `old`, the
    // previous version's "Vantrel4" in the user's Application Support folder, only read.
    static QString folderPath(bool old);

    // True for a name these calls accept (see above).
    static bool isValidConfigurationFileName(const QString& name);

    // False for a name that is refused; else whether the file of that name exists.
    static bool configurationFileWithNameExists(const QString& name, bool old);

    // The file URL of <name>.conf in "Vantrel" or, when old, "Vantrel4"; an empty URL for
    // a name that is refused.
    static QUrl urlForConfigurationFileWithName(const QString& name, bool old);

    // Writes the bytes to the current (not old) file, creating the folder "Vantrel"
    // first when it is missing. True when the file was replaced; false when the name is
    // refused or the data empty (nothing is written) or the write failed (the old file
    // is kept).
    static bool writeData(const QByteArray& data, const QString& toConfigurationFileWithName);

    // The bytes of the current file; null for a refused name or a file that cannot be
    // read (or holds more than any property list we read).
    static QByteArray loadDataFromConfigurationFileWithName(const QString& name);

    // Archives the value (null becomes NSNull) and writes it with writeData(). False for
    // a refused name, a value that cannot be archived, or a failed write.
    static bool writePropertyList(const QVariant& propertyList, const QString& toConfigurationFileWithName);

    // The stored value; null for a refused name, a missing or empty file, a stored NSNull,
    // or contents that are not a keyed archive.
    static QVariant loadPropertyListFromConfigurationFileWithName(const QString& name);
    // The same, read from the older version's folder.
    static QVariant loadPropertyListFromOldConfigurationFileWithName(const QString& name);
};
