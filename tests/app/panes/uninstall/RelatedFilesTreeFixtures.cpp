/*
 * Builds small trees of related files and groups in memory and turns them back into names or text
 * that a test can compare. relatedFile makes the leaves, fileGroup and groupOfGroups wrap them,
 * and describe walks the result recursively. A group's child is a pair of file and group with the
 * other half null, and describe relies on that: it tests the group first and otherwise
 * dereferences the file.
 */
#include "tests/app/panes/uninstall/RelatedFilesTreeFixtures.h"

#include <QUrl>

namespace RelatedFilesTreeFixtures {

VTRLRelatedFilePtr relatedFile(const QString& path, qint64 type, std::optional<double> rating,
                               std::initializer_list<VTRLRelatedFilePtr> children)
{
    auto file = std::make_shared<VTRLRelatedFile>();
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/anna/Library/") + path);
    file->setURL(url);
    file->setLocalizedURL(url);
    file->setType(type);
    file->setRating(rating);
    for (const VTRLRelatedFilePtr& child : children) {
        // The tie is made in both directions, so the children passed in are themselves changed.
        child->setParent(file);
        file->children().append(child);
    }
    return file;
}

VTRLRelatedFilesGroupItem::Ptr fileGroup(std::initializer_list<VTRLRelatedFilePtr> files, qint64 type)
{
    auto group = VTRLRelatedFilesGroupItem::make(type);
    for (const VTRLRelatedFilePtr& file : files)
        group->addChild({file, nullptr});
    return group;
}

VTRLRelatedFilesGroupItem::Ptr groupOfGroups(std::initializer_list<VTRLRelatedFilesGroupItem::Ptr> groups,
                                             qint64 type)
{
    auto group = VTRLRelatedFilesGroupItem::make(type);
    for (const VTRLRelatedFilesGroupItem::Ptr& child : groups)
        group->addChild({nullptr, child});
    return group;
}

QStringList names(const QList<VTRLRelatedFilePtr>& files)
{
    QStringList list;
    for (const VTRLRelatedFilePtr& file : files)
        list.append(file->localizedFilename());
    return list;
}

QString describe(const VTRLRelatedFilesGroupItem& group)
{
    QStringList children;
    for (const VTRLRelatedFilesGroupItem::Child& child : group.children()) {
        if (child.group)
            children.append(describe(*child.group));
        else
            children.append((child.file->selected() ? u'+' : u'-') + child.file->localizedFilename());
    }
    // Both texts go into one arg call, so a file name holding "%1" is not itself taken for a
    // placeholder, as it would be with chained calls.
    return QStringLiteral("0x%1[%2]")
        .arg(QString::number(group.type(), 16), children.join(QStringLiteral(", ")));
}

QString describe(const QList<VTRLRelatedFilesGroupItem::Ptr>& groups)
{
    QStringList list;
    for (const VTRLRelatedFilesGroupItem::Ptr& group : groups)
        list.append(describe(*group));
    return list.join(QStringLiteral(" "));
}

} // namespace RelatedFilesTreeFixtures
