#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QtGlobal>

#include <sys/types.h>

// What tests of updates sign and pack: a throw-away OpenPGP key, its public keyring,
// detached signatures, and zip archives with chosen entries (links and mode bits among
// them). Keys are made with gpg in a home of their own, without a passphrase.
namespace UpdateSigning {

// A signing key in its own home folder (made, mode 0700). The key agent gpg starts for
// the home is ended when the key goes.
class ThrowAwayKey
{
public:
    // Makes the home and a new signing key with the user id in it.
    ThrowAwayKey(const QString& home, const QString& userId);
    ~ThrowAwayKey();
    ThrowAwayKey(const ThrowAwayKey&) = delete;
    ThrowAwayKey& operator=(const ThrowAwayKey&) = delete;

    bool isValid() const { return m_valid; }
    QString home() const { return m_home; }

    // Writes the public key as an exported keyring file.
    bool exportKeyring(const QString& keyringPath) const;
    // Writes a detached binary signature of the file.
    bool signDetached(const QString& file, const QString& signaturePath) const;

private:
    QString m_home;
    bool m_valid = false;
};

// Imports a keyring file into "trustedkeys.kbx" of a gpg home (made when missing): the
// keyring a signature checker uses by default.
bool importAsDefaultTrustedKeys(const QString& home, const QString& keyringPath);

// One entry of an archive to build.
struct ZipEntry
{
    enum class Kind
    {
        File,
        Folder, // stored with a trailing "/" unless the name has one
        Link,   // a symbolic link: content is its target
        Fifo,
        Device, // a character device
    };
    QByteArray name;
    QByteArray content;
    Kind kind = Kind::File;
    mode_t permissions = 0644; // the permission bits stored in the entry's Unix mode
    // When not 0, the size the entry claims its content unpacks to; the content is then
    // stored as it is.
    quint64 claimedSize = 0;
};

// Writes a zip archive of the entries, in their order, each with a Unix mode in its
// external attributes.
bool writeZip(const QString& path, const QList<ZipEntry>& entries);

} // namespace UpdateSigning
