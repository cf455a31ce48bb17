#pragma once

#include <QString>
#include <QVariant>

class FixtureTree;

// The configuration folders of a fixture's home, for the tests of the directory selection
// and the migration.
namespace ConfigurationFixtures {

// $HOME/Library/Application Support of the fixture.
QString applicationSupport(const FixtureTree& tree);
// A configuration file <name>.conf in "Vantrel" or, when old, "Vantrel4", holding the
// archive of the value; answers its path.
QString writeConfiguration(const FixtureTree& tree, const QString& name, const QVariant& value, bool old);

} // namespace ConfigurationFixtures
