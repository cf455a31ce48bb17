/*
 * Walks a folder tree depth first through open descriptors and hands each entry to the caller's
 * callbacks. walk() opens the start and passes it to walkAt(), which builds a Walk for the length
 * of the call. There walkFolder() lists a folder to its end, visits the entries in sorted order
 * and calls enter() for a subfolder, which comes back to walkFolder(). One path buffer and one
 * read buffer serve all levels, while each level keeps its own listing, into which the entries'
 * names point. A WalkEntry reads its status and birth time only on demand and remembers the
 * answer.
 */
#include "platform/fs/DirectoryWalker.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/PseudoFileSystems.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Fault injection for tests; walks pay one relaxed load while none is set.
std::atomic<bool> faultSet{false};
// Guards listingFault; faultSet is only a hint that lets injectedFault() skip the lock.
QMutex faultMutex;
std::function<int(std::string_view)> listingFault;

// Kept per thread, so walks on other threads do not disturb the count a test reads.
thread_local quint64 statusReads = 0;

int injectedFault(std::string_view path)
{
    if (!faultSet.load(std::memory_order_relaxed))
        return 0;
    // The function runs with the mutex held, so it must not call setListingFaultForTesting()
    // itself.
    QMutexLocker lock(&faultMutex);
    // The flag was read without the lock and the function may have been emptied since, so it is
    // tested again.
    return listingFault ? listingFault(path) : 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        unsigned char low = 0x80, high = 0xbf; // bounds of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            // Overlong forms and surrogates show in the second byte: e0 80 starts a value that
            // fits in fewer bytes, ed a0 starts U+D800, and f4 90 starts U+110000. Narrowing its
            // range by the lead byte rejects them without decoding anything.
            if (c == 0xe0)
                low = 0xa0;
            else if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f;
        } else {
            // Stray continuation bytes (80 to bf), c0 and c1, which could only start overlong
            // forms, and f5 upwards end here.
            return false;
        }
        // Catches a sequence cut off by the end of the name: for the bytes e2 82, i = 0, extra = 2
        // and n = 2, so 2 >= 2 rejects them before s[i + 2] is read.
        if (i + extra >= n)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Holds an offset instead of a pointer because Listing::names may reallocate while it grows.
struct Item
{
    size_t offset; // of the name in Listing::names
    size_t length;
    unsigned char type;
};

struct Listing
{
    std::string names; // each name followed by a NUL
    std::vector<Item> items;
};

// True when the open folder is the root of a mount (a bind mount of the same device
// included, where the kernel tells).
bool isMountRoot(int fd, dev_t parentDevice)
{
    struct statx sx = {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0)
        return false;
    // The mask says whether the attribute is reported at all; only then does a clear bit mean no.
    // Otherwise a device number that differs from the parent's decides, which cannot show a bind
    // mount of the same device.
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return makedev(sx.stx_dev_major, sx.stx_dev_minor) != parentDevice;
}

} // namespace

// The state of a single walk. It keeps references to the options and callbacks, so it must not
// outlive the call that supplied them. It serves one run(), since m_incomplete and m_ancestors are
// not cleared for another.
class DirectoryWalker::Walk
{
public:
    // Only m_maxDepth is clamped; m_options.maxDepth keeps the caller's figure, which walkFolder()
    // needs to tell a requested limit from the built-in one.
    Walk(const DirectoryWalker::Options& options, const DirectoryWalker::Visitor& visit,
         const DirectoryWalker::LeaveVisitor& leave, const DirectoryWalker::ErrorVisitor& error)
        : m_options(options), m_visit(visit), m_leave(leave), m_error(error),
          m_maxDepth(std::min(options.maxDepth, DirectoryWalker::kMaxDepth))
    {}

