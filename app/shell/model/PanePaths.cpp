/*
 * Walks a dotted path through the pane tree, narrowing the searched container to the group found
 * at each step.
 */
#include "app/shell/model/PanePaths.h"

#include "app/shell/model/VTRLPaneDescriptionGroup.h"

namespace PanePaths {

VTRLPaneDescriptionPtr descriptionWithIdentifier(const QString& identifier,
                                                 const VTRLPaneDescriptionsContainer& container)
{
    for (const VTRLPaneDescriptionPtr& description : container.paneDescriptions()) {
        // In Qt a null string equals an empty one, so without the null test an empty component, as
        // in "more..relics", would match a description that has no identifier.
        if (description && !description->identifier().isNull() && description->identifier() == identifier)
            return description;
    }
    return nullptr;
}

QList<VTRLPaneDescriptionPtr> paneDescriptionsForPath(const QString& path,
                                                      const VTRLPaneDescriptionsContainer& tree)
{
    QList<VTRLPaneDescriptionPtr> found;
    const VTRLPaneDescriptionsContainer* container = &tree;
    for (const QString& component : path.split(QLatin1Char('.'))) {
        if (!container)
            break;
        VTRLPaneDescriptionPtr description = descriptionWithIdentifier(component, *container);
        if (!description)
            break;
        found.append(description);
        // A plain description casts to null, which ends the loop on the next pass.
        container = dynamic_cast<const VTRLPaneDescriptionGroup*>(description.get());
    }
    return found;
}

} // namespace PanePaths
