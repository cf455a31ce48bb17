/*
 * Builds a throwaway system root and home in a temporary folder and fills them with made-up
 * applications and packages for tests. Both constructors end in setUp(), which makes the folders
 * and points the environment at them; the destructor widens the modes again so that the tree can
 * be removed. The makers that take a folder want a real path, as path() and homePath() give it,
 * and lean on writeFile(), which makes missing parents.
 */
#include "tests/support/FixtureTree.h"

#include "platform/plist/PropertyList.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

QString fixtureTemplate()
{
    // The build tree's file system carries extended attributes; /tmp may be tmpfs.
    const QString base = QStringLiteral(VANTREL_BUILD_DIR) + QStringLiteral("/test-fixtures");
    // QTemporaryDir makes only the last folder of its template, so the parent has to exist before
    // m_dir is constructed.
    QDir().mkpath(base);
    // Nobody else's to write, whatever the umask: root refuses to run a program that lies
    // below a folder others may change, and the fixtures hold such programs.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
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
    // QTemporaryDir gives its folder mode 0700, which would keep other users out of everything
    // below it, however wide the modes there are.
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
    // Unlike the four above, these two hold system paths, without the fixture's root in front.
    m_environment.set("XDG_DATA_DIRS", QByteArrayLiteral("/usr/local/share:/usr/share"));
    m_environment.set("XDG_CONFIG_DIRS", QByteArrayLiteral("/etc/xdg"));
}

// The members go after this body, in reverse order of declaration: first the environment, then the
// folder, so the variables no longer point into the tree when it is deleted.
FixtureTree::~FixtureTree()
{
    // Fixtures may leave read-only folders behind; open them so removal succeeds.
    makeWorldWritable();
}

QString FixtureTree::root() const
{
    return m_dir.path() + QStringLiteral("/root");
}

// The home lies inside the root, so path("/Users/tester") names the same folder.
QString FixtureTree::home() const
{
    return root() + QStringLiteral("/Users/tester");
}

// The system path is simply appended and must begin with a slash. "/" is a case of its own so that
// the answer is <tmp>/root, without a slash at the end.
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

// Replaces what the file held before; empty bytes still make an empty file. The path comes back
// even when the file could not be opened, so it is no sign of success.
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
    // Inserted last, so the caller's values win: version "1.0" with an extra CFBundleVersion of
    // "7" leaves the short version at "1.0" and the build version at "7". The script below is
    // named after `name` even if CFBundleExecutable is replaced.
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
    // Without a valid folder path() is empty and names nothing of the fixture.
    if (!m_dir.isValid())
        return;
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                     QFile::ExeOther;
    // The walk does not return the folder it starts in, so that one is opened here.
    QFile::setPermissions(m_dir.path(), all);
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // setPermissions() follows links, so it would change the target, which may lie outside the
        // fixture.
        if (info.isSymLink())
            continue;
        // Files keep their execute bits, so that programs still run: 0755 becomes 0777, 0644
        // becomes 0666.
        if (info.isDir())
            QFile::setPermissions(info.filePath(), all);
        else
            QFile::setPermissions(info.filePath(), info.permissions() | QFile::ReadOther | QFile::WriteOther |
                                                       QFile::ReadGroup | QFile::WriteGroup);
    }
}

// Keys and values are written as they are, with no escaping, so a value must already have the form
// a desktop entry wants and hold no line break. A list of pairs, unlike a map, keeps the caller's
// order and repeated keys.
QString FixtureTree::makeDesktopEntry(const QString& folder, const QString& id,
                                      const QList<std::pair<QString, QString>>& keys) const
{
    QByteArray text = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys)
        text += key.toUtf8() + '=' + value.toUtf8() + '\n';
    return writeFile(folder + u'/' + id + QStringLiteral(".desktop"), text);
}

