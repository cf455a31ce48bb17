/*
 * Shows an update offer with its versions and change log above a controls area that holds one of
 * four views at a time. The constructor builds all four hidden, and changeControllerViewTo() swaps
 * them in phases: the old view fades out, the area takes the new height, the new view fades in.
 * One animation drives all phases, and its finished handler queues the next. A set m_switchTarget
 * marks a switch in progress; endSwitchAtOnce() can complete it from any phase, and either ending
 * emits switchEnded.
 */
#include "app/services/update/widgets/OBAutoUpdateWindow.h"

#include "app/services/update/OBAutoUpdate.h"
#include "platform/widgets/Workspace.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The window's layout (y-down): the information box above the controls area, both in the
// column right of the application's icon.
constexpr QSize kWindowSize(560, 392);
constexpr QRect kAppIconFrame(20, 20, 64, 64);
constexpr QRect kAvailableFrame(100, 18, 440, 22);
constexpr QRect kAvailableInfoFrame(100, 42, 440, 38);
constexpr QRect kInfoBoxFrame(100, 88, 440, 240);
constexpr QRect kControlsFrame(100, 336, 440, 44);
constexpr int kControlsWidth = 440;
constexpr int kButtonsViewHeight = 44;
constexpr int kProgressViewHeight = 56;
constexpr int kButtonY = 8;
constexpr int kButtonHeight = 28;
// Equal to kMinimumButtonWidth, so the first title given to a button can widen it but not narrow
// it.
constexpr int kInitialButtonWidth = 96;

// What the width of a button adds to its title's, and the narrowest button.
constexpr qreal kButtonTitlePadding = 48;
constexpr qreal kMinimumButtonWidth = 96;

// One measure shared by all windows; while it is empty, getButtonWidth() asks the font's own
// metrics.
std::function<qreal(const QFont&, const QString&)>& titleWidthMeasure()
{
    static std::function<qreal(const QFont&, const QString&)> measure;
    return measure;
}

// The change log: the page as formatted text, nothing loaded from anywhere (no images, no
// style sheets), links handed to the desktop only when they are http or https.
class ChangeLogBrowser : public QTextBrowser
{
public:
    // With setOpenLinks(false) the browser does not follow a link itself but still emits
    // anchorClicked, so the handler below is the one way a click on a link leads anywhere.
    explicit ChangeLogBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        setReadOnly(true);
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setAcceptDrops(false);
        viewport()->setAcceptDrops(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        setUndoRedoEnabled(false);
        connect(this, &QTextBrowser::anchorClicked, this,
                [](const QUrl& url) { platform::Workspace::openNetworkURL(url); });
    }

    // Nothing is fetched: a style sheet reads as empty, an image as missing.
    QVariant loadResource(int type, const QUrl&) override
    {
        // A page named through setSource() would be asked for here too and come back empty, so the
        // change log has to be handed over as text, for example with setHtml().
        if (type == QTextDocument::StyleSheetResource)
            return QString();
        return {};
    }

protected:
    // Nothing is dragged out of the page.
    QMimeData* createMimeDataFromSelection() const override { return nullptr; }
};

QPushButton* makeButton(QWidget* parent, const char* name, int x)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, kButtonY, kInitialButtonWidth, kButtonHeight);
    return button;
}

// The height given here matters beyond the view itself: a switch reads it back as the height the
// whole controls area is to take. The view stays hidden until a switch shows it.
QWidget* makeControlsView(QWidget* parent, const char* name, int height)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->resize(kControlsWidth, height);
    view->hide();
    return view;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& frame = {})
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Labels without a frame are placed by the information box's layout.
    if (!frame.isNull())
        label->setGeometry(frame);
    return label;
}

} // namespace

