/*
 * Walks a folder tree depth first and hands each entry to a visitor, whose answer steers the walk.
 * walk() builds a Walk, whose run() opens the start and calls walkFolder(), which lists a folder
 * completely, sorts it, visits the entries and recurses into those that openForDescent() opens.
 * All levels share one path buffer, one read buffer and the stack of ancestor folders. The entries
 * given out are views into the path buffer and the current listing, and they read their status
 * through the parent's descriptor, so they are worth nothing once their folder is done.
 */
#include "platform/DirectoryWalker.h"

#include "platform/FileDescriptor.h"
#include "platform/PathResolver.h"
#include "platform/PseudoFileSystems.h"
#include "platform/TypeIdentifiers.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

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
        // The narrowed bounds shut out what the lead byte alone would let through: E0 80 80 is
        // overlong, ED A0 80 is the surrogate U+D800, and F4 90 80 80 would be U+110000.
        unsigned char low = 0x80, high = 0xbf; // bounds of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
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
            return false;
        }
        // The last byte of the sequence must lie inside the name. A lone C3 has n = 1, i = 0 and
        // extra = 1, so 1 >= 1 rejects it.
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

// Holds an offset and not a pointer, because the string of names may move while the listing grows.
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

} // namespace

class DirectoryWalker::Walk
{
public:
    Walk(const DirectoryWalker::Options& options, const DirectoryWalker::Visitor& visit,
         const DirectoryWalker::LeaveVisitor& leave)
        : m_options(options), m_visit(visit), m_leave(leave),
          m_maxDepth(std::min(options.maxDepth, DirectoryWalker::kMaxDepth))
    {
    }

    // Trailing slashes are cut so that joined paths hold no doubled ones: "/home//" becomes
    // "/home", while "/" stays as it is. The path must keep at least one character, since
    // pointAt() looks at its last one.
    WalkResult run(const QString& start)
    {
        m_path = QFile::encodeName(start).toStdString();
        while (m_path.size() > 1 && m_path.back() == '/')
            m_path.pop_back();
        if (m_path.empty())
            return WalkResult::Unreadable;
        FileDescriptor folder;
        if (PathResolver::openFolder(QByteArray::fromStdString(m_path), folder) != 0)
            return WalkResult::Unreadable;
        // Reading entries needs a descriptor opened for reading. Opening "." relative to the
        // resolved folder gives one without going through the path a second time.
        FileDescriptor fd(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0)
            return WalkResult::Unreadable;
        struct stat st;
        if (::fstat(fd.get(), &st) != 0)
            return WalkResult::Unreadable;
        // Nothing may be entered in these cases, so the walk succeeds without a single visit.
        if (m_maxDepth <= 0 || isPseudoFileSystem(fd.get()))
            return WalkResult::Finished;
        // The start counts as an ancestor too, so a followed link back to it is not entered.
        m_ancestors.emplace_back(st.st_dev, st.st_ino);
        // One buffer serves all levels, because list() has finished with it before any recursion
        // begins.
        m_buffer.resize(kReadBufferBytes);
        return walkFolder(fd.get(), st.st_dev, 1);
    }

private:
    static constexpr size_t kReadBufferBytes = 64 * 1024;

    bool cancelled() const { return m_options.cancel && m_options.cancel->load(std::memory_order_relaxed); }

    void list(int fd, Listing& listing)
    {
        for (;;) {
            const ssize_t got = ::getdents64(fd, m_buffer.data(), m_buffer.size());
            if (got <= 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                break; // end, or a read error: walk what was read
            }
            for (ssize_t pos = 0; pos < got;) {
                const auto* d = reinterpret_cast<const struct dirent64*>(m_buffer.data() + pos);
                // Advanced before the tests below, so that each continue moves on to the next
                // record.
                pos += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                if (name[0] == '.' && !m_options.includeHidden)
                    continue;
                const size_t length = std::strlen(name);
                if (!isValidUtf8(reinterpret_cast<const unsigned char*>(name), length))
                    continue;
                // The offset is the length before appending, and length + 1 takes the NUL along.
                // After "a" at offset 0 the next name starts at offset 2.
                listing.items.push_back(Item{listing.names.size(), length, d->d_type});
                listing.names.append(name, length + 1);
            }
        }
        // Taken only now that all names are in place, since appending could have moved them.
        // Sorting rearranges the items alone, so their offsets stay right.
        const char* base = listing.names.data();
        std::sort(listing.items.begin(), listing.items.end(), [base](const Item& a, const Item& b) {
            return std::strcmp(base + a.offset, base + b.offset) < 0;
        });
    }

    // Sets the path buffer to the folder's path + "/" + name and points the entry at it.
    void pointAt(WalkEntry& entry, size_t folderLength, std::string_view name)
    {
        // Cutting back to the folder's length drops the previous sibling and anything deeper. With
        // "/srv" (4) and "a" the result is "/srv/a"; for "/" no second slash is added. The entry's
        // view is set last because appending may reallocate the buffer.
        m_path.resize(folderLength);
        if (m_path.back() != '/')
            m_path.push_back('/');
        m_path.append(name);
        entry.m_path = m_path;
    }

    // Opens the entry as a folder to walk, or answers -1 when it is not to be entered.
    int openForDescent(const WalkEntry& entry, int fd, const char* name)
    {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        if (entry.isDirectory()) {
            flags |= O_NOFOLLOW; // it may have been swapped for a link since it was listed
        } else if (!(m_options.followLinks && entry.isLinkToDirectory())) {
            return -1;
        }
        // A folder's answer is kept on the entry, so a visitor that asked already paid for it.
        if (!m_options.descendIntoPackages &&
            (entry.isDirectory() ? entry.isPackage() : TypeIdentifiers::isPackageEntry(fd, name)))
            return -1;
        return ::openat(fd, name, flags);
    }

