/*
 * Builds the signed material that update tests feed to a signature check: a throw-away gpg key,
 * exported keyrings, detached signatures and zip archives. The key work goes through one helper
 * that runs a gpg tool as a child process and turns its exit into a bool, so a failed step shows
 * up as a false result and a warning. A key's constructor settles whether it is usable, and export
 * and signing refuse to run gpg when it is not. The zip writer stands apart from the keys and uses
 * minizip, carrying one success flag through all entries.
 */
#include "tests/app/services/update/UpdateSigning.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <minizip/zip.h>

#include <sys/stat.h>

namespace UpdateSigning {

namespace {

// Runs gpg (or gpgconf) with the arguments and waits for it; true when it exited 0.
bool runGpg(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // With no input to read, gpg cannot stall a test run by waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // Waits without a time limit. The result is also false when the program could not be started,
    // for example when gpg is not installed.
    if (!process.waitForFinished(-1))
        return false;
    // The exit code means something only after a normal exit, so a crash is checked first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

QStringList unattended(const QString& home)
{
    // Loopback mode makes gpg take the passphrase from the option here instead of opening a
    // pinentry dialog, and "--yes" lets it overwrite an existing output file.
    return {QStringLiteral("--homedir"),       home,
            QStringLiteral("--batch"),         QStringLiteral("--yes"),
            QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
            QStringLiteral("--passphrase"),    QString()};
}

bool makePrivateFolder(const QString& path)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

mode_t typeBits(ZipEntry::Kind kind)
{
    switch (kind) {
    case ZipEntry::Kind::File:
        return S_IFREG;
    case ZipEntry::Kind::Folder:
        return S_IFDIR;
    case ZipEntry::Kind::Link:
        return S_IFLNK;
    case ZipEntry::Kind::Fifo:
        return S_IFIFO;
    case ZipEntry::Kind::Device:
        return S_IFCHR;
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // point out a new kind that has no type bits yet.
    return S_IFREG;
}

} // namespace

ThrowAwayKey::ThrowAwayKey(const QString& home, const QString& userId) : m_home(home)
{
    // Key generation is skipped when the folder can't be made or its mode can't be set, and the
    // key then stays invalid.
    m_valid = makePrivateFolder(home) &&
              runGpg(QStringLiteral("gpg"),
                     unattended(home) + QStringList{QStringLiteral("--quick-gen-key"), userId,
                                                    QStringLiteral("ed25519"), QStringLiteral("sign"),
                                                    QStringLiteral("never")});
}

ThrowAwayKey::~ThrowAwayKey()
{
    runGpg(QStringLiteral("gpgconf"),
           {QStringLiteral("--homedir"), m_home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

bool ThrowAwayKey::exportKeyring(const QString& keyringPath) const
{
    // These arguments lack "--yes", so in batch mode gpg would refuse to replace an existing file.
    // Removing it first also means that an invalid key leaves no old keyring behind.
    QFile::remove(keyringPath);
    return m_valid && runGpg(QStringLiteral("gpg"),
                             {QStringLiteral("--homedir"), m_home, QStringLiteral("--batch"),
                              QStringLiteral("--output"), keyringPath, QStringLiteral("--export")});
}

bool ThrowAwayKey::signDetached(const QString& file, const QString& signaturePath) const
{
    return m_valid && runGpg(QStringLiteral("gpg"),
                             unattended(m_home) + QStringList{QStringLiteral("--output"), signaturePath,
                                                              QStringLiteral("--detach-sign"), file});
}

bool importAsDefaultTrustedKeys(const QString& home, const QString& keyringPath)
{
    // The result is kept aside so that the agent of this home is ended after a failed import too.
    const bool imported =
        makePrivateFolder(home) &&
        runGpg(QStringLiteral("gpg"),
               {QStringLiteral("--homedir"), home, QStringLiteral("--batch"),
                QStringLiteral("--no-default-keyring"), QStringLiteral("--keyring"),
                home + QLatin1String("/trustedkeys.kbx"), QStringLiteral("--import"), keyringPath});
    runGpg(QStringLiteral("gpgconf"),
           {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    return imported;
}

bool writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        QByteArray name = entry.name;
        if (entry.kind == ZipEntry::Kind::Folder && !name.endsWith('/'))
            name += '/';
        zip_fileinfo info{};
        // The upper 16 bits hold the Unix mode. A file with 0644 gives 0100644, which is 0x81A4,
        // so the field becomes 0x81A40000. The mask keeps permission bits from changing the
        // entry's type.
        info.external_fa = uLong(typeBits(entry.kind) | (entry.permissions & 07777)) << 16;
        // Made on Unix (host 3), so that readers take the external attributes as a mode.
        constexpr uLong kMadeOnUnix = (3u << 8) | 20u;
        const bool claimed = entry.claimedSize != 0;
        // An entry with a claimed size is opened in raw mode with method 0 and zip64 fields, so
        // minizip writes the bytes untouched. After the first failure the flag stops further
        // writes.
        ok = ok && zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           claimed ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, claimed ? 1 : 0,
                                           -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                           kMadeOnUnix, 0, claimed ? 1 : 0) == ZIP_OK;
        ok = ok && (entry.content.isEmpty() || zipWriteInFileInZip(zip, entry.content.constData(),
                                                                   unsigned(entry.content.size())) == ZIP_OK);
        if (claimed) {
            // In raw mode minizip takes the size and checksum from the caller. The checksum covers
            // the real content, whatever size is claimed.
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.content.constData()),
                                    uInt(entry.content.size()));
            ok = ok && zipCloseFileInZipRaw64(zip, entry.claimedSize, crc) == ZIP_OK;
        } else {
            ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
        }
    }
    // The close comes first in the condition so that the handle is released even when an entry
    // failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace UpdateSigning
