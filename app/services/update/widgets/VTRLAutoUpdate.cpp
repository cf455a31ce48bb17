/*
 * Puts the update flow's steps on screen: the base class decides what happens next, and the
 * overrides here turn each step into changes to one window. loadNib makes that window and connects
 * its buttons back to the checker; showOffer fills it, and the later steps swap its controls area
 * from download to install. unloadNib closes it and parks it until the event loop runs again.
 * m_window is the shared state: while it is null, the methods that fill or switch the window
 * return without doing anything.
 */
#include "app/services/update/widgets/VTRLAutoUpdate.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/drawing/KitImages.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/system/SystemLog.h"
#include "platform/widgets/Workspace.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Used only in the log text; the window itself is built by its constructor.
const char kNibName[] = "OBAutoUpdate.nib";

} // namespace

VTRLAutoUpdate::VTRLAutoUpdate(QObject* parent) : OBAutoUpdate(parent) {}

VTRLAutoUpdate::~VTRLAutoUpdate() = default;

void VTRLAutoUpdate::runAlert(const QString& message, const QString& informative)
{
    // The alert gets no parent window, so it can be started before loadNib or after unloadNib.
    std::shared_ptr<VTRLMessageDialog> alert = VTRLMessageDialog::dialog();
    alert->setTitle(message);
    alert->setMessage(informative);
    alert->setButtons(VTRLMessageDialog::kConfirmButton);
    alert->setConfirmButtonTitle(QStringLiteral("OK"));
    alert->beginModalForWindow(nullptr, {});
}

// Answers true at once when a window exists. That also keeps the connections below single:
// connecting a button twice would run its slot twice per click.
bool VTRLAutoUpdate::loadNib()
{
    if (m_window)
        return true;
    // A window closed just before may still be waiting for its timer; it goes now, so that an old
    // and a new window do not exist side by side.
    m_retiredWindow.reset();
    m_window = std::make_unique<OBAutoUpdateWindow>();
    if (!m_window) {
        platform::systemLog(
            QStringLiteral("Nib named '%1' failed loading or has no window").arg(QLatin1String(kNibName)));
        return false;
    }
    OBAutoUpdateWindow* window = m_window.get();
    // The window sends Escape through this pointer, so it is set before the window can be shown.
    window->autoUpdater = this;
    connect(window->loadButton, &QPushButton::clicked, this, &OBAutoUpdate::downloadUpdate);
    connect(window->skipVersionButton, &QPushButton::clicked, this, &OBAutoUpdate::skipUpdate);
    connect(window->installButton, &QPushButton::clicked, this, &OBAutoUpdate::installUpdate);
    // Three of the four controls views have a cancel button of their own, and all lead to the same
    // slot. The install progress view has none.
    for (QPushButton* cancel :
         {window->cancelButton, window->cancelDownloadButton, window->cancelInstallButton})
        connect(cancel, &QPushButton::clicked, this, &OBAutoUpdate::cancelAutoUpdate);
    connect(window->sendProfileButton, &QPushButton::clicked, this, &VTRLAutoUpdate::sendProfileInfo);
    connect(window->cancelProfileButton, &QPushButton::clicked, this, &VTRLAutoUpdate::cancelProfileInfo);
    return true;
}

// May be called repeatedly: the first call empties m_window, so a later one returns at once. From
// then on updateWindow() answers null, although the closed window object still lives in
// m_retiredWindow.
void VTRLAutoUpdate::unloadNib()
{
    if (!m_window)
        return;
    m_window->close();
    m_window->webView->clear();
    // A button's click may be what unloads: the window goes once that click has returned.
    m_retiredWindow = std::move(m_window);
    // A zero timer fires when control is back in the event loop, after the click handler has
    // unwound. With `this` as context the call is dropped if the checker is destroyed first.
    QTimer::singleShot(0, this, [this] { m_retiredWindow.reset(); });
}

