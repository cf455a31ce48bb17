#pragma once

#include "core/archives/VTRLArchiveRecords.h"
#include "core/archives/VTRLDirectoryEntry.h"
#include "core/archives/VTRLFileEntry.h"
#include "core/archives/VTRLLinkEntry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class VTRLArchiveDelegate;

namespace platform {
class ConfinedFolder;
}

namespace VTRLArchivePieces {
class Deflater;
class Inflater;
class OrderedOutput;
class ReadAhead;
struct StreamRead;
class Workers;
} // namespace VTRLArchivePieces

// An archive of removed items (a ".vxa" file): whole files, folders, aliases and
// symbolic links with their owner, group, mode, extended attributes, resource fork
// and, at the top level, their icon.
//
// One object reads an archive once (load()), restores its entries (convert(),
// extractEntries()), or writes the items of contentURLs() into a new archive
// (writeFilesAndInfo()). Work runs on the caller's thread, one operation at a time;
// cancel() may come from any thread and is final. The pieces of file contents are
// deflated and inflated on workers, one for each core the process may use, while the
// caller's thread reads, writes and reports in order: the archive written, and the
// items restored, are the same bytes whatever the number of workers.
//
// Everything read from the file is checked before it is used: a damaged or crafted
// archive yields fewer entries, never a crash, a write outside the destination, or
// damage restored as if it were data. Each field is read up to what its use needs and
// the entries keep a bounded total (VTRLArchiveRecords.h), so loading costs time and
// memory in proportion to the file.
class VTRLArchive
{
public:
    using EntryList = QList<std::shared_ptr<VTRLPathEntry>>;

    VTRLArchive();
    // Keeps the URL; nothing is read yet.
    explicit VTRLArchive(const QUrl& url);
    ~VTRLArchive();
    VTRLArchive(const VTRLArchive&) = delete;
    VTRLArchive& operator=(const VTRLArchive&) = delete;

    // Writes contentURLs() to archiveURL(), replacing the file. `info` is stored as the
    // archive information (an empty dictionary when nullopt). The delegate, which may be
    // null, hears archiveDidcompressEntry on the main thread.
    //
    // The archive is written under a working name beside archiveURL() and renamed into
    // place only when whole. An item that cannot be read (a file that does not open, a
    // folder that cannot be listed, anything but a file, folder or link) is left out
    // and listed in leftOutItems(); the others are kept. True when every item is in the
    // archive. False when items were left out (the archive of the others is in place),
    // and when there is no URL or content, no item could be stored, the file cannot be
    // written, or the write was cancelled: then whatever was at archiveURL() stays as it
    // was, no other file is left, and writeError() says why.
    bool writeFilesAndInfo(const std::optional<QVariantMap>& info,
                           const std::shared_ptr<VTRLArchiveDelegate>& delegate);

    // An item the last write left out, and the errno of the refusal.
    struct LeftOutItem
    {
        QUrl url;
        int error = 0;
    };
    // The items the last writeFilesAndInfo() left out, in the order it met them.
    QList<LeftOutItem> leftOutItems() const { return m_leftOutItems; }
    // Why the last writeFilesAndInfo() wrote no archive: an errno (ECANCELED after a
    // cancel, EINVAL without URL or content, else that of the refusal); 0 when it did.
    int writeError() const { return m_writeError; }

    // Reads the archive once. Does nothing without a URL, when already loaded, or when
    // the file is not an archive. A damaged file keeps the entries read before the damage.
    void load();

    // Restoring. Each entry is written beneath its folder and nowhere else: entries whose
    // names are empty, "." or "..", paths that meet a link, and places taken by anything
    // but the item being replaced are refused and skipped. A top-level item takes its
    // place only when whole; what was there goes to the Trash of this process's user
    // (when it cannot, it stays and the entry is not restored; the system log says
    // why). Links are made after every other entry. Nothing asks for administrator
    // rights.

    // Creates each missing folder on the URL's path (as the user).
    void createDirectoryAtURLIfNecessary(const QUrl& url);
    // A working location in the temporary folder that does not exist yet.
    QUrl tempURL() const;
    // Restores entries[i] into folders[i] (the same number of each). The delegate, which
    // may be null, hears archiveDidUncompressEntry on the main thread for every file and
    // link.
    void extractEntries(const EntryList& entries, const QList<QUrl>& toDirectoriesAtURLs,
                        const std::shared_ptr<VTRLArchiveDelegate>& delegate);
    // Restores every top-level entry below `destination`, under the folder path it had
    // when it was archived (/Users/u/a.plist into D becomes D/Users/u/a.plist).
    void convert(const QUrl& destination);

