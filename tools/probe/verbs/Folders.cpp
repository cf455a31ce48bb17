#include "Probe.h"

#include "platform/system/DomainFolders.h"

namespace {

QString domainName(platform::Domain d)
{
    switch (d) {
    case platform::UserDomain:
        return QStringLiteral("user");
    case platform::LocalDomain:
        return QStringLiteral("local");
    case platform::SystemDomain:
        return QStringLiteral("system");
    default:
        return QStringLiteral("other");
    }
}

int runFolders(const QStringList& args)
{
    if (!args.isEmpty())
        return probe::usage("folders");
    probe::printJson(
        {{QStringLiteral("root"), platform::systemRoot()}, {QStringLiteral("home"), platform::homeFolder()}});
    for (const platform::DomainFolder& f : platform::allDomainFolders())
        probe::printJson({{QStringLiteral("folder"), f.name},
                          {QStringLiteral("domain"), domainName(f.domain)},
                          {QStringLiteral("path"), f.path}});
    return 0;
}

probe::Registration folders{"folders", "folders", &runFolders};

} // namespace
