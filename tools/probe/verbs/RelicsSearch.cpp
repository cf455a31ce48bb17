// search relics: the relics search's row of the `search` table. The run asks the community
// service which applications own the candidate files when it has a service address
// (VANTREL_COMMUNITY_URL, or the user default "KwivoServiceURL"); with or without one, the
// folders named after packages removed but not purged or after applications gone since an
// earlier run are answered here. The applications list it looks installed applications up
// in is the applications search's, without search volumes (its query's default scopes).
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
         "relics (the folders named after removed packages and gone applications; with a community "
         "service address also the files the service attributes to gone applications)"),
     &prepareRelics,
     {},
     {}}};

} // namespace
