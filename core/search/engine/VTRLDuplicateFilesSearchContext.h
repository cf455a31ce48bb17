#pragma once

#include "core/search/engine/VTRLPathInfo.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VTRLDuplicatesGroup;
class VTRLIconCache;

// What one run of the duplicate-files search keeps: the three stage maps from a
// fingerprint to the infos that share it (in the order they entered, so the first of a
// full-hash list is the founding item of its group), the groups made so far by full
// hash, the run's cancel flag and the icon cache.
//
// Plain files take the first two stages by numbers: their size, then their size with
// the digest of their first bytes (FilePrefix). Most files of a tree share neither with
// another file, and such a file never needs an info: a size or prefix seen once keeps
// just the file's path, as bytes in a store that only grows (its folder once, then each
// name with the folder's number), until a second file with it arrives. Files that share
// both are compared byte for byte with the founders of the contents met so far under
// their prefix (PrefixContents), kept as their paths, rather than hashed: a pair is read
// once each, and files that part early are read no further. A prefix with many
// different contents goes over to the full-hash map, which packages take too (by
// identifier and preliminary hash, through the text-keyed maps).
//
// It lives for one run; nothing in it is reused by the next. The infos in its maps hold
// the context, so the run ends with clear(), or neither ever goes. Used on the search's
// thread only; the flag it points at is written by other threads and only ever polled.
class VTRLDuplicateFilesSearchContext
{
public:
    using InfoList = std::vector<VTRLPathInfoPtr>;
    using StageMap = std::unordered_map<QString, InfoList>;
    // A path kept in the store: storePath() makes one, storedPath() reads it.
    using StoredPath = const char*;
    using LoneSizeMap = std::unordered_map<quint64, StoredPath>;

    // A plain file's size and the first half of the MD5 of its first bytes
    // (VTRLFileInfo::kPreliminaryBytes). Nearly every file waits with one, so it is kept
    // short: files whose first bytes differ share it with odds of one in 2^64, and are
    // then told apart by their comparison, as files that differ further on are.
    struct FilePrefix
    {
        quint64 size = 0;
        std::array<unsigned char, 8> digest{};
        bool operator==(const FilePrefix&) const = default;
    };
    struct FilePrefixHash
    {
        size_t operator()(const FilePrefix& prefix) const noexcept
        {
            size_t head = 0;
            std::memcpy(&head, prefix.digest.data(), sizeof head);
            return head ^ (prefix.size * 0x9E3779B97F4A7C15ull);
        }
    };

    // Prefix -> the path of the one file with it met so far. Nearly every file of a tree
    // waits here once, so an entry is a slot of four bytes (open addressing, linear
    // probing, at most three quarters full) that numbers its record: the prefix and the
    // stored path, in blocks that never move.
    class LonePrefixTable
    {
    public:
        size_t size() const { return m_count; }
        // The path kept for the prefix, which is forgotten; null when none is kept.
        StoredPath take(const FilePrefix& prefix);
        // Keeps a path for a prefix that has none.
        void insert(const FilePrefix& prefix, StoredPath path);

    private:
        struct Record
        {
            FilePrefix prefix;
            StoredPath path;
        };
        // A slot holds its record's number plus one; a record taken is not made again.
        static constexpr std::uint32_t kEmpty = 0;
        static constexpr size_t kRecordsPerBlock = 4096;

        const Record& record(std::uint32_t held) const
        {
            const size_t number = held - 1;
            return m_records[number / kRecordsPerBlock][number % kRecordsPerBlock];
        }
        size_t homeOf(const FilePrefix& prefix) const
        {
            return FilePrefixHash{}(prefix) & (m_slots.size() - 1);
        }
        void place(std::uint32_t held);

        std::vector<std::uint32_t> m_slots; // a power of two of them, or none
        std::vector<std::unique_ptr<Record[]>> m_records;
        size_t m_made = 0; // records made, taken ones included
        size_t m_count = 0;
    };

    // The distinct contents found so far among the files of one prefix: the file each was
    // first met in (the founder) and the group of its copies once one was found.
    struct FileContents
    {
        QByteArray founderPath; // native
        std::shared_ptr<VTRLDuplicatesGroup> group;
        bool readable = true; // false: the founder changed or went away, joined no more
    };
    // The contents of one prefix, or `hashed` once they were too many to compare each new
    // file with: its files then go through the full-hash map like packages.
    struct PrefixContents
    {
        std::vector<FileContents> contents;
        bool hashed = false;
    };
    using PrefixContentsMap = std::unordered_map<FilePrefix, PrefixContents, FilePrefixHash>;

    VTRLDuplicateFilesSearchContext() = default;
    VTRLDuplicateFilesSearchContext(const VTRLDuplicateFilesSearchContext&) = delete;
    VTRLDuplicateFilesSearchContext& operator=(const VTRLDuplicateFilesSearchContext&) = delete;

