/*
 * Keeps the tables of a duplicates run, with the paths of waiting files packed tightly. storePath
 * writes a path into a shared block as a folder number and a name, so a folder's text is stored
 * once for its files, and storedPath joins the two again. Prefixes met once sit in an
 * open-addressed table of record numbers, from which take removes them. Stored paths and the
 * folder views point into the blocks, so they are valid only until releaseFileStages, which drops
 * them together.
 */
#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"

#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/search/engine/VTRLFileInfo.h"

#include <algorithm>
#include <cstring>

VTRLDuplicateFilesSearchContext::StageMap&
VTRLDuplicateFilesSearchContext::stageMap(VTRLPathInfo::Fingerprint which)
{
    switch (which) {
    case VTRLPathInfo::Fingerprint::Identifier:
        break;
    case VTRLPathInfo::Fingerprint::PreliminaryMD5Hash:
        return m_preliminaryHashMap;
    case VTRLPathInfo::Fingerprint::MD5Hash:
        return m_hashMap;
    }
    return m_map;
}

namespace {

// Empties a container and gives its memory back (clear() keeps a table's buckets).
template <class Container> void release(Container& container)
{
    Container().swap(container);
}

} // namespace

char* VTRLDuplicateFilesSearchContext::storeBytes(size_t count)
{
    if (count > kPathBlockBytes) {
        m_longPaths.push_back(std::make_unique_for_overwrite<char[]>(count));
        return m_longPaths.back().get();
    }
    // What is left of a block too full for the request stays unused. Growing the vector moves only
    // the owning pointers, so addresses handed out earlier remain valid.
    if (m_pathBlocks.empty() || kPathBlockBytes - m_pathBlockUsed < count) {
        m_pathBlocks.push_back(std::make_unique_for_overwrite<char[]>(kPathBlockBytes));
        m_pathBlockUsed = 0;
    }
    char* const bytes = m_pathBlocks.back().get() + m_pathBlockUsed;
    m_pathBlockUsed += count;
    return bytes;
}

std::uint32_t VTRLDuplicateFilesSearchContext::folderNumber(std::string_view folder)
{
    // Files of one folder tend to come in a row, and this spares them the table lookup.
    if (m_lastFolder != kNoFolder && m_folders[m_lastFolder] == folder)
        return m_lastFolder;
    auto found = m_folderNumbers.find(folder);
    if (found == m_folderNumbers.end()) {
        // kNoFolder marks a record without a folder and cannot be a number itself. Once the
        // numbers run out, storePath keeps the whole path instead.
        if (m_folders.size() >= kNoFolder)
            return kNoFolder;
        // The map key and the m_folders entry both view this copy, since the caller's text may not
        // outlive the call.
        char* const copy = storeBytes(folder.size());
        std::memcpy(copy, folder.data(), folder.size());
        const std::string_view stored(copy, folder.size());
        found = m_folderNumbers.emplace(stored, std::uint32_t(m_folders.size())).first;
        m_folders.push_back(stored);
    }
    m_lastFolder = found->second;
    return m_lastFolder;
}

VTRLDuplicateFilesSearchContext::StoredPath VTRLDuplicateFilesSearchContext::storePath(std::string_view path)
{
    const size_t slash = path.rfind('/');
    // For "/a/b/c.txt" the record is the number of "/a/b", then "c.txt" and a zero byte: 4 + 5 + 1
    // = 10 bytes. For "/c.txt" the folder is the empty text, and joining with a slash gives the
    // path back.
    std::uint32_t folder = slash == std::string_view::npos ? kNoFolder : folderNumber(path.substr(0, slash));
    const std::string_view name = folder == kNoFolder ? path : path.substr(slash + 1);
    char* const record = storeBytes(sizeof folder + name.size() + 1);
    // Records start at any byte of a block, so the number is copied rather than written through a
    // pointer that might be misaligned.
    std::memcpy(record, &folder, sizeof folder);
    std::memcpy(record + sizeof folder, name.data(), name.size());
    record[sizeof folder + name.size()] = '\0';
    return record;
}

std::string VTRLDuplicateFilesSearchContext::storedPath(StoredPath stored) const
{
    std::uint32_t folder = kNoFolder;
    std::memcpy(&folder, stored, sizeof folder);
    const std::string_view name(stored + sizeof folder);
    if (folder == kNoFolder)
        return std::string(name);
    const std::string_view in = m_folders[folder];
    std::string path;
    path.reserve(in.size() + 1 + name.size());
    path.append(in).append(1, '/').append(name);
    return path;
}

