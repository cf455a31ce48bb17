#pragma once

#include "app/shell/model/VTRLPaneDescriptionsContainer.h"

#include <QList>
#include <QString>

// Pane paths: identifiers joined by "." ("more.freeDiskSpace.relics"), resolved against
// the pane tree.
namespace PanePaths {

// The first description of the container whose identifier is the given one; null when none.
VTRLPaneDescriptionPtr descriptionWithIdentifier(const QString& identifier,
                                                 const VTRLPaneDescriptionsContainer& container);

// One description per resolved component: the first component in the tree's flat list,
// each further one among the members of the group found for the one before. A component
// that does not resolve (or any after a description that is not a group) ends the
// resolution, so the list holds what was found before it.
QList<VTRLPaneDescriptionPtr> paneDescriptionsForPath(const QString& path,
                                                      const VTRLPaneDescriptionsContainer& tree);

} // namespace PanePaths
