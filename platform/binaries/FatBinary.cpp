#include "platform/binaries/FatBinary.h"

#include "platform/binaries/MachOArchitectures.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::MachO {

namespace {

uint32_t readWord(const std::byte* p, bool bigEndian)
{
    const auto b = [p](int i) { return uint32_t(std::to_integer<uint8_t>(p[i])); };
    return bigEndian ? (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3)
                     : (b(3) << 24) | (b(2) << 16) | (b(1) << 8) | b(0);
}

void writeWord(std::byte* p, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        p[i] = std::byte((value >> shift) & 0xff);
    }
}

// A temporary file beside its destination in the same open folder, removed unless
// committed. Everything goes through the folder's descriptor: nothing on the way to the
// folder is looked up again once it has been resolved.
class TemporaryFile
{
public:
    TemporaryFile(int folder, const QByteArray& destination) : m_folder(folder), m_destination(destination)
    {
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const QByteArray name =
                '.' + destination + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            const int fd = retryOnInterrupt([&] {
                return ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
            });
            if (fd >= 0) {
                m_fd.reset(fd);
                m_name = name;
                return;
            }
            if (errno != EEXIST)
                return;
        }
    }
    ~TemporaryFile()
    {
        m_fd.reset();
        if (!m_committed && !m_name.isEmpty())
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }

    // Puts the file in the destination's place by one rename within the folder.
    bool commit()
    {
        if (::fsync(m_fd.get()) != 0 || ::close(m_fd.release()) != 0)
            return false;
        if (::renameat(m_folder, m_name.constData(), m_folder, m_destination.constData()) != 0)
            return false;
        m_committed = true;
        return true;
    }

private:
    // Fresh names drawn before giving up.
    static constexpr int kTemporaryNameAttempts = 64;

    int m_folder;
    QByteArray m_destination;
    QByteArray m_name;
    FileDescriptor m_fd;
    bool m_committed = false;
};

// Links followed at the end of a path before giving up (the kernel's own limit).
constexpr int kMaxFinalLinks = 40;

// Where a relative link's text leads from the folder it lies in (a path without links):
// its leading "." and ".." are taken there, the rest is left to the resolver.
QByteArray joinedLinkText(QByteArray folder, const QByteArray& text)
{
    if (folder.endsWith('/'))
        folder.chop(1); // "/" itself
    QList<QByteArray> rest = text.split('/');
    while (!rest.isEmpty() && (rest.first().isEmpty() || rest.first() == "." || rest.first() == "..")) {
        if (rest.takeFirst() == "..") {
            const qsizetype slash = folder.lastIndexOf('/');
            folder.truncate(slash);
        }
    }
    return folder + '/' + rest.join('/');
}

// Locates the file the path names: the folder holding it, opened through PathResolver,
// and its name there. A final link is followed under the resolver's rule for links on
// the way, so that it stays a link and its target is the file: a root process follows
// only a link that root owns and that has no second name. 0 or an errno (EACCES for a
// link the rule refuses).
int locateFile(const QByteArray& path, PathResolver::Location& location)
{
    QByteArray current = path;
    for (int links = 0;; ++links) {
        if (const int error = PathResolver::locate(current, location))
            return error;
        struct stat st
        {};
        if (::fstatat(location.folder.get(), location.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (links == kMaxFinalLinks)
            return ELOOP;
        if (PathResolver::followsOnlyRootsLinks() && (st.st_uid != 0 || st.st_nlink != 1))
            return EACCES;
        QByteArray text(PATH_MAX, '\0');
        const ssize_t n =
            ::readlinkat(location.folder.get(), location.name.constData(), text.data(), size_t(text.size()));
        if (n <= 0 || n >= text.size())
            return ENOENT;
        text.truncate(n);
        if (text.startsWith('/')) {
            current = text;
        } else {
            const QByteArray folder = PathResolver::pathOf(location.folder.get());
            if (folder.isEmpty())
                return ENOENT;
            current = joinedLinkText(folder, text);
        }
    }
}

// An absolute path: a relative one starts at the working folder, whose path the kernel
// reports without links.
QByteArray absolutePath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.startsWith('/'))
        return native;
    const FileDescriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray folder = here ? PathResolver::pathOf(here.get()) : QByteArray();
    return folder.isEmpty() ? QByteArray() : joinedLinkText(folder, native);
}

bool readFully(int fd, void* buffer, size_t size, off_t offset)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool copyRange(int from, off_t offset, uint32_t size, int to)
{
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> buffer(std::min<size_t>(kChunk, std::max<uint32_t>(size, 1)));
    while (size > 0) {
        const size_t n = std::min<size_t>(buffer.size(), size);
        if (!readFully(from, buffer.data(), n, offset) || !writeFully(to, buffer.data(), n))
            return false;
        offset += off_t(n);
        size -= uint32_t(n);
    }
    return true;
}

bool writeZeros(int fd, uint64_t count)
{
    static const char zeros[4096] = {};
    while (count > 0) {
        const size_t n = std::min<uint64_t>(count, sizeof zeros);
        if (!writeFully(fd, zeros, n))
            return false;
        count -= n;
    }
    return true;
}