    // Stops loading, writing and extracting at their next check; never cleared.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }

    // How many workers deflate and inflate pieces: 0 (the default) follows the cores
    // this process may run on; 1 codes every piece on the caller's thread.
    void setWorkerCount(int count) { m_workerCount = count; }
    int workerCount() const;

    void addURLs(const QList<QUrl>& urls);
    void removeURLs(const QList<QUrl>& urls);
    // The items to write, sorted by path.
    QList<QUrl> contentURLs() const;
    // The url of every given entry and, recursively, of everything inside the given
    // directory entries, each once, depth first.
    QList<QUrl> targetURLsOfEntries(const EntryList& entries) const;

    QUrl archiveURL() const { return m_archiveURL; }
    // The top-level entries in the order the archive lists them; empty before load().
    EntryList entries() const { return m_topLevelEntries; }
    QVariantMap archiveInfo() const { return m_archiveInfo; }
    bool loaded() const { return m_loaded; }

    // Reads up to `length` bytes; 0 without reading at the end of the stream.
    static qint64 readData(void* buffer, qint64 length, std::FILE* file);
    // Reads the 8-byte header; true when at least one byte was read.
    static bool readArchiveHeader(VTRLArchiveHeader* header, std::FILE* file);
    // "vxa" up to the first NUL (so the fourth byte is NUL) and version 1 exactly.
    static bool isArchiveHeaderValid(const VTRLArchiveHeader& header);
    // True when the file opens and starts with a valid header.
    static bool canOpenArchiveAtURL(const QUrl& url);

    // Sums over directory entries: every file and link counts 1, folders nothing.
    static quint64 countEntries(const EntryList& entries);

private:
    // Closes an archive file however its reader leaves.
    struct FileCloser
    {
        void operator()(std::FILE* file) const
        {
            if (file)
                std::fclose(file);
        }
    };
    using FilePointer = std::unique_ptr<std::FILE, FileCloser>;
    // The archive file at url opened for reading; null when it cannot be.
    static FilePointer openForReading(const QUrl& url);

    using Output = VTRLArchivePieces::OrderedOutput;
    struct LinkRecord;
    using LinkTable = QList<LinkRecord>;
    // What a data block read gives: `ok` false means the file's structure is broken (the
    // reader stops); `data` is nullopt when the block was intact but did not inflate.
    struct Block
    {
        bool ok = false;
        std::optional<QByteArray> data;
    };

    // Primitives of the format.
    bool writeData(const void* data, qint64 length, Output* output);
    bool skipDataBlockInFile(std::FILE* file);
    QByteArray compressBuffer(const char* buffer, qint64 length);
    bool uncompressBuffer(const char* buffer, qint64 length, char* intoBuffer, qint64 withLength);
    bool writeEmptyDataInfoToFile(Output* output);
    // A stream block of what `read` gives until a short read. `expected`, the length the
    // source is expected to have (-1 when unknown), only sizes the first buffer: a source
    // longer than it is still read whole.
    bool compressDataFromFile(const std::function<qint64(char*, qint64)>& read, Output* output,
                              qint64 expected = -1);
    bool uncompressDataFromFile(std::FILE* file, const std::function<bool(const char*, qint64)>& write,
                                qint64 maxTotal = -1);
    // Reading a stream block step by step: its head, then one piece at a time, handed
    // to the workers (or, with `here`, inflated at once when it is the stream's only
    // piece). False, with the stream marked broken, when a check fails.
    bool beginStream(VTRLArchivePieces::StreamRead* stream, std::FILE* file);
    bool readPiece(VTRLArchivePieces::StreamRead* stream, std::FILE* file,
                   VTRLArchivePieces::Workers* workers, bool here);
    // Reads the streams of the files to come ahead, while `inFlight` pieces of the one
    // being written (inflating to `inFlightBytes`) are on their way, as far as the
    // workers' bounds allow.
    void readAhead(std::FILE* file, int inFlight, qint64 inFlightBytes);
    // A data block of at most maxLength inflated bytes: a longer one is skipped and reads
    // as one that did not inflate. While an archive loads, what a `kept` block holds
    // counts against kMaxKeptLength; a block beyond what is left breaks the reading.
    Block readCompressedDataIntoBuffer(std::FILE* file, qint64 maxLength, bool kept);
    template <typename T> bool readNumber(T* value, std::FILE* file);
    bool writeCompressedData(const char* data, qint64 length, Output* output);
    template <typename T> bool writeNumber(T value, Output* output);
    static qint64 sizeOfString(const QString& string);
    bool writeString(const QByteArray& utf8, Output* output);
    bool readString(QByteArray* string, qint64 maxLength, std::FILE* file);
    static qint64 sizeOfFile(std::FILE* file);
    qint64 bytesLeft(std::FILE* file) const;
    bool writeArchiveHeaderToFile(Output* output);
    bool writeChunkHeaderOfType(qint32 type, Output* output, quint32* currentChunkID,
                                quint32* written = nullptr);
    static bool readChunkHeader(VTRLChunkHeader* header, std::FILE* file);

