#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {
class ConfinedFolder;
}

// Installs a downloaded update: verifies the whole archive against its detached signature
// and the keyring the user trusts, unpacks it into a private folder, runs the installer tool
// it carries and removes the folder again. The tool replaces the running application, so
// `run` returning at all means the attempt failed.
//
// The update is a zip archive. Nothing of it is unpacked before its signature is accepted,
// and the unpacking refuses whatever could reach outside its folder or make anything but
// plain files and folders; the tool is the only item ever made executable. The archive is
// opened once: the signature is checked and the entries are unpacked from that one
// descriptor, so a file put in its place meanwhile changes nothing of what is installed.
class OBAutoUpdateInstaller
{
public:
    // What `run` answers in every case: the tool returned, or something before it failed.
    static constexpr int kInstallAborted = 11;

    // Where the keyring of the keys that may sign an update comes from: this environment
    // variable, else the user default (an absolute path to an exported public keyring).
    static constexpr char kKeyringEnvironment[] = "VANTREL_UPDATE_KEYRING";
    static constexpr char kKeyringDefaultsKey[] = "OBAutoUpdateKeyringPath";

    // What the archive carries, relative to its top.
    static constexpr char kUpdateFolderName[] = ".update";
    static constexpr char kToolName[] = "OrbeckUpdateInstaller";
    static constexpr char kMarkerName[] = "appnamefile";

    // Bounds of what an archive may unpack to.
    static constexpr qsizetype kMaximumEntries = 100'000;
    static constexpr std::uint64_t kMaximumUnpackedBytes = std::uint64_t(4) << 30;
    static constexpr qsizetype kMaximumEntryNameBytes = 4096;

    // How long the signature check and the tool may run.
    static constexpr std::chrono::milliseconds kVerifyTimeout{10 * 60 * 1000};
    static constexpr std::chrono::milliseconds kToolTimeout{30 * 60 * 1000};

    explicit OBAutoUpdateInstaller(QString imagePath);

    // Synchronous, on the main thread: the waits for the signature check and the tool serve
    // events other than user input. Answers kInstallAborted.
    int run();

    QString imagePath() const { return m_imagePath; }
    // The application the tool is to replace: the main bundle's path unless one is set.
    void setApplicationPath(const QString& path) { m_applicationPath = path; }
    QString applicationPath() const;

    // What the last run did, one map per step taken, oldest first; "step" names it
    // ("verified", "unpacked", "tool found", "marker found", "tool run", "removed") and the
    // other keys say how it went.
    const QList<QVariantMap>& steps() const { return m_steps; }

    // Tests: called between the signature check and the unpacking with the archive's path.
    static void setBeforeUnpackingHookForTesting(std::function<void(const QString& imagePath)> hook);

    // The verdict on a file and its detached signature "<file>.sig".
    struct Verification
    {
        bool accepted = false;
        QString keyring;        // the keyring asked, empty when none is configured
        QString reason;         // why not, when refused
        QByteArray statusLines; // what the checker reported on its status channel
    };
    // Accepted only when the checker, run with a fresh empty home of its own so that no
    // keyring of the user counts, ends with status 0 and reports a valid signature made
    // by a key of the configured keyring. Thread-safe; blocks its thread (on the main
    // thread it serves events meanwhile).
    static Verification verify(const QString& file);
    // The same for the file open at the descriptor (read from its start) and the signature
    // at signaturePath: the checker reads the very file open there.
    static Verification verify(int file, const QString& signaturePath);
    // The configured keyring's path; empty when none is set.
    static QString keyringPath();

private:
    // Unpacks the archive open at the descriptor into the mount point; false (with the
    // reason in the step) at the first entry refused.
    bool unpack(int archive, const platform::ConfinedFolder& mountPoint, QVariantMap& step) const;
    void note(const QString& name, QVariantMap details);

    QString m_imagePath;
    QString m_applicationPath;
    QList<QVariantMap> m_steps;
};