// Extended attribute names of a descriptor; none where the file system has none.
std::optional<QList<QByteArray>> attributeNames(int fd)
{
    auto names = ExtendedAttributes::kernelNames(fd);
    if (!names && errno == ENOTSUP)
        names.emplace();
    return names;
}

// Makes the attributes of `to` those of `from`: every attribute copied, and any the
// new file was given on creation (an inherited access list) that `from` lacks removed.
bool copyAttributes(int from, int to)
{
    const auto names = attributeNames(from);
    const auto existing = attributeNames(to);
    if (!names || !existing)
        return false;
    for (const QByteArray& name : *existing) {
        if (!names->contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (const QByteArray& name : *names) {
        const auto value = ExtendedAttributes::kernelValue(from, name);
        if (!value || ::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
    return true;
}

// The original's owner, group, attributes and mode on the new file. The order
// matters: a change of owner clears set-id bits and file capabilities, and setting an
// access list changes mode bits, so the mode comes last.
bool carryOverMetadata(int from, const struct stat& original, int to)
{
    struct stat created
    {};
    if (::fstat(to, &created) != 0)
        return false;
    if ((created.st_uid != original.st_uid || created.st_gid != original.st_gid) &&
        ::fchown(to, original.st_uid, original.st_gid) != 0)
        return false;
    if (!copyAttributes(from, to))
        return false;
    return ::fchmod(to, original.st_mode & 07777) == 0;
}

uint64_t alignUp(uint64_t value, uint32_t align)
{
    const uint64_t unit = uint64_t(1) << align;
    return (value + unit - 1) & ~(unit - 1);
}

} // namespace

void swapHeader(std::span<std::byte> bytes)
{
    const size_t words = bytes.size() / 4;
    for (size_t i = 0; i < words; ++i)
        std::reverse(bytes.begin() + qsizetype(4 * i), bytes.begin() + qsizetype(4 * i + 4));
}

std::optional<QList<Slice>> slicesFromHeader(QByteArrayView firstBytes)
{
    const qsizetype length = std::min(firstBytes.size(), kHeaderReadSize);
    if (length < kMinimumHeaderSize)
        return std::nullopt;
    std::vector<std::byte> buffer(static_cast<size_t>(length));
    std::memcpy(buffer.data(), firstBytes.data(), size_t(length));
    const std::byte* p = buffer.data();

    const uint32_t magic = readWord(p, false);
    switch (magic) {
    case kMachHeaderCigam:
    case kMachHeaderCigam64:
        swapHeader(buffer);
        [[fallthrough]];
    case kMachHeaderMagic:
    case kMachHeaderMagic64:
        return QList<Slice>{Slice{int32_t(readWord(p + 4, false)), int32_t(readWord(p + 8, false))}};
    case kFatCigam:
        swapHeader(buffer);
        [[fallthrough]];
    case kFatMagic: {
        const uint32_t count =
            std::min<uint64_t>(readWord(p + 4, false), uint64_t(length - kFatHeaderSize) / kFatArchSize);
        QList<Slice> slices;
        for (uint32_t i = 0; i < count; ++i) {
            const std::byte* e = p + kFatHeaderSize + qsizetype(i) * kFatArchSize;
            slices << Slice{int32_t(readWord(e, false)), int32_t(readWord(e + 4, false)),
                            readWord(e + 8, false), readWord(e + 12, false), readWord(e + 16, false)};
        }
        return slices;
    }
    default:
        return std::nullopt;
    }
}

QStringList architectureNamesOfSlices(const QList<Slice>& slices)
{
    QSet<QString> names;
    for (const Slice& slice : slices) {
        for (const QString& name : architectureNames(slice.cpuType, slice.cpuSubtype))
            names.insert(name);
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

RemoveError removeArchitectures(const QString& path, const QStringList& names)
{
    // Work on the file a final link names, so the link keeps pointing at it. From here
    // on the file and its new copy are reached through its folder's descriptor only.
    const QByteArray native = absolutePath(path);
    if (path.isEmpty() || native.isEmpty())
        return RemoveError::Missing;
    PathResolver::Location place;
    if (const int error = locateFile(native, place))
        return error == ENOENT || error == ENOTDIR ? RemoveError::Missing : RemoveError::Unreachable;
    const FileDescriptor source(retryOnInterrupt([&] {
        return ::openat(place.folder.get(), place.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!source.isValid())
        return errno == ENOENT ? RemoveError::Missing : RemoveError::NotUniversal;
    struct stat original
    {};
    if (::fstat(source.get(), &original) != 0 || !S_ISREG(original.st_mode))
        return RemoveError::NotUniversal;
    const uint64_t fileSize = uint64_t(original.st_size);

    std::byte header[kFatHeaderSize];
    if (fileSize < kFatHeaderSize || !readFully(source.get(), header, sizeof header, 0))
        return RemoveError::NotUniversal;
    const uint32_t magic = readWord(header, false);
    if (magic != kFatCigam && magic != kFatMagic)
        return RemoveError::NotUniversal;
    const bool bigEndian = magic == kFatCigam;
    const uint32_t count = readWord(header + 4, bigEndian);
    if (count == 0 || count > kMaxFatArchitectures)
        return RemoveError::Malformed;

    const uint64_t tableEnd = kFatHeaderSize + uint64_t(count) * kFatArchSize;
    if (tableEnd > fileSize)
        return RemoveError::Malformed;
    std::vector<std::byte> table(size_t(count) * kFatArchSize);
    if (!readFully(source.get(), table.data(), table.size(), kFatHeaderSize))
        return RemoveError::Malformed;
    QList<Slice> slices;
    for (uint32_t i = 0; i < count; ++i) {
        const std::byte* e = table.data() + size_t(i) * kFatArchSize;
        const Slice slice{int32_t(readWord(e, bigEndian)), int32_t(readWord(e + 4, bigEndian)),
                          readWord(e + 8, bigEndian), readWord(e + 12, bigEndian),
                          readWord(e + 16, bigEndian)};
        if (slice.align > kMaxSliceAlignment || slice.offset < tableEnd ||
            uint64_t(slice.offset) + slice.size > fileSize)
            return RemoveError::Malformed;
        slices << slice;
    }
    // Slices may not share bytes.
    QList<Slice> byOffset = slices;
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Slice& a, const Slice& b) { return a.offset < b.offset; });
    for (qsizetype i = 1; i < byOffset.size(); ++i) {
        if (uint64_t(byOffset[i - 1].offset) + byOffset[i - 1].size > byOffset[i].offset)
            return RemoveError::Malformed;
    }

    // Every name must name at least one slice, as it would for the format's own tools.
    std::vector<bool> removed(size_t(slices.size()), false);
    for (const QString& name : names) {
        bool found = false;
        for (qsizetype i = 0; i < slices.size(); ++i) {
            if (architectureNames(slices[i].cpuType, slices[i].cpuSubtype).contains(name)) {
                removed[size_t(i)] = true;
                found = true;
            }
        }
        if (!found)
            return RemoveError::UnknownArchitecture;
    }
    QList<Slice> kept;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        if (!removed[size_t(i)])
            kept << slices[i];
    }
    if (kept.isEmpty())
        return RemoveError::WouldRemoveAll;

    // Lay the kept slices out anew, each at the next offset its alignment allows.
    QList<Slice> placed = kept;
    uint64_t end = kFatHeaderSize + uint64_t(placed.size()) * kFatArchSize;
    for (Slice& slice : placed) {
        const uint64_t offset = alignUp(end, slice.align);
        if (offset + slice.size > UINT32_MAX)
            return RemoveError::Malformed;
        slice.offset = uint32_t(offset);
        end = offset + slice.size;
    }

    TemporaryFile output(place.folder.get(), place.name);
    if (!output.valid())
        return RemoveError::WriteFailed;
    std::vector<std::byte> newHeader(kFatHeaderSize + size_t(placed.size()) * kFatArchSize);
    writeWord(newHeader.data(), kFatMagic, bigEndian);
    writeWord(newHeader.data() + 4, uint32_t(placed.size()), bigEndian);
    for (qsizetype i = 0; i < placed.size(); ++i) {
        std::byte* e = newHeader.data() + kFatHeaderSize + size_t(i) * kFatArchSize;
        writeWord(e, uint32_t(placed[i].cpuType), bigEndian);
        writeWord(e + 4, uint32_t(placed[i].cpuSubtype), bigEndian);
        writeWord(e + 8, placed[i].offset, bigEndian);
        writeWord(e + 12, placed[i].size, bigEndian);
        writeWord(e + 16, placed[i].align, bigEndian);
    }
    if (!writeFully(output.fd(), newHeader.data(), newHeader.size()))
        return RemoveError::WriteFailed;
    uint64_t written = newHeader.size();
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (!writeZeros(output.fd(), placed[i].offset - written) ||
            !copyRange(source.get(), off_t(kept[i].offset), kept[i].size, output.fd()))
            return RemoveError::WriteFailed;
        written = uint64_t(placed[i].offset) + placed[i].size;
    }

    if (!carryOverMetadata(source.get(), original, output.fd()))
        return RemoveError::AttributesNotKept;
    if (!output.commit())
        return RemoveError::WriteFailed;
    return RemoveError::None;
}

QString removeErrorText(RemoveError error)
{
    switch (error) {
    case RemoveError::None:
        return QStringLiteral("removed");
    case RemoveError::Missing:
        return QStringLiteral("no such file");
    case RemoveError::NotUniversal:
        return QStringLiteral("not a universal file");
    case RemoveError::Malformed:
        return QStringLiteral("malformed universal header");
    case RemoveError::UnknownArchitecture:
        return QStringLiteral("the file has no such architecture");
    case RemoveError::WouldRemoveAll:
        return QStringLiteral("no architecture would be left");
    case RemoveError::Unreachable:
        return QStringLiteral("a link on the way is not followed, or a folder on the way cannot be opened");
    case RemoveError::WriteFailed:
        return QStringLiteral("the new file could not be written");
    case RemoveError::AttributesNotKept:
        return QStringLiteral("mode, owner or attributes could not be kept");
    }
    return {};
}

} // namespace platform::MachO
