#include "ShellFixtures.h"

#include "FixtureTree.h"

#include "platform/plist/KeyedArchive.h"

#include <QDir>

QString ShellFixtures::applicationSupport(const FixtureTree& tree)
{
    return tree.homePath(QStringLiteral("Library/Application Support"));
}

QString ShellFixtures::writeConfiguration(const FixtureTree& tree, const QString& name, const QVariant& value,
                                          bool old)
{
    const QString path = applicationSupport(tree) +
                         (old ? QStringLiteral("/Vantrel4/") : QStringLiteral("/Vantrel/")) + name +
                         QStringLiteral(".conf");
    return tree.writeFile(path, platform::KeyedArchive::archivedData(value));
}

QString ShellFixtures::reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/shell");
    QDir().mkpath(folder);
    return folder;
}