// Button shifts are computed from each button's present width, so a second run with unchanged
// titles finds no growth and moves nothing.
void VTRLAutoUpdate::localizeAndSetGUIElements()
{
    OBAutoUpdateWindow* window = m_window.get();
    if (!window)
        return;
    const QString name = appName();
    QImage icon = KitImages::imageNamed(
        platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIconFile")).toString(),
        window->appIcon->size());
    // Without an image the label keeps what it already shows.
    if (!icon.isNull())
        window->appIcon->setPixmap(QPixmap::fromImage(icon));
    window->setWindowTitle(
        format(QStringLiteral("%@ (%@)"), {localized(QStringLiteral("_AutoUpdateSoftwareUpdate")), name}));
    window->updateAvailableTextField->setText(localized(QStringLiteral("_AutoUpdateNewVersionAvailable")));
    window->updateAvailableInfoTextField->setText(
        format(localized(QStringLiteral("_AutoUpdateNewVersionAvailbaleInfo")), {name}));
    window->infoBox->setTitle(localized(QStringLiteral("_INFORMATION")));
    window->progressInstallTextField->setText(localized(QStringLiteral("_AutoUpdateInstallWaitInfo")));

    // Example: Download spans 300 to 400 and needs 120, so it now starts at 280 and the growth is
    // 20. Skip spans 180 to 290, a gap of 10, and needs 140, a growth of 30. Its new x is 180 - 20
    // - 30 = 130, its right edge 270, and the gap is 10 again.
    const int downloadGrowth =
        OBAutoUpdateWindow::setButtonTitle(window->loadButton, localized(QStringLiteral("_DOWNLOAD")), true);
    const int skipGrowth = OBAutoUpdateWindow::setButtonTitle(
        window->skipVersionButton, localized(QStringLiteral("_AutoUpdateSkipVersion")), false);
    // Skip keeps its gap to Download: it moves by Download's change and its own.
    window->skipVersionButton->move(window->skipVersionButton->x() - downloadGrowth - skipGrowth,
                                    window->skipVersionButton->y());
    OBAutoUpdateWindow::setButtonTitle(window->installButton, localized(QStringLiteral("_INSTALL")), true);
    const QString cancel = localized(QStringLiteral("_CANCEL"));
    OBAutoUpdateWindow::setButtonTitle(window->cancelButton, cancel, false);
    OBAutoUpdateWindow::setButtonTitle(window->cancelInstallButton, cancel, false);
    const int cancelDownloadGrowth =
        OBAutoUpdateWindow::setButtonTitle(window->cancelDownloadButton, cancel, false);
    // The download bar takes up what the cancel-download button gives up (or gives it room).
    const QRect bar = window->download_indicator->geometry();
    // The right edge stays: with a growth of 12, a bar at x 110 and 300 wide goes to x 122 and 288
    // wide, ending at 410 both times. A negative growth widens it to the left. The progress text
    // below follows the same sum.
    window->download_indicator->setGeometry(bar.x() + cancelDownloadGrowth, bar.y(),
                                            bar.width() - cancelDownloadGrowth, bar.height());
    const QRect text = window->progressTextField->geometry();
    window->progressTextField->setGeometry(text.x() + cancelDownloadGrowth, text.y(),
                                           text.width() - cancelDownloadGrowth, text.height());

    const bool force = isForceInstallMode();
    // Set in both directions, so buttons hidden by an earlier run come back once the mode is off.
    for (QPushButton* button : {window->cancelButton, window->cancelDownloadButton,
                                window->cancelInstallButton, window->skipVersionButton})
        button->setHidden(force);
}

void VTRLAutoUpdate::changeControllerViewTo(QWidget* view, int durationMs)
{
    if (m_window)
        m_window->changeControllerViewTo(view, durationMs);
}