    // Chunk writers and readers.
    bool writePathInfoForURL(const QString& path, Output* output, quint32* currentChunkID);
    bool readPathInfo(VTRLPathInfoRecord* info, std::FILE* file);
    bool writeFileInfo(const VTRLFileInfoRecord& info, Output* output, quint32* currentChunkID);
    bool readFileInfo(VTRLFileInfoRecord* info, std::FILE* file);
    bool writeDirectoryInfo(const VTRLDirectoryInfo& info, Output* output, quint32* currentChunkID);
    bool readDirectoryInfo(VTRLDirectoryInfo* info, std::FILE* file);
    bool writeTopLevelFileChunkIDList(const VTRLTopLevelChunkIDList& list, Output* output,
                                      quint32* currentChunkID);
    bool readTopLevelFileChunkIDList(VTRLTopLevelChunkIDList* list, std::FILE* file);
    bool readIDList(quint32 count, QList<quint32>* IDs, std::FILE* file);
    bool writeArchiveInfo(const QVariantMap& info, Output* output, quint32* currentChunkID);
    bool readArchiveInfoFromFile(std::FILE* file);
    bool writeLinkInfoWithURL(const QString& path, Output* output, quint32* currentChunkID);
    bool readLinkInfo(VTRLLinkInfo* info, std::FILE* file);
    bool writeIconPlaceholderToFile(Output* output, quint32* currentChunkID);
    bool writeIconForURL(const QString& path, Output* output, quint32* currentChunkID);
    bool readIconFromFile(QImage* icon, std::FILE* file);
    bool writeExtendedAttributesForURL(const QString& path, Output* output, quint32* currentChunkID);
    bool readExtendedAttributesFromFile(std::optional<QVariantMap>* attributes, std::FILE* file);
    // Stores the fork of the item at path (links followed); an empty path stores none.
    bool writeResourceForkOfURL(const QString& path, Output* output, quint32* currentChunkID);
    // The chunks every entry carries after its own: path info, resource fork (that of
    // forkSource: the item itself, or what a link points to), extended attributes and
    // icon (the item's own at level 0, a placeholder below).
    bool writeItemInfoForURL(const QString& path, const QString& forkSource, int level, Output* output,
                             quint32* currentChunkID);

    // Writing. The entry writers answer the entry's ID, kItemFailed when the archive
    // cannot be written on (the write ends), or kItemLeftOut for an item that could not
    // be read and was left out before anything of it was written.
    static constexpr qint64 kItemFailed = -1;
    static constexpr qint64 kItemLeftOut = -2;
    void leaveOut(const QString& path, int error);
    void notifyDelegate(VTRLProgressInfo* progressInfo);
    // Counts one processed item once everything written before it is in the file.
    bool countWhenWritten(Output* output, VTRLProgressInfo* progressInfo);
    quint64 countFiles(const QList<QUrl>& urls) const;
    qint64 writeLinkWithURL(const QString& path, Output* output, quint32* currentChunkID,
                            VTRLTopLevelChunkIDList* topLevel, int level, VTRLProgressInfo* progressInfo);
    qint64 writeFileWithURL(const QString& path, Output* output, quint32* currentChunkID,
                            VTRLTopLevelChunkIDList* topLevel, int level, VTRLProgressInfo* progressInfo);
    qint64 writeDirectoryWithURL(const QString& path, Output* output, quint32* currentChunkID,
                                 VTRLTopLevelChunkIDList* topLevel, int level,
                                 VTRLProgressInfo* progressInfo);
    qint64 writeItemWithURL(const QString& path, Output* output, quint32* currentChunkID,
                            VTRLTopLevelChunkIDList* topLevel, int level, VTRLProgressInfo* progressInfo);

