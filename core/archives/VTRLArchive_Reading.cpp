// Reading an archive: the loader, the entry readers and the hierarchy.
#include "core/archives/VTRLArchive.h"

#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/plist/KeyedArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QtEndian>

#include <algorithm>

using namespace VTRLArchiveFormat;

namespace {

// What a stored icon may take once decoded, in megabytes (QImageReader's unit): far more
// than a 48-pixel icon needs.
constexpr int kMaxIconDecodedMegabytes = 4;

// With no slash, lastIndexOf gives -1, so mid(0) returns the whole string. For "/a/b.txt" the last
// slash is at 2 and mid(3) gives "b.txt"; a path that ends in a slash gives an empty name.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A keyed archive whose root is a dictionary with string keys; nullopt for anything else.
std::optional<QVariantMap> unarchivedDictionary(const QByteArray& data)
{
    bool ok = false;
    const QVariant root = platform::KeyedArchive::unarchivedObject(data, {}, &ok);
    // The type is checked because toMap() turns any other kind of root into an empty map, which
    // callers could not tell from a dictionary that is really empty.
    if (!ok || root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root.toMap();
}

// Only data and null values come from an attribute dictionary; anything else in it
// is not an attribute.
QVariantMap attributesOnly(const QVariantMap& dictionary)
{
    QVariantMap attributes;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray || platform::KeyedArchive::isNull(it.value()))
            attributes.insert(it.key(), it.value());
    }
    return attributes;
}

} // namespace

// Reads the chunks in file order, turns each entry chunk into an entry keyed by its chunk ID, and
// links the entries into a tree at the end. A missing file or an invalid header returns before
// m_loaded is set, so a later call tries again; once the tree is built, further calls do nothing.
void VTRLArchive::load()
{
    if (m_archiveURL.isEmpty() || m_loaded)
        return;
    const FilePointer file = openForReading(m_archiveURL);
    VTRLArchiveHeader header;
    if (!file || !readArchiveHeader(&header, file.get()) || !isArchiveHeaderValid(header))
        return;
    m_readLength = sizeOfFile(file.get());
    // The larger of the two wins: the budget grows with the archive's length but never falls below
    // kMaxKeptLength for a short one.
    m_keptBudget = std::max(kMaxKeptLength, kMaxKeptPerArchiveByte * m_readLength);

    QHash<quint32, std::shared_ptr<VTRLPathEntry>> entryMap;
    VTRLTopLevelChunkIDList topLevel;
    VTRLChunkHeader chunk;
    // The first broken structure ends the reading: what was read before it stays.
    bool intact = true;
    // A failed header read is also the normal way out, at the end of the file.
    while (intact && !isCancelled() && readChunkHeader(&chunk, file.get())) {
        std::shared_ptr<VTRLPathEntry> entry;
        switch (chunk.type) {
        case FileEntryChunk:
            entry = readFileEntryFromFile(file.get(), chunk);
            break;
        case DirectoryEntryChunk:
            entry = readDirectoryEntryFromFile(file.get(), chunk);
            break;
        case LinkEntryChunk:
            entry = readLinkEntryFromFile(file.get(), chunk);
            break;
        case TopLevelListChunk:
            // The continue after this goes straight to the loop's condition. Falling through to
            // the test below would take the null entry for a broken one and stop the reading.
            intact = readTopLevelFileChunkIDList(&topLevel, file.get());
            continue;
        case ArchiveInformationChunk:
            intact = readArchiveInfoFromFile(file.get());
            continue;
        default:
            continue; // not expected here: only its header is consumed
        }
        // A null entry means its chunks could not be read to the end, so the file position can no
        // longer be relied on for another header. If two entries carry the same chunk ID, the
        // later one replaces the earlier in the map.
        if (entry)
            entryMap.insert(entry->chunkID(), entry);
        else
            intact = false;
    }
    // Both values hold only while the chunks are read; -1 puts them back to unset.
    m_readLength = -1;
    m_keptBudget = -1;
    // Linking waits until the reading is over because folders hold only IDs, and the writer puts
    // the top-level list after all the entries. An entry that no list names does not reach the
    // tree.
    buildFileHierarchyFromEntryMap(entryMap, topLevel);
    m_loaded = true;
}

