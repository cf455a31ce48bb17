#pragma once

#include "core/search/engine/VTRLPathInfo.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// The fingerprints of a package (a folder shown as one item), taken from the items inside
// it, which it lists once, when it is made (the platform's walker: sorted by name, hidden
// items included, nested packages entered like folders, links recorded with their target
// but never followed, ".DS_Store" and ".localized" passed over at every depth).
//
//   identifier          the MD5 of one line per plain file, in walk order: a ":" per level
//                       below the package's top, then the file's name. Folder names do not
//                       count, so a renamed folder changes nothing and a renamed file does.
//                       The package's shape follows (see below).
//   preliminary hash    the MD5 of the concatenated MD5s of each plain file's first 4096
//                       bytes, then the shape.
//   full hash           the MD5 of the concatenated full MD5s of the plain files, then the
//                       shape.
//
// The shape is what a package holds besides its plain files' contents: a line per link
// (its path below the package's top and its own text, not where it resolves to) and per
// empty folder (its path below the top), in walk order; a package of plain files alone has
// none. Two packages are the same only when their shapes are too, so a package that
// differs from another by a link or an empty folder is not its copy. An empty package has
// nothing to compare: it has no preliminary and no full hash and is the same as none.
//
// A package whose contents could not all be read (a folder that could not be listed, a
// folder the walk did not enter, an item whose status could not be read, a plain file that
// cannot be opened or read to its end) has no preliminary and no full hash: two packages
// that differ only in what nobody can read must never look identical. With the run's
// cancel flag set both hashes are the empty text (not kept).
class VTRLPackageInfo : public VTRLPathInfo
{
public:
    static constexpr qint64 kPreliminaryBytes = 4096;

    // One item below the package, in walk order (depth first, each folder before what it
    // holds).
    struct Node
    {
        enum class Kind
        {
            PlainFile,
            Folder,
            Link,       // a symbolic link or an alias
            Unreadable, // its status could not be read
        };
        QString name;
        QString path;
        int level = 0; // 0 for the package's own children
        Kind kind = Kind::Unreadable;
        std::optional<quint64> filesize;
        bool isPackage = false;
        QUrl target;        // what a link leads to
        QString targetText; // a symbolic link's own text, an alias's target
    };

    // Lists the package at once.
    VTRLPackageInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context);

    QUrl packageURL() const { return url(); }
    // Every item listed, in walk order.
    const std::vector<Node>& packageInfo() const { return m_nodes; }
    // Everything inside could be listed and read (see above).
    bool isComplete() const { return m_complete; }

    // Calls the block for every node, or only for the plain files, in walk order; the
    // cancel flag is tested before each node and ends the walk when set.
    void enumerateInfos(const std::function<void(const Node&)>& block) const;
    void enumerateFileInfos(const std::function<void(const Node&)>& block) const;

    std::optional<QString> identifier() override;
    std::optional<QString> preliminaryMD5Hash() override;
    std::optional<QString> MD5Hash() override;
    // Every plain file, in walk order, against the other package's file of the same place
    // in its walk (same name, same level).
    bool hasSameContentsAs(const VTRLPathInfo& other) const override;

private:
    void scan();
    // The lines of the package's shape (see above).
    QStringList shape() const;
    // The concatenated digests of the plain files (`digest` answers one file's, empty
    // when it has none); nullopt when a file has none; the empty text when cancelled.
    std::optional<QString> digestOfFiles(const std::function<QString(const QUrl&)>& digest);

    std::vector<Node> m_nodes;
    bool m_complete = true;
    std::optional<QString> m_identifier;
    std::optional<QString> m_preliminaryMD5Hash;
    std::optional<QString> m_MD5Hash;
};
