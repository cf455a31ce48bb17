/*
 * Looks up the package behind each path given and prints one JSON line per path. The shared
 * ownership index is asked twice, once for the path itself and once for the program it leads to,
 * and both answers go through the same conversion to JSON. That conversion is declared outside the
 * anonymous namespace, so other verbs can print an owner in the same form.
 */
#include "tools/probe/Probe.h"

#include "platform/system/PackageOwnership.h"

#include <QJsonObject>

// The "kind" member tells a reader which other members to expect, as a Debian owner and a Flatpak
// owner share no other key. No owner becomes null and not an empty object.
QJsonValue probe::ownerJson(const platform::PackageOwner& owner)
{
    switch (owner.kind) {
    case platform::PackageOwner::Kind::None:
        return QJsonValue::Null;
    case platform::PackageOwner::Kind::Debian:
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("debian")},
                           {QStringLiteral("package"), owner.name},
                           {QStringLiteral("architecture"), owner.architecture},
                           {QStringLiteral("version"), owner.version},
                           {QStringLiteral("upstreamVersion"), platform::upstreamVersion(owner.version)},
                           {QStringLiteral("installedKiB"), owner.installedKiB}};
    case platform::PackageOwner::Kind::Flatpak:
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("flatpak")},
                           {QStringLiteral("installation"), owner.installation}};
    }
    // Reached only by a kind outside the listed enumerators. With no default case in the switch, a
    // compiler can warn when a new kind is added and not handled.
    return QJsonValue::Null;
}

namespace {

// owner PATH...: the package that owns each path (null for none), as the path and as a
// program (its links followed inside the system root).
int runOwner(const QStringList& args)
{
    if (args.isEmpty())
        return probe::usage("owner");
    const platform::PackageOwnership& ownership = platform::PackageOwnership::shared();
    for (const QString& argument : args) {
        const QString path = probe::fileURL(argument).toLocalFile();
        probe::printJson(
            {{QStringLiteral("path"), path},
             {QStringLiteral("owner"), probe::ownerJson(ownership.ownerOf(path))},
             {QStringLiteral("programOwner"), probe::ownerJson(ownership.ownerOfProgram(path))}});
    }
    return probe::kDone;
}

probe::Registration owner{"owner", "owner PATH...", &runOwner};

} // namespace