// Reads the part that files, folders and links share, in the order writeItemInfoForURL writes it:
// path info, resource fork, extended attributes, icon. Each has its own chunk header, but its type
// is not compared here, so the order of these reads must match the writer's. The entry is changed
// only after every read has succeeded.
bool VTRLArchive::updatePathEntry(VTRLPathEntry* entry, std::FILE* file)
{
    VTRLChunkHeader chunk;
    VTRLPathInfoRecord info;
    if (!readChunkHeader(&chunk, file) || !readPathInfo(&info, file))
        return false;
    if (!readChunkHeader(&chunk, file))
        return false;
    // Taken after the chunk header, so it points at the fork's data block itself. The block is
    // skipped and only its position is kept in the entry.
    const off_t forkOffset = ::ftello(file);
    if (forkOffset < 0 || !skipDataBlockInFile(file))
        return false;
    std::optional<QVariantMap> attributes;
    QImage icon;
    if (!readChunkHeader(&chunk, file) || !readExtendedAttributesFromFile(&attributes, file) ||
        !readChunkHeader(&chunk, file) || !readIconFromFile(&icon, file))
        return false;

    const QString path = QString::fromUtf8(info.path);
    entry->setUrl(QUrl::fromLocalFile(path));
    entry->setFilename(lastComponent(path));
    // Needs the URL set above, which also stands in when there is no localized one. The localized
    // filename below is cut from this result, so the order of these calls matters.
    entry->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(entry->url()).value_or(entry->url()));
    entry->setLocalizedFilename(lastComponent(entry->localizedURL().toLocalFile()));
    entry->setUserID(info.userID);
    entry->setUserName(info.userName);
    entry->setGroupID(info.groupID);
    entry->setGroupName(info.groupName);
    entry->setMode(info.mode);
    entry->setResourceForkChunkOffset(quint64(forkOffset));
    entry->setExtendedAttributes(attributes);
    entry->setIcon(icon);
    return true;
}

// The caller has already consumed the entry's own header, so the file stands at the contents
// block. That block is passed over and its offset stored; the shared part and then the file info
// follow it.
std::shared_ptr<VTRLFileEntry> VTRLArchive::readFileEntryFromFile(std::FILE* file,
                                                                  const VTRLChunkHeader& chunkHeader)
{
    auto entry = std::make_shared<VTRLFileEntry>();
    entry->setChunkID(chunkHeader.chunkID);
    const off_t dataOffset = ::ftello(file);
    if (dataOffset < 0 || !skipDataBlockInFile(file))
        return nullptr;
    entry->setChunkOffset(quint64(dataOffset));
    VTRLChunkHeader chunk;
    VTRLFileInfoRecord info;
    if (!updatePathEntry(entry.get(), file) || !readChunkHeader(&chunk, file) || !readFileInfo(&info, file))
        return nullptr;
    entry->setSize(info.size);
    return entry;
}

std::shared_ptr<VTRLDirectoryEntry>
VTRLArchive::readDirectoryEntryFromFile(std::FILE* file, const VTRLChunkHeader& chunkHeader)
{
    auto entry = std::make_shared<VTRLDirectoryEntry>();
    entry->setChunkID(chunkHeader.chunkID);
    VTRLChunkHeader chunk;
    VTRLDirectoryInfo info;
    if (!updatePathEntry(entry.get(), file) || !readChunkHeader(&chunk, file) ||
        !readDirectoryInfo(&info, file))
        return nullptr;
    // These are still bare IDs. buildFileHierarchyForDirectoryEntry later takes them out and
    // attaches the entries they name.
    entry->childIDs() = info.IDs;
    return entry;
}

