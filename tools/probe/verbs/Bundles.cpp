/*
 * Prints one JSON line for each path that reads as an application, taken from the platform::Bundle
 * built for that path. The registration at the end hands runBundle over as the verb's handler, and
 * that function does all the work in a single loop. A path that is no application is reported as
 * an error and skipped, so the paths after it still get their lines.
 */
#include "tools/probe/Probe.h"

#include "platform/plist/Bundle.h"
#include "platform/system/PackageOwnership.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// bundle PATH...: what the bundle reader makes of each path: its kind, the application's
// own item, the facts under their Info.plist keys, and what else belongs to it.
int runBundle(const QStringList& args)
{
    if (args.isEmpty())
        return probe::usage("bundle");
    int status = probe::kDone;
    for (const QString& argument : args) {
        // Goes through a file URL and back so that the reader, the error and the printed line all
        // share one spelling of the path.
        const QString path = probe::fileURL(argument).toLocalFile();
        const platform::Bundle bundle = platform::Bundle::atPath(path);
        if (!bundle.isValid()) {
            const QString unreadable = probe::unreadableReason(path);
            // No later path resets status, so one bad path among three still gives two lines and
            // the failing status. An empty reason means that the path could be read but holds no
            // application.
            status =
                probe::failed(unreadable.isEmpty() ? QStringLiteral("not an application") : unreadable, path);
            continue;
        }
        const QVariantMap info = bundle.infoDictionary();
        const QVariantMap localized = bundle.localizedInfoDictionary();
        // A missing key gives an empty string, so its field is still printed.
        const auto text = [&info](const char* key) {
            return info.value(QString::fromLatin1(key)).toString();
        };
        // The localized name wins. The one in the main dictionary stands in when it is missing or
        // empty, and with neither the field is an empty string.
        QString displayName = localized.value(QStringLiteral("CFBundleDisplayName")).toString();
        if (displayName.isEmpty())
            displayName = text("CFBundleDisplayName");
        probe::printJson({{QStringLiteral("path"), path},
                          {QStringLiteral("kind"), platform::Bundle::kindName(bundle.kind())},
                          {QStringLiteral("bundlePath"), bundle.bundlePath()},
                          {QStringLiteral("identifier"), bundle.bundleIdentifier()},
                          {QStringLiteral("name"), text("CFBundleName")},
                          {QStringLiteral("displayName"), displayName},
                          {QStringLiteral("shortVersion"), text("CFBundleShortVersionString")},
                          {QStringLiteral("version"), text("CFBundleVersion")},
                          {QStringLiteral("executable"), bundle.executablePath()},
                          {QStringLiteral("icon"), bundle.iconName()},
                          {QStringLiteral("desktopEntry"), bundle.desktopEntryPath()},
                          {QStringLiteral("parts"), QJsonArray::fromStringList(bundle.parts())},
                          {QStringLiteral("extraNames"), QJsonArray::fromStringList(bundle.extraNames())},
                          {QStringLiteral("owner"), probe::ownerJson(bundle.owner())}});
    }
    return status;
}

probe::Registration bundle{"bundle", "bundle PATH...", &runBundle};

} // namespace
