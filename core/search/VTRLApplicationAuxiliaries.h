#pragma once

#include "core/search/VTRLApplicationRegistry.h"

#include <QList>
#include <QString>
#include <QUrl>

// Questions about installed applications: the icon file that stands for one (and its
// digest, which the community service compares), and which copy of an application is the
// one in use. No state; any thread but one the main thread waits for.
class VTRLApplicationAuxiliaries
{
public:
    // The MD5 text of the file urlForIconOfApplicationAtURL() names (32 lower-case
    // hexadecimal digits); empty when there is none or it cannot be read.
    static QString MD5HashForIconOfApplicationAtURL(const QUrl& url);

    // The application's icon file: the resource its Info.plist names ("CFBundleIconFile",
    // a file name, "icns" when it has no extension), else its first "icns" resource by
    // name. It must be a regular file in the bundle's resources (or a localization's), a
    // link resolved; the name must be a single file name. Empty otherwise.
    static QUrl urlForIconOfApplicationAtURL(const QUrl& url);

    // Of the applications with that identifier (VTRLApplicationRegistry), the one accessed
    // last; empty when there is none or the identifier is empty.
    static QUrl applicationURLForBundleIdentifier(const QString& identifier);
    // The same, with the metadata query's answer taken from one made before.
    static QUrl
    applicationURLForBundleIdentifier(const QString& identifier,
                                      const VTRLApplicationRegistry::QueriedApplications& queried);

private:
    static QUrl lastAccessed(const QList<QUrl>& candidates);
};
