// search relics: the relics search's row of the `search` table. The run asks the community
// service which applications own the candidate files, so without a service address
// (VANTREL_COMMUNITY_URL, or the user default "KwivoServiceURL") it publishes nothing. The
// applications list it looks installed applications up in is the applications search's,
// without search volumes (its query's default scopes).
#include "tools/probe/SearchRun.h"

#include "core/search/VTRLRelicsSearchController.h"

namespace {

VTRLPathSearchController* prepareRelics(const QStringList& args, QString* error)
{
    if (!args.isEmpty()) {
        *error = QStringLiteral("relics takes no arguments");
        return nullptr;
    }
    return VTRLBasePathSearchController::controller<VTRLRelicsSearchController>();
}

probe::SearchRegistration relics{
    {QStringLiteral("relics"),
     QStringLiteral(
         "relics (publishes nothing without a community service address: a relic needs its reply)"),
     &prepareRelics,
     {},
     {}}};

} // namespace
