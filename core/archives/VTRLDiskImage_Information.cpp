// The information file of an image and the list of archived items.
//
// Both information files come from the image and are read as untrusted: through the
// mount point's open folder, never through a link, within a fixed length, and every
// value checked for its type before it is used.
#include "core/archives/VTRLDiskImage.h"

#include "core/archives/VTRLDiskImage_Sources.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/ConfinedFolder.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/PropertyList.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using platform::ConfinedFolder;
using platform::FileDescriptor;

namespace {

// Information files are small; anything longer is not one.
constexpr qint64 kMaxInformationLength = 16 * 1024 * 1024;
// The reader and the writer below share these keys, and they are stored inside images; with a
// changed string, the values in existing images would no longer be found.
const QString kDateKey = QStringLiteral("date");
const QString kVersionKey = QStringLiteral("version");
const QString kFileListKey = QStringLiteral("fileList");
const QString kAliasMapKey = QStringLiteral("aliasMap");
const QString kCustomKey = QStringLiteral("customArchiveInformation");
// Both the version written into new information and the highest one whose custom information is
// read, so raising it changes both.
constexpr quint64 kCurrentVersion = 3;
// Items at the top of an image that are the volume's own, not archived ones.
const QStringList kVolumeItems{QStringLiteral(".DS_Store"), QStringLiteral(".Trashes"),
                               QStringLiteral("fseventsd")};

// The whole file, when it is a regular file no longer than the limit.
std::optional<QByteArray> readInformation(const ConfinedFolder& folder, const QByteArray& name)
{
    // O_NOFOLLOW makes the open fail when the name is a link. Type and length are then taken from
    // the open descriptor, not from the name, so the file checked is the file read.
    FileDescriptor fd(::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInformationLength)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // One read may deliver less than asked: if a file of 10000 bytes gives 4096 first, the next
    // call asks for 5904 at offset 4096. An empty file skips the loop and gives an empty array,
    // not nullopt.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before the buffer is full means the file shrank after fstat; the rest of the
        // buffer is uninitialized and must not be returned.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

} // namespace

namespace VTRLDiskImageSources {

// A string that starts with "/" is taken as a plain path, so a "%" or "#" in a file name is not
// parsed as URL syntax; other strings are parsed as URLs.
QUrl fileURLFromValue(const QVariant& value)
{
    QUrl url;
    if (value.typeId() == QMetaType::QUrl)
        url = value.toUrl();
    else if (value.typeId() == QMetaType::QString)
        url = value.toString().startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(value.toString())
                                                            : QUrl(value.toString());
    // "~/Notes/a" parses to a URL without a scheme whose path starts with "~", and is kept. A web
    // address, a relative path or a value of another type gives an empty URL, which callers skip.
    if (url.isLocalFile() || url.path().startsWith(QLatin1Char('~')))
        return url;
    return {};
}

QString formerPath(const QUrl& url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    // Folder URLs may end in "/", while the paths they are compared with do not: "/a/b/" becomes
    // "/a/b". The length test keeps "/" itself.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace VTRLDiskImageSources

using namespace VTRLDiskImageSources;

// Must run before loadFileList(), which chooses its source by the dictionary and version set here;
// this method also empties the list.
void VTRLDiskImage::loadArchiveInformation()
{
    m_archiveInformationDictionary.reset();
    m_date = QDateTime();
    m_aliasMap.clear();
    m_version = 0;
    m_fileList.clear();
    if (!mounted())
        return;
    const ConfinedFolder image = ConfinedFolder::openRoot(m_attachedMountPoint);

    // This name is looked for first and wins when both information files are present. Its presence
    // alone makes the image version 1, even when its content cannot be read.
    if (image.status(kVersion1InformationName)) {
        m_version = 1;
        // Anything but a property-list dictionary is version 1 with no items.
        m_archiveInformationDictionary = QVariantMap();
        bool ok = false;
        const std::optional<QByteArray> bytes = readInformation(image, kVersion1InformationName);
        const QVariant root = bytes ? platform::PropertyList::fromData(*bytes, &ok) : QVariant();
        if (ok && root.typeId() == QMetaType::QVariantMap) {
            m_archiveInformationDictionary = root.toMap();
            const QVariant date = m_archiveInformationDictionary->value(kCalendarDateKey);
            if (date.typeId() == QMetaType::QDateTime)
                m_date = date.toDateTime();
        }
        return;
    }

    if (!image.status(kInformationName))
        return;
    bool ok = false;
    const std::optional<QByteArray> bytes = readInformation(image, kInformationName);
    const QVariant root = bytes ? platform::KeyedArchive::unarchivedObject(*bytes, {}, &ok) : QVariant();
    // The dictionary stays nullopt, so loadFileList() lists the top of the image, while version 0
    // makes convert() restore nothing and answer Done.
    if (!ok || root.typeId() != QMetaType::QVariantMap)
        return; // no information: version 0
    const QVariantMap information = root.toMap();
    m_archiveInformationDictionary = information;
    // The integer value of whatever is stored.
    const QVariant version = information.value(kVersionKey);
    // A stored text that is not a number, such as "abc", converts to 0, as does a missing value.
    m_version = version.canConvert<qint64>() ? quint64(version.toLongLong()) : 0;
    const QVariant date = information.value(kDateKey);
    if (date.typeId() == QMetaType::QDateTime)
        m_date = date.toDateTime();

    const QVariant aliases = information.value(kAliasMapKey);
    // The alias map may arrive as a keyed archive's own dictionary, whose keys can be URLs, or as
    // a map with string keys. Both become pairs so that one loop checks them; any other type
    // leaves no entries.
    QList<std::pair<QVariant, QVariant>> entries;
    if (aliases.canConvert<platform::KeyedArchive::Dictionary>())
        entries = aliases.value<platform::KeyedArchive::Dictionary>().entries;
    else if (aliases.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = aliases.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
    }
    for (const auto& [place, target] : entries) {
        const QUrl placeURL = fileURLFromValue(place);
        const QUrl targetURL = fileURLFromValue(target);
        if (!placeURL.isEmpty() && !targetURL.isEmpty())
            m_aliasMap.insert(placeURL, targetURL);
    }

    if (m_version <= kCurrentVersion) {
        const QVariant custom = information.value(kCustomKey);
        m_customArchiveInformation = custom.typeId() == QMetaType::QVariantMap
                                         ? std::optional<QVariantMap>(custom.toMap())
                                         : std::nullopt;
    }
}

void VTRLDiskImage::loadFileList()
{
    m_fileList.clear();
    if (!mounted())
        return;
    const ConfinedFolder image = ConfinedFolder::openRoot(m_attachedMountPoint);

    // Only a missing dictionary leads here. An unreadable version 1 file left an empty one, which
    // lists nothing.
    if (!m_archiveInformationDictionary) {
        for (const QByteArray& name : image.names()) {
            if (!kVolumeItems.contains(QFile::decodeName(name)))
                m_fileList.append(QUrl::fromLocalFile(image.pathOf(name)));
        }
        return;
    }

    if (m_version == 1) {
        for (auto it = m_archiveInformationDictionary->cbegin(); it != m_archiveInformationDictionary->cend();
             ++it) {
            if (it.key() == kCalendarDateKey)
                continue;
            const std::optional<SourceItem> item = resolveSource(image, {QFile::encodeName(it.key())});
            // Two entries are appended per item, so two items give four. The former path is added
            // even when it is empty, which keeps the pairs aligned.
            if (item)
                m_fileList << image.pathOf(item->name) << it.value().toString();
        }
        return;
    }

    for (const QVariant& value : m_archiveInformationDictionary->value(kFileListKey).toList()) {
        const QUrl url = fileURLFromValue(value);
        // The former URL is listed, not the copy's place in the image; convertLaterVersion()
        // derives both source and target from it again.
        if (!url.isEmpty() && imageSourceOf(image, url))
            m_fileList.append(url);
    }
}

void VTRLDiskImage::writeArchiveInformation()
{
    // A mounted sparse image that this object did not create is left alone, and so are the fields.
    if (!m_sparseImage || !(m_sparseImageCreated || !mounted()))
        return;
    m_version = kCurrentVersion;
    QVariantMap information{
        {kDateKey, QDateTime::currentDateTimeUtc()},
        {kVersionKey, qint64(kCurrentVersion)},
        {kFileListKey, m_fileList},
    };
    // A QVariantMap takes only string keys; this type keeps the alias places as URLs.
    platform::KeyedArchive::Dictionary aliases;
    for (auto it = m_aliasMap.cbegin(); it != m_aliasMap.cend(); ++it)
        aliases.entries.append({it.key(), it.value()});
    information.insert(kAliasMapKey, QVariant::fromValue(aliases));
    if (m_customArchiveInformation)
        information.insert(kCustomKey, *m_customArchiveInformation);
    m_archiveInformationDictionary = information;
    // Only into the image this object mounted; with nothing mounted there is no file to
    // write, and a folder at the nominal mount point is someone else's.
    if (!mounted())
        return;
    const ConfinedFolder image = ConfinedFolder::openRoot(m_attachedMountPoint);
    image.remove(kInformationName);
    const QByteArray bytes = platform::KeyedArchive::archivedData(information);
    if (!bytes.isEmpty())
        platform::writeFileAtomically(image.pathOf(kInformationName), bytes);
}
