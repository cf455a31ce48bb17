#include "ConfigurationFixtures.h"

#include "FixtureTree.h"

#include "platform/plist/KeyedArchive.h"

QString ConfigurationFixtures::applicationSupport(const FixtureTree& tree)
{
    return tree.homePath(QStringLiteral("Library/Application Support"));
}

QString ConfigurationFixtures::writeConfiguration(const FixtureTree& tree, const QString& name,
                                                  const QVariant& value, bool old)
{
    const QString path = applicationSupport(tree) +
                         (old ? QStringLiteral("/Vantrel4/") : QStringLiteral("/Vantrel/")) + name +
                         QStringLiteral(".conf");
    return tree.writeFile(path, platform::KeyedArchive::archivedData(value));
}
