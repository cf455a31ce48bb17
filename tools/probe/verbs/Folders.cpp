/*
 * Prints the folders that the platform layer resolves, as a run of JSON lines. One pass goes from
 * the root and home through the domain folders, the container roots and the program's own folders
 * to the XDG folders, and each kind of line has a key of its own by which a reader can tell it
 * apart. The static registration at the end ties the verb's name to the function.
 */
#include "tools/probe/Probe.h"

#include "platform/system/DomainFolders.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/XdgFolders.h"

#include <QJsonArray>

namespace {

// A domain other than the three named ones comes out as "other", so a new enumerator still prints
// but can't be told apart until it has a case here.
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
                          {QStringLiteral("path"), f.path},
                          {QStringLiteral("own"), f.own}});
    // The layout has two outcomes only: whatever is not Library is printed as "flatpak", so a
    // third layout needs its own branch here.
    for (const platform::ContainerRoot& root : platform::containerRoots())
        probe::printJson({{QStringLiteral("containers"), root.path},
                          {QStringLiteral("layout"), root.layout == platform::ContainerLayout::Library
                                                         ? QStringLiteral("library")
                                                         : QStringLiteral("flatpak")}});
    // Pairs each printed word with its enumerator. The loop below prints just these rows, so a new
    // own folder shows up only once it is added here.
    const struct
    {
        const char* name;
        platform::OwnFolder folder;
    } own[] = {{"config", platform::OwnFolder::Config},
               {"data", platform::OwnFolder::Data},
               {"cache", platform::OwnFolder::Cache},
               {"state", platform::OwnFolder::State}};
    for (const auto& o : own)
        probe::printJson({{QStringLiteral("ownFolder"), QLatin1String(o.name)},
                          {QStringLiteral("path"), platform::ownFolder(o.folder)}});
    // Asked for once, so that the whole line comes from the same answer.
    const platform::XdgFolders xdg = platform::xdgFolders();
    probe::printJson({{QStringLiteral("xdg"), QStringLiteral("in use")},
                      {QStringLiteral("configHome"), xdg.configHome},
                      {QStringLiteral("dataHome"), xdg.dataHome},
                      {QStringLiteral("cacheHome"), xdg.cacheHome},
                      {QStringLiteral("stateHome"), xdg.stateHome},
                      {QStringLiteral("binHome"), xdg.binHome},
                      {QStringLiteral("dataDirs"), QJsonArray::fromStringList(xdg.dataDirs)},
                      {QStringLiteral("configDirs"), QJsonArray::fromStringList(xdg.configDirs)}});
    return 0;
}

probe::Registration folders{"folders", "folders", &runFolders};

} // namespace
