/*
 * Runs an update check as one flow: startCheck posts a property list, the connection's callbacks
 * pass the reply to handleUpdateInfoResult, and that either ends the flow or leaves an offer open.
 * An open offer then goes on through downloading and installing, or is skipped or cancelled.
 * m_idle marks the flow as active from startCheck until finishFlow, so an ending path has to reach
 * finishFlow or later checks stay blocked. m_updateInfo holds the offered reply and is emptied
 * when the offer is closed. The replaceable clocks and providers are process-wide, shared by all
 * instances.
 */
#include "app/services/update/OBAutoUpdate.h"

#include "app/services/update/OBAutoUpdateClientProtocol.h"
#include "app/services/update/OBAutoUpdateInstaller.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"
#include "platform/system/Languages.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/SystemLog.h"

#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <chrono>

namespace {

// Keys of the application's settings.
const QString kDontCheck = QStringLiteral("DontCheckForUpdates");
const QString kDeveloperUpdates = QStringLiteral("acceptOrbeckDeveloperUpdates");
const QString kAlphaUpdates = QStringLiteral("acceptOrbeckAlphaUpdates");
const QString kBetaUpdates = QStringLiteral("acceptBetaUpdates");
const QString kLastCheck = QStringLiteral("lastUpdateCheckDate");
const QString kSkipVersion = QStringLiteral("autoUpdateSkipVersion");

// Release channels, from the most to the least adventurous.
constexpr int kReleaseDeveloper = 10;
constexpr int kReleaseAlpha = 20;
constexpr int kReleaseBeta = 30;
constexpr int kReleaseFinal = 40;

// Setter and reader share this one static through the reference. As a QPointer it turns null when
// the delegate is destroyed, so no dangling pointer is handed on.
QPointer<QObject>& applicationDelegate()
{
    static QPointer<QObject> delegate;
    return delegate;
}

std::function<int()>& secondsFromUTCProvider()
{
    static std::function<int()> provider;
    return provider;
}

std::function<QStringList()>& preferredLanguagesProvider()
{
    static std::function<QStringList()> provider;
    return provider;
}

std::function<QString()>& systemTextProvider()
{
    static std::function<QString()> provider;
    return provider;
}

std::function<QDateTime()>& injectedClock()
{
    static std::function<QDateTime()> function;
    return function;
}

std::function<double()>& progressClock()
{
    static std::function<double()> clock;
    return clock;
}

std::function<int(const QString&)>& installerRunner()
{
    static std::function<int(const QString&)> runner;
    return runner;
}

// The default is a steady clock, because the throttle in takeProgress compares differences: a
// change of the system time must not freeze or flood the display.
double progressSeconds()
{
    if (progressClock())
        return progressClock()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int secondsFromUTC()
{
    if (secondsFromUTCProvider())
        return secondsFromUTCProvider()();
    return QDateTime::currentDateTime().offsetFromUtc();
}

QStringList userLanguages()
{
    if (preferredLanguagesProvider())
        return preferredLanguagesProvider()();
    return platform::preferredLanguages();
}

// "%@ (%@)" of the system's version and build; empty when neither can be had.
QString systemText()
{
    if (systemTextProvider())
        return systemTextProvider()();
    const platform::SystemInfo::SystemVersion version = platform::SystemInfo::systemVersion();
    if (version.productVersion.isEmpty() && version.build.isEmpty())
        return {};
    return QStringLiteral("%1 (%2)").arg(version.productVersion, version.build);
}

// An integer value of a property list value (a number or a numeric string).
std::optional<qint64> integerOf(const QVariant& value)
{
    // An absent value gives no number, which lets callers choose their own fallback. Any valid
    // value gives one, even if it is not numeric.
    if (!value.isValid())
        return std::nullopt;
    if (const std::optional<QVariant> number = platform::PropertyList::number(value))
        return number->toLongLong();
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    if (ok)
        return parsed;
    // Text that is not a whole number is read as a double and cut: "12.7" gives 12. Text such as
    // "1.2.3" or "abc" fails to parse and gives 0.
    return qint64(value.toString().trimmed().toDouble());
}

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

} // namespace

OBAutoUpdate::OBAutoUpdate(QObject* parent) : QObject(parent) {}

OBAutoUpdate::~OBAutoUpdate()
{
    // A request may still be running when the checker goes; it is cancelled because its delegate
    // is this object.
    if (m_connection)
        m_connection->cancel();
}

void OBAutoUpdate::setApplicationDelegate(QObject* delegate)
{
    applicationDelegate() = delegate;
}

QObject* OBAutoUpdate::clientDelegate()
{
    // The application's delegate is adopted once. m_clientTaken stays true if that client is later
    // destroyed, so the pointer reads null and checks stop, instead of silently switching to
    // another client.
    if (!m_clientDelegate && !m_clientTaken) {
        m_clientDelegate = applicationDelegate();
        m_clientTaken = m_clientDelegate != nullptr;
    }
    return m_clientDelegate;
}

void OBAutoUpdate::setClientDelegate(QObject* client)
{
    m_clientDelegate = client;
    // Passing null clears the flag too, so the next clientDelegate call adopts the application's
    // delegate again.
    m_clientTaken = client != nullptr;
}

void OBAutoUpdate::setSecondsFromUTCProvider(std::function<int()> provider)
{
    secondsFromUTCProvider() = std::move(provider);
}

void OBAutoUpdate::setPreferredLanguagesProvider(std::function<QStringList()> provider)
{
    preferredLanguagesProvider() = std::move(provider);
}

void OBAutoUpdate::setSystemTextProvider(std::function<QString()> provider)
{
    systemTextProvider() = std::move(provider);
}

void OBAutoUpdate::setClock(std::function<QDateTime()> function)
{
    injectedClock() = std::move(function);
}

void OBAutoUpdate::setProgressClock(std::function<double()> clock)
{
    progressClock() = std::move(clock);
}

void OBAutoUpdate::setInstallerRunner(std::function<int(const QString&)> runner)
{
    installerRunner() = std::move(runner);
}

QDateTime OBAutoUpdate::now()
{
    return injectedClock() ? injectedClock()() : QDateTime::currentDateTime();
}

QUrl OBAutoUpdate::serverURL()
{
    // The environment variable wins over the user default, which is read only when the variable is
    // unset or empty. A variable holding just spaces still wins and, once trimmed, means no
    // service.
    QString text = qEnvironmentVariable(kServerURLEnvironment);
    if (text.isEmpty())
        text = defaults().stringValue(QLatin1String(kServerURLDefaultsKey));
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // startCheck extends the path of this address, so a base that carries a query or fragment is
    // refused along with disallowed schemes and hosts. The caller then sees the same empty URL as
    // with no service set.
    if (!VTRLURLConnection::isAllowedURL(url) || url.hasQuery() || url.hasFragment()) {
        // User name and password are removed from the address before it reaches the system log.
        platform::systemLog(
            QStringLiteral("Update service address ignored (https, or http on this machine only): %1")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
        return {};
    }
    return url;
}

QByteArray OBAutoUpdate::requestBody()
{
    const platform::Bundle bundle = platform::Bundle::main();
    const QString product = bundle.objectForInfoDictionaryKey(QStringLiteral("AppIdentifier")).toString();
    const QVariant build = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    // Without a product or build the service could not tell what to compare, so an empty body is
    // returned and startCheck gives up silently, even for a manual check.
    if (product.isEmpty() || !build.isValid() || build.toString().isEmpty())
        return {};

    platform::UserDefaults& settings = defaults();
    // The most adventurous channel that is switched on wins: with both the alpha and beta settings
    // true, the alpha test comes first and 20 is sent. With none set, 40 is sent.
    int release = kReleaseFinal;
    if (settings.boolValue(kDeveloperUpdates))
        release = kReleaseDeveloper;
    else if (settings.boolValue(kAlphaUpdates))
        release = kReleaseAlpha;
    else if (settings.boolValue(kBetaUpdates))
        release = kReleaseBeta;

    QVariantMap request;
    request.insert(QStringLiteral("product_id"), product);
    // A build of "1234" is sent as the number 1234; one with several dots, such as "1.2.3", is
    // sent as 0.
    request.insert(QStringLiteral("bundle_id"), integerOf(build).value_or(0));
    request.insert(QStringLiteral("release_type"), release);
    // Integer division truncates toward zero: -3:30 gives -3.
    request.insert(QStringLiteral("timezone_offset"), secondsFromUTC() / 3600);
    const QString system = systemText();
    if (!system.isEmpty())
        request.insert(QStringLiteral("system"), system);
    QStringList languages = userLanguages();
    // English goes last as the fallback, after the user's own languages. It can appear twice if
    // the user already lists it.
    languages.append(QStringLiteral("en"));
    request.insert(QStringLiteral("preferred_languages"), languages);
    return platform::PropertyList::toData(request, platform::PropertyList::Format::Xml);
}

QString OBAutoUpdate::appName()
{
    return VTRLLanguageAuxiliaries::displayNameForBundleAtURL(
        QUrl::fromLocalFile(platform::Bundle::main().bundlePath()));
}

QString OBAutoUpdate::localized(const QString& key)
{
    return platform::Bundle::main().localizedString(key, {}, QString::fromLatin1(kStringsTable));
}

QString OBAutoUpdate::format(const QString& format, const QStringList& arguments)
{
    // The result is built apart from the format and the search resumes behind the placeholder just
    // used, so inserted text is never scanned. "%@ has %@" with "A%@" and "2" gives "A%@ has 2".
    // Surplus arguments are dropped and surplus placeholders stay as they are.
    QString text;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = format.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text += format.mid(from, at - from) + argument;
        from = at + 2;
    }
    return text + format.mid(from);
}

QString OBAutoUpdate::runningVersion() const
{
    return platform::Bundle::main()
        .objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
        .toString();
}

QString OBAutoUpdate::sessionID()
{
    platform::UserDefaults maker(QString::fromLatin1(kMakerDefaultsDomain));
    const QString key = QStringLiteral("session_id");
    QString id = maker.stringValue(key);
    // The id is made on the first request and written back at once, so later calls, also from
    // other instances, read the same one.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        maker.setValue(key, id);
    }
    return id;
}

