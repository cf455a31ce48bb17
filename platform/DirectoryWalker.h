#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

// The one walker of folder trees. Every search, size count and copy that visits what
// lies beneath a folder goes through it, so that all of them agree on order, hidden
// items, packages, links and the folders no walk may enter.
//
// Promises:
//   - depth first; the entries of each folder are visited in byte order of their names
//     (strcmp), so a walk of an unchanged tree always gives the same sequence;
//   - the starting folder itself is not visited, only what lies beneath it; if it is a
//     link, the link is followed (the caller chose it);
//   - links beneath the start are visited as links and never entered unless
//     followLinks; a followed link to a folder that is one of its own ancestors (by
//     device and inode) is visited but not entered, so a loop cannot recur;
//   - no folder on a pseudo file system (PseudoFileSystems.h) is ever entered;
//   - names that are not valid UTF-8 are skipped with everything beneath them: they
//     cannot round-trip through QString, so acting on them could address another item;
//   - folders that cannot be opened are visited and passed over, silently;
//   - the cancel flag is polled before each entry.
// Uses one descriptor per level of depth; a walk is confined to the thread that runs it.
namespace platform {

enum class WalkAction
{
    Continue,     // go on; a folder's children are walked next
    SkipChildren, // do not enter this folder (nothing for a file)
    Stop,         // end the walk now
};

enum class WalkResult
{
    Finished,   // every entry was visited
    Stopped,    // the visitor answered Stop
    Cancelled,  // the cancel flag was set
    Unreadable, // the starting folder could not be opened
};

// One entry, valid only during the visitor's call. Type tests come from the folder
// listing where it can tell; status() and what depends on it are read on first use.
class WalkEntry
{
public:
    // The full path (start + "/" + relative path) as bytes and as text.
    std::string_view nativePath() const { return m_path; }
    QString path() const;
    // The entry's own name.
    std::string_view nativeName() const { return m_name; }
    QString name() const;
    // 1 for the starting folder's children, 2 for theirs, ...
    int depth() const { return m_depth; }

    bool isDirectory() const;   // a folder itself (a link to a folder is not one)
    bool isSymlink() const;
    bool isRegularFile() const;
    bool isHidden() const { return !m_name.empty() && m_name.front() == '.'; }
    // The shared package rule (TypeIdentifiers.h); false for anything but a folder.
    bool isPackage() const;
    // For a link: whether what it points to is a folder (false when it dangles).
    bool isLinkToDirectory() const;

    // The entry's own status (lstat); all zero when it vanished before it was read.
    const struct stat& status() const;
    bool hasStatus() const;
    dev_t device() const { return status().st_dev; }
    ino_t inode() const { return status().st_ino; }

private:
    friend class DirectoryWalker;
    std::string_view m_path;
    std::string_view m_name;
    int m_parentFd = -1;
    int m_depth = 0;
    mutable unsigned char m_type = 0; // DT_* from the listing, DT_UNKNOWN when it could not tell
    mutable signed char m_statState = 0; // 0 not read, 1 read, -1 failed
    mutable signed char m_packageState = 0;
    mutable signed char m_linkDirState = 0;
    mutable struct stat m_stat;
    void loadType() const;
};

class DirectoryWalker
{
public:
    // Deepest level walked: entries at this depth are visited but not entered. Beyond a
    // few hundred levels nothing real lies, and each level holds a descriptor open.
    static constexpr int kMaxDepth = 512;

    struct Options
    {
        bool descendIntoPackages = true; // enter package folders (they are visited either way)
        bool includeHidden = true;       // visit (and enter) names with a leading "."
        bool followLinks = false;        // enter links to folders
        int maxDepth = kMaxDepth;        // clamped to kMaxDepth
        const std::atomic<bool>* cancel = nullptr; // may be null
    };

    using Visitor = std::function<WalkAction(const WalkEntry&)>;
    // Called after the children of an entered folder were walked (the folder's entry
    // again), for work that needs a folder's contents first.
    using LeaveVisitor = std::function<void(const WalkEntry&)>;

    // Walks everything beneath `start`. `leave` may be empty.
    static WalkResult walk(const QString& start, const Options& options, const Visitor& visit,
                           const LeaveVisitor& leave = {});

private:
    class Walk;
};

} // namespace platform
