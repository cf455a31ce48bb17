/*
 * Verifies a downloaded zip archive against its detached signature, unpacks it into a private
 * folder, runs the installer tool found in it and removes the folder again. run() leads through
 * these steps and opens the archive once: the same descriptor goes to verify and then, by way of
 * ZipReader, to unpack, so a file put at that path in between is not read. unpack writes only
 * through folder handles below the mount point and stops at the first entry it refuses. Each step
 * leaves its findings in m_steps through note, and the reasons for giving up go to the system log.
 */
#include "app/services/update/OBAutoUpdateInstaller.h"

#include "core/archives/VTRLDiskImage.h"
#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/ToolRun.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <minizip/unzip.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0700;
// Files are unpacked without an execute bit, whatever mode the archive gives them. Only run() adds
// one, to the tool alone.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kToolMode = 0700;
// The line of the checker's status channel that names a good signature and its key.
constexpr char kValidSignatureStatus[] = "[GNUPG:] VALIDSIG ";
// Where the signature checker is looked for: this machine's own programs.
constexpr std::array kCheckerPaths{"/usr/bin/gpgv", "/bin/gpgv"};
// How much of an entry is read and written at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

QString checkerPath()
{
    // The fixed absolute paths keep PATH from deciding which program judges the signature. The
    // first executable one is taken; an empty answer makes verify refuse.
    for (const char* path : kCheckerPaths)
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    return {};
}

// A folder made with mkdtemp in the temporary folder, removed with everything in it when
// this goes.
class PrivateTemporaryFolder
{
public:
    // When mkdtemp fails the path stays empty. The user of the object has to test for that, and
    // the destructor then removes nothing.
    PrivateTemporaryFolder()
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/vantrel-update-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = QFile::decodeName(pattern);
    }
    ~PrivateTemporaryFolder()
    {
        if (m_path.isEmpty())
            return;
        const QFileInfo info(m_path);
        platform::ConfinedFolder parent = platform::ConfinedFolder::openRoot(info.path());
        parent.remove(QFile::encodeName(info.fileName()));
    }
    // A copy would remove the same folder when it goes, while the other object still uses it.
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