    // Identifier -> infos, preliminary hash -> infos, full hash -> infos.
    StageMap& map() { return m_map; }
    // The first two stages of plain files: the sizes that two files or more have; size ->
    // the path of the one file of that size met so far; prefix -> the path of the one file
    // with it met so far.
    std::unordered_set<quint64>& sharedSizes() { return m_sharedSizes; }
    LoneSizeMap& loneSizes() { return m_loneSizes; }
    LonePrefixTable& lonePrefixes() { return m_lonePrefixes; }
    // Keeps the path of the first file met with a prefix (none is kept for it yet).
    void keepLonePrefix(const FilePrefix& prefix, StoredPath path);
    // The third stage of plain files: prefix -> the distinct contents of its files, for the
    // prefixes that two files or more have.
    PrefixContentsMap& prefixContents() { return m_prefixContents; }
    // A copy of the path that lives as long as the context, and the path it holds.
    StoredPath storePath(std::string_view path);
    std::string storedPath(StoredPath stored) const;
    // Once no more plain files come: drops the first three stages of plain files and the
    // paths they kept.
    void releaseFileStages();
    // At the run's end: drops everything the run kept but its groups, which live on in the
    // results.
    void clear();

    StageMap& preliminaryHashMap() { return m_preliminaryHashMap; }
    StageMap& hashMap() { return m_hashMap; }
    // The stage map of a fingerprint.
    StageMap& stageMap(VTRLPathInfo::Fingerprint which);
    // Full hash -> the group made for it.
    std::unordered_map<QString, std::shared_ptr<VTRLDuplicatesGroup>>& groupMap() { return m_groupMap; }

    // The run's cancel flag (the controller's); may be null (never cancelled).
    const std::atomic<bool>* canceled() const { return m_canceled; }
    void setCanceled(const std::atomic<bool>* canceled) { m_canceled = canceled; }
    bool isCancelled() const { return m_canceled && m_canceled->load(std::memory_order_relaxed); }

    std::shared_ptr<VTRLIconCache> iconCache() const { return m_iconCache; }
    void setIconCache(std::shared_ptr<VTRLIconCache> iconCache) { m_iconCache = std::move(iconCache); }

    // Where a plain file's digest of its first bytes comes from: read on the spot, or
    // handed over by readers that read it ahead (PrefixDigestReaders). nullopt: unreadable.
    using PrefixDigestSource =
        std::function<std::optional<QString>(std::string_view nativePath, quint64 size)>;
    void setPrefixDigestSource(PrefixDigestSource source) { m_prefixDigestSource = std::move(source); }
    std::optional<QString> prefixDigestOfFile(std::string_view nativePath, quint64 size) const;

    // How an item joins a group: at once, or handed to the thread that makes the members of
    // the run's groups in the order they were found (the search's member thread).
    using DuplicateSink =
        std::function<void(const std::shared_ptr<VTRLDuplicatesGroup>& group, const QUrl& url)>;
    void setDuplicateSink(DuplicateSink sink) { m_duplicateSink = std::move(sink); }
    void addDuplicate(const std::shared_ptr<VTRLDuplicatesGroup>& group, const QUrl& url) const;

private:
    // Paths are stored in blocks of this many bytes (a longer one gets a block of its own):
    // the store never moves what it holds and wastes less than a path's length per block.
    static constexpr size_t kPathBlockBytes = 256 * 1024;

    StageMap m_map;
    std::unordered_set<quint64> m_sharedSizes;
    LoneSizeMap m_loneSizes;
    LonePrefixTable m_lonePrefixes;
    PrefixContentsMap m_prefixContents;
    // A stored path is its folder's number (kNoFolder: the path is all name), then the
    // name, NUL-terminated; a folder is stored once, as its path. Most files of a tree
    // share a size with another, so most paths are kept, and their folders are most of
    // their length.
    static constexpr std::uint32_t kNoFolder = UINT32_MAX;
    std::uint32_t folderNumber(std::string_view folder);
    char* storeBytes(size_t count);
    std::vector<std::unique_ptr<char[]>> m_pathBlocks;
    size_t m_pathBlockUsed = 0;                       // in the last block
    std::vector<std::unique_ptr<char[]>> m_longPaths; // each longer than a block
    std::vector<std::string_view> m_folders;          // by number, into the blocks
    std::unordered_map<std::string_view, std::uint32_t> m_folderNumbers;
    std::uint32_t m_lastFolder = kNoFolder; // the walk meets a folder's files together
    StageMap m_preliminaryHashMap;
    StageMap m_hashMap;
    std::unordered_map<QString, std::shared_ptr<VTRLDuplicatesGroup>> m_groupMap;
    const std::atomic<bool>* m_canceled = nullptr;
    std::shared_ptr<VTRLIconCache> m_iconCache;
    PrefixDigestSource m_prefixDigestSource;
    DuplicateSink m_duplicateSink;
};
