#pragma once

#include <QString>
#include <QVariant>

class FixtureTree;

// What the shell's tests share: the configuration folders of a fixture's home and the
// folder where pictures for review go.
namespace ShellFixtures {

// $HOME/Library/Application Support of the fixture.
QString applicationSupport(const FixtureTree& tree);
// A configuration file <name>.conf in "Vantrel" or, when old, "Vantrel4", holding the
// archive of the value; answers its path.
QString writeConfiguration(const FixtureTree& tree, const QString& name, const QVariant& value, bool old);
// The folder for pictures of the shell (created).
QString reviewFolder();

} // namespace ShellFixtures
