// search languages: the removable localizations of the applications in the user's and the
// local Applications folders, one line per language with its packs; each with "selected"
// as the user's marks preset it.
#include "Probe.h"
#include "SearchRun.h"

#include "search/VTRLLanguagesSearchController.h"

namespace {

VTRLPathSearchController* prepareLanguages(const QStringList& args, QString* error)
{
    if (!args.isEmpty()) {
        *error = QStringLiteral("takes no arguments");
        return nullptr;
    }
    return VTRLPathSearchController::controller<VTRLLanguagesSearchController>();
}

probe::SearchRegistration languages{
    {QStringLiteral("languages"), QStringLiteral("languages"), &prepareLanguages, {}, {}}};

} // namespace