bool OBAutoUpdate::isDeveloper()
{
    return platform::UserDefaults(QString::fromLatin1(kMakerDefaultsDomain))
        .boolValue(QStringLiteral("isDeveloper"));
}

// ---- The flow ------------------------------------------------------------------------------

void OBAutoUpdate::checkForUpdateWithDialog(bool manual)
{
    // With no client there is nobody to report to, so the check is dropped before the idle flag is
    // touched.
    if (!clientDelegate())
        return;
    startCheck(manual);
}

void OBAutoUpdate::startCheck(bool manual)
{
    if (!m_idle)
        return;
    // The flag is taken before anything else happens, so a nested call meets a busy checker. The
    // two silent exits below give it back directly: no updateDidEnd and no flowEnded, since no
    // flow really began.
    m_idle = false;
    platform::UserDefaults& settings = defaults();
    if (!manual && settings.boolValue(kDontCheck)) {
        m_idle = true;
        return;
    }
    const QByteArray body = requestBody();
    if (body.isEmpty()) {
        m_idle = true;
        return;
    }
    // From here the flow counts as started. The results of the previous check are cleared so that
    // an outcome of None means no reply or failure has come in yet.
    m_showAlwaysResultDialog = manual;
    m_outcome = Outcome::None;
    m_lastResult.reset();
    m_lastReply = QVariant();
    const QUrl base = serverURL();
    if (base.isEmpty()) {
        // No update service: nothing is asked.
        if (manual)
            showAlert(localized(QStringLiteral("_AutoUpdateConnectionFailed")),
                      localized(QStringLiteral("_AutoUpdateNoServiceConfigured")));
        finishFlow();
        return;
    }

    VTRLURLRequest request;
    request.URL = base;
    QString path = base.path();
    // The slash keeps the last part of the base path: "/updates" becomes "/updates/check", and an
    // empty path becomes "/check".
    if (!path.endsWith(u'/'))
        path += u'/';
    request.URL.setPath(path + QStringLiteral("check"));
    request.HTTPMethod = "POST";
    request.HTTPBody = body;
    // A cached answer could hide a newer build, so local caches are bypassed.
    request.cachePolicy = VTRLURLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kRequestTimeout;
    request.headerFields.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    m_lastRequestBody = body;
    // The connection is made on the first request and reused for later checks.
    if (!m_connection)
        m_connection = std::make_unique<VTRLURLConnection>(this);
    // A request that could not be started brings no callback to end the flow, so it is ended here.
    if (!m_connection->executeRequest(request))
        finishFlow();
}

