#pragma once

#include <QString>
#include <QVariant>

class FixtureTree;

// The configuration folders of a fixture's home, for the tests of the directory selection
// and the migration.
namespace ConfigurationFixtures {

// $HOME/Library/Application Support of the fixture, where the previous version's
// "Vantrel4" lies.
QString applicationSupport(const FixtureTree& tree);
// The program's configuration folder of the fixture ($HOME/.config/vantrel).
QString configurationFolder(const FixtureTree& tree);
// A configuration file <name>.conf in the configuration folder or, when old, in
// "Vantrel4", holding the archive of the value; answers its path.
QString writeConfiguration(const FixtureTree& tree, const QString& name, const QVariant& value, bool old);

} // namespace ConfigurationFixtures