    // Reading.
    bool updatePathEntry(VTRLPathEntry* entry, std::FILE* file);
    std::shared_ptr<VTRLFileEntry> readFileEntryFromFile(std::FILE* file, const VTRLChunkHeader& chunkHeader);
    std::shared_ptr<VTRLDirectoryEntry> readDirectoryEntryFromFile(std::FILE* file,
                                                                   const VTRLChunkHeader& chunkHeader);
    std::shared_ptr<VTRLLinkEntry> readLinkEntryFromFile(std::FILE* file, const VTRLChunkHeader& chunkHeader);
    void buildFileHierarchyForDirectoryEntry(const std::shared_ptr<VTRLDirectoryEntry>& directory,
                                             const QHash<quint32, std::shared_ptr<VTRLPathEntry>>& entryMap,
                                             QSet<quint32>* used, int depth);
    void buildFileHierarchyFromEntryMap(const QHash<quint32, std::shared_ptr<VTRLPathEntry>>& entryMap,
                                        const VTRLTopLevelChunkIDList& topLevelFileChunkIDList);

    // Extracting.
    // Restores the entry's resource fork on the item. False when its block is damaged
    // or the fork cannot be kept (larger than one attribute holds, or refused by the
    // file system); the last two say so in the system log.
    bool writeResourceForkForEntry(const VTRLPathEntry& entry, const platform::ConfinedFolder& folder,
                                   const QByteArray& name, std::FILE* file);
    void setExtendedAttributesForEntry(const VTRLPathEntry& entry, const platform::ConfinedFolder& folder,
                                       const QByteArray& name);
    void setOwnerAndPermissionsForEntry(const VTRLPathEntry& entry, const platform::ConfinedFolder& folder,
                                        const QByteArray& name);
    // True when the entry's item is in place (a link: recorded).
    bool extractEntry(const std::shared_ptr<VTRLPathEntry>& entry, const platform::ConfinedFolder& folder,
                      const QList<QByteArray>& folderComponents, LinkTable* links, std::FILE* file,
                      VTRLProgressInfo* progressInfo, int depth);
    void extractLinkEntries(const LinkTable& links, std::FILE* file,
                            const std::shared_ptr<VTRLPathEntry>& extractedEntry,
                            const platform::ConfinedFolder& root, VTRLProgressInfo* progressInfo);
    struct Target;
    void extractTargets(const EntryList& entries, const QList<Target>& targets,
                        const std::shared_ptr<VTRLArchiveDelegate>& delegate);
    void countProcessed(VTRLProgressInfo* progressInfo, quint64 count = 1);

    // Who restored items belong to, looked up once per extraction.
    struct Owners
    {
        uid_t consoleUserID = 0;
        gid_t staffGroupID = 0;
        QHash<quint32, QString> groupNames;
    };
    Owners m_owners;

    QUrl m_archiveURL;
    QList<QUrl> m_contentURLs;
    EntryList m_topLevelEntries;
    QVariantMap m_archiveInfo;
    bool m_loaded = false;
    std::atomic<bool> m_cancel{false};
    QList<LeftOutItem> m_leftOutItems;
    int m_writeError = 0;

    int m_workerCount = 0;
    // The caller's thread's coders of single blocks, reused across blocks.
    std::unique_ptr<VTRLArchivePieces::Deflater> m_deflater;
    std::unique_ptr<VTRLArchivePieces::Inflater> m_inflater;
    // The workers of an extraction and the streams it reads ahead, while it runs.
    std::unique_ptr<VTRLArchivePieces::Workers> m_workers;
    std::unique_ptr<VTRLArchivePieces::ReadAhead> m_readAhead;
    // Length of the archive file being read, measured once when it is opened.
    qint64 m_readLength = -1;
    // While loading: what the entries may still keep (see kMaxKeptLength); -1 otherwise.
    qint64 m_keptBudget = -1;
    QByteArray m_compressedBuffer;
};
