#include "files/VTRLArchive_Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace VTRLArchivePlatform {

namespace {

constexpr char kUserNamespace[] = "user.";
constexpr char kAliasTargetAttribute[] = "user.vantrel.aliasTarget";
constexpr char kFinderInfoAttribute[] = "user.com.apple.FinderInfo";
constexpr char kResourceForkAttribute[] = "user.com.apple.ResourceFork";

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

std::optional<QByteArray> attribute(const QByteArray& path, const char* name, bool follow)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = follow ? ::getxattr(path.constData(), name, nullptr, 0)
                                      : ::lgetxattr(path.constData(), name, nullptr, 0);
        if (length < 0)
            return std::nullopt;
        QByteArray value(length, Qt::Uninitialized);
        if (length == 0)
            return value;
        const ssize_t read = follow ? ::getxattr(path.constData(), name, value.data(), size_t(length))
                                    : ::lgetxattr(path.constData(), name, value.data(), size_t(length));
        if (read >= 0) {
            value.truncate(read);
            return value;
        }
        if (errno != ERANGE) // grown meanwhile: ask again
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QStringList childNames(const QString& path)
{
    QStringList names;
    DIR* dir = ::opendir(native(path).constData());
    if (!dir)
        return names;
    std::vector<QByteArray> raw;
    while (dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            raw.push_back(name);
    }
    ::closedir(dir);
    std::sort(raw.begin(), raw.end());
    for (const QByteArray& name : raw) {
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) == name) // names that do not survive a QString are left out
            names.append(decoded);
    }
    return names;
}

bool isSymbolicLink(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isAlias(const QString& path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return attribute(native(path), kAliasTargetAttribute, false).has_value();
}

bool isDirectory(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString targetOfLink(const QString& path)
{
    if (isAlias(path))
        return QFile::decodeName(attribute(native(path), kAliasTargetAttribute, false).value_or(QByteArray()));
    const QString content = QFile::symLinkTarget(path);
    return content.isEmpty() ? QString() : QDir::cleanPath(content);
}

std::optional<QVariantMap> extendedAttributes(const QString& path)
{
    const QByteArray p = native(path);
    ssize_t length = ::llistxattr(p.constData(), nullptr, 0);
    if (length < 0)
        return std::nullopt;
    QByteArray list(length, '\0');
    length = ::llistxattr(p.constData(), list.data(), size_t(list.size()));
    if (length < 0)
        return std::nullopt;
    list.truncate(length);
    QVariantMap attributes;
    for (const QByteArray& name : list.split('\0')) {
        if (!name.startsWith(kUserNamespace))
            continue;
        const auto value = attribute(p, name.constData(), false);
        const QString neutral = QString::fromUtf8(name.mid(int(sizeof kUserNamespace) - 1));
        if (value && !value->isEmpty())
            attributes.insert(neutral, *value);
        else
            attributes.insert(neutral, QVariant::fromValue(nullptr));
    }
    return attributes;
}

QByteArray platformAttributeName(const QString& name)
{
    return kUserNamespace + name.toUtf8();
}

std::optional<QByteArray> resourceFork(const QString& path)
{
    return attribute(native(path), kResourceForkAttribute, true);
}

QByteArray resourceForkAttributeName()
{
    return kResourceForkAttribute;
}

QImage iconForPath(const QString& path, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool folder = QFileInfo(path).isDir();
    painter.setBrush(folder ? QColor(90, 150, 220) : QColor(235, 235, 235));
    painter.setPen(QColor(80, 80, 80));
    painter.drawRoundedRect(QRectF(4, folder ? 10 : 2, side - 8, folder ? side - 16 : side - 4), 3, 3);
    return image;
}

QByteArray archivedDictionary(const QVariantMap& dictionary)
{
    Q_UNUSED(dictionary)
    return {};
}

std::optional<QVariantMap> unarchivedDictionary(const QByteArray& data)
{
    Q_UNUSED(data)
    return std::nullopt;
}

bool isParentDirectoryOfURL(const QUrl& parent, const QUrl& url)
{
    QString folder = QDir::cleanPath(parent.toLocalFile());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::cleanPath(url.toLocalFile()).startsWith(folder);
}

QString relativePath(const QUrl& url, const QUrl& base)
{
    return QDir(base.toLocalFile()).relativeFilePath(url.toLocalFile());
}

QUrl localizedFileURL(const QUrl& url)
{
    return url;
}

QString userName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromUtf8(found->pw_name);
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromUtf8(found->gr_name);
}

uid_t consoleUserID()
{
    const QByteArray override = qgetenv("VANTREL_CONSOLE_USER");
    if (!override.isEmpty()) {
        bool numeric = false;
        const uint uid = override.toUInt(&numeric);
        if (numeric)
            return uid;
        if (passwd* pw = ::getpwnam(override.constData()))
            return pw->pw_uid;
    }
    return ::getuid();
}

gid_t staffGroupID()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(consoleUserID(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return ::getgid();
    return found->pw_gid;
}

QList<QPair<QByteArray, QByteArray>> aliasAttributes(const QString& targetPath)
{
    QByteArray finderInfo(32, '\0');
    finderInfo.replace(0, 4, "alis");
    finderInfo[8] = char(0x80); // the alias flag
    return {{kFinderInfoAttribute, finderInfo}, {kAliasTargetAttribute, native(targetPath)}};
}

} // namespace VTRLArchivePlatform