void OBAutoUpdate::finishFlow()
{
    // Several endings can meet in one flow, for instance a failed install retried after the flow
    // has ended; the client and the signal hear of the end once.
    if (m_idle)
        return;
    // The client is told while the checker is still busy, so a check it starts from updateDidEnd
    // is ignored. Receivers of flowEnded find it idle and may start one.
    if (auto* client = dynamic_cast<OBAutoUpdateClientProtocol*>(clientDelegate()))
        client->updateDidEnd();
    m_idle = true;
    emit flowEnded();
}

void OBAutoUpdate::URLConnectionDidReceiveData(VTRLURLConnection*, const std::optional<QByteArray>& data,
                                               const VTRLURLConnectionContext&)
{
    bool ok = false;
    // Missing data is parsed as empty bytes. A failed parse is turned into an invalid value, which
    // handleUpdateInfoResult treats as a reply without update information.
    QVariant result = platform::PropertyList::fromData(data.value_or(QByteArray()), &ok);
    if (!ok) {
        platform::systemLog(
            QStringLiteral("AUTOUPDATE ERROR: %1").arg(QStringLiteral("the reply is not a property list")));
        result = QVariant();
    }
    m_lastReply = result;
    handleUpdateInfoResult(result);
}

void OBAutoUpdate::URLConnectionDidFailWithError(VTRLURLConnection*, const VTRLURLConnectionError& error,
                                                 const VTRLURLConnectionContext&)
{
    platform::systemLog(
        QStringLiteral("AUTOUPDATE ERROR: Connection failed... %1").arg(error.localizedDescription));
    // A failed connection sends the client no updateResult, so lastResult stays empty; the client
    // hears just updateDidEnd.
    m_outcome = Outcome::Nothing;
    if (m_showAlwaysResultDialog)
        showAlert(localized(QStringLiteral("_AutoUpdateConnectionFailed")), error.localizedDescription);
    finishFlow();
}