    // Expects m_path to hold this folder's path and m_ancestors to end with this folder. The
    // listing is complete before the first visit, so what a visitor creates in this folder is not
    // visited, and what it removes still is.
    WalkResult walkFolder(int fd, dev_t device, int depth)
    {
        Listing listing;
        list(fd, listing);
        const size_t folderLength = m_path.size();
        for (const Item& item : listing.items) {
            if (cancelled())
                return WalkResult::Cancelled;
            const char* name = listing.names.data() + item.offset;
            WalkEntry entry;
            entry.m_name = std::string_view(name, item.length);
            entry.m_parentFd = fd;
            entry.m_depth = depth;
            entry.m_type = item.type;
            pointAt(entry, folderLength, entry.m_name);

            const WalkAction action = m_visit(entry);
            if (action == WalkAction::Stop)
                return WalkResult::Stopped;
            // The limit stops the descent, not the visit: with a maximum depth of 1 the start's
            // children are visited and none is entered.
            if (action == WalkAction::SkipChildren || depth >= m_maxDepth)
                continue;
            const int childFd = openForDescent(entry, fd, name);
            if (childFd < 0)
                continue;
            FileDescriptor child(childFd);
            struct stat st;
            // Asked of the open descriptor, so the checks below concern the very folder that will
            // be read, whatever its name points to by now.
            if (::fstat(childFd, &st) != 0)
                continue;
            // The folder above was already accepted, so the file system is examined only where the
            // device number changes.
            if (st.st_dev != device && isPseudoFileSystem(childFd))
                continue;
            const auto id = std::make_pair(st.st_dev, st.st_ino);
            // Only the chain of folders above is compared. A folder reached both directly and
            // through a followed link beside it is therefore walked twice, but a loop ends here.
            if (std::find(m_ancestors.begin(), m_ancestors.end(), id) != m_ancestors.end())
                continue;
            m_ancestors.push_back(id);
            const WalkResult result = walkFolder(childFd, st.st_dev, depth + 1);
            m_ancestors.pop_back();
            if (result != WalkResult::Finished)
                return result;
            // Reached only when everything beneath was walked to the end. Folders that were
            // skipped, too deep or not opened get no leave call, nor do those left open by a stop
            // or a cancellation.
            if (m_leave) {
                pointAt(entry, folderLength, entry.m_name); // the buffer may have moved
                m_leave(entry);
            }
        }
        m_path.resize(folderLength);
        return WalkResult::Finished;
    }

    // The options and both functions are held by reference and must outlive the walk.
    const DirectoryWalker::Options& m_options;
    const DirectoryWalker::Visitor& m_visit;
    const DirectoryWalker::LeaveVisitor& m_leave;
    const int m_maxDepth;
    std::string m_path;
    std::vector<char> m_buffer;
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
};

QString WalkEntry::path() const
{
    return QString::fromUtf8(m_path.data(), qsizetype(m_path.size()));
}

QString WalkEntry::name() const
{
    return QString::fromUtf8(m_name.data(), qsizetype(m_name.size()));
}

// Read once and kept, a failure included, so a vanished entry is not asked about again. The leave
// call gets the same entry, and so sees the status as it was when first read.
const struct stat& WalkEntry::status() const
{
    if (m_statState == 0) {
        // m_name is followed by a NUL in the walker's listing.
        if (::fstatat(m_parentFd, m_name.data(), &m_stat, AT_SYMLINK_NOFOLLOW) == 0) {
            m_statState = 1;
        } else {
            std::memset(&m_stat, 0, sizeof m_stat);
            m_statState = -1;
        }
    }
    return m_stat;
}

bool WalkEntry::hasStatus() const
{
    status();
    return m_statState > 0;
}

void WalkEntry::loadType() const
{
    if (m_type != DT_UNKNOWN || !hasStatus())
        return;
    const mode_t mode = m_stat.st_mode;
    // Sockets, devices and pipes stay DT_UNKNOWN, so all three type tests answer false for them.
    // Asking again costs no system call, as the status is kept.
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
    // 0 means not asked yet, so a "no" is stored as -1 to keep it from being worked out again.
    if (m_packageState == 0)
        m_packageState = isDirectory() && TypeIdentifiers::isPackageEntry(m_parentFd, m_name.data()) ? 1 : -1;
    return m_packageState > 0;
}

bool WalkEntry::isLinkToDirectory() const
{
    if (m_linkDirState == 0) {
        struct stat target;
        // Without AT_SYMLINK_NOFOLLOW the link is followed, so a dangling one fails the call and
        // is stored as "no".
        m_linkDirState =
            isSymlink() && ::fstatat(m_parentFd, m_name.data(), &target, 0) == 0 && S_ISDIR(target.st_mode) ? 1 : -1;
    }
    return m_linkDirState > 0;
}

WalkResult DirectoryWalker::walk(const QString& start, const Options& options, const Visitor& visit,
                                 const LeaveVisitor& leave)
{
    // Without a visitor the start is not even opened, so an unreadable folder also answers
    // Finished.
    if (!visit)
        return WalkResult::Finished;
    Walk walk(options, visit, leave);
    return walk.run(start);
}

} // namespace platform