std::shared_ptr<VTRLLinkEntry> VTRLArchive::readLinkEntryFromFile(std::FILE* file,
                                                                  const VTRLChunkHeader& chunkHeader)
{
    auto entry = std::make_shared<VTRLLinkEntry>();
    entry->setChunkID(chunkHeader.chunkID);
    VTRLChunkHeader chunk;
    VTRLLinkInfo info;
    if (!updatePathEntry(entry.get(), file) || !readChunkHeader(&chunk, file) || !readLinkInfo(&info, file))
        return nullptr;
    entry->setType(info.type);
    // The writer stores an empty path for a link whose target it could not find; such an entry
    // gets no destination.
    if (!info.path.isEmpty())
        entry->setDestinationURL(QUrl::fromLocalFile(QString::fromUtf8(info.path)));
    return entry;
}

bool VTRLArchive::readPathInfo(VTRLPathInfoRecord* info, std::FILE* file)
{
    QByteArray userName;
    QByteArray groupName;
    // The fields have no tags, so this sequence is the format: it must stay the same as in
    // writePathInfoForURL, widths included.
    if (!readString(&info->path, kMaxPathLength, file) || !readNumber<quint32>(&info->userID, file) ||
        !readString(&userName, kMaxNameLength, file) || !readNumber<quint32>(&info->groupID, file) ||
        !readString(&groupName, kMaxNameLength, file) || !readNumber<quint16>(&info->mode, file))
        return false;
    info->userName = userName.isNull() ? QString() : QString::fromUtf8(userName);
    info->groupName = groupName.isNull() ? QString() : QString::fromUtf8(groupName);
    return true;
}

bool VTRLArchive::readFileInfo(VTRLFileInfoRecord* info, std::FILE* file)
{
    return readNumber<quint64>(&info->size, file);
}

// Returns false only when the block itself cannot be read. A block that is read but yields no data
// gives an empty list and true, so the loading goes on.
bool VTRLArchive::readIDList(quint32 count, QList<quint32>* IDs, std::FILE* file)
{
    IDs->clear();
    const Block block = readCompressedDataIntoBuffer(file, kMaxDataBlockLength, true);
    if (!block.ok)
        return false;
    if (block.data) {
        // Never more IDs than the count says, nor than the block holds.
        const qsizetype available = block.data->size() / qsizetype(sizeof(quint32));
        // With a count of 5 and a block of 10 bytes, available is 2, so two IDs are read and the
        // last two bytes are ignored. Reserving after this step keeps a huge count from asking for
        // a huge list.
        const qsizetype n = std::min<qsizetype>(qsizetype(count), available);
        IDs->reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            IDs->append(qFromLittleEndian<quint32>(block.data->constData() + i * sizeof(quint32)));
    }
    return true;
}

bool VTRLArchive::readDirectoryInfo(VTRLDirectoryInfo* info, std::FILE* file)
{
    if (!readNumber<quint32>(&info->count, file) || !readIDList(info->count, &info->IDs, file))
        return false;
    // The stored count may exceed what the block held; from here on it equals the length of the
    // list.
    info->count = quint32(info->IDs.size());
    return true;
}

bool VTRLArchive::readTopLevelFileChunkIDList(VTRLTopLevelChunkIDList* list, std::FILE* file)
{
    if (!readNumber<quint32>(&list->count, file) || !readIDList(list->count, &list->IDs, file))
        return false;
    list->count = quint32(list->IDs.size());
    return true;
}

bool VTRLArchive::readArchiveInfoFromFile(std::FILE* file)
{
    const Block block = readCompressedDataIntoBuffer(file, kMaxInformationLength, true);
    if (!block.ok)
        return false;
    // An empty block leaves m_archiveInfo as it was, while one that does not decode to a
    // dictionary sets an empty map. Neither stops the loading.
    if (block.data && !block.data->isEmpty())
        m_archiveInfo = unarchivedDictionary(*block.data).value_or(QVariantMap());
    return true;
}

bool VTRLArchive::readLinkInfo(VTRLLinkInfo* info, std::FILE* file)
{
    return readNumber<qint32>(&info->type, file) && readString(&info->path, kMaxPathLength, file);
}

