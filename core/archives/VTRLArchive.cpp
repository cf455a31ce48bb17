/*
 * Keeps the list of URLs to archive, flattens and counts trees of entries, checks an archive's
 * header, and provides folders and working paths. Both tree walks keep their pending entries in a
 * list used as a stack, so deep nesting uses heap and not call stack. An archive is probed by
 * opening it, reading eight bytes and comparing them, and a failure at any step gives null or
 * false. The cancel flag is atomic, while the URL list has no lock.
 */
#include "core/archives/VTRLArchive.h"

#include "core/archives/VTRLArchiveDelegate.h"
#include "core/archives/VTRLArchive_Pieces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

using namespace VTRLArchiveFormat;

VTRLArchive::VTRLArchive() = default;

VTRLArchive::VTRLArchive(const QUrl& url) : m_archiveURL(url) {}

VTRLArchive::~VTRLArchive() = default;

void VTRLArchive::cancel()
{
    m_cancel = true;
}

void VTRLArchive::addURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // A linear scan keeps the list free of duplicates and in the order of adding.
        if (!m_contentURLs.contains(url))
            m_contentURLs.append(url);
    }
}

void VTRLArchive::removeURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
        m_contentURLs.removeAll(url);
}

QList<QUrl> VTRLArchive::contentURLs() const
{
    QList<QUrl> sorted = m_contentURLs;
    std::sort(sorted.begin(), sorted.end(),
              [](const QUrl& a, const QUrl& b) { return a.toLocalFile() < b.toLocalFile(); });
    return sorted;
}

QList<QUrl> VTRLArchive::targetURLsOfEntries(const EntryList& entries) const
{
    QList<QUrl> urls;
    // Keyed by address, so an entry reached twice, even through a cycle, is expanded once.
    // Distinct entries may still share a URL, hence the second check on urls.
    QSet<const VTRLPathEntry*> seen;
    // Depth first without recursion: the caller may hand in any entries.
    QList<std::shared_ptr<VTRLPathEntry>> pending(entries.rbegin(), entries.rend());
    // The list is filled back to front because takeLast() takes from the end: for A holding a1 and
    // a2, then B, it goes B A, then B a2 a1, and the result is A, a1, a2, B.
    while (!pending.isEmpty()) {
        const std::shared_ptr<VTRLPathEntry> entry = pending.takeLast();
        if (!entry || seen.contains(entry.get()))
            continue;
        seen.insert(entry.get());
        if (!urls.contains(entry->url()))
            urls.append(entry->url());
        if (const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry)) {
            const auto& children = directory->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.append(*it);
        }
    }
    return urls;
}

quint64 VTRLArchive::countEntries(const EntryList& entries)
{
    quint64 count = 0;
    // Order does not matter to a sum, so nothing is reversed. No entry is remembered either: one
    // listed twice counts twice.
    QList<std::shared_ptr<VTRLPathEntry>> pending = entries;
    while (!pending.isEmpty()) {
        const std::shared_ptr<VTRLPathEntry> entry = pending.takeLast();
        if (const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry))
            pending.append(directory->children());
        else if (entry)
            ++count;
    }
    return count;
}

qint64 VTRLArchive::readData(void* buffer, qint64 length, std::FILE* file)
{
    // The end-of-file flag is set only once a read has hit the end, so a short count is the first
    // sign of it.
    if (!file || length <= 0 || std::feof(file))
        return 0;
    return qint64(std::fread(buffer, 1, size_t(length), file));
}

bool VTRLArchive::readArchiveHeader(VTRLArchiveHeader* header, std::FILE* file)
{
    unsigned char bytes[kHeaderLength] = {};
    // All eight bytes are required; after a shorter read the caller's header is left untouched.
    if (readData(bytes, kHeaderLength, file) != kHeaderLength)
        return false;
    std::memcpy(header->magic, bytes, 4);
    header->version = qFromLittleEndian<quint32>(bytes + 4);
    return true;
}

bool VTRLArchive::isArchiveHeaderValid(const VTRLArchiveHeader& header)
{
    return std::memcmp(header.magic, archiveID, sizeof archiveID) == 0 && header.version == kVersion;
}

VTRLArchive::FilePointer VTRLArchive::openForReading(const QUrl& url)
{
    if (!url.isLocalFile())
        return nullptr;
    // The "e" closes the descriptor on exec, so child processes do not inherit it.
    return FilePointer(std::fopen(QFile::encodeName(url.toLocalFile()).constData(), "rbe"));
}

bool VTRLArchive::canOpenArchiveAtURL(const QUrl& url)
{
    const FilePointer file = openForReading(url);
    VTRLArchiveHeader header;
    return file && readArchiveHeader(&header, file.get()) && isArchiveHeaderValid(header);
}

void VTRLArchive::createDirectoryAtURLIfNecessary(const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    QString prefix;
    // With /a present, /a/b/c makes /a/b and then /a/b/c, since mkdir creates one level at a time.
    // The umask narrows the mode.
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + component;
        if (!QFileInfo(prefix).isDir())
            ::mkdir(QFile::encodeName(prefix).constData(), 0777);
    }
}

QUrl VTRLArchive::tempURL() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QString path;
    // exists() follows links and reports a dangling one as absent, so links are tested separately.
    do {
        path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    return QUrl::fromLocalFile(path);
}
