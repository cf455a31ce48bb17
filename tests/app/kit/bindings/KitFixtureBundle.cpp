/*
 * Writes a small application bundle with an English string table into a temporary folder and makes
 * it the main bundle for as long as the object lives. The constructor builds the folders, then the
 * table, then switches the bundle path, and the destructor switches it back.
 */
#include "tests/app/kit/bindings/KitFixtureBundle.h"

#include "platform/plist/Bundle.h"

#include <QDir>
#include <QFile>

QMap<QString, QString> KitFixtureBundle::strings()
{
    // The texts are short and unlike each other, so a wrong key or swapped arguments show up in a
    // comparison.
    return {
        {"_INFO_PLACEHOLDER_", "(no size)"},
        {"_TWO_VALUES_FORMAT_", "[%@|%@]"},
        {"_LOCATION_FORMAT_", "<%@ within %@>"},
        {"_VOLUMES_TABLE_SPACE_INFO_", "total=%@ free=%@"},
        {"_FILE_COUNT_FORMAT_", "#%llu"},
        {"_APPLICATIONS_PANE_RELATED_FILE_RATING_INFO_", "R%d%%"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_PARENT_DIRECTORY_", "PARENT"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_APPLICATION_", "APP"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_DAEMON_", "DAEMON"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_KWIVO_", "COMMUNITY"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_BUNDLE_IDENTIFIER_", "BUNDLEID"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_NAME_", "NAME"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_BULLET_FORMAT_", "*%@"},
        {"_APPLICATIONS_PANE_RELATED_FILE_SOURCE_DESCRIPTION_", "Sources{%@}"},
    };
}

KitFixtureBundle::KitFixtureBundle()
{
    const QString bundle = m_dir.filePath(QStringLiteral("Fixture.app"));
    const QString lproj = bundle + QStringLiteral("/Contents/Resources/en.lproj");
    QDir().mkpath(lproj);
    QString table;
    // Kept in a variable because strings() returns a new map each time, and begin() and end() must
    // belong to the same one.
    const QMap<QString, QString> entries = strings();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        table += QStringLiteral("\"%1\" = \"%2\";\n").arg(it.key(), it.value());
    QFile file(lproj + QStringLiteral("/Localizable.strings"));
    if (file.open(QIODevice::WriteOnly))
        file.write(table.toUtf8());
    platform::Bundle::setMainBundlePath(bundle);
}

KitFixtureBundle::~KitFixtureBundle()
{
    // Runs before m_dir deletes the folder, since members are destroyed after the destructor's
    // body.
    platform::Bundle::setMainBundlePath({});
}
