/*
 * Answers questions about one file by attribute name, working out each answer only when asked. An
 * item starts from a path or from a directory walk's entry, and value() picks the accessor for the
 * attribute. Path, name, status and content type are kept after the first question, while display
 * name, dates and bundle identifier are worked out anew each time. The const accessors fill these
 * caches without a lock, so one item must not be asked from two threads at once.
 */
#include "platform/query/FileMetadataItem.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDates.h"
#include "platform/plist/Bundle.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>
#include <QTimeZone>

#include <cstring>

namespace platform {

namespace {

QString fileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// A missing date becomes an invalid QVariant, the same "no value" that value() gives for an
// unknown attribute.
QVariant dateValue(const std::optional<QDateTime>& date)
{
    return date ? QVariant(*date) : QVariant();
}

bool is(const QString& attribute, const char* name)
{
    return attribute == QLatin1String(name);
}

} // namespace

FileMetadataItem::FileMetadataItem(const QString& path) : m_path(path) {}

// Keeps the entry's address, not a copy: the entry must outlive the item, which reads from it on
// later calls.
FileMetadataItem::FileMetadataItem(const WalkEntry& entry) : m_entry(&entry) {}

QString FileMetadataItem::path() const
{
    if (m_path.isNull() && m_entry)
        m_path = m_entry->path();
    return m_path;
}

QString FileMetadataItem::name() const
{
    if (m_name.isNull())
        m_name = m_entry ? m_entry->name() : fileNameOf(m_path);
    return m_name;
}

const struct stat* FileMetadataItem::status() const
{
    // An entry without a status is not looked up again here; value() then answers nothing beyond
    // path and name.
    if (m_entry)
        return m_entry->hasStatus() ? &m_entry->status() : nullptr;
    // 0 means not asked yet, 1 found, -1 failed. A failure is kept as well, so a file that appears
    // later stays missing for this item. lstat describes a link itself, not its target.
    if (m_statState == 0)
        m_statState = ::lstat(QFile::encodeName(m_path).constData(), &m_stat) == 0 ? 1 : -1;
    return m_statState > 0 ? &m_stat : nullptr;
}

QString FileMetadataItem::contentType() const
{
    if (!m_contentType)
        m_contentType = TypeIdentifiers::typeOfFileAtPath(path());
    return *m_contentType;
}

QString FileMetadataItem::displayName() const
{
    const QString type = contentType();
    if (TypeIdentifiers::conformsTo(type, QLatin1String(TypeIdentifiers::kApplicationBundle))) {
        const Bundle bundle = Bundle::atPath(path());
        // The first key with a non-empty text wins; with neither, the file name loses its suffix,
        // so "Editor.app" shows as "Editor".
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            const QString localized = bundle.objectForInfoDictionaryKey(QLatin1String(key)).toString();
            if (!localized.isEmpty())
                return localized;
        }
        QString bare = name();
        if (bare.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
            bare.chop(4);
        return bare;
    }
    return name();
}

QVariant FileMetadataItem::value(const QString& attribute) const
{
    using namespace MetadataAttribute;
    if (is(attribute, kPath))
        return path();
    if (is(attribute, kFSName))
        return name();
    if (!status())
        return {}; // the item is gone: nothing more to say about it
    if (is(attribute, kFSSize)) {
        const mode_t mode = status()->st_mode;
        // Only regular files and links have a size here; a folder gets no value rather than the
        // size of its directory record.
        if (!S_ISREG(mode) && !S_ISLNK(mode))
            return {};
        return qint64(status()->st_size);
    }
    if (is(attribute, kFSContentChangeDate)) {
        const struct timespec& t = status()->st_mtim;
        // Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12000 + 345 = 12345.
        return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000,
                                              QTimeZone::utc());
    }
    if (is(attribute, kFSCreationDate))
        return dateValue(creationDate(path()));
    if (is(attribute, kLastUsedDate))
        return dateValue(lastUsedDate(path()));
    if (is(attribute, kContentType)) {
        const QString type = contentType();
        return type.isEmpty() ? QVariant() : QVariant(type);
    }
    if (is(attribute, kContentTypeTree)) {
        const QStringList tree = TypeIdentifiers::conformanceChain(contentType());
        return tree.isEmpty() ? QVariant() : QVariant(tree);
    }
    if (is(attribute, kDisplayName))
        return displayName();
    if (is(attribute, kCFBundleIdentifier)) {
        // Bundles, and the applications of a Linux desktop that are no folder bundle
        // (desktop entries, AppImages), which carry an identifier all the same.
        const QString type = contentType();
        if (!TypeIdentifiers::conformsTo(type, QLatin1String(TypeIdentifiers::kBundle)) &&
            !TypeIdentifiers::conformsTo(type, QLatin1String(TypeIdentifiers::kApplication)))
            return {};
        const QString identifier = Bundle::atPath(path()).bundleIdentifier();
        return identifier.isEmpty() ? QVariant() : QVariant(identifier);
    }
    return {};
}

// Ranks attributes by the work value() does for them: size and change date share the one kept
// status, each of the two dates at 2 takes a lookup of its own, and what value() answers beyond
// those needs the content type. An attribute added to value() needs its rank here.
int FileMetadataItem::attributeCost(const QString& attribute)
{
    using namespace MetadataAttribute;
    if (is(attribute, kPath) || is(attribute, kFSName))
        return 0;
    if (is(attribute, kFSSize) || is(attribute, kFSContentChangeDate))
        return 1;
    if (is(attribute, kFSCreationDate) || is(attribute, kLastUsedDate))
        return 2;
    if (knownMetadataAttributes().contains(attribute))
        return 3;
    return 0; // unknown: answered at once (no value)
}

} // namespace platform
