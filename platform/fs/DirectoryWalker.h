#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

// The one walker of folder trees. Every search, size count, copy, removal and archive
// writer that visits what lies beneath a folder goes through it, so that all of them
// agree on order, hidden items, packages, links, mounts and the folders no walk may enter.
//
// Promises:
//   - depth first; the entries of each folder are visited in byte order of their names
//     (strcmp), so a walk of an unchanged tree always gives the same sequence;
//   - the starting folder itself is not visited, only what lies beneath it; a start
//     given by path is opened through PathResolver (links on the way to it under its rule);
//   - folders are opened through descriptors, one level at a time, never by path again,
//     and never through a link: a link is visited as a link and never entered;
//   - no folder on a pseudo file system (PseudoFileSystems.h) is ever entered, and with
//     sameFileSystem no folder on which another file system is mounted;
//   - names that are not valid UTF-8 are skipped with everything beneath them: they
//     cannot round-trip through QString, so acting on them could address another item;
//   - a folder that cannot be opened, or whose listing fails part-way, is reported to
//     the error visitor and the walk ends Incomplete: a caller never takes an unreadable
//     folder for an empty one;
//   - folders nested deeper than kMaxDepth are reported the same way (ENAMETOOLONG)
//     unless the caller asked for a shallower walk;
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
    Incomplete, // every entry that could be read was visited; some folder could not be
    Stopped,    // a visitor answered Stop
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
    // The entry's own name (NUL-terminated in the walker's buffer).
    std::string_view nativeName() const { return m_name; }
    QString name() const;
    // 1 for the starting folder's children, 2 for theirs, ...; 0 for the starting
    // folder itself, which only the error visitor is ever given.
    int depth() const { return m_depth; }
    // The open folder that holds the entry (-1 for the start): act on the entry as
    // (parentFd(), nativeName()), never by its path.
    int parentFd() const { return m_parentFd; }
    // In the leave visitor, the folder's own descriptor (O_RDONLY) when it was entered;
    // -1 otherwise.
    int folderFd() const { return m_folderFd; }

    bool isDirectory() const; // a folder itself (a link to a folder is not one)
    bool isSymlink() const;
    bool isRegularFile() const;
    bool isHidden() const { return !m_name.empty() && m_name.front() == '.'; }
    // The shared package rule (TypeIdentifiers.h); false for anything but a folder.
    bool isPackage() const;
    // For a link: whether what it points to is a folder (false when it dangles).
    bool isLinkToDirectory() const;
    // A folder on which another file system (or a bind mount) is mounted.
    bool isMountPoint() const;

    // The entry's own status (lstat; one statx with the birth time under the
    // wantCreationDate option); all zero when it vanished before it was read.
    const struct stat& status() const;
    // When the entry was made: the birth time where the file system records one, else
    // the modification time, as platform::creationDate answers. Read with the status, so
    // a walk with wantCreationDate pays nothing more for it; zero when the status failed.
    struct timespec creationTime() const;
    bool hasStatus() const;
    dev_t device() const { return status().st_dev; }
    ino_t inode() const { return status().st_ino; }

private:
    friend class DirectoryWalker;
    std::string_view m_path;
    std::string_view m_name;
    int m_parentFd = -1;
    int m_folderFd = -1;
    int m_depth = 0;
    dev_t m_parentDevice = 0;
    bool m_wantBirth = false;
    mutable unsigned char m_type = 0;    // DT_* from the listing, DT_UNKNOWN when it could not tell
    mutable signed char m_statState = 0; // 0 not read, 1 read, -1 failed
    mutable signed char m_packageState = 0;
    mutable signed char m_linkDirState = 0;
    mutable struct stat m_stat;
    mutable struct timespec m_birth = {};
    mutable signed char m_birthState = 0; // 0 not read, 1 recorded, -1 none
    void loadType() const;
    void recordBirth(const struct statx& sx) const;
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
        bool sameFileSystem = false;     // never enter a mount point (it is visited, not entered)
        int maxDepth = kMaxDepth;        // clamped to kMaxDepth
        // Read each entry's status with one statx that also asks for the birth time, so
        // that creationTime() costs no second call.
        bool wantCreationDate = false;
        const std::atomic<bool>* cancel = nullptr; // may be null
    };

    using Visitor = std::function<WalkAction(const WalkEntry&)>;
    // Called for every folder whose visit answered Continue, after its children when it
    // was entered (at once when a rule above, or an error, kept the walk out of it), for
    // work that needs a folder's contents first.
    using LeaveVisitor = std::function<void(const WalkEntry&)>;
    // Called for a folder that could not be opened or read to its end, with the errno;
    // the walk then ends Incomplete unless it is stopped. Continue walks what was read of
    // the folder and leaves it; SkipChildren drops it (nothing of it is walked and it is
    // not left); Stop ends the walk. The start folder comes at depth 0.
    using ErrorVisitor = std::function<WalkAction(const WalkEntry& folder, int error)>;

    // Walks everything beneath `start`. `leave` and `error` may be empty.
    static WalkResult walk(const QString& start, const Options& options, const Visitor& visit,
                           const LeaveVisitor& leave = {}, const ErrorVisitor& error = {});

    // The same beneath the open folder `folder` (any descriptor of a folder, O_PATH
    // included); `path` is the start of the entries' paths (may be empty).
    static WalkResult walkAt(int folder, const QByteArray& path, const Options& options, const Visitor& visit,
                             const LeaveVisitor& leave = {}, const ErrorVisitor& error = {});

    // Tests: the listing of every folder for which `fault` answers an errno (given the
    // folder's path) fails with it after its first entry. Empty: no faults.
    static void setListingFaultForTesting(const std::function<int(std::string_view)>& fault);
    // Tests: how many status calls the walks of this thread have made so far.
    static quint64 statusReadsOnThisThread();

private:
    class Walk;
};

} // namespace platform
