/*
 * Builds disk images and archive metadata for tests out of plain folders. buildDiskImage() has
 * xorriso write an HFS+ volume into a scratch file, pads it to whole sectors and hands the bytes
 * to udifImage(). That joins the compressed chunks, an XML property list with the block table, and
 * a trailer; the offsets it records hold only for this order. The two information writers put
 * their file into a folder, so they must run before that folder is imaged if the image is to
 * contain it. The shell script at the end works apart from all of these.
 */
#include "tests/support/DiskImageFixtures.h"

#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

constexpr qsizetype kSector = 512;
// A full chunk covers 2048 * 512 bytes, which is 1 MiB of the disk.
constexpr qsizetype kSectorsPerChunk = 2048;
constexpr quint32 kZlibChunk = 0x80000005;
constexpr quint32 kLastChunk = 0xffffffff;
constexpr qsizetype kTrailerLength = 512;

// Appends the value in big-endian order, as UDIF stores its numbers. The width is that of T, so
// callers name T: a bare 0 would go out as a four-byte int and shift the fields after it.
template <typename T> void put(QByteArray* bytes, T value)
{
    char buffer[sizeof(T)];
    qToBigEndian(value, buffer);
    bytes->append(buffer, sizeof(T));
}

void zeros(QByteArray* bytes, qsizetype count)
{
    bytes->append(QByteArray(count, '\0'));
}

} // namespace

// Reports the first tool found missing. xorriso is looked up in PATH, since buildDiskImage()
// starts it by name, whereas 7zz has to be at this one path.
QString diskImageToolsMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
        return QStringLiteral("xorriso is not installed (tools/bootstrap installs it)");
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/7zz")))
        return QStringLiteral("7zz is not installed (tools/bootstrap installs 7zip)");
    return {};
}

// Compresses the disk chunk by chunk, noting where each lands, then describes the chunks in the
// table and the whole in the trailer. The division drops bytes after the last whole sector, hence
// the padding in buildDiskImage().
QByteArray udifImage(const QByteArray& disk)
{
    const quint64 sectors = quint64(disk.size() / kSector);
    QByteArray data;
    struct Chunk
    {
        quint32 type;
        quint64 sector, count, offset, length;
    };
    QList<Chunk> chunks;
    for (quint64 sector = 0; sector < sectors; sector += kSectorsPerChunk) {
        // The last chunk may be shorter: 5000 sectors give chunks of 2048, 2048 and 904.
        const quint64 count = std::min<quint64>(kSectorsPerChunk, sectors - sector);
        // compressBound() gives the worst-case size for the buffer; compress2() then replaces
        // length with the size really used, and just that many bytes are kept.
        uLongf length = compressBound(uLong(count * kSector));
        QByteArray compressed(qsizetype(length), '\0');
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
                  reinterpret_cast<const Bytef*>(disk.constData() + sector * kSector), uLong(count * kSector),
                  9);
        // data.size() is read before the append, so it is the offset at which this chunk starts.
        chunks.append({kZlibChunk, sector, count, quint64(data.size()), quint64(length)});
        data.append(compressed.constData(), qsizetype(length));
    }
    // The terminator covers no sectors and sits at the end of both disk and data. An empty disk
    // has this entry alone.
    chunks.append({kLastChunk, sectors, 0, quint64(data.size()), 0});

    // The block table ("mish") of the one partition, which spans the whole disk.
    QByteArray table;
    table.append("mish", 4);
    put<quint32>(&table, 1);       // version
    put<quint64>(&table, 0);       // first sector
    put<quint64>(&table, sectors); // sector count
    put<quint64>(&table, 0);       // data offset
    put<quint32>(&table, 0x208);   // buffers needed
    put<quint32>(&table, 0);       // block descriptors
    zeros(&table, 24);
    zeros(&table, 8 + 128); // checksum: none
    // The count includes the terminator.
    put<quint32>(&table, quint32(chunks.size()));
    for (const Chunk& chunk : chunks) {
        put<quint32>(&table, chunk.type);
        // An unused word; with it each entry takes 40 bytes: two 32-bit and four 64-bit numbers.
        put<quint32>(&table, 0);
        put<quint64>(&table, chunk.sector);
        put<quint64>(&table, chunk.count);
        put<quint64>(&table, chunk.offset);
        put<quint64>(&table, chunk.length);
    }
    const QVariantMap partition{{QStringLiteral("Attributes"), QStringLiteral("0x0050")},
                                {QStringLiteral("CFName"), QStringLiteral("whole disk")},
                                {QStringLiteral("Data"), table},
                                {QStringLiteral("ID"), QStringLiteral("0")},
                                {QStringLiteral("Name"), QStringLiteral("whole disk")}};
    const QVariantMap resources{
        {QStringLiteral("resource-fork"), QVariantMap{{QStringLiteral("blkx"), QVariantList{partition}}}}};
    const QByteArray xml = platform::PropertyList::toData(resources, platform::PropertyList::Format::Xml);

    // The trailer ("koly") that makes the file a UDIF image.
    QByteArray trailer;
    // The fields below add up to exactly 512 bytes, the length stated in the third one. A reader
    // looks for the trailer in the last 512 bytes of the file, so a changed width here must be
    // made up elsewhere.
    trailer.append("koly", 4);
    put<quint32>(&trailer, 4); // version
    put<quint32>(&trailer, kTrailerLength);
    put<quint32>(&trailer, 1); // flattened
    put<quint64>(&trailer, 0); // running data fork offset
    put<quint64>(&trailer, 0); // data fork offset
    put<quint64>(&trailer, quint64(data.size()));
    put<quint64>(&trailer, 0);                    // resource fork offset
    put<quint64>(&trailer, 0);                    // resource fork length
    put<quint32>(&trailer, 1);                    // segment number
    put<quint32>(&trailer, 1);                    // segment count
    zeros(&trailer, 16);                          // segment id
    zeros(&trailer, 8 + 128);                     // data checksum: none
    // The XML directly follows the data, which start at offset 0, so the data's size is also the
    // XML's offset.
    put<quint64>(&trailer, quint64(data.size())); // XML offset
    put<quint64>(&trailer, quint64(xml.size()));
    zeros(&trailer, 120);
    zeros(&trailer, 8 + 128);  // master checksum: none
    put<quint32>(&trailer, 1); // image variant
    put<quint64>(&trailer, sectors);
    zeros(&trailer, 12);
    return data + xml + trailer;
}

