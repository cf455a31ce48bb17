// conf-read NAME, conf-write NAME JSON: the configuration files of the user's folder.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include <QJsonArray>

namespace {

// conf-read NAME: a valid name without a file is no error here, since the line is still printed,
// with "exists" telling the two cases apart, and the status is 0.
int runRead(const QStringList& args)
{
    // An empty name counts as wrong usage, while a name that is present but not allowed gets its
    // own message below.
    if (args.size() != 1 || args[0].isEmpty())
        return probe::usage("conf-read");
    const QString& name = args[0];
    if (!VTRLConfigurationFileAuxiliaries::isValidConfigurationFileName(name))
        return probe::fail(QStringLiteral("not a configuration file name: %1").arg(name));
    QJsonObject line{
        {QStringLiteral("name"), name},
        {QStringLiteral("url"),
         VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(name, false).toString()},
        {QStringLiteral("exists"),
         VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(name, false)},
        {QStringLiteral("value"),
         probe::jsonFromArchiveValue(
             VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(name))},
    };
    // The flag true asks about the old file, where false above asked about the current one. The
    // key is left out when there is no old file, so its absence says more than a null value would.
    if (VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(name, true))
        line.insert(
            QStringLiteral("oldValue"),
            probe::jsonFromArchiveValue(
                VTRLConfigurationFileAuxiliaries::loadPropertyListFromOldConfigurationFileWithName(name)));
    probe::printJson(line);
    return 0;
}

// conf-write NAME JSON: the name and the JSON are both checked before the write, so a mistake in
// either returns with the file untouched.
int runWrite(const QStringList& args)
{
    if (args.size() != 2 || args[0].isEmpty())
        return probe::usage("conf-write");
    if (!VTRLConfigurationFileAuxiliaries::isValidConfigurationFileName(args[0]))
        return probe::fail(QStringLiteral("not a configuration file name: %1").arg(args[0]));
    QString why;
    // An empty optional is a failed parse, with the reason in why. A null QVariant inside a filled
    // optional is still a value and goes on to the write.
    const std::optional<QVariant> value = probe::archiveValueFromJsonText(args[1], &why);
    if (!value)
        return probe::fail(why);
    const bool written = VTRLConfigurationFileAuxiliaries::writePropertyList(*value, args[0]);
    // Printed for a failed write too, with "written" false; the error with the local path then
    // follows from the return below.
    probe::printJson(
        {{QStringLiteral("name"), args[0]},
         {QStringLiteral("url"),
          VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(args[0], false).toString()},
         {QStringLiteral("written"), written}});
    return written ? probe::kDone
                   : probe::failed(
                         QStringLiteral("the configuration file cannot be written"),
                         VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(args[0], false)
                             .toLocalFile());
}

probe::Registration read{"conf-read", "conf-read NAME", &runRead};
probe::Registration write{"conf-write", "conf-write NAME JSON", &runWrite};

} // namespace