void OBAutoUpdate::sendUpdateResult(int result)
{
    // The result is noted even when the client does not implement the protocol and so receives
    // nothing.
    m_lastResult = result;
    if (auto* client = dynamic_cast<OBAutoUpdateClientProtocol*>(clientDelegate()))
        client->updateResult(result);
}

void OBAutoUpdate::handleUpdateInfoResult(const QVariant& result)
{
    // Anything but a map becomes an empty map, so lists, strings and invalid values all take the
    // missing key path below and report -1.
    const QVariantMap info = result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
    const QString newVersionKey = QStringLiteral("new_version_available");
    m_outcome = Outcome::Nothing;
    if (!info.contains(newVersionKey)) {
        platform::systemLog(QStringLiteral("NO Update Information!"));
        if (m_showAlwaysResultDialog)
            showAlert(localized(QStringLiteral("_AutoUpdateConnectionFailed")),
                      localized(QStringLiteral("_AutoUpdateNoUpdateInformationError")));
        sendUpdateResult(-1);
        finishFlow();
        return;
    }
    const bool newer = info.value(newVersionKey).toBool();
    sendUpdateResult(newer ? 1 : 0);
    // The date is stored for usable replies, with or without an update; failed connections and
    // unusable replies leave the former date in place.
    defaults().setValue(kLastCheck, now());
    if (!newer) {
        platform::systemLog(QStringLiteral("NO Update available! Your version: %1").arg(runningVersion()));
        if (m_showAlwaysResultDialog)
            showAlert(localized(QStringLiteral("_AutoUpdateNoNewerVersion")),
                      format(localized(QStringLiteral("_AutoUpdateNoNewerVersionInfo")),
                             {appName(), runningVersion()}));
        finishFlow();
        return;
    }
    const QString marketing = info.value(QStringLiteral("marketing_number")).toString();
    platform::systemLog(QStringLiteral("Auto Update Check: Current Version:%1 This Version:%2")
                            .arg(marketing, runningVersion()));
    // The window is loaded before the skip test, which is why the skip path has to unload it
    // again.
    if (!loadNib()) {
        finishFlow();
        return;
    }
    m_updateInfo = info;
    platform::UserDefaults& settings = defaults();
    const QVariant stored = settings.value(kSkipVersion);
    // The fallbacks differ on purpose: no stored build gives -2 and an offer without a build
    // number gives -1, so two missing values never count as a match.
    const qint64 skip = stored.isValid() ? integerOf(stored).value_or(0) : -2;
    const qint64 offered = integerOf(info.value(QStringLiteral("build_number"))).value_or(-1);
    // With build 120 stored and 120 offered, an automatic check ends here; a manual check goes on
    // and shows the offer.
    if (skip == offered && !m_showAlwaysResultDialog) {
        platform::systemLog(
            QStringLiteral("Auto Update skipping update \"%1(%2)\" …").arg(marketing).arg(skip));
        m_outcome = Outcome::Skipped;
        m_updateInfo.clear();
        unloadNib();
        finishFlow();
        return;
    }
    // Showing an offer forgets the earlier skip. The build is stored again only if the user skips
    // this offer as well.
    settings.setValue(kSkipVersion, 0);
    m_outcome = Outcome::Offer;
    // The flow stays active after this call; one of the window's actions has to end it.
    showOffer();
}