bool buildDiskImage(const QString& folder, const QString& volumeName, const QString& imagePath,
                    QString* error)
{
    QTemporaryDir scratch;
    const QString iso = scratch.filePath(QStringLiteral("volume.iso"));
    QProcess xorriso;
    // Merged so that readAll() below returns what xorriso wrote to either output.
    xorriso.setProcessChannelMode(QProcess::MergedChannels);
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-hfsplus"),
                   QStringLiteral("-V"), volumeName, QStringLiteral("-o"), iso, folder});
    // Also false when xorriso could not be started or runs for more than a minute.
    if (!xorriso.waitForFinished(60000) || xorriso.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(xorriso.readAll());
        return false;
    }
    QFile in(iso);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray disk = in.readAll();
    // For example, 1000 bytes leave a remainder of 488, so 24 zeros bring them to 1024.
    if (disk.size() % kSector)
        disk.append(QByteArray(kSector - disk.size() % kSector, '\0'));
    QFile out(imagePath);
    // QFile buffers what it is given; flush() lets a late write error still count in the result.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(udifImage(disk)) >= 0 &&
           out.flush();
}

bool writeArchiveInformation(const QString& folder, const QVariant& version, const QList<QUrl>& fileList,
                             const QList<QPair<QUrl, QUrl>>& aliasMap,
                             const std::optional<QVariantMap>& custom, const QDateTime& date)
{
    QVariantList files;
    for (const QUrl& url : fileList)
        files.append(url);
    // The keys are URLs, which a QVariantMap with its string keys could not hold.
    platform::KeyedArchive::Dictionary aliases;
    for (const auto& [place, target] : aliasMap)
        aliases.entries.append({place, target});
    QVariantMap information{{QStringLiteral("date"), date},
                            {QStringLiteral("fileList"), files},
                            {QStringLiteral("aliasMap"), QVariant::fromValue(aliases)}};
    // An invalid version leaves the key out altogether instead of storing an empty value.
    if (version.isValid())
        information.insert(QStringLiteral("version"), version);
    if (custom)
        information.insert(QStringLiteral("customArchiveInformation"), *custom);
    const QByteArray bytes = platform::KeyedArchive::archivedData(information);
    QFile file(folder + QLatin1String("/.VantrelArchiveInformation"));
    // Emptiness is tested before opening, so a failed encoding does not truncate a file already
    // there.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writeVersion1Information(const QString& folder, const QVariantMap& information)
{
    return platform::PropertyList::writeFile(folder + QLatin1String("/VantrelInfo"), information,
                                             platform::PropertyList::Format::Xml);
}

// The script finds its operands by position, so it relies on the caller's argument order: attach
// and detach take the folder from the fourth argument, eject from the third, and create makes the
// file named by the eleventh. Reported folders end with a NUL. The megabyte on each output is more
// than a pipe holds by default, so a caller that does not drain both keeps the script waiting.
const char kFakeDiskImageTool[] = R"(#!/bin/sh
for a in "$@"; do printf '%s|' "$a"; done >> "$FAKE_LOG"; echo >> "$FAKE_LOG"
chatter() { [ -n "$FAKE_CHATTY" ] && head -c 1048576 /dev/zero | tr '\0' x && head -c 1048576 /dev/zero >&2; true; }
case "$1" in
attach) mkdir -p "$4-fake" && cp -R "$FAKE_CONTENT/." "$4-fake/" && printf '%s\0' "$4-fake"; chatter ;;
detach) [ -n "$FAKE_KEEP" ] || rm -rf "$4"; chatter ;;
eject) [ -n "$FAKE_KEEP" ] || rm -rf "$3" ;;
create) : > "${11}" ;;
mount) mkdir -p "$FAKE_VOLUMES/Archive-sparse" && printf '%s\0' "$FAKE_VOLUMES/Archive-sparse" ;;
convert) cp "$2" "$4" ;;
esac
exit 0
)";
