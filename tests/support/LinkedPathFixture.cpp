/*
 * Sets up a victim folder and, in a scratch folder of the unprivileged user, four links that lead
 * to it: the user's and root's, each as the direct parent or one step higher. A test has
 * forEachLink() run a step per link, builds its path with through() and compares snapshot() before
 * and after. Handing files to another user takes root's rights.
 */
#include "tests/support/LinkedPathFixture.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lchown() changes the link itself; chown() would follow it and give the victim away.
void ownBy(const QString& path, uid_t uid, gid_t gid)
{
    ::lchown(QFile::encodeName(path).constData(), uid, gid);
}

QString linkName(LinkedPathFixture::Owner owner, LinkedPathFixture::Place place)
{
    const QString who =
        owner == LinkedPathFixture::Owner::User ? QStringLiteral("user") : QStringLiteral("root");
    return who + (place == LinkedPathFixture::Place::Parent ? QStringLiteral("ToVictim")
                                                            : QStringLiteral("ToBase"));
}

// The mode is set by chmod() because the one a new file gets depends on the umask.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

} // namespace

LinkedPathFixture::LinkedPathFixture(const QString& base) : m_base(base)
{
    reset();
    QDir().mkpath(scratch());
    ownBy(scratch(), kUnprivilegedUid, kUnprivilegedGid);
    for (const Owner owner : {Owner::User, Owner::Root}) {
        for (const Place place : {Place::Parent, Place::Above}) {
            const QString link = scratch() + u'/' + linkName(owner, place);
            // One absolute link and one relative: the rule is the link's owner, not its text.
            makeSymlink(place == Place::Parent ? victim() : QStringLiteral(".."), link);
            // Root's links are left with the owner they were made with, that of the running
            // process.
            if (owner == Owner::User)
                ownBy(link, kUnprivilegedUid, kUnprivilegedGid);
        }
    }
}

// Removes the victim whole before making it again, so nothing a step added or changed survives.
// The links stay valid, as they hold only its path.
void LinkedPathFixture::reset() const
{
    QDir(victim()).removeRecursively();
    QDir().mkpath(victim() + QStringLiteral("/folder"));
    ::chmod(QFile::encodeName(victim()).constData(), 0755);
    writeFile(victim() + QStringLiteral("/passwd"), "root:x:0:0::/root:/bin/sh\n", 0640);
    writeFile(victim() + QStringLiteral("/folder/inside"), "inside", 0644);
}

// For "passwd" and the user's link this gives userToVictim/passwd or userToBase/victim/passwd
// below the scratch folder, two ways to the same file.
QString LinkedPathFixture::through(Owner owner, Place place, const QString& name) const
{
    const QString link = scratch() + u'/' + linkName(owner, place);
    return place == Place::Parent ? link + u'/' + name : link + QStringLiteral("/victim/") + name;
}

QString LinkedPathFixture::snapshot() const
{
    QStringList lines;
    QDirIterator it(victim(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = statusOf(path);
        // One line per item, with its path relative to the victim, the full mode in octal, owner
        // and group, then contents or link text: a file of mode 0640 shows 100640.
        QString line = QStringLiteral("%1 %2 %3:%4 ")
                           .arg(path.mid(victim().size() + 1))
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_gid);
        if (S_ISREG(st.st_mode))
            line += QString::fromUtf8(fileContents(path));
        else if (S_ISLNK(st.st_mode))
            line += linkText(path);
        lines << line;
    }
    // The walk has no fixed order, so sorting makes two snapshots comparable. The victim's own
    // line goes in afterwards to stay first.
    lines.sort();
    const struct stat top = statusOf(victim());
    lines.prepend(QStringLiteral(". %1 %2:%3").arg(top.st_mode, 0, 8).arg(top.st_uid).arg(top.st_gid));
    return lines.join(u'\n');
}

const char* LinkedPathFixture::describe(Owner owner, Place place)
{
    if (owner == Owner::User)
        return place == Place::Parent ? "the user's link as the parent" : "the user's link higher up";
    return place == Place::Parent ? "root's link as the parent" : "root's link higher up";
}

void LinkedPathFixture::forEachLink(
    const std::function<void(Owner owner, Place place, const std::string& what)>& step) const
{
    for (const Owner owner : {Owner::User, Owner::Root}) {
        for (const Place place : {Place::Parent, Place::Above}) {
            // Each step starts from a fresh victim; what the last one did remains for the caller
            // to see.
            reset();
            step(owner, place, describe(owner, place));
        }
    }
}
