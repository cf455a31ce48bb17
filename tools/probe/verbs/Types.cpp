/*
 * Answers a single request about one path by asking the platform's type lookup for its identifier
 * and printing the result as one JSON object, or an error when there is none.
 */
#include "tools/probe/Probe.h"

#include "platform/system/TypeIdentifiers.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// type PATH: the item's type identifier (a link is not followed), what it conforms to,
// nearest first, and its description.
int runType(const QStringList& args)
{
    if (args.size() != 1 || args.first().isEmpty())
        return probe::usage("type");
    // Makes the path absolute without resolving links, so a link is still looked up as itself.
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    const QString identifier = platform::TypeIdentifiers::typeOfFileAtPath(path);
    // An unreadable item explains the empty identifier better, so that reason is preferred to the
    // general message.
    if (identifier.isEmpty()) {
        const QString unreadable = probe::unreadableReason(path);
        return probe::failed(unreadable.isEmpty() ? QStringLiteral("no type identifier") : unreadable, path);
    }
    probe::printJson(
        {{QStringLiteral("path"), path},
         {QStringLiteral("identifier"), identifier},
         {QStringLiteral("conformsTo"),
          QJsonArray::fromStringList(platform::TypeIdentifiers::conformanceChain(identifier))},
         {QStringLiteral("description"), platform::TypeIdentifiers::localizedDescriptionOfFileAtPath(path)}});
    return 0;
}

probe::Registration type{"type", "type PATH", &runType};

} // namespace