void OBAutoUpdate::showAlert(const QString& message, const QString& informative)
{
    // The texts are stored before the hook runs, so they can be read while the alert is up; the
    // signal follows when the hook has returned.
    m_lastAlertMessage = message;
    m_lastAlertInformative = informative;
    runAlert(message, informative);
    emit alertShown(message, informative);
}

// ---- Ending the window flow --------------------------------------------------------------------

void OBAutoUpdate::cancelAutoUpdate()
{
    // The download is stopped first, so none is left running once the window is gone and the flow
    // is idle.
    cancelDownload();
    endUpdateWindow();
}

void OBAutoUpdate::endUpdateWindow()
{
    unloadNib();
    m_updateInfo.clear();
    finishFlow();
}

void OBAutoUpdate::skipUpdate()
{
    platform::systemLog(QStringLiteral("Updated skipped…"));
    // The build number must be read before m_updateInfo is cleared below. An offer without one
    // leaves the stored value alone, so it will be offered again.
    const QVariant build = m_updateInfo.value(QStringLiteral("build_number"));
    if (const std::optional<qint64> number = integerOf(build))
        defaults().setValue(kSkipVersion, *number);
    unloadNib();
    m_updateInfo.clear();
    finishFlow();
}

// ---- Downloading ---------------------------------------------------------------------------

void OBAutoUpdate::downloadUpdate()
{
    const QString url = m_updateInfo.value(QStringLiteral("url")).toString();
    if (url.isEmpty() || m_downloader) {
        cancelDownload();
        endUpdateWindow();
        return;
    }
    downloadUpdateFrom(url);
}

void OBAutoUpdate::downloadUpdateFrom(const QString& url)
{
    if (m_downloader)
        return;
    // Without a last time the first progress message of the new download is shown at once,
    // whatever the previous download left behind.
    m_lastTimeInterval.reset();
    m_lastDownloadError.reset();
    m_progressValue = 0;
    m_progressText.clear();
    showDownloadProgressView();
    m_downloader = new OBAutoUpdateDownloader(url, this);
    // The delegate is set and m_downloader filled before the start, so messages sent from within
    // startDownload already find both.
    m_downloader->setDelegate(this);
    m_downloader->startDownload();
}

void OBAutoUpdate::dropDownloader()
{
    if (!m_downloader)
        return;
    // The downloader may be what called: it goes once its handler has returned.
    m_downloader->setDelegate(nullptr);
    m_downloader->deleteLater();
    m_downloader = nullptr;
}

void OBAutoUpdate::cancelDownload()
{
    if (!m_downloader)
        return;
    // Cancelling needs the live downloader, so it comes before dropDownloader, which clears the
    // pointer.
    m_downloader->cancelDownload();
    dropDownloader();
}

void OBAutoUpdate::expectedFileSizeReceived(double expectedLength)
{
    constexpr double kKB = 1024.0;
    constexpr double kMB = kKB * kKB;
    constexpr double kGB = kMB * kKB;
    constexpr double kTB = kGB * kKB;
    // Below 1024 bytes the length stays as it is, an unknown one (-1) included.
    double divisor = 1;
    const char* unit = "Bytes";
    // The comparisons are strict except for KB: 1024 bytes show as 1.00 KB, while exactly 1048576
    // bytes still show as 1024.00 KB. 5242880 bytes give 5.00 MB.
    if (expectedLength > kTB) {
        divisor = kTB;
        unit = "TB";
    } else if (expectedLength > kGB) {
        divisor = kGB;
        unit = "GB";
    } else if (expectedLength > kMB) {
        divisor = kMB;
        unit = "MB";
    } else if (expectedLength >= kKB) {
        divisor = kKB;
        unit = "KB";
    }
    m_maxValue = expectedLength / divisor;
    m_downloadUnit = QString::fromLatin1(unit);
    // Shows the total with nothing loaded yet. It needs m_maxValue and m_downloadUnit, so both are
    // set first.
    takeProgress(0);
}

