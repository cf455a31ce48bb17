#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Which installed applications carry a bundle identifier: this system's stand-in for the
// platform's register of applications (the workspace's "URL of the application with
// identifier", the launch services' records). It asks the applications search first,
// then a metadata query over the default scopes, which has no index and walks them.
//
// Any thread but one the main thread waits for: the first call makes the applications
// search (on the main thread), and the query walks folders.
namespace VTRLApplicationRegistry {

// The applications with that identifier: those the applications search lists, sorted by
// URL, then the others the query finds, each URL once. Empty for an empty identifier.
QList<QUrl> applicationURLsForBundleIdentifier(const QString& identifier);

// One application with that identifier: the first the applications search lists, else
// the first the query finds; empty when there is none (or the identifier is empty).
QUrl applicationURLForBundleIdentifier(const QString& identifier);

} // namespace VTRLApplicationRegistry