bool isValidUtf8(const QByteArray& bytes)
{
    // Decoding replaces each invalid sequence with U+FFFD, so the way back gives other bytes: a
    // lone 0xFF returns as EF BF BD and the comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::function<void(const QString&)>& beforeUnpackingHook()
{
    // One hook for the whole process, shared by all installers; run() calls it only when it is
    // set.
    static std::function<void(const QString&)> hook;
    return hook;
}

// The archive as minizip reads it: positioned reads of one open descriptor, which stays
// open (its owner closes it). Nothing is written.
struct DescriptorStream
{
    // The position is kept here and not taken from the descriptor, whose own offset the signature
    // checker has moved by reading the same open file. `failed` lets an error be told from the end
    // of the file, as both give a short read.
    int fd = -1;
    ZPOS64_T position = 0;
    ZPOS64_T size = 0;
    bool failed = false;
};

voidpf ZCALLBACK openDescriptor(voidpf opaque, const void*, int mode)
{
    // Any mode but plain reading is refused, and so is anything but a regular file, since
    // positioned reads and the size used for seeking from the end need one. A null answer makes
    // opening the archive fail.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    struct stat status = {};
    const int fd = *static_cast<const int*>(opaque);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    return new DescriptorStream{fd, 0, ZPOS64_T(status.st_size), false};
}

uLong ZCALLBACK readDescriptor(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<DescriptorStream*>(stream);
    uLong done = 0;
    // pread may return less than was asked for, so the loop goes on until the request is filled,
    // the file ends or an error comes. An interrupted call is simply repeated.
    while (done < size) {
        const ssize_t n = ::pread(s->fd, static_cast<char*>(buffer) + done, size - done, off_t(s->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            s->failed = true;
            break;
        }
        if (n == 0)
            break;
        done += uLong(n);
        s->position += ZPOS64_T(n);
    }
    return done;
}

uLong ZCALLBACK writeDescriptor(voidpf, voidpf, const void*, uLong)
{
    // Zero bytes written tells minizip that writing failed.
    return 0;
}

ZPOS64_T ZCALLBACK tellDescriptor(voidpf, voidpf stream)
{
    return static_cast<DescriptorStream*>(stream)->position;
}

long ZCALLBACK seekDescriptor(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<DescriptorStream*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        // Positions are not tested against the size. One beyond the end makes the next read fail
        // or come back short, which minizip treats as a damaged archive.
        s->position = offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
        s->position += offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_END:
        s->position = s->size + offset;
        return 0;
    default:
        return -1;
    }
}

int ZCALLBACK closeDescriptor(voidpf, voidpf stream)
{
    // Frees only the stream's state. The descriptor belongs to the caller and stays open.
    delete static_cast<DescriptorStream*>(stream);
    return 0;
}

int ZCALLBACK descriptorError(voidpf, voidpf stream)
{
    return static_cast<DescriptorStream*>(stream)->failed ? 1 : 0;
}

// An archive open for reading from a descriptor the caller keeps open, closed when this
// goes.
class ZipReader
{
public:
    explicit ZipReader(int fd) : m_fd(fd)
    {
        zlib_filefunc64_def functions = {};
        functions.zopen64_file = &openDescriptor;
        functions.zread_file = &readDescriptor;
        functions.zwrite_file = &writeDescriptor;
        functions.ztell64_file = &tellDescriptor;
        functions.zseek64_file = &seekDescriptor;
        functions.zclose_file = &closeDescriptor;
        functions.zerror_file = &descriptorError;
        // minizip hands this pointer to openDescriptor, which takes the descriptor from it. The
        // name passed below is ignored there.
        functions.opaque = &m_fd;
        m_file = unzOpen2_64("archive", &functions);
    }
    ~ZipReader()
    {
        if (m_file)
            unzClose(m_file);
    }
    // A copy would close the same archive handle twice.
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    unzFile get() const { return m_file; }

private:
    int m_fd;
    unzFile m_file = nullptr;
};

// One entry as the archive describes it, checked.
struct Entry
{
    // The path split at its slashes: "a/b/" becomes a and b, with `folder` set.
    QList<QByteArray> components;
    bool folder = false;
};

// The entry's name and kind, or the reason it is refused.
std::optional<Entry> checkedEntry(const QByteArray& name, const unz_file_info64& info, QString* reason)
{
    if (name.isEmpty() || name.size() > OBAutoUpdateInstaller::kMaximumEntryNameBytes) {
        *reason = QStringLiteral("an empty or too long name");
        return std::nullopt;
    }
    // A NUL would end the name early in a system call, and some archivers use the backslash as a
    // separator, so the name could mean two different paths.
    if (name.contains('\0') || name.contains('\\')) {
        *reason = QStringLiteral("a NUL or a backslash in the name");
        return std::nullopt;
    }
    if (!isValidUtf8(name)) {
        *reason = QStringLiteral("a name that is not UTF-8");
        return std::nullopt;
    }
    if (name.startsWith('/')) {
        *reason = QStringLiteral("an absolute name");
        return std::nullopt;
    }
    // A Unix mode in the upper half of the external attributes says what the entry is;
    // archives made elsewhere leave its type bits empty.
    const mode_t type = mode_t(info.external_fa >> 16) & S_IFMT;
    // A symbolic link, stored for example with mode 0120777, has the type S_IFLNK and is refused,
    // as are devices and pipes. No entry can therefore plant a link that leads a later one out of
    // the folder. A type of 0 passes, and the name alone then tells a folder from a file.
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        *reason = QStringLiteral("neither a file nor a folder");
        return std::nullopt;
    }
    Entry entry;
    QByteArray path = name;
    // Either sign makes a folder: "lib/" through its slash, or "lib" through the type S_IFDIR. A
    // trailing slash together with the type of a regular file contradicts itself and is refused
    // below.
    if (path.endsWith('/')) {
        path.chop(1);
        entry.folder = true;
    }
    if (type == S_IFDIR)
        entry.folder = true;
    if (entry.folder && type == S_IFREG) {
        *reason = QStringLiteral("a file named as a folder");
        return std::nullopt;
    }
    const std::optional<QList<QByteArray>> components = platform::ConfinedFolder::components(path, false);
    if (!components || components->isEmpty()) {
        *reason = QStringLiteral("an empty, \".\" or \"..\" component");
        return std::nullopt;
    }
    entry.components = *components;
    return entry;
}

} // namespace

