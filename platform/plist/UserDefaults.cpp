/*
 * Answers setting lookups from a cached copy of the domain's file, then the global file, then the
 * registered defaults, and writes each change straight back. Every access to the file's values
 * goes through load(), which compares path and stamp with those of the last read and reloads on a
 * difference. Each object guards its cache with its own mutex; a separate one guards the standard
 * instance and its domain name.
 */
#include "platform/plist/UserDefaults.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/OwnFolders.h"

#include <QFileInfo>

#include <memory>
#include <sys/stat.h>

namespace platform {

namespace {

// Like the standard instance, never destroyed: workers may still reach them at exit.
std::mutex& standardMutex()
{
    static auto* const m = new std::mutex;
    return *m;
}

QString& standardDomainName()
{
    static auto* const name = new QString;
    return *name;
}

// Folds modification time in nanoseconds, size and inode into one number, so that a change in any
// one of them alone changes it. It is good only for comparing; -1 means the file cannot be
// examined.
qint64 fileStamp(const QString& path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + qint64(st.st_size) * 7919 +
           qint64(st.st_ino);
}

QString preferencesFolder()
{
    return homeFolder() + QStringLiteral("/Library/Preferences");
}

} // namespace

UserDefaults::UserDefaults(const QString& domain) : m_domain(domain) {}

UserDefaults& UserDefaults::standard()
{
    // Never destroyed: a worker still reading a setting while the program exits must not
    // meet the holder's destructor.
    static auto* const instance = new std::unique_ptr<UserDefaults>;
    std::lock_guard lock(standardMutex());
    QString domain = standardDomainName();
    if (domain.isEmpty())
        domain = Bundle::main().bundleIdentifier();
    if (domain.isEmpty())
        domain = QStringLiteral("com.orbecksoftware.Vantrel");
    // A change of domain destroys the former object along with its registered defaults, so
    // references from earlier calls end there. Set the domain before handing them out.
    if (!*instance || (*instance)->domain() != domain)
        *instance = std::make_unique<UserDefaults>(domain);
    return **instance;
}

void UserDefaults::setStandardDomain(const QString& domain)
{
    std::lock_guard lock(standardMutex());
    standardDomainName() = domain;
}

// Takes the standard mutex, which is not recursive, so this must not be called while that mutex is
// held, as it is inside standard().
bool UserDefaults::isOwnDomain(const QString& domain)
{
    if (domain.startsWith(QLatin1String(kOwnDomainPrefix)))
        return true;
    // The maker-wide domain itself (the session id of the update check).
    if (domain == QLatin1String(kOwnDomainPrefix).chopped(1))
        return true;
    // The running program's standard domain is its own whatever it is called.
    std::lock_guard lock(standardMutex());
    const QString standardDomain = standardDomainName();
    return domain == (standardDomain.isEmpty() ? Bundle::main().bundleIdentifier() : standardDomain);
}

// Worked out anew on each call, since both the standard domain and the home folder may change;
// load() relies on this to notice a move.
QString UserDefaults::filePath() const
{
    const QString folder = isOwnDomain(m_domain) ? ownFolder(OwnFolder::Config) : preferencesFolder();
    return folder + u'/' + m_domain + QStringLiteral(".plist");
}

QVariantMap UserDefaults::load() const
{
    const QString path = filePath();
    // Taken before the file is read: if the file changes in between, the older stamp is kept and
    // the next call reads again.
    const qint64 stamp = fileStamp(path);
    if (path != m_loadedPath || stamp != m_loadedStamp) {
        // A missing file, or one whose root is no dictionary, gives an empty map.
        m_values = stamp < 0 ? QVariantMap() : PropertyList::readFile(path).toMap();
        m_loadedPath = path;
        m_loadedStamp = stamp;
    }
    return m_values;
}

QVariant UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const QVariantMap own = load();
    auto it = own.constFind(key);
    if (it != own.cend())
        return *it;
    // This file is not cached: it is read from disk on every lookup that the domain's own file
    // does not answer.
    const QVariant global =
        PropertyList::readFile(preferencesFolder() + QStringLiteral("/.GlobalPreferences.plist"))
            .toMap()
            .value(key);
    if (global.isValid())
        return global;
    return m_registered.value(key);
}

// A stored number or other type is not converted; it gives an empty string, just as a missing key
// does.
QString UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = value(key);
    // Text is judged here because QVariant takes any string except an empty one, "0" and "false"
    // as true, which would include "no". Here "YES", "true" and "2" are true, and "no" converts to
    // 0 and is false.
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
               v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               v.toString().toInt() != 0;
    return v.toBool();
}

// A missing key or a value that does not convert gives 0, the same as a stored 0.
qint64 UserDefaults::integerValue(const QString& key) const
{
    return value(key).toLongLong();
}

bool UserDefaults::setValue(const QString& key, const QVariant& value)
{
    // Another program's settings are read, never written.
    if (!isOwnDomain(m_domain))
        return false;
    std::lock_guard lock(m_mutex);
    // The change is made on a copy, and the lock is held from here through the write, so that two
    // threads sharing this object cannot lose each other's changes. The cache takes the copy only
    // once the write succeeded.
    QVariantMap values = load();
    if (value.isValid())
        values.insert(key, value);
    else
        values.remove(key);
    if (!makeOwnFolder(OwnFolder::Config))
        return false;
    const QString path = filePath();
    if (!PropertyList::writeFile(path, values, PropertyList::Format::Binary))
        return false;
    m_values = values;
    m_loadedPath = path;
    // Stamped again so that the next lookup does not reload what was just written.
    m_loadedStamp = fileStamp(path);
    return true;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(m_mutex);
    // Merges into earlier registrations; a key registered again takes the newer value.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    return load();
}

} // namespace platform