void VTRLDuplicateFilesSearchContext::keepLonePrefix(const FilePrefix& prefix, StoredPath path)
{
    m_lonePrefixes.insert(prefix, path);
}

VTRLDuplicateFilesSearchContext::StoredPath
VTRLDuplicateFilesSearchContext::LonePrefixTable::take(const FilePrefix& prefix)
{
    if (m_slots.empty())
        return nullptr;
    // The mask works only while the slot count is a power of two, which insert ensures by starting
    // at 1024 and doubling.
    const size_t mask = m_slots.size() - 1;
    size_t slot = homeOf(prefix);
    // The search ends because insert keeps at least a quarter of the slots empty.
    while (m_slots[slot] != kEmpty && !(record(m_slots[slot]).prefix == prefix))
        slot = (slot + 1) & mask;
    if (m_slots[slot] == kEmpty)
        return nullptr;
    const StoredPath path = record(m_slots[slot]).path;
    // The records after the hole that may sit there move up into it, so that every record
    // stays reachable from its home slot without marks for removed ones.
    size_t hole = slot;
    for (size_t next = (slot + 1) & mask; m_slots[next] != kEmpty; next = (next + 1) & mask) {
        const size_t home = homeOf(record(m_slots[next]).prefix);
        // Distances are counted round the end of the table. With the hole at 5 and a record at 7,
        // a home of 4 gives 3 >= 2 and the record moves; a home of 6 gives 1 >= 2, and it stays,
        // as slot 5 lies before its home.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            m_slots[hole] = m_slots[next];
            hole = next;
        }
    }
    m_slots[hole] = kEmpty;
    --m_count;
    return path;
}

void VTRLDuplicateFilesSearchContext::LonePrefixTable::insert(const FilePrefix& prefix, StoredPath path)
{
    // Four bytes number more records than a file system holds files.
    if (m_made % kRecordsPerBlock == 0)
        m_records.push_back(std::make_unique_for_overwrite<Record[]>(kRecordsPerBlock));
    m_records.back()[m_made % kRecordsPerBlock] = {prefix, path};
    const auto held = std::uint32_t(++m_made);
    // Grows past three quarters full: 1024 slots take 768 records, and the next one doubles them.
    // The held numbers are placed anew because their home slots depend on the slot count.
    if ((m_count + 1) * 4 > m_slots.size() * 3) {
        std::vector<std::uint32_t> old(std::max<size_t>(1024, m_slots.size() * 2), kEmpty);
        old.swap(m_slots);
        for (const std::uint32_t number : old)
            if (number != kEmpty)
                place(number);
    }
    place(held);
    ++m_count;
}

// Does not look for an equal prefix. The evaluator inserts one only after take has found none.
void VTRLDuplicateFilesSearchContext::LonePrefixTable::place(std::uint32_t held)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = homeOf(record(held).prefix);
    while (m_slots[slot] != kEmpty)
        slot = (slot + 1) & mask;
    m_slots[slot] = held;
}

void VTRLDuplicateFilesSearchContext::releaseFileStages()
{
    release(m_sharedSizes);
    release(m_loneSizes);
    m_lonePrefixes = {};
    release(m_prefixContents);
    release(m_pathBlocks);
    m_pathBlockUsed = 0;
    release(m_longPaths);
    release(m_folders);
    release(m_folderNumbers);
    // A number left here would index the emptied folder list at the next path stored.
    m_lastFolder = kNoFolder;
}

void VTRLDuplicateFilesSearchContext::clear()
{
    releaseFileStages();
    release(m_map);
    release(m_preliminaryHashMap);
    release(m_hashMap);
    release(m_groupMap);
}

std::optional<QString> VTRLDuplicateFilesSearchContext::prefixDigestOfFile(std::string_view nativePath,
                                                                           quint64 size) const
{
    if (m_prefixDigestSource)
        return m_prefixDigestSource(nativePath, size);
    return VTRLFileInfo::preliminaryMD5HashOfFile(QByteArray(nativePath.data(), qsizetype(nativePath.size())),
                                                  size);
}

void VTRLDuplicateFilesSearchContext::addDuplicate(const std::shared_ptr<VTRLDuplicatesGroup>& group,
                                                   const QUrl& url) const
{
    if (m_duplicateSink)
        m_duplicateSink(group, url);
    else
        group->addDuplicateWithURL(url);
}