OBAutoUpdateWindow::OBAutoUpdateWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("updateWindow"));
    // No close box: the offer ends through its buttons and Escape, which end the flow too.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWindowSize);

    appIcon = makeLabel(this, "appIcon", kAppIconFrame);
    appIcon->setScaledContents(true);
    updateAvailableTextField = makeLabel(this, "updateAvailableTextField", kAvailableFrame);
    QFont bold = updateAvailableTextField->font();
    bold.setBold(true);
    updateAvailableTextField->setFont(bold);
    updateAvailableInfoTextField = makeLabel(this, "updateAvailableInfoTextField", kAvailableInfoFrame);
    updateAvailableInfoTextField->setWordWrap(true);
    updateAvailableInfoTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    infoBox = new QGroupBox(this);
    infoBox->setObjectName(QStringLiteral("infoBox"));
    infoBox->setGeometry(kInfoBoxFrame);
    auto* infoLayout = new QVBoxLayout(infoBox);
    currentVersionTextField = makeLabel(infoBox, "currentVersionTextField");
    newVersionTextField = makeLabel(infoBox, "newVersionTextField");
    changesDescriptionTextField = makeLabel(infoBox, "changesDescriptionTextField");
    webView = new ChangeLogBrowser(infoBox);
    webView->setObjectName(QStringLiteral("webView"));
    infoLayout->addWidget(currentVersionTextField);
    infoLayout->addWidget(newVersionTextField);
    infoLayout->addSpacing(6);
    infoLayout->addWidget(changesDescriptionTextField);
    // The stretch of 1 lets the change log absorb the height the information box gains or loses in
    // setControlsHeight().
    infoLayout->addWidget(webView, 1);

    controlsView = new QWidget(this);
    controlsView->setObjectName(QStringLiteral("controlsView"));
    controlsView->setGeometry(kControlsFrame);

    controlViewDownloadButtons =
        makeControlsView(controlsView, "controlViewDownloadButtons", kButtonsViewHeight);
    cancelButton = makeButton(controlViewDownloadButtons, "cancelButton", 0);
    skipVersionButton = makeButton(controlViewDownloadButtons, "skipVersionButton",
                                   kControlsWidth - 2 * kInitialButtonWidth - 12);
    loadButton = makeButton(controlViewDownloadButtons, "loadButton", kControlsWidth - kInitialButtonWidth);
    loadButton->setDefault(true);

    controlViewDownloadProgress =
        makeControlsView(controlsView, "controlViewDownloadProgress", kProgressViewHeight);
    cancelDownloadButton = makeButton(controlViewDownloadProgress, "cancelDownloadButton", 0);
    download_indicator = new QProgressBar(controlViewDownloadProgress);
    download_indicator->setObjectName(QStringLiteral("download_indicator"));
    download_indicator->setGeometry(kInitialButtonWidth + 12, 12, kControlsWidth - kInitialButtonWidth - 12,
                                    20);
    download_indicator->setTextVisible(false);
    progressTextField =
        makeLabel(controlViewDownloadProgress, "progressTextField",
                  QRect(kInitialButtonWidth + 12, 34, kControlsWidth - kInitialButtonWidth - 12, 18));

    controlViewInstallButtons =
        makeControlsView(controlsView, "controlViewInstallButtons", kButtonsViewHeight);
    cancelInstallButton = makeButton(controlViewInstallButtons, "cancelInstallButton", 0);
    installButton =
        makeButton(controlViewInstallButtons, "installButton", kControlsWidth - kInitialButtonWidth);
    installButton->setDefault(true);

    controlViewInstallProgress =
        makeControlsView(controlsView, "controlViewInstallProgress", kProgressViewHeight);
    install_indicator = new QProgressBar(controlViewInstallProgress);
    install_indicator->setObjectName(QStringLiteral("install_indicator"));
    install_indicator->setGeometry(0, 12, kControlsWidth, 20);
    // Minimum and maximum both 0 make the bar a busy indicator without a percentage.
    install_indicator->setRange(0, 0);
    install_indicator->setTextVisible(false);
    progressInstallTextField =
        makeLabel(controlViewInstallProgress, "progressInstallTextField", QRect(0, 34, kControlsWidth, 18));

    anonymSystemInfoWindow = new QDialog(this);
    anonymSystemInfoWindow->setObjectName(QStringLiteral("anonymSystemInfoWindow"));
    anonymSystemInfoWindow->setFixedSize(420, 200);
    profileHeaderTextfield =
        makeLabel(anonymSystemInfoWindow, "profileHeaderTextfield", QRect(20, 16, 380, 22));
    profileHeaderTextfield->setFont(bold);
    profileQuestionTextfield =
        makeLabel(anonymSystemInfoWindow, "profileQuestionTextfield", QRect(20, 44, 380, 40));
    profileQuestionTextfield->setWordWrap(true);
    profileInfoTextfield = makeLabel(anonymSystemInfoWindow, "profileInfoTextfield", QRect(20, 90, 380, 56));
    profileInfoTextfield->setWordWrap(true);
    cancelProfileButton = new QPushButton(anonymSystemInfoWindow);
    cancelProfileButton->setObjectName(QStringLiteral("cancelProfileButton"));
    cancelProfileButton->setGeometry(188, 156, 104, 28);
    sendProfileButton = new QPushButton(anonymSystemInfoWindow);
    sendProfileButton->setObjectName(QStringLiteral("sendProfileButton"));
    sendProfileButton->setGeometry(300, 156, 104, 28);

    // The value's meaning depends on m_phase: a height in phase 1, an opacity of the old view in
    // phase 0 and of the new one in phase 2. The effect is looked up anew because ending a switch
    // removes it.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_phase == 1) {
            setControlsHeight(int(std::lround(value.toDouble())));
            return;
        }
        QWidget* view = m_phase == 0 ? m_switchOld.data() : m_switchTarget.data();
        if (view)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
                effect->setOpacity(value.toDouble());
    });
    // The next phase starts from the end of this one, once the animation has come to rest.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        // Phase and target are remembered now and compared when the queued call arrives. If
        // another switch has begun or this one was completed in between, they no longer match, and
        // the stale call must not push the new state on.
        const int phase = m_phase;
        QMetaObject::invokeMethod(
            this,
            [this, phase, target = m_switchTarget] {
                if (m_switchTarget != target || m_phase != phase || !m_switchTarget)
                    return; // ended meanwhile
                if (phase == 0) {
                    if (m_switchOld) {
                        m_switchOld->hide();
                        m_switchOld->setGraphicsEffect(nullptr);
                    }
                    startPhase(1);
                } else if (phase == 1) {
                    startPhase(2);
                } else {
                    m_switchTarget->setGraphicsEffect(nullptr);
                    // Cleared before the signal, so that a slot of switchEnded finds no switch in
                    // progress and can start the next.
                    m_switchTarget = nullptr;
                    m_switchOld = nullptr;
                    emit switchEnded();
                }
            },
            Qt::QueuedConnection);
    });
}

