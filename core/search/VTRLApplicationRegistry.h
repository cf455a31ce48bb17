#pragma once

#include "core/model/VTRLApplicationBundle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Which installed applications carry a bundle identifier: this system's stand-in for the
// platform's register of applications (the workspace's "URL of the application with
// identifier", the launch services' records). It asks the applications search first,
// then a metadata query over the default scopes, which has no index and walks them. The
// applications of a Linux desktop answer by their identifier too (a desktop entry's
// desktop file ID without ".desktop", a Flatpak's application ID), each under the URL the
// search lists it by: an AppImage found through its integration entry is the AppImage.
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

// Every application the metadata query finds, by identifier, each list sorted by URL: one
// walk of the default scopes for a caller that asks about many identifiers in a row.
using QueriedApplications = QHash<QString, QList<QUrl>>;
QueriedApplications queriedApplications();

// As applicationURLsForBundleIdentifier(), with the query's answer taken from `queried`.
QList<QUrl> applicationURLsForBundleIdentifier(const QString& identifier, const QueriedApplications& queried);

// ---- The register of earlier runs --------------------------------------------------------------
//
// The applications of the desktop's kinds (desktop entries, AppImages, Flatpak deployments,
// /opt trees) the applications search listed, kept across runs in the program's state
// folder: an application removed since is still known there by its names, so that what it
// left in the home can be told for its leftovers. Bundles of the original layout are not
// recorded (their files carry their identifier). Safe on any thread; one process writes at a
// time, each write replaces the file whole.

struct RecordedApplication
{
    QString path; // the URL's path the application was listed under
    QString identifier;
    QString displayName;
    QStringList names; // the spellings of its name its files may carry (Bundle::extraNames())

    bool operator==(const RecordedApplication& other) const = default;
};

// At most this many are kept; the earliest recorded go first.
constexpr qsizetype kMaxRecordedApplications = 1000;

// <state folder>/ApplicationRegister.plist (platform::ownFolder(State)).
QString registerFilePath();

// Adds the desktop's kinds among `listed` (relic records left out) to the register, or
// brings their recorded facts up to date; writes only when something changed. False when
// the file could not be written.
bool recordListedApplications(const QList<VTRLApplicationBundlePtr>& listed);

// Every recorded application, earliest recorded first; none when nothing was recorded or
// the file is not a register.
QList<RecordedApplication> recordedApplications();

} // namespace VTRLApplicationRegistry
