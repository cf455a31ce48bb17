#pragma once

#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "core/model/VTRLRelatedFile.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Synthetic related-files trees for the outline's tests: files under /home/anna/Library,
// named as their last path component, with a type, a rating and children.
namespace RelatedFilesTreeFixtures {

// A file at /home/anna/Library/<path> (its localized URL the same) of the type and rating
// (none: unrated), with the children given (their parent set).
VTRLRelatedFilePtr relatedFile(const QString& path, qint64 type = 0,
                               std::optional<double> rating = std::nullopt,
                               std::initializer_list<VTRLRelatedFilePtr> children = {});
// A group of the files.
VTRLRelatedFilesGroupItem::Ptr fileGroup(std::initializer_list<VTRLRelatedFilePtr> files, qint64 type = 0);
// A group of the groups.
VTRLRelatedFilesGroupItem::Ptr groupOfGroups(std::initializer_list<VTRLRelatedFilesGroupItem::Ptr> groups,
                                             qint64 type = 0);

// The localized file names of the files, in order.
QStringList names(const QList<VTRLRelatedFilePtr>& files);
// A group's tree as text: "type[child, child]", files by name ("+" ticked, "-" not),
// groups in hexadecimal ("0x8000[0x8[+cache]]").
QString describe(const VTRLRelatedFilesGroupItem& group);
QString describe(const QList<VTRLRelatedFilesGroupItem::Ptr>& groups);

} // namespace RelatedFilesTreeFixtures
