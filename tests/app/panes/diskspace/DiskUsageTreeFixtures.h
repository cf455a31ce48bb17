#pragma once

#include "app/panes/diskspace/VTRLDiskUsageNode.h"

#include <QString>

#include <memory>

// Hand-built disk-usage trees: nodes made from a path and a few facts, without the file
// system, under one options record with the defaults.
struct DiskUsageTree
{
    VTRLDiskUsageNodeDrawingOptions options = diskUsageCreateDrawingOptions();
    std::unique_ptr<VTRLDiskUsageNode> root;

    // The root: a folder at the path, or the nameless root for an empty path.
    VTRLDiskUsageNode* makeRoot(const QString& path = QStringLiteral("/r"))
    {
        VTRLDiskUsageItemFacts facts;
        facts.isDirectory = true;
        root = diskUsageNodeCreate(path, 0, &options, facts);
        return root.get();
    }

    // A file of the size, its length the same (its type from the name's extension), dated
    // modified at the date.
    VTRLDiskUsageNode* file(VTRLDiskUsageNode* parent, const QString& name, quint64 size, double date = 0)
    {
        VTRLDiskUsageItemFacts facts;
        facts.modificationDate = date;
        facts.creationDate = date;
        auto node = diskUsageNodeCreate(childPath(parent, name), parent->depth + 1, &options, facts);
        node->size = size;
        node->apparentSize = size;
        VTRLDiskUsageNode* made = node.get();
        diskUsageNodeAddChild(parent, std::move(node));
        return made;
    }

    VTRLDiskUsageNode* folder(VTRLDiskUsageNode* parent, const QString& name, double date = 0)
    {
        VTRLDiskUsageItemFacts facts;
        facts.isDirectory = true;
        facts.modificationDate = date;
        facts.creationDate = date;
        auto node = diskUsageNodeCreate(childPath(parent, name), parent->depth + 1, &options, facts);
        VTRLDiskUsageNode* made = node.get();
        diskUsageNodeAddChild(parent, std::move(node));
        return made;
    }

    void update() { diskUsageNodeUpdateTree(root.get()); }

private:
    static QString childPath(const VTRLDiskUsageNode* parent, const QString& name)
    {
        const std::optional<QUrl> url = diskUsageNodeURL(parent);
        return (url ? url->toLocalFile() : QStringLiteral("/top")) + u'/' + name;
    }
};
