#pragma once

#include "app/services/update/OBAutoUpdateDownloader.h"
#include "core/support/VTRLURLConnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

// The update checker of the application. A check asks the update service (its address is a
// setting: VANTREL_UPDATE_URL, else the user default "OBAutoUpdateServerURL"; none means no
// request at all) whether a newer build exists, with a property list describing the
// product, its build, the accepted release channel, the time zone, the system and the
// languages. Automatic checks stay silent unless there is something to offer, respect
// "DontCheckForUpdates" and skip the build stored as "autoUpdateSkipVersion"; manual ones
// always show their result.
//
// Everything runs on the main thread: the request is asynchronous, so the idle flag needs
// no lock, and a check started while a flow is active is ignored. This class shows nothing
// itself: alerts and the offer window are the virtual hooks below, which the application's
// widget subclass implements; here an alert is only noted and the offer is kept.
//
// Download accepts the offer: the update and its signature are downloaded into a private
// folder (OBAutoUpdateDownloader) with the progress shown, then Install hands the update to
// the installer, after the client had its chance to prepare (at once, or later through
// continueInstall / cancelInstallByClient). The installer replaces the running
// application, so whenever it returns, the attempt failed and the flow ends with an alert.
class OBAutoUpdate : public QObject, public VTRLURLConnectionDelegate, public OBAutoUpdateDownloaderDelegate
{
    Q_OBJECT

public:
    static constexpr const char* kServerURLEnvironment = "VANTREL_UPDATE_URL";
    static constexpr const char* kServerURLDefaultsKey = "OBAutoUpdateServerURL";
    static constexpr std::chrono::milliseconds kRequestTimeout{30'000};
    // How long the controls area takes to switch to the download buttons.
    static constexpr int kOfferSwitchDurationMs = 200;
    // A declined system profile is asked again after this long (182 days).
    static constexpr qint64 kProfileQuestionDelaySeconds = 15'724'800;
    // The maker-wide settings domain (session id, developer switch).
    static constexpr const char* kMakerDefaultsDomain = "com.orbecksoftware";
    // The string table of the checker's texts.
    static constexpr const char* kStringsTable = "OBAutoUpdate";
    // How long the controls area takes to switch during a download and an install.
    static constexpr int kDownloadSwitchDurationMs = 500;
    // A progress display comes at most this often (seconds).
    static constexpr double kProgressInterval = 0.04;

    // What the last reply made of the flow, for the command-line probe and tests.
    enum class Outcome
    {
        None,    // no reply handled yet
        Nothing, // nothing to offer (or the reply was unusable, or the window failed)
        Offer,   // the offer is shown
        Skipped, // an automatic check met the skipped build
    };

    explicit OBAutoUpdate(QObject* parent = nullptr);
    ~OBAutoUpdate() override;

    // Starts a check (manual: results are always shown). Nothing without a client or while
    // a flow is active.
    virtual void checkForUpdateWithDialog(bool manual);
    // The menu command: a manual check.
    void checkForUpdate() { checkForUpdateWithDialog(true); }

    // The receiver of the client messages (an OBAutoUpdateClientProtocol, or any object,
    // which then only lets checks run). When none was set, the application's delegate is
    // taken and kept on first use.
    QObject* clientDelegate();
    void setClientDelegate(QObject* client);
    // The application's delegate, set by the main nib.
    static void setApplicationDelegate(QObject* delegate);

    bool isForceInstallMode() const { return m_forceInstallMode; }
    void setForceInstallMode(bool force) { m_forceInstallMode = force; }

    // True when no check flow is active.
    bool isIdle() const { return m_idle; }
    bool showAlwaysResultDialog() const { return m_showAlwaysResultDialog; }

    // The service's base address, or an empty URL (https, or http on this machine only).
    static QUrl serverURL();
    // The request body of a check: an XML property list; empty when the main bundle has no
    // "AppIdentifier" or "CFBundleVersion".
    static QByteArray requestBody();
    // The application's display name.
    static QString appName();
    // A text of the checker's string table.
    static QString localized(const QString& key);
    // The format with each "%@" replaced by the next argument, in order (a text with "%1"
    // or "%@" in an argument stays as it is).
    static QString format(const QString& format, const QStringList& arguments);

    // Seams of the request's machine facts (tests); an empty function restores the default.
    static void setSecondsFromUTCProvider(std::function<int()> provider);
    static void setPreferredLanguagesProvider(std::function<QStringList()> provider);
    // The system text ("10.12.6 (16G29)"); empty leaves the key out.
    static void setSystemTextProvider(std::function<QString()> provider);
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

    // The maker-wide session id (made and stored when absent) and developer switch.
    static QString sessionID();
    static bool isDeveloper();

    // The reply being offered; empty outside an offer.
    QVariantMap updateInfo() const { return m_updateInfo; }
    Outcome lastOutcome() const { return m_outcome; }
    // The request body sent last and the reply parsed last (invalid when it was none).
    QByteArray lastRequestBody() const { return m_lastRequestBody; }
    QVariant lastReply() const { return m_lastReply; }
    // The last result given to the client (1, 0, -1), if any.
    std::optional<int> lastResult() const { return m_lastResult; }
    // The last alert: message and informative text.
    QString lastAlertMessage() const { return m_lastAlertMessage; }
    QString lastAlertInformative() const { return m_lastAlertInformative; }

    // The window's actions.
    virtual void cancelAutoUpdate();
    void endUpdateWindow();
    void skipUpdate();
    // Downloads the offer's "url"; without one, or while a download runs, the window
    // closes and the flow ends.
    void downloadUpdate();
    // Starts the download from the address (the command-line probe's road, which has no
    // offer); nothing while a download runs.
    void downloadUpdateFrom(const QString& url);
    void installUpdate() { runInstall(); }

    // The download's messages.
    void expectedFileSizeReceived(double expectedLength) override;
    void takeProgress(double fraction) override;
    void downloadDone(const QString& path) override;
    void downloadFailed(const OBAutoUpdateDownloadError& error) override;

    // The install: the client prepares (see OBAutoUpdateClientProtocol), then the installer
    // runs unless the client cancelled; the attempt always ends as failed.
    void runInstall();
    // The client's answers to an asynchronous preparation; nothing outside an install.
    void continueInstall();
    void cancelInstallByClient();

    // The expected size in its display unit, and the unit ("Bytes", "KB", "MB", "GB", "TB").
    double maxValue() const { return m_maxValue; }
    QString downloadUnit() const { return m_downloadUnit; }
    // What the download progress shows last: the bar's fraction and the text.
    double progressValue() const { return m_progressValue; }
    QString progressText() const { return m_progressText; }
    // The downloaded update, kept for Install; empty before a download finished.
    QString updateImagePath() const { return m_updateImagePath; }
    // The running download; null when none runs.
    OBAutoUpdateDownloader* downloader() const { return m_downloader; }
    // The last download failure, if any.
    std::optional<OBAutoUpdateDownloadError> lastDownloadError() const { return m_lastDownloadError; }
    bool isInstallCancelled() const { return m_cancelInstall; }
    bool isAsyncPrepare() const { return m_asyncPrepare; }

    // Tests: the clock the progress display is throttled by (seconds, any origin) and what
    // runs the installer with the update's path (its answer is ignored); an empty
    // function restores the default.
    static void setProgressClock(std::function<double()> clock);
    static void setInstallerRunner(std::function<int(const QString&)> runner);

    // The reply's handling (also what the connection calls).
    void handleUpdateInfoResult(const QVariant& result);

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

signals:
    // A check flow ended (idle again).
    void flowEnded();
    // An alert was shown (or, without widgets, noted).
    void alertShown(const QString& message, const QString& informative);
    // The download progress was shown.
    void progressShown(double fraction, const QString& text);
    // A download ended: the update is ready to install, or the download failed.
    void downloadEnded(bool done);

protected:
    // Shows an alert with the button "OK". The base notes it only.
    virtual void runAlert(const QString& message, const QString& informative);
    // Loads the window; false when it failed. The base has no window and answers true.
    virtual bool loadNib();
    // Closes and unloads the window.
    virtual void unloadNib();
    // Shows the offer in the loaded window: localised, switched to the download buttons,
    // the version texts set, the change log loaded, centred and raised.
    virtual void showOffer();
    // Ends a download in progress and removes its file.
    virtual void cancelDownload();
    // The window's parts of the download and the install; the base shows nothing.
    // The download progress view: the bar 0…1 at 0, the text empty, switched to over
    // kDownloadSwitchDurationMs.
    virtual void showDownloadProgressView();
    virtual void showDownloadProgress(double fraction, const QString& text);
    // The install buttons, switched to over kDownloadSwitchDurationMs.
    virtual void showInstallButtons();
    // Draws the user's eye to the window.
    virtual void requestUserAttention();
    // The install progress view: the indicator busy, switched to over
    // kDownloadSwitchDurationMs and drawn at once.
    virtual void showInstallProgressView();
    virtual void stopInstallIndicator();

    QString runningVersion() const;

private:
    void startCheck(bool manual);
    void finishFlow();
    void showAlert(const QString& message, const QString& informative);
    void sendUpdateResult(int result);
    void dropDownloader();

    QPointer<QObject> m_clientDelegate;
    bool m_clientTaken = false;
    bool m_showAlwaysResultDialog = false;
    bool m_idle = true;
    bool m_forceInstallMode = false;
    std::unique_ptr<VTRLURLConnection> m_connection;
    QVariantMap m_updateInfo;
    Outcome m_outcome = Outcome::None;
    QByteArray m_lastRequestBody;
    QVariant m_lastReply;
    std::optional<int> m_lastResult;
    QString m_lastAlertMessage;
    QString m_lastAlertInformative;

    QPointer<OBAutoUpdateDownloader> m_downloader;
    QString m_updateImagePath;
    std::optional<OBAutoUpdateDownloadError> m_lastDownloadError;
    std::optional<double> m_lastTimeInterval; // of the last progress shown
    double m_maxValue = 0;
    QString m_downloadUnit;
    double m_progressValue = 0;
    QString m_progressText;
    bool m_cancelInstall = false;
    bool m_asyncPrepare = false;
    bool m_installing = false;
};