// Stops the animation while the widgets its handlers touch still exist; the child widgets go
// later, in the base class's destructor.
OBAutoUpdateWindow::~OBAutoUpdateWindow()
{
    m_animation.stop();
}

void OBAutoUpdateWindow::setTitleWidthMeasure(std::function<qreal(const QFont&, const QString&)> measure)
{
    titleWidthMeasure() = std::move(measure);
}

// The title's width plus the padding, rounded, but at least the minimum: a title of 80.4 gives
// 128, one of 30 gives 96 instead of 78. Without a button or title the answer is 0, which
// setButtonTitle() takes as leaving the frame alone.
float OBAutoUpdateWindow::getButtonWidth(const QPushButton* button, const QString& title)
{
    if (!button || title.isEmpty())
        return 0;
    const qreal titleWidth = titleWidthMeasure() ? titleWidthMeasure()(button->font(), title)
                                                 : QFontMetricsF(button->font()).horizontalAdvance(title);
    return float(std::max(kMinimumButtonWidth, qreal(std::lround(titleWidth + kButtonTitlePadding))));
}

// Answers by how much the button grew, negative when it shrank. With keepRightEdge, a button at x
// 344 going from 96 to 128 wide moves to x 312 and still ends at 440. Neighbouring buttons are not
// moved here, so the answer tells how far they would have to give way.
int OBAutoUpdateWindow::setButtonTitle(QPushButton* button, const QString& title, bool keepRightEdge)
{
    if (!button)
        return 0;
    button->setText(title);
    const int width = int(std::lround(getButtonWidth(button, title)));
    if (width <= 0)
        return 0;
    const QRect frame = button->geometry();
    const int growth = width - frame.width();
    button->setGeometry(keepRightEdge ? frame.x() - growth : frame.x(), frame.y(), width, frame.height());
    return growth;
}

void OBAutoUpdateWindow::placeInControls(QWidget* view)
{
    view->setGeometry(0, 0, controlsView->width(), view->height());
}

// Trades height between the two areas so that the gap between them and the bottom margin stay.
// From 44 to 56, the controls move from y 336 to 324 and still end at 380, while the information
// box shrinks from 240 to 228 and ends at 316 instead of 328.
void OBAutoUpdateWindow::setControlsHeight(int height)
{
    const QRect controls = controlsView->geometry();
    const int difference = height - controls.height();
    if (difference == 0)
        return;
    // The controls area keeps its bottom; the information box its top.
    controlsView->setGeometry(controls.x(), controls.y() - difference, controls.width(), height);
    const QRect info = infoBox->geometry();
    infoBox->setGeometry(info.x(), info.y(), info.width(), info.height() - difference);
}

