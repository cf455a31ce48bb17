#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <utility>

// A temporary system root and home for one test. While it lives, VANTREL_ROOT points at
// <tmp>/root and HOME at <tmp>/root/Users/tester, the four XDG_*_HOME variables at their
// default places beneath that home (~/.config, ~/.local/share, ~/.cache, ~/.local/state)
// and XDG_DATA_DIRS and XDG_CONFIG_DIRS at their defaults (below the root once mapped);
// all are restored afterwards. It lives
// on the file system of the build tree, not tmpfs, so extended attributes work.
class FixtureTree
{
public:
    FixtureTree();
    // The same in a folder of its own inside parentFolder (another volume), open for
    // every user to walk (mode 0755).
    explicit FixtureTree(const QString& parentFolder);
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString base() const { return m_dir.path(); } // holds root/ and any scratch files
    QString root() const;                         // the system root
    QString home() const;                         // the user's home
    // A real path from a system path: path("/Library") = root() + "/Library".
    QString path(const QString& systemPath) const;
    // A real path beneath the home: homePath("Library/Caches").
    QString homePath(const QString& relative) const;

    // Creates a folder (with parents); answers its real path.
    QString mkdir(const QString& realPath) const;
    // Writes a file (creating parents); answers its real path.
    QString writeFile(const QString& realPath, const QByteArray& bytes = {}) const;

    // Makes an application bundle <folder>/<name>.app with Info.plist (CFBundleIdentifier,
    // CFBundleName, CFBundleExecutable, CFBundleShortVersionString, CFBundleVersion plus
    // `extraInfo`) and an executable shell script. Answers the bundle's real path.
    QString makeApplication(const QString& folder, const QString& name, const QString& identifier,
                            const QString& version = QStringLiteral("1.0"),
                            const QVariantMap& extraInfo = {}) const;

    // Lets an unprivileged user walk and write the whole fixture (mode 0777 on every
    // folder, 0666 on files), for tests that drop privileges.
    void makeWorldWritable() const;

    // Writes <folder>/<id>.desktop holding the pairs, in their order, as the
    // "[Desktop Entry]" group. Answers the file's real path.
    QString makeDesktopEntry(const QString& folder, const QString& id,
                             const QList<std::pair<QString, QString>>& keys) const;

    // An AppImage <folder>/<name>.AppImage: an ELF header with the type-2 mark "AI\x02" at
    // offset 8, executable. With `integrate`, also what the desktop's AppImage integration
    // adds: $XDG_DATA_HOME/applications/appimagekit_<md5>-<name>.desktop (Name=<name>,
    // Exec=<file>, Icon=appimagekit_<md5>_<name>) and that icon as a PNG in
    // $XDG_DATA_HOME/icons/hicolor/256x256/apps, <md5> being the hex MD5 of the file's path.
    struct AppImage
    {
        QString file;
        QString entry; // empty without integration
        QString icon;  // empty without integration
    };
    AppImage makeAppImage(const QString& folder, const QString& name, bool integrate) const;

    // A Flatpak deployment of application `id` in an installation folder
    // (<root>/var/lib/flatpak or $XDG_DATA_HOME/flatpak): app/<id>/current ->
    // x86_64/stable, whose `active` -> <commit>; there `metadata` ([Application] name=<id>,
    // command=<id's last component in lower case>), files/bin/<command>, the exported
    // entry export/share/applications/<id>.desktop (Name=<name>, Exec=flatpak run ...),
    // its icon export/share/icons/hicolor/128x128/apps/<id>.png and
    // files/share/metainfo/<id>.metainfo.xml with <release version="<version>">. Answers
    // <installation>/app/<id>.
    QString makeFlatpak(const QString& installation, const QString& id, const QString& name,
                        const QString& version) const;

    // Records a Debian package in the root's package database: a stanza appended to
    // /var/lib/dpkg/status and the list /var/lib/dpkg/info/<name>.list of `paths` (system
    // paths, one a line). A name "pkg:arch" makes the list "pkg:arch.list" and the stanza's
    // Architecture "arch" (else "amd64"). The files themselves are not made.
    void addDebPackage(const QString& name, const QString& version, qint64 installedKiB,
                       const QStringList& paths, const QByteArray& status = "install ok installed") const;

private:
    void setUp();

    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
};
