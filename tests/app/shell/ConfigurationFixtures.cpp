/*
 * Writes configuration files into a fixture's home, each holding a value as a keyed archive.
 */
#include "tests/app/shell/ConfigurationFixtures.h"

#include "tests/support/FixtureTree.h"

#include "platform/plist/KeyedArchive.h"

QString ConfigurationFixtures::applicationSupport(const FixtureTree& tree)
{
    return tree.homePath(QStringLiteral("Library/Application Support"));
}

QString ConfigurationFixtures::configurationFolder(const FixtureTree& tree)
{
    return tree.homePath(QStringLiteral(".config/vantrel"));
}

QString ConfigurationFixtures::writeConfiguration(const FixtureTree& tree, const QString& name,
                                                  const QVariant& value, bool old)
{
    // For the name EmptyFolders this gives .config/vantrel/EmptyFolders.conf in the home, or, when
    // old, Library/Application Support/Vantrel4/EmptyFolders.conf.
    const QString path =
        (old ? applicationSupport(tree) + QStringLiteral("/Vantrel4") : configurationFolder(tree)) + u'/' +
        name + QStringLiteral(".conf");
    return tree.writeFile(path, platform::KeyedArchive::archivedData(value));
}