    WalkResult run(int folder, std::string path)
    {
        m_path = std::move(path);
        // A trailing slash would leave the start without a name: "/a/b//" becomes "/a/b", while
        // "/" stays as it is.
        while (m_path.size() > 1 && m_path.back() == '/')
            m_path.pop_back();
        // Opening "." anew gives a descriptor that can be read even when `folder` is an O_PATH
        // one. It also has its own read position, so the caller's descriptor is left as it was.
        FileDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!fd || ::fstat(fd.get(), &st) != 0)
            return WalkResult::Unreadable;
        // A start that may not be walked counts as an empty walk, not as an error.
        if (m_maxDepth <= 0 || isPseudoFileSystem(fd.get()))
            return WalkResult::Finished;
        // The start is an ancestor too, so a bind mount of it further down is not entered.
        m_ancestors.emplace_back(st.st_dev, st.st_ino);
        m_buffer.resize(kReadBufferBytes);

        // The start, for the error visitor only.
        WalkEntry start;
        const size_t slash = m_path.rfind('/');
        start.m_name = slash == std::string::npos ? std::string_view(m_path)
                                                  : std::string_view(m_path).substr(slash + 1);
        start.m_path = m_path;
        start.m_folderFd = fd.get();
        start.m_type = DT_DIR;
        bool dropped = false;
        const WalkResult result = walkFolder(fd.get(), st.st_dev, 1, start, &dropped);
        // Stopped and Cancelled outrank Incomplete; only a walk that ran to its end is downgraded.
        if (result == WalkResult::Finished && m_incomplete)
            return WalkResult::Incomplete;
        return result;
    }