OBAutoUpdateInstaller::OBAutoUpdateInstaller(QString imagePath) : m_imagePath(std::move(imagePath)) {}

QString OBAutoUpdateInstaller::applicationPath() const
{
    return m_applicationPath.isEmpty() ? platform::Bundle::main().bundlePath() : m_applicationPath;
}

QString OBAutoUpdateInstaller::keyringPath()
{
    // The environment comes before the stored setting, and a variable set to nothing counts as not
    // set. If both are empty the answer is empty, and verify accepts nothing without a keyring.
    const QString fromEnvironment = qEnvironmentVariable(kKeyringEnvironment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return platform::UserDefaults::standard().stringValue(QString::fromLatin1(kKeyringDefaultsKey));
}

void OBAutoUpdateInstaller::setBeforeUnpackingHookForTesting(std::function<void(const QString&)> hook)
{
    beforeUnpackingHook() = std::move(hook);
}

OBAutoUpdateInstaller::Verification OBAutoUpdateInstaller::verify(const QString& file)
{
    // O_NONBLOCK keeps the open from hanging when the path names a pipe; the overload below then
    // refuses it as not a regular file. It refuses a failed open as well, so no test is needed
    // here.
    const platform::FileDescriptor archive(platform::retryOnInterrupt(
        [&] { return ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
    return verify(archive.get(), file + QLatin1String(".sig"));
}

OBAutoUpdateInstaller::Verification OBAutoUpdateInstaller::verify(int file, const QString& signature)
{
    // The preconditions are tested one by one before the checker starts, so that each leaves its
    // own reason. The descriptor must still stand at its beginning, because the checker reads on
    // from the current offset.
    Verification verdict;
    verdict.keyring = keyringPath();
    if (verdict.keyring.isEmpty()) {
        verdict.reason = QStringLiteral("no keyring is configured");
        return verdict;
    }
    // gpgv looks for a keyring named without a slash in its home folder, which is an empty one
    // here, so only an absolute path is taken.
    if (!verdict.keyring.startsWith(QLatin1Char('/')) || !QFileInfo(verdict.keyring).isFile()) {
        verdict.reason = QStringLiteral("the keyring is not an existing file named by an absolute path");
        return verdict;
    }
    struct stat status = {};
    if (file < 0 || ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
        !QFileInfo(signature).isFile()) {
        verdict.reason = QStringLiteral("the file or its signature is missing");
        return verdict;
    }
    const QString checker = checkerPath();
    if (checker.isEmpty()) {
        verdict.reason = QStringLiteral("the signature checker gpgv is not installed");
        return verdict;
    }
    // A home of its own, empty, so that no keyring the user keeps by default counts.
    const PrivateTemporaryFolder home;
    if (home.path().isEmpty()) {
        verdict.reason = QStringLiteral("no private folder for the checker");
        return verdict;
    }
    platform::ToolRun::Options options;
    options.timeout = kVerifyTimeout;
    options.forwardErrorOutput = false;
    options.environment = {QLatin1String("GNUPGHOME=") + home.path()};
    // The signed data is the open file, as the checker's standard input ("-").
    options.standardInput = file;
    // `--status-fd 1` sends the machine-readable lines to the output collected here. `--` ends the
    // options, so a signature path that begins with a dash is not taken for one.
    const platform::ToolRun run = platform::ToolRun::run(
        checker,
        {QStringLiteral("--status-fd"), QStringLiteral("1"), QStringLiteral("--keyring"), verdict.keyring,
         QStringLiteral("--"), signature, QStringLiteral("-")},
        options);
    verdict.statusLines = run.output;
    // Both signs are required: exit status 0 and a VALIDSIG line. The text must begin the line, so
    // the same words further along in one do not count, and a GOODSIG line alone is not enough.
    bool valid = false;
    for (const QByteArray& line : run.output.split('\n'))
        valid = valid || line.startsWith(kValidSignatureStatus);
    verdict.accepted = run.exitedWith(0) && valid;
    if (!verdict.accepted)
        verdict.reason = QStringLiteral("the signature is not a valid one of a key in the keyring");
    return verdict;
}

void OBAutoUpdateInstaller::note(const QString& name, QVariantMap details)
{
    // `details` is a copy, so the caller's map does not gain the step's name. The steps stay in
    // the order in which they were noted.
    details.insert(QStringLiteral("step"), name);
    m_steps << details;
}

bool OBAutoUpdateInstaller::unpack(int archiveFd, const platform::ConfinedFolder& mountPoint,
                                   QVariantMap& step) const
{
    // Puts the reason, and the entry's name where one is concerned, into the step and returns
    // false, so that each guard can end with a single return. Files already written stay; run()
    // removes the whole folder.
    const auto refuse = [&](const QString& reason, const QByteArray& name = {}) {
        step.insert(QStringLiteral("reason"), reason);
        if (!name.isNull())
            step.insert(QStringLiteral("entry"), QString::fromUtf8(name));
        return false;
    };
    const ZipReader archive(archiveFd);
    unz_global_info64 global;
    if (!archive.get() || unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK)
        return refuse(QStringLiteral("not a readable zip archive"));
    // The count in the archive's end record allows a quick refusal, but it is only a claim, so the
    // entries met in the loop are counted as well.
    if (global.number_entry > ZPOS64_T(kMaximumEntries))
        return refuse(QStringLiteral("too many entries"));

    QSet<QByteArray> named; // every entry's path, for duplicates
    qsizetype entries = 0;
    std::uint64_t unpacked = 0;
    std::uint64_t announced = 0;
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (int status = unzGoToFirstFile(archive.get()); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(archive.get())) {
        if (status != UNZ_OK)
            return refuse(QStringLiteral("a damaged archive"));
        if (++entries > kMaximumEntries)
            return refuse(QStringLiteral("too many entries"));
        unz_file_info64 info;
        // One byte longer than the longest name accepted.
        QByteArray name(kMaximumEntryNameBytes + 1, '\0');
        if (unzGetCurrentFileInfo64(archive.get(), &info, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return refuse(QStringLiteral("a damaged archive"));
        // size_filename is the length recorded in the archive, even when the buffer took less, so
        // a name that was cut is still seen as too long below. Cutting by length and not at the
        // first NUL leaves an embedded NUL for checkedEntry to find.
        name.truncate(qsizetype(std::min<uLong>(info.size_filename, uLong(name.size()))));
        if (info.size_filename > uLong(kMaximumEntryNameBytes))
            return refuse(QStringLiteral("an empty or too long name"), name);
        QString reason;
        const std::optional<Entry> entry = checkedEntry(name, info, &reason);
        if (!entry)
            return refuse(reason, name);
        // Built from the components, so "a/" and "a" give the same key, and a file and a folder of
        // one name count as duplicates. Names that differ in case are different ones here.
        const QByteArray path = entry->components.join('/');
        if (named.contains(path))
            return refuse(QStringLiteral("a second entry of the same name"), name);
        named.insert(path);

        // For "a/b/c.txt" this makes or opens a/b, and the entry itself is then created as "c.txt"
        // relative to that handle.
        const platform::ConfinedFolder parent =
            mountPoint.makeFolders(entry->components.mid(0, entry->components.size() - 1), kFolderMode);
        const QByteArray& last = entry->components.last();
        if (!parent.isValid())
            return refuse(QStringLiteral("its folder cannot be made"), name);
        if (entry->folder) {
            // A folder that a file's path made already is the same folder.
            const int error = parent.makeFolder(last, kFolderMode);
            const std::optional<struct stat> made = parent.status(last);
            if ((error != 0 && error != EEXIST) || !made || !S_ISDIR(made->st_mode))
                return refuse(QStringLiteral("the folder cannot be made"), name);
            // The mode given at creation is narrowed by the umask, so it is set once more
            // explicitly; the same holds for the fchmod on files below.
            if (parent.setPermissions(last, kFolderMode) != 0)
                return refuse(QStringLiteral("the folder cannot be made private"), name);
            continue;
        }

        // What the entries announce is refused before anything of it is written; what is
        // written is counted as well.
        if (info.uncompressed_size > kMaximumUnpackedBytes - announced)
            return refuse(QStringLiteral("more than the archive may unpack to"), name);
        // The test above subtracts because a sum could wrap around with a 64-bit size from the
        // archive. `announced` never exceeds the limit, so the difference cannot go below zero:
        // with a limit of 100 and 70 announced, an entry of 40 is refused, as only 30 are left.
        announced += info.uncompressed_size;
        const platform::FileDescriptor file = parent.createFile(last, kFileMode);
        if (!file.isValid())
            return refuse(QStringLiteral("the file cannot be created (%1)")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))),
                          name);
        if (::fchmod(file.get(), kFileMode) != 0)
            return refuse(QStringLiteral("the file cannot be made private"), name);
        if (unzOpenCurrentFile(archive.get()) != UNZ_OK)
            return refuse(QStringLiteral("the entry cannot be read"), name);
        for (;;) {
            // A positive answer is a number of bytes, 0 the end of the entry, and a negative one
            // an error such as damaged compressed data.
            const int read = unzReadCurrentFile(archive.get(), buffer.data(), unsigned(buffer.size()));
            if (read < 0) {
                unzCloseCurrentFile(archive.get());
                return refuse(QStringLiteral("the entry cannot be read"), name);
            }
            if (read == 0)
                break;
            // Counted as written, whatever the entry announced.
            unpacked += std::uint64_t(read);
            // The total runs over all entries and is tested before the write, so no more than the
            // limit reaches the disk even when the announced sizes were too small.
            if (unpacked > kMaximumUnpackedBytes) {
                unzCloseCurrentFile(archive.get());
                return refuse(QStringLiteral("more than the archive may unpack to"), name);
            }
            if (!platform::writeFully(file.get(), buffer.constData(), size_t(read))) {
                unzCloseCurrentFile(archive.get());
                return refuse(QStringLiteral("the file cannot be written"), name);
            }
        }
        // minizip compares the checksum only when an entry read to its end is closed. The file is
        // already written by then, so its content counts only after this test.
        if (unzCloseCurrentFile(archive.get()) != UNZ_OK)
            return refuse(QStringLiteral("the entry's checksum does not match"), name);
    }
    step.insert(QStringLiteral("entries"), entries);
    return true;
}

int OBAutoUpdateInstaller::run()
{
    // A second run starts with an empty record.
    m_steps.clear();
    // Logs the reason and gives the result to return. The early returns below use both; step 5
    // uses it only for the log.
    const auto aborted = [](const QString& reason) {
        platform::systemLog(QStringLiteral("Update not installed: %1").arg(reason));
        return kInstallAborted;
    };

    // 1. Nothing of an archive is looked into before its signature is accepted. It is opened
    // once: what is checked is what is unpacked.
    const platform::FileDescriptor archive(platform::retryOnInterrupt([&] {
        return ::open(QFile::encodeName(m_imagePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }));
    const Verification verdict = verify(archive.get(), m_imagePath + QLatin1String(".sig"));
    // The keyring is noted for a refusal too, so the record shows which one was consulted.
    QVariantMap verified{{QStringLiteral("accepted"), verdict.accepted},
                         {QStringLiteral("keyring"), verdict.keyring}};
    if (!verdict.accepted)
        verified.insert(QStringLiteral("reason"), verdict.reason);
    note(QStringLiteral("verified"), verified);
    if (!verdict.accepted)
        return aborted(verdict.reason);

    // 2. The mount point: a private folder of its own in the volumes folder.
    const QString volumesPath = QDir::cleanPath(VTRLDiskImage().volumesDirectoryURL().toLocalFile());
    if (!platform::FileOperations::createPrivateDirectories(volumesPath))
        return aborted(QStringLiteral("the volumes folder cannot be made"));
    const platform::ConfinedFolder volumes = platform::ConfinedFolder::openRoot(volumesPath);
    // A fresh name for each run. Unlike in unpack, a folder that already exists is an error here,
    // so the tool never meets the leavings of another run.
    const QByteArray name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    if (const int error = volumes.makeFolder(name, kFolderMode))
        return aborted(QStringLiteral("the mount point cannot be made (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
    const QString mountPath = volumes.pathOf(name);
    {
        // This handle and `update` go out of scope at the end of the block, before the folder is
        // removed in step 6.
        const platform::ConfinedFolder mountPoint = volumes.openFolder({name});

        // 3. The archive's entries, each under every guard.
        QVariantMap unpacked{{QStringLiteral("mountPoint"), mountPath}};
        // Called after the signature was accepted and before the first entry is read, so a test
        // can change what lies at the archive's path in just that interval.
        if (beforeUnpackingHook())
            beforeUnpackingHook()(m_imagePath);
        const bool whole = mountPoint.isValid() && unpack(archive.get(), mountPoint, unpacked);
        unpacked.insert(QStringLiteral("ok"), whole);
        note(QStringLiteral("unpacked"), unpacked);

        // 4. The tool must be a plain file, the marker must be there.
        const platform::ConfinedFolder update =
            whole ? mountPoint.openFolder({QByteArray(kUpdateFolderName)}) : platform::ConfinedFolder();
        const std::optional<struct stat> tool = update.status(kToolName);
        const bool toolFound = tool && S_ISREG(tool->st_mode);
        if (whole)
            note(QStringLiteral("tool found"), {{QStringLiteral("found"), toolFound}});
        // The marker only has to exist; its kind and content are not looked at. It is sought only
        // once the tool is found, and each finding is noted only if the one before was good, so
        // the record ends at the first thing that is absent.
        const bool markerFound = toolFound && update.status(kMarkerName).has_value();
        if (toolFound)
            note(QStringLiteral("marker found"), {{QStringLiteral("found"), markerFound}});

        // 5. The only item ever made executable, run and waited for.
        if (!whole) {
            // From the moment the folder exists, a failure is logged but does not return, so that
            // the removal below still takes place.
            aborted(unpacked.value(QStringLiteral("reason")).toString());
        } else if (!markerFound) {
            aborted(QStringLiteral("the archive carries no installer tool or no marker"));
        } else if (update.setPermissions(kToolName, kToolMode) != 0) {
            aborted(QStringLiteral("the installer tool cannot be made executable"));
        } else {
            // The order is the tool's interface: the application to replace, this process's id,
            // the mount point and the archive. The tool comes with the update, so a change here
            // has to suit the tools in the archives.
            const QStringList arguments{applicationPath(),
                                        QString::number(QCoreApplication::applicationPid()), mountPath,
                                        m_imagePath};
            platform::ToolRun::Options options;
            options.timeout = kToolTimeout;
            options.maximumOutput = 0;
            const platform::ToolRun ran =
                platform::ToolRun::run(update.pathOf(kToolName), arguments, options);
            // The status is an empty value when the tool left no exit status. It is recorded here
            // only and does not alter what run() returns.
            note(QStringLiteral("tool run"),
                 {{QStringLiteral("arguments"), arguments},
                  {QStringLiteral("status"), ran.exitStatus ? QVariant(*ran.exitStatus) : QVariant()}});
        }
    }

    // 6. The stand-in for detaching: the folder goes, no link in it followed.
    const bool removed = volumes.remove(name) == 0;
    // Every path that made the folder comes through here. A removal that fails shows only in this
    // step, as nothing is logged for it.
    note(QStringLiteral("removed"),
         {{QStringLiteral("mountPoint"), mountPath}, {QStringLiteral("ok"), removed}});
    return kInstallAborted;
}
