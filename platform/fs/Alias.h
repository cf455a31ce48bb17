#pragma once

#include <QString>

#include <optional>

// Aliases: files that stand for another item. Linux has none, so an alias here is a
// regular file carrying two extended attributes (ExtendedAttributes.h):
//   "com.apple.FinderInfo"  32 bytes of item information whose type is 'alis' and whose
//                           flags carry the alias bit (0x8000), the form archives and
//                           copies of such files carry;
//   "vantrel.aliasTarget"   the absolute path of the item it stands for, UTF-8.
// Every reader and writer of aliases in the system goes through these functions.
namespace platform::Alias {

// The attribute names, for code that copies or archives attributes.
inline constexpr char kFinderInfoAttribute[] = "com.apple.FinderInfo";
inline constexpr char kTargetAttribute[] = "vantrel.aliasTarget";
// Size of the item information and the alias flag in it.
constexpr int kFinderInfoSize = 32;
constexpr quint16 kIsAliasFlag = 0x8000;

// True when the item (a link is not followed) is a regular file whose item information
// marks it as an alias (type 'alis' or the alias flag).
bool isAlias(const QString& path);

// The path the alias stands for; nullopt when the item is no alias or carries no valid
// UTF-8 target. The target need not exist.
std::optional<QString> aliasTarget(const QString& path);

// Creates a new, empty alias file at aliasPath standing for target (made absolute).
// Answers 0, or the errno of the failure: EEXIST when something already exists at
// aliasPath, the file system's refusal of the file or its attributes. A failed creation
// leaves nothing behind.
int createAlias(const QString& aliasPath, const QString& target);

} // namespace platform::Alias
