#pragma once

#include <QString>

// Installs a downloaded update: verifies the whole archive against its detached signature
// and the keyring the user trusts, unpacks it into a private folder, runs the installer tool
// it carries and removes the folder again. The tool replaces the running application, so
// `run` returning at all means the attempt failed.
class OBAutoUpdateInstaller
{
public:
    // What `run` answers in every case: the tool returned, or something before it failed.
    static constexpr int kInstallAborted = 11;

    explicit OBAutoUpdateInstaller(QString imagePath);

    // Synchronous, on the main thread.
    int run();

    QString imagePath() const { return m_imagePath; }

private:
    QString m_imagePath;
};