void VTRLAutoUpdate::showOffer()
{
    OBAutoUpdateWindow* window = m_window.get();
    if (!window)
        return;
    // Titles and button places are settled before the controls area switches and the window is
    // raised.
    localizeAndSetGUIElements();
    changeControllerViewTo(window->controlViewDownloadButtons, kOfferSwitchDurationMs);
    const QVariantMap info = updateInfo();
    const QString running = runningVersion();
    window->currentVersionTextField->setText(
        format(QStringLiteral("%@ %@"), {localized(QStringLiteral("_AutoUpdateInstalledVersion")), running}));
    window->newVersionTextField->setText(
        format(QStringLiteral("%@ %@"), {localized(QStringLiteral("_AutoUpdateActualVersion")),
                                         info.value(QStringLiteral("marketing_number")).toString()}));
    window->changesDescriptionTextField->setText(
        format(localized(QStringLiteral("_AutoUpdateChanges")), {running}));
    // A missing key gives an empty string, and then the page is left as it is.
    const QString changeLog = info.value(QStringLiteral("changelog")).toString();
    if (!changeLog.isEmpty())
        window->webView->setHtml(changeLog);
    // The page is laid out at once (nothing is loaded), so the window shows right away.
    window->centerAndRaise();
}

void VTRLAutoUpdate::showDownloadProgressView()
{
    OBAutoUpdateWindow* window = m_window.get();
    if (!window)
        return;
    // The range comes before the value, because a progress bar ignores values outside its range.
    window->download_indicator->setRange(0, kProgressSteps);
    window->download_indicator->setValue(0);
    window->progressTextField->clear();
    changeControllerViewTo(window->controlViewDownloadProgress, kDownloadSwitchDurationMs);
}

void VTRLAutoUpdate::showDownloadProgress(double fraction, const QString& text)
{
    OBAutoUpdateWindow* window = m_window.get();
    if (!window)
        return;
    // NaN would pass through clamp unchanged and has no usable rounding, so it counts as 0, as do
    // the infinities. Otherwise 0.4567 gives step 457 and 1.3 gives step 1000.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    window->download_indicator->setValue(int(std::lround(clamped * kProgressSteps)));
    window->progressTextField->setText(text);
}

void VTRLAutoUpdate::showInstallButtons()
{
    if (m_window)
        changeControllerViewTo(m_window->controlViewInstallButtons, kDownloadSwitchDurationMs);
}

void VTRLAutoUpdate::requestUserAttention()
{
    platform::Workspace::requestUserAttention(m_window.get());
}

void VTRLAutoUpdate::showInstallProgressView()
{
    OBAutoUpdateWindow* window = m_window.get();
    if (!window)
        return;
    // Busy: no range.
    window->install_indicator->setRange(0, 0);
    changeControllerViewTo(window->controlViewInstallProgress, kDownloadSwitchDurationMs);
    // The installer may keep this thread from drawing for a while.
    window->repaint();
}

void VTRLAutoUpdate::stopInstallIndicator()
{
    if (!m_window)
        return;
    // A range from 0 to 0 is what makes the bar look busy; a real range ends that, and value 0
    // leaves it empty.
    m_window->install_indicator->setRange(0, 1);
    m_window->install_indicator->setValue(0);
}

void VTRLAutoUpdate::sendProfileInfo()
{
    // Stored before the dialog is closed, so code reacting to its end already finds the answer. It
    // is stored even without a window.
    platform::UserDefaults::standard().setValue(QStringLiteral("sendAnonymousSystemProfile"), true);
    if (m_window)
        m_window->anonymSystemInfoWindow->done(QDialog::Accepted);
}

void VTRLAutoUpdate::cancelProfileInfo()
{
    platform::UserDefaults& settings = platform::UserDefaults::standard();
    settings.setValue(QStringLiteral("sendAnonymousSystemProfile"), false);
    // Only a refusal writes this time, which lies kProfileQuestionDelaySeconds after now().
    settings.setValue(QStringLiteral("profile_time"), now().addSecs(kProfileQuestionDelaySeconds));
    if (m_window)
        m_window->anonymSystemInfoWindow->done(QDialog::Rejected);
}