private:
    static constexpr size_t kReadBufferBytes = 64 * 1024;

    // Relaxed order is enough because the flag announces no other data. Without a flag the walk
    // cannot be cancelled.
    bool cancelled() const { return m_options.cancel && m_options.cancel->load(std::memory_order_relaxed); }

    // Lists the open folder, sorted; answers 0 or the errno of a read that failed (what
    // was read until then is kept).
    int list(int fd, Listing& listing)
    {
        int error = 0;
        for (;;) {
            // All levels share this buffer. That works because a folder is read to its end, and
            // its names are copied out, before any subfolder is listed.
            const ssize_t got = ::getdents64(fd, m_buffer.data(), m_buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error = errno;
            if (got <= 0)
                break;
            for (ssize_t pos = 0; pos < got;) {
                const auto* d = reinterpret_cast<const struct dirent64*>(m_buffer.data() + pos);
                // Records vary in length. Stepping on before the checks below lets each `continue`
                // move to the next record.
                pos += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                // A hidden folder dropped here is never entered, so its contents stay out of the
                // walk as well.
                if (name[0] == '.' && !m_options.includeHidden)
                    continue;
                const size_t length = std::strlen(name);
                if (!isValidUtf8(reinterpret_cast<const unsigned char*>(name), length))
                    continue;
                listing.items.push_back(Item{listing.names.size(), length, d->d_type});
                // The extra byte copies the NUL, which strcmp, openat and fstatat need when they
                // are given a pointer into names.
                listing.names.append(name, length + 1);
            }
        }
        // The cut to one item comes before the sort, so the survivor is the first entry the kernel
        // returned, not the first by name.
        if (const int fault = injectedFault(m_path)) {
            listing.items.resize(std::min<size_t>(listing.items.size(), 1));
            error = fault;
        }
        // Taken only after the last append, since growth could have moved the characters. strcmp
        // compares unsigned bytes, so these UTF-8 names sort by code point.
        const char* base = listing.names.data();
        std::sort(listing.items.begin(), listing.items.end(), [base](const Item& a, const Item& b) {
            return std::strcmp(base + a.offset, base + b.offset) < 0;
        });
        return error;
    }

    // Sets the path buffer to the folder's path + "/" + name and points the entry at it.
    void pointAt(WalkEntry& entry, size_t folderLength, std::string_view name)
    {
        // Cutting back first removes the previous sibling and whatever was beneath it: with
        // folderLength 4, "/a/b/old/x" and the name "new" give "/a/b/new". The slash test keeps a
        // start of "/" from giving "//new", and an empty start gives plain "new".
        m_path.resize(folderLength);
        if (!m_path.empty() && m_path.back() != '/')
            m_path.push_back('/');
        m_path.append(name);
        entry.m_path = m_path;
    }

    // Tells the error visitor and answers what it wants done (Continue without one).
    WalkAction report(WalkEntry& folder, int error)
    {
        // Set even without an error visitor, so that the walk's result still shows the gap.
        m_incomplete = true;
        return m_error ? m_error(folder, error) : WalkAction::Continue;
    }

    // Whether the rules let the walk into the folder entry (before opening it).
    bool mayEnter(const WalkEntry& entry, int depth) const
    {
        // An entry at the limit is visited but not entered: with a limit of 1 only the start's own
        // children are seen.
        if (depth >= m_maxDepth)
            return false;
        if (!m_options.descendIntoPackages && entry.isPackage())
            return false;
        return true;
    }

    // Opens and walks the folder entry at `depth` unless a rule keeps the walk out, then
    // leaves it.
    WalkResult enter(WalkEntry& entry, int parentFd, dev_t parentDevice, int depth, size_t folderLength)
    {
        // O_NOFOLLOW: it may have been swapped for a link since it was listed.
        FileDescriptor child(
            ::openat(parentFd, entry.m_name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        bool dropped = false;
        if (!child || ::fstat(child.get(), &st) != 0) {
            // errno still belongs to the openat or fstat that failed, so no other call may come
            // between.
            const WalkAction action = report(entry, errno);
            if (action == WalkAction::Stop)
                return WalkResult::Stopped;
            // After Continue the folder is still left below, with folderFd() at -1.
            dropped = action == WalkAction::SkipChildren;
            child.reset();
        } else if ((st.st_dev != parentDevice && isPseudoFileSystem(child.get())) ||
                   (m_options.sameFileSystem && isMountRoot(child.get(), parentDevice)) ||
                   std::find(m_ancestors.begin(), m_ancestors.end(), std::make_pair(st.st_dev, st.st_ino)) !=
                       m_ancestors.end()) { // a bind mount of an ancestor beneath itself
            // A rule kept the walk out, which is no error: the result stays as it was and the
            // folder is still left. The pseudo file system test needs only a change of device,
            // because a folder on its parent's device lies on a file system already accepted.
            child.reset();
        } else {
            // Device and inode identify a folder whatever its path. The pair is removed once the
            // children are done, so the same folder met again beside this one, rather than beneath
            // it, is still walked.
            m_ancestors.emplace_back(st.st_dev, st.st_ino);
            const WalkResult result = walkFolder(child.get(), st.st_dev, depth + 1, entry, &dropped);
            m_ancestors.pop_back();
            if (result != WalkResult::Finished)
                return result;
            pointAt(entry, folderLength, entry.m_name); // the buffer may have moved
        }
        if (m_leave && !dropped) {
            // Lent for this one call; the descriptor closes when `child` goes out of scope.
            entry.m_folderFd = child.get();
            m_leave(entry);
            entry.m_folderFd = -1;
        }
        return WalkResult::Finished;
    }

    // Walks the entries of the open folder `fd`, whose own entry is `self`; the path
    // buffer holds the folder's path. *dropped tells whether the error visitor dropped it.
    WalkResult walkFolder(int fd, dev_t device, int depth, WalkEntry& self, bool* dropped)
    {
        Listing listing;
        // When the visitor answers Continue, control falls through and the part that was read is
        // walked.
        if (const int error = list(fd, listing)) {
            self.m_path = m_path;
            const WalkAction action = report(self, error);
            if (action == WalkAction::Stop)
                return WalkResult::Stopped;
            if (action == WalkAction::SkipChildren) {
                *dropped = true;
                return WalkResult::Finished;
            }
        }
        const size_t folderLength = m_path.size();
        for (const Item& item : listing.items) {
            if (cancelled())
                return WalkResult::Cancelled;
            WalkEntry entry;
            // The name points into this level's listing, which stays unchanged while deeper levels
            // run. The path buffer does not, which is why enter() points the entry at it again
            // before leaving.
            entry.m_name = std::string_view(listing.names.data() + item.offset, item.length);
            entry.m_parentFd = fd;
            entry.m_parentDevice = device;
            entry.m_depth = depth;
            entry.m_type = item.type;
            entry.m_wantBirth = m_options.wantCreationDate;
            pointAt(entry, folderLength, entry.m_name);

            const WalkAction action = m_visit(entry);
            if (action == WalkAction::Stop)
                return WalkResult::Stopped;
            // SkipChildren withholds the leave call too. isDirectory() is asked second because it
            // may cost a status read when the listing gave no type.
            if (action == WalkAction::SkipChildren || !entry.isDirectory())
                continue;
            if (mayEnter(entry, depth)) {
                const WalkResult result = enter(entry, fd, device, depth, folderLength);
                if (result != WalkResult::Finished)
                    return result;
                continue;
            }
            WalkAction tooDeep = WalkAction::Continue;
            // Only the built-in cap is reported. With the default maxDepth of 512 a folder at
            // depth 512 is an error; with a maxDepth of 3 a folder at depth 3 is simply not
            // entered.
            if (depth >= m_maxDepth && m_options.maxDepth >= DirectoryWalker::kMaxDepth) {
                tooDeep = report(entry, ENAMETOOLONG);
                if (tooDeep == WalkAction::Stop)
                    return WalkResult::Stopped;
            }
            if (m_leave && tooDeep != WalkAction::SkipChildren)
                m_leave(entry);
        }
        // Drops the last entry's name, so the buffer again holds this folder's own path.
        m_path.resize(folderLength);
        return WalkResult::Finished;
    }

    const DirectoryWalker::Options& m_options;
    const DirectoryWalker::Visitor& m_visit;
    const DirectoryWalker::LeaveVisitor& m_leave;
    const DirectoryWalker::ErrorVisitor& m_error;
    const int m_maxDepth;
    std::string m_path;
    std::vector<char> m_buffer;
    // The folders from the start down to the one being walked, which enter() searches for loops.
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
    bool m_incomplete = false;
};

QString WalkEntry::path() const
{
    return QString::fromUtf8(m_path.data(), qsizetype(m_path.size()));
}

QString WalkEntry::name() const
{
    return QString::fromUtf8(m_name.data(), qsizetype(m_name.size()));
}

namespace {

// The struct stat of a statx answer, as fstatat would have filled it.
void fillStatus(const struct statx& sx, struct stat& st)
{
    // Members that are not assigned below stay zero.
    std::memset(&st, 0, sizeof st);
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = off_t(sx.stx_size);
    st.st_blksize = blksize_t(sx.stx_blksize);
    st.st_blocks = blkcnt_t(sx.stx_blocks);
    st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
}

} // namespace

const struct stat& WalkEntry::status() const
{
    // Tried once per entry: a failure is remembered as -1 and not repeated, and it counts as a
    // read too.
    if (m_statState == 0) {
        ++statusReads;
        // m_name is followed by a NUL in the walker's listing; the start has only its
        // own descriptor.
        int result;
        if (m_wantBirth) {
            struct statx sx;
            result = m_parentFd >= 0
                         ? ::statx(m_parentFd, m_name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                   STATX_BASIC_STATS | STATX_BTIME, &sx)
                         : ::statx(m_folderFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx);
            if (result == 0) {
                fillStatus(sx, m_stat);
                recordBirth(sx);
            }
        } else {
            result = m_parentFd >= 0 ? ::fstatat(m_parentFd, m_name.data(), &m_stat, AT_SYMLINK_NOFOLLOW)
                                     : ::fstat(m_folderFd, &m_stat);
        }
        if (result == 0) {
            m_statState = 1;
        } else {
            // m_stat has no initial value and a failed call may leave it unset, so it is cleared
            // before callers get the reference.
            std::memset(&m_stat, 0, sizeof m_stat);
            m_statState = -1;
        }
    }
    return m_stat;
}

void WalkEntry::recordBirth(const struct statx& sx) const
{
    // Some file systems claim a birth time and report zero; that is none.
    const bool recorded =
        (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
    if (recorded)
        m_birth = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    m_birthState = recorded ? 1 : -1;
}

struct timespec WalkEntry::creationTime() const
{
    // This also fills m_stat, whose modification time is the fallback below. With m_wantBirth it
    // settles m_birthState as well, so the second statx is skipped.
    if (!hasStatus())
        return {};
    if (m_birthState == 0) {
        // The lstat knew no birth time (the walk did not ask for it): one statx more.
        struct statx sx;
        const int result = m_parentFd >= 0 ? ::statx(m_parentFd, m_name.data(),
                                                     AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx)
                                           : ::statx(m_folderFd, "", AT_EMPTY_PATH, STATX_BTIME, &sx);
        if (result == 0)
            recordBirth(sx);
        else
            m_birthState = -1;
    }
    return m_birthState > 0 ? m_birth : m_stat.st_mtim;
}

bool WalkEntry::hasStatus() const
{
    status();
    return m_statState > 0;
}

void WalkEntry::loadType() const
{
    // A type given by the listing is final; the status is read only when there was none.
    if (m_type != DT_UNKNOWN || !hasStatus())
        return;
    const mode_t mode = m_stat.st_mode;
    // Other kinds, such as sockets and devices, stay DT_UNKNOWN, so all three type tests answer
    // false for them. Later tests pass through here again but find the status cached.
    m_type = S_ISDIR(mode) ? DT_DIR : S_ISLNK(mode) ? DT_LNK : S_ISREG(mode) ? DT_REG : DT_UNKNOWN;
}

bool WalkEntry::isDirectory() const
{
    loadType();
    return m_type == DT_DIR;
}

bool WalkEntry::isSymlink() const
{
    loadType();
    return m_type == DT_LNK;
}

bool WalkEntry::isRegularFile() const
{
    loadType();
    return m_type == DT_REG;
}

bool WalkEntry::isPackage() const
{
    // A no is cached as -1, so it is not worked out twice. The start has no parent descriptor and
    // therefore never counts as a package.
    if (m_packageState == 0)
        m_packageState =
            isDirectory() && m_parentFd >= 0 && TypeIdentifiers::isPackageEntry(m_parentFd, m_name.data())
                ? 1
                : -1;
    return m_packageState > 0;
}

bool WalkEntry::isLinkToDirectory() const
{
    if (m_linkDirState == 0) {
        struct stat target;
        // Flags of 0 make fstatat follow the link, so a dangling one fails and counts as no
        // folder. The start has the type DT_DIR, so isSymlink() ends the test before its parent
        // descriptor of -1 is used.
        m_linkDirState =
            isSymlink() && ::fstatat(m_parentFd, m_name.data(), &target, 0) == 0 && S_ISDIR(target.st_mode)
                ? 1
                : -1;
    }
    return m_linkDirState > 0;
}

bool WalkEntry::isMountPoint() const
{
    if (!isDirectory() || m_parentFd < 0)
        return false;
    // The same test as isMountRoot(), made from the parent without opening the folder. The answer
    // is not cached, so each call on a folder costs a statx.
    struct statx sx = {};
    if (::statx(m_parentFd, m_name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) !=
        0)
        return false;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return makedev(sx.stx_dev_major, sx.stx_dev_minor) != m_parentDevice;
}

WalkResult DirectoryWalker::walk(const QString& start, const Options& options, const Visitor& visit,
                                 const LeaveVisitor& leave, const ErrorVisitor& error)
{
    const QByteArray path = QFile::encodeName(start);
    FileDescriptor folder;
    // `folder` has to stay open only until walkAt() returns, as run() opens a descriptor of its
    // own from it.
    if (PathResolver::openFolder(path, folder) != 0)
        return WalkResult::Unreadable;
    return walkAt(folder.get(), path, options, visit, leave, error);
}

WalkResult DirectoryWalker::walkAt(int folder, const QByteArray& path, const Options& options,
                                   const Visitor& visit, const LeaveVisitor& leave, const ErrorVisitor& error)
{
    // Answered before the folder is touched, so even an unreadable one gives Finished here.
    if (!visit)
        return WalkResult::Finished;
    Walk walk(options, visit, leave, error);
    return walk.run(folder, path.toStdString());
}

quint64 DirectoryWalker::statusReadsOnThisThread()
{
    return statusReads;
}

void DirectoryWalker::setListingFaultForTesting(const std::function<int(std::string_view)>& fault)
{
    QMutexLocker lock(&faultMutex);
    listingFault = fault;
    // An empty function clears the flag, and later listings skip the mutex again.
    faultSet = bool(fault);
}

} // namespace platform
