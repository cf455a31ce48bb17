#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace platform {

// What an application of the desktop is also called, besides its display name: the
// names its files and folders may carry. Every field may be empty.
struct ExtraNameSources
{
    QString displayName;
    QString fileBaseName; // the file (or folder) name without its extension
    QString identifier;   // only its last component counts, when it has three or more
    QString program;      // a path or a name; only its last component counts
    QString packageName;  // the owning package's
    QString startupWMClass;
};

constexpr int kMaxExtraNames = 16;

// The names to look for, from the sources in the order of the fields: each as written, in
// lower case, with its spaces, '-' and '_' all read as ' ', '-', '_' or dropped, and its
// CamelCase words joined by '-', '_' or nothing. A name is kept when it is longer than two
// characters and, without its separators, not a generic word ("app", "run", "bin", ...);
// the first of names that differ only in case is kept. At most kMaxExtraNames, in a
// stable order.
QStringList extraNames(const ExtraNameSources& sources);

// A name with its letter case and the separators ' ', '-', '_' and '.' set aside
// ("Loomly Paint", "loomly-paint" and "LoomlyPaint" all fold to "loomlypaint"): two names
// that fold alike are one name written two ways.
QString foldedName(QStringView name);

} // namespace platform