// A picture that cannot be decoded leaves a null image and still returns true, since the file
// position is already past the block. Items below the top level have an empty block here, so their
// icon is null.
bool VTRLArchive::readIconFromFile(QImage* icon, std::FILE* file)
{
    *icon = QImage();
    const Block block = readCompressedDataIntoBuffer(file, kMaxIconLength, true);
    if (!block.ok)
        return false;
    if (block.data && !block.data->isEmpty()) {
        // A small image file may claim a picture of any size: decode none that needs
        // more than a few icons' worth of memory.
        QBuffer buffer;
        buffer.setData(*block.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "TIFF");
        reader.setAllocationLimit(kMaxIconDecodedMegabytes);
        *icon = reader.read();
    }
    return true;
}

bool VTRLArchive::readExtendedAttributesFromFile(std::optional<QVariantMap>* attributes, std::FILE* file)
{
    attributes->reset();
    const Block block = readCompressedDataIntoBuffer(file, kMaxAttributesLength, true);
    if (!block.ok)
        return false;
    // A block that does not inflate, or a dictionary that does not decode, gives none.
    if (block.data && !block.data->isEmpty()) {
        // The result stays nullopt when no dictionary decodes, but becomes an empty map when one
        // decodes and holds no usable values.
        if (const auto dictionary = unarchivedDictionary(*block.data))
            *attributes = attributesOnly(*dictionary);
    }
    return true;
}

void VTRLArchive::buildFileHierarchyFromEntryMap(
    const QHash<quint32, std::shared_ptr<VTRLPathEntry>>& entryMap,
    const VTRLTopLevelChunkIDList& topLevelFileChunkIDList)
{
    // Each entry takes one place in the tree: listed twice, or listed by a folder and at
    // the top, it keeps the first place and the others are dropped.
    QSet<quint32> used;
    EntryList topLevel;
    // The order of the list decides who keeps an entry. If folder 7 lists 3, the list 7, 3 places
    // 3 inside the folder and then skips it here; the list 3, 7 keeps 3 at the top and the folder
    // goes without it.
    for (const quint32 id : topLevelFileChunkIDList.IDs) {
        if (isCancelled())
            break;
        const std::shared_ptr<VTRLPathEntry> entry = entryMap.value(id);
        if (!entry || used.contains(id))
            continue;
        used.insert(id);
        if (const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry))
            buildFileHierarchyForDirectoryEntry(directory, entryMap, &used, 1);
        topLevel.append(entry);
    }
    m_topLevelEntries = topLevel;
}

// Works depth first and takes the ID list out of the folder, leaving it empty. The depth is that
// of this folder, with 1 for one at the top level.
void VTRLArchive::buildFileHierarchyForDirectoryEntry(
    const std::shared_ptr<VTRLDirectoryEntry>& directory,
    const QHash<quint32, std::shared_ptr<VTRLPathEntry>>& entryMap, QSet<quint32>* used, int depth)
{
    // A folder is written after everything inside it, so its children's IDs are smaller
    // than its own. Insisting on that, and on each entry being used once, means a
    // folder can neither list itself nor take part in a cycle.
    const QList<quint32> childIDs = std::exchange(directory->childIDs(), {});
    for (const quint32 id : childIDs) {
        // Folder 9 may take 4 or 8, but not 9 or 12.
        if (id >= directory->chunkID() || used->contains(id))
            continue;
        const std::shared_ptr<VTRLPathEntry> child = entryMap.value(id);
        if (!child)
            continue;
        const auto childDirectory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(child);
        // At the depth limit files and links are still attached; only folders are passed over.
        // This comes before the ID is marked as used, so such a folder can still be placed by a
        // later list.
        if (childDirectory && depth >= kMaxEntryDepth)
            continue;
        used->insert(id);
        if (childDirectory)
            buildFileHierarchyForDirectoryEntry(childDirectory, entryMap, used, depth + 1);
        // Must follow the recursive call: only then does a child folder's size include its own
        // contents. If 10 and 20 were added to the child, those 30 are passed on here in one step.
        directory->setSize(directory->size() + child->size());
        directory->children().append(child);
        child->setParent(directory);
    }
}