namespace {

// Reads the environment at the time of the call, so a test that has set XDG_DATA_HOME anew gets
// its files there. An unset, empty or relative value falls back to the default place in the
// fixture's home.
QString dataHome(const FixtureTree& fixture)
{
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    return set.startsWith(u'/') ? set : fixture.homePath(QStringLiteral(".local/share"));
}

QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

FixtureTree::AppImage FixtureTree::makeAppImage(const QString& folder, const QString& name,
                                                bool integrate) const
{
    // e_ident of a 64-bit little-endian ELF file, the AppImage mark in its padding.
    QByteArray header("\x7f"
                      "ELF\x02\x01\x01\x00"
                      "AI\x02",
                      11);
    // The length 11 is given above because the zero byte at offset 7 would otherwise end the text
    // before the mark. The literal is split after \x7f because the E would be read as one more hex
    // digit. Zeros then fill it up to 64 bytes, the size of a 64-bit ELF header.
    header.resize(64, '\0');
    AppImage made;
    made.file = writeFile(folder + u'/' + name + QStringLiteral(".AppImage"), header);
    makeExecutable(made.file);
    if (!integrate)
        return made;
    // The hash covers the text of the path, not the contents, so files of the same name in two
    // folders get separate entries and icons.
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(made.file.toUtf8(), QCryptographicHash::Md5).toHex());
    // An underscore stands before the name here, but a hyphen in the entry's file name below. The
    // Icon key carries this name without ".png", as icon themes look it up.
    const QString iconName = QStringLiteral("appimagekit_") + md5 + u'_' + name;
    made.icon = writeFile(dataHome(*this) + QStringLiteral("/icons/hicolor/256x256/apps/") + iconName +
                              QStringLiteral(".png"),
                          pngBytes(256));
    made.entry = makeDesktopEntry(dataHome(*this) + QStringLiteral("/applications"),
                                  QStringLiteral("appimagekit_") + md5 + u'-' + name,
                                  {{QStringLiteral("Type"), QStringLiteral("Application")},
                                   {QStringLiteral("Name"), name},
                                   {QStringLiteral("Exec"), made.file},
                                   {QStringLiteral("Icon"), iconName}});
    return made;
}

QString FixtureTree::makeFlatpak(const QString& installation, const QString& id, const QString& name,
                                 const QString& version) const
{
    const QString app = installation + QStringLiteral("/app/") + id;
    // Derived from id and version, so the same pair gives the same folder in each run and another
    // version gives a different one.
    const QString commit = QString::fromLatin1(
        QCryptographicHash::hash((id + u'/' + version).toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString deployment = app + QStringLiteral("/x86_64/stable/") + commit;
    // "org.example.Editor" gives "editor"; an id without a dot is used whole.
    const QString command = id.section(u'.', -1).toLower();
    mkdir(deployment);
    // Both targets are relative and resolve from the link's own folder, which mkdir() above has
    // made: current leads to app/<id>/x86_64/stable, active to the commit folder beside it.
    // QFile::link() does not replace an existing link, so a second call for the same id leaves
    // both as they were.
    QFile::link(QStringLiteral("x86_64/stable"), app + QStringLiteral("/current"));
    QFile::link(commit, app + QStringLiteral("/x86_64/stable/active"));

    writeFile(deployment + QStringLiteral("/metadata"),
              QStringLiteral("[Application]\nname=%1\nruntime=org.example.Platform/x86_64/1\ncommand=%2\n")
                  .arg(id, command)
                  .toUtf8());
    makeExecutable(writeFile(deployment + QStringLiteral("/files/bin/") + command, "#!/bin/sh\nexit 0\n"));
    // arg() fills in %1 and %2 only; %U is no place marker for it and stays in the Exec line as
    // the field code for URLs.
    makeDesktopEntry(deployment + QStringLiteral("/export/share/applications"), id,
                     {{QStringLiteral("Type"), QStringLiteral("Application")},
                      {QStringLiteral("Name"), name},
                      {QStringLiteral("Exec"),
                       QStringLiteral("/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=%1 "
                                      "--file-forwarding %2 @@u %U @@")
                           .arg(command, id)},
                      {QStringLiteral("Icon"), id},
                      {QStringLiteral("X-Flatpak"), id}});
    writeFile(deployment + QStringLiteral("/export/share/icons/hicolor/128x128/apps/") + id +
                  QStringLiteral(".png"),
              pngBytes(128));
    // One arg() call fills all three places at once, so a "%2" or "%3" inside a value is not
    // replaced in turn. Name and version are escaped because they may hold characters such as & or
    // <, while the id goes in as it is.
    writeFile(deployment + QStringLiteral("/files/share/metainfo/") + id + QStringLiteral(".metainfo.xml"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<component type=\"desktop-application\">\n"
                             "  <id>%1</id>\n"
                             "  <name>%2</name>\n"
                             "  <releases>\n"
                             "    <release version=\"%3\" date=\"2024-01-01\"/>\n"
                             "  </releases>\n"
                             "</component>\n")
                  .arg(id, name.toHtmlEscaped(), version.toHtmlEscaped())
                  .toUtf8());
    return app;
}

void FixtureTree::addDebPackage(const QString& name, const QString& version, qint64 installedKiB,
                                const QStringList& paths, const QByteArray& status) const
{
    // "libc6:i386" gives package "libc6" and architecture "i386", while the list below keeps the
    // full name, libc6:i386.list.
    const qsizetype colon = name.indexOf(u':');
    const QString package = colon < 0 ? name : name.left(colon);
    const QString architecture = colon < 0 ? QStringLiteral("amd64") : name.mid(colon + 1);
    const QString dpkg = path(QStringLiteral("/var/lib/dpkg"));
    QDir().mkpath(dpkg + QStringLiteral("/info"));
    // Appending lets several calls build up one database; the blank line at the end of each stanza
    // parts it from the next. A repeated name adds a second stanza but replaces the list, since
    // writeFile() truncates.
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