// durationMs is for the whole switch; 0 or less completes it before returning, signal included.
// The view already shown, or already on its way in, is ignored. A switch still in progress is
// completed first and emits its own switchEnded.
void OBAutoUpdateWindow::changeControllerViewTo(QWidget* view, int durationMs)
{
    if (!view || view == m_shownView)
        return;
    endSwitchAtOnce();
    m_switchOld = m_shownView;
    m_switchTarget = view;
    // Set at the start of the switch, so Escape already goes to the new view's cancel button while
    // the fading lasts.
    m_shownView = view;
    if (durationMs <= 0) {
        endSwitchAtOnce();
        return;
    }
    // Without an old view there is nothing to fade out: 300 ms make three phases of 100 or two of
    // 150. The lower bound of 1 covers totals smaller than the number of phases.
    const int phases = m_switchOld ? 3 : 2;
    m_phaseDurationMs = std::max(1, durationMs / phases);
    startPhase(m_switchOld ? 0 : 1);
}

// Phase 0 fades the old view out and needs m_switchOld; phase 1 changes the height; phase 2 fades
// the target in. The latter two need m_switchTarget.
void OBAutoUpdateWindow::startPhase(int phase)
{
    m_phase = phase;
    m_animation.stop();
    m_animation.setDuration(m_phaseDurationMs);
    if (phase == 0) {
        auto* effect = new QGraphicsOpacityEffect(m_switchOld);
        effect->setOpacity(1);
        m_switchOld->setGraphicsEffect(effect);
        m_animation.setStartValue(1.0);
        m_animation.setEndValue(0.0);
    } else if (phase == 1) {
        // Starts from the area's present height. When both views are equally high the phase still
        // takes its time, but setControlsHeight() finds nothing to change.
        m_animation.setStartValue(double(controlsView->height()));
        m_animation.setEndValue(double(m_switchTarget->height()));
    } else {
        placeInControls(m_switchTarget);
        auto* effect = new QGraphicsOpacityEffect(m_switchTarget);
        // Made transparent before show(), so the view does not flash at full opacity before its
        // fade begins.
        effect->setOpacity(0);
        m_switchTarget->setGraphicsEffect(effect);
        m_switchTarget->show();
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
    }
    m_animation.start();
}

// Sets the final state directly, whatever height or opacity the animation had reached, and does
// nothing when no switch is in progress. Stopping an animation before its end does not emit
// finished, so no further phase is queued.
void OBAutoUpdateWindow::endSwitchAtOnce()
{
    if (!m_switchTarget)
        return;
    m_animation.stop();
    if (m_switchOld && m_switchOld != m_switchTarget) {
        m_switchOld->hide();
        m_switchOld->setGraphicsEffect(nullptr);
    }
    setControlsHeight(m_switchTarget->height());
    placeInControls(m_switchTarget);
    m_switchTarget->setGraphicsEffect(nullptr);
    m_switchTarget->show();
    m_switchTarget = nullptr;
    m_switchOld = nullptr;
    emit switchEnded();
}

// Clicks the cancel button of the view shown, so Escape takes the same path as the mouse. The
// install progress view has no such button, so nothing happens there. A hidden or disabled button
// is left alone.
void OBAutoUpdateWindow::sendEventToCancelButton()
{
    QPushButton* cancel = nullptr;
    if (m_shownView == controlViewDownloadButtons)
        cancel = cancelButton;
    else if (m_shownView == controlViewDownloadProgress)
        cancel = cancelDownloadButton;
    else if (m_shownView == controlViewInstallButtons)
        cancel = cancelInstallButton;
    if (cancel && !cancel->isHidden() && cancel->isEnabled())
        cancel->click();
}

void OBAutoUpdateWindow::centerAndRaise()
{
    // Centres within the area free of task bars and docks: in 1920 x 1040 the window lands at 680,
    // 324. Without a screen it keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

// Escape is consumed even when autoUpdater is not set or no cancel button applies; other keys go
// to the base class.
void OBAutoUpdateWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (autoUpdater)
            sendEventToCancelButton();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
