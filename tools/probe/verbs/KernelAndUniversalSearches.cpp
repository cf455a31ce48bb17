// The rows `search kexts` and `search universal [--given PATH...]` of the search verb.
#include "tools/probe/Probe.h"
#include "tools/probe/SearchRun.h"

#include "core/search/VTRLKernelExtensionsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLUniversalBinariesSearchController.h"

namespace {

VTRLPathSearchController* prepareKexts(const QStringList& args, QString* error)
{
    if (!args.isEmpty()) {
        *error = QStringLiteral("kexts takes no arguments");
        return nullptr;
    }
    return VTRLBasePathSearchController::controller<VTRLKernelExtensionsSearchController>();
}

// Shows the answer of a given-items check as its own published results; its run does
// nothing but wait its turn on the serial queue behind the check.
class GivenItemsAnswer : public VTRLPathSearchController
{
public:
    using VTRLPathSearchController::VTRLPathSearchController;
    // The answer as the check gave it, whatever the pane would make of it.
    bool shouldPublishResult(const VTRLModelObjectPtr&) override { return true; }
};

// On the main thread only: set by the check's handler.
bool givenItemsAnswered = false;

VTRLPathSearchController* prepareUniversal(const QStringList& args, QString* error)
{
    auto* search = VTRLBasePathSearchController::controller<VTRLUniversalBinariesSearchController>();
    givenItemsAnswered = true;
    if (args.isEmpty())
        return search;
    if (args.first() != QLatin1String("--given") || args.size() < 2) {
        *error = QStringLiteral("universal takes --given and at least one PATH, or nothing");
        return nullptr;
    }
    QList<QUrl> urls;
    for (const QString& path : args.mid(1))
        urls.append(probe::fileURL(path));
    auto* answer =
        VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfClass<GivenItemsAnswer>();
    givenItemsAnswered = false;
    search->universalBinariesOfApplciationAtURLs(
        urls, [answer](const std::optional<VTRLUniversalBinariesSearchController::BundleSet>& bundles) {
            // No answer (nothing qualified) prints nothing.
            if (bundles)
                for (const std::shared_ptr<VTRLApplicationBundle>& bundle : *bundles)
                    answer->addResult(bundle);
            givenItemsAnswered = true;
        });
    return answer;
}

probe::SearchRegistration kexts{{QStringLiteral("kexts"), QStringLiteral("kexts"), &prepareKexts, {}, {}}};
probe::SearchRegistration universal{{QStringLiteral("universal"),
                                     QStringLiteral("universal [--given PATH...]"),
                                     &prepareUniversal,
                                     [] { return givenItemsAnswered; },
                                     {}}};

} // namespace