void OBAutoUpdate::takeProgress(double fraction)
{
    const double time = progressSeconds();
    // A message that comes too soon is dropped without moving the stored time, so the interval
    // counts from the last one shown: after 10.00 s, one at 10.03 is dropped and one at 10.05 is
    // shown.
    if (m_lastTimeInterval && !(time - *m_lastTimeInterval > kProgressInterval))
        return;
    m_lastTimeInterval = time;
    m_progressValue = fraction;
    const QByteArray unit = m_downloadUnit.toUtf8();
    // Both numbers use the unit of the total: a fraction of 0.5 of 5 MB reads "2.50 MB / 5.00 MB".
    m_progressText = QString::asprintf("%.2f %s / %.2f %s", fraction * m_maxValue, unit.constData(),
                                       m_maxValue, unit.constData());
    showDownloadProgress(fraction, m_progressText);
    emit progressShown(fraction, m_progressText);
}

void OBAutoUpdate::downloadDone(const QString& path)
{
    // The path outlives the downloader, since runInstall needs it later. The flow is not ended
    // here: the window now waits for the user.
    m_updateImagePath = path;
    dropDownloader();
    showInstallButtons();
    requestUserAttention();
    emit downloadEnded(true);
}

void OBAutoUpdate::downloadFailed(const OBAutoUpdateDownloadError& error)
{
    platform::systemLog(QStringLiteral("AUTOUPDATE DOWNLOAD ERROR: %1").arg(error.localizedDescription));
    m_lastDownloadError = error;
    dropDownloader();
    unloadNib();
    m_updateInfo.clear();
    // The flow ends before the alert is raised, so flowEnded arrives ahead of alertShown and
    // downloadEnded.
    finishFlow();
    showAlert(localized(QStringLiteral("_AutoUpdateDownloadFailed")), error.localizedDescription);
    emit downloadEnded(false);
}

// ---- Installing ----------------------------------------------------------------------------

void OBAutoUpdate::runInstall()
{
    if (m_updateImagePath.isEmpty()) {
        finishFlow();
        return;
    }
    showInstallProgressView();
    // The flags start afresh for each attempt, so a cancellation from an earlier one does not stop
    // this one.
    m_cancelInstall = false;
    m_asyncPrepare = false;
    m_installing = true;
    auto* client = dynamic_cast<OBAutoUpdateClientProtocol*>(clientDelegate());
    // True means the client is ready now. If it cancels from within this call, m_asyncPrepare is
    // still false, so the cancellation is just noted and continueInstall skips the installer.
    if (client && client->prepareForUpdateInstall()) {
        continueInstall();
        return;
    }
    if (client) {
        // Set before asking: the client may answer from within the call.
        m_asyncPrepare = true;
        // True means the client will answer later through continueInstall or
        // cancelInstallByClient. If it answers within the call and then returns false, the
        // continueInstall below finds m_installing cleared and does nothing.
        if (client->prepareForUpdateInstallAsync())
            return;
        m_asyncPrepare = false;
    }
    continueInstall();
}

void OBAutoUpdate::cancelInstallByClient()
{
    m_cancelInstall = true;
    if (m_asyncPrepare)
        continueInstall();
}

void OBAutoUpdate::continueInstall()
{
    if (!m_installing)
        return;
    // Cleared before the installer runs, so a second or late answer from the client cannot run it
    // twice.
    m_installing = false;
    if (!m_cancelInstall) {
        if (installerRunner())
            installerRunner()(m_updateImagePath);
        else
            OBAutoUpdateInstaller(m_updateImagePath).run();
    }
    // The installer ends this process when it succeeds: coming back means it failed.
    platform::systemLog(QStringLiteral("Install aborted"));
    if (auto* client = dynamic_cast<OBAutoUpdateClientProtocol*>(clientDelegate()))
        client->updateInstallFailed();
    // The install buttons come back so the user can try again; the downloaded path is kept for
    // that.
    showInstallButtons();
    stopInstallIndicator();
    showAlert(localized(QStringLiteral("_AutoUpdateInstallFailed")),
              format(localized(QStringLiteral("_AutoUpdateInstallFailedInfo")), {appName()}));
    finishFlow();
}

// ---- Without widgets -----------------------------------------------------------------------

void OBAutoUpdate::runAlert(const QString&, const QString&) {}

bool OBAutoUpdate::loadNib()
{
    // Answering true lets a check without widgets reach the Offer outcome instead of ending as a
    // failed window.
    return true;
}

void OBAutoUpdate::unloadNib() {}

void OBAutoUpdate::showOffer() {}

void OBAutoUpdate::showDownloadProgressView() {}

void OBAutoUpdate::showDownloadProgress(double, const QString&) {}

void OBAutoUpdate::showInstallButtons() {}

void OBAutoUpdate::requestUserAttention() {}

void OBAutoUpdate::showInstallProgressView() {}

void OBAutoUpdate::stopInstallIndicator() {}
