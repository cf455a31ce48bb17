#include "FixtureTree.h"

#include "platform/plist/PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QString fixtureTemplate()
{
    // The build tree's file system carries extended attributes; /tmp may be tmpfs.
    const QString base = QStringLiteral(VANTREL_BUILD_DIR) + QStringLiteral("/test-fixtures");
    QDir().mkpath(base);
    return base + QStringLiteral("/fixture-XXXXXX");
}

} // namespace

FixtureTree::FixtureTree() : m_dir(fixtureTemplate())
{
    setUp();
}

FixtureTree::FixtureTree(const QString& parentFolder)
    : m_dir(parentFolder + QStringLiteral("/fixture-XXXXXX"))
{
    if (m_dir.isValid())
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
    setUp();
}

void FixtureTree::setUp()
{
    QDir().mkpath(root());
    QDir().mkpath(home());
    m_environment.set("VANTREL_ROOT", QFile::encodeName(root()));
    m_environment.set("HOME", QFile::encodeName(home()));
    // The desktop's base folders lie beneath the fixture's home in their default places
    // (the Trash and other data of the user, its settings, caches and state), and the
    // shared ones are the defaults below the fixture's root: no test reads or writes the
    // developer's own.
    m_environment.set("XDG_CONFIG_HOME", QFile::encodeName(homePath(QStringLiteral(".config"))));
    m_environment.set("XDG_DATA_HOME", QFile::encodeName(homePath(QStringLiteral(".local/share"))));
    m_environment.set("XDG_CACHE_HOME", QFile::encodeName(homePath(QStringLiteral(".cache"))));
    m_environment.set("XDG_STATE_HOME", QFile::encodeName(homePath(QStringLiteral(".local/state"))));
    m_environment.set("XDG_DATA_DIRS", QByteArrayLiteral("/usr/local/share:/usr/share"));
    m_environment.set("XDG_CONFIG_DIRS", QByteArrayLiteral("/etc/xdg"));
}

FixtureTree::~FixtureTree()
{
    // Fixtures may leave read-only folders behind; open them so removal succeeds.
    makeWorldWritable();
}

QString FixtureTree::root() const
{
    return m_dir.path() + QStringLiteral("/root");
}

QString FixtureTree::home() const
{
    return root() + QStringLiteral("/Users/tester");
}

QString FixtureTree::path(const QString& systemPath) const
{
    return systemPath == QLatin1String("/") ? root() : root() + systemPath;
}

QString FixtureTree::homePath(const QString& relative) const
{
    return home() + u'/' + relative;
}

QString FixtureTree::mkdir(const QString& realPath) const
{
    QDir().mkpath(realPath);
    return realPath;
}

QString FixtureTree::writeFile(const QString& realPath, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(realPath).absolutePath());
    QFile file(realPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return realPath;
}

QString FixtureTree::makeApplication(const QString& folder, const QString& name, const QString& identifier,
                                     const QString& version, const QVariantMap& extraInfo) const
{
    const QString app = folder + u'/' + name + QStringLiteral(".app");
    QVariantMap info{
        {QStringLiteral("CFBundleIdentifier"), identifier},
        {QStringLiteral("CFBundleName"), name},
        {QStringLiteral("CFBundleExecutable"), name},
        {QStringLiteral("CFBundleShortVersionString"), version},
        {QStringLiteral("CFBundleVersion"), version},
        {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
    };
    for (auto it = extraInfo.cbegin(); it != extraInfo.cend(); ++it)
        info.insert(it.key(), it.value());
    QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(app + QStringLiteral("/Contents/Resources"));
    platform::PropertyList::writeFile(app + QStringLiteral("/Contents/Info.plist"), info,
                                      platform::PropertyList::Format::Xml);
    const QString exe = writeFile(app + QStringLiteral("/Contents/MacOS/") + name, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return app;
}

void FixtureTree::makeWorldWritable() const
{
    if (!m_dir.isValid())
        return;
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                     QFile::ExeOther;
    QFile::setPermissions(m_dir.path(), all);
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir())
            QFile::setPermissions(info.filePath(), all);
        else
            QFile::setPermissions(info.filePath(), info.permissions() | QFile::ReadOther | QFile::WriteOther |
                                                       QFile::ReadGroup | QFile::WriteGroup);
    }
}

void FixtureTree::addDebPackage(const QString& name, const QString& version, qint64 installedKiB,
                                const QStringList& paths, const QByteArray& status) const
{
    const qsizetype colon = name.indexOf(u':');
    const QString package = colon < 0 ? name : name.left(colon);
    const QString architecture = colon < 0 ? QStringLiteral("amd64") : name.mid(colon + 1);
    const QString dpkg = path(QStringLiteral("/var/lib/dpkg"));
    QDir().mkpath(dpkg + QStringLiteral("/info"));
    QFile statusFile(dpkg + QStringLiteral("/status"));
    if (statusFile.open(QIODevice::WriteOnly | QIODevice::Append))
        statusFile.write("Package: " + package.toUtf8() + "\nStatus: " + status +
                         "\nPriority: optional\nInstalled-Size: " + QByteArray::number(installedKiB) +
                         "\nArchitecture: " + architecture.toUtf8() + "\nVersion: " + version.toUtf8() +
                         "\nDescription: a fixture package\n of two lines\n\n");
    QByteArray list;
    for (const QString& listed : paths)
        list += QFile::encodeName(listed) + '\n';
    writeFile(dpkg + QStringLiteral("/info/") + name + QStringLiteral(".list"), list);
}
