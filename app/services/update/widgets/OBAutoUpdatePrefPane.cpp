/*
 * Builds the update page from widgets in fixed frames and keeps its boxes in step with the stored
 * user defaults. update() copies the defaults into the boxes, and the click handlers write a
 * changed box back. buildView() has to come first: awakeFromNib() then sets the texts, while
 * update() and the hiding of the profile controls return early as long as there are no boxes. An
 * event filter on the view widens the rows with it, since no layout manages them.
 */
#include "app/services/update/widgets/OBAutoUpdatePrefPane.h"

#include "app/kit/bindings/KitDates.h"
#include "app/preferences/OBPreferencePaneClasses.h"
#include "app/preferences/VTRLPreferencePaneBackground.h"
#include "app/services/update/OBAutoUpdate.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QEvent>
#include <QResizeEvent>

namespace {

// The pane's layout: the frames at the base width; the registration gives the pane the
// general pane's width, and the rows then stretch with it, keeping their margins.
constexpr QSize kViewSize(460, 200);
constexpr QRect kCheckForUpdatesFrame(20, 14, 420, 24);
constexpr QRect kAcceptBetasFrame(20, 40, 420, 24);
constexpr QRect kInfoBoxFrame(17, 72, 426, 92);
// The frames of the two profile controls are relative to the information box, not to the view: 36
// + 44 = 80 leaves 12 of the box's 92 below the explanation.
constexpr QRect kSendProfileFrame(14, 12, 398, 24);
constexpr QRect kProfileInfoFrame(34, 36, 378, 44);
constexpr QRect kLastCheckFrame(20, 172, 420, 20);

// Gives the widget the width that keeps its right margin in a parent of the new width.
void stretch(QWidget* widget, int oldParentWidth, int newParentWidth)
{
    if (widget)
        widget->resize(widget->width() + newParentWidth - oldParentWidth, widget->height());
}

// Holds the opposite of its box: a ticked box is stored as false, so both the reading and the
// writing negate it.
const QString kDontCheck = QStringLiteral("DontCheckForUpdates");
const QString kBetas = QStringLiteral("acceptBetaUpdates");
const QString kSendProfile = QStringLiteral("sendAnonymousSystemProfile");
const QString kProfileTime = QStringLiteral("profile_time");
const QString kLastCheck = QStringLiteral("lastUpdateCheckDate");

QString text(const char* key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key), {},
                                                    QStringLiteral("OBPreferences"));
}

platform::UserDefaults& settings()
{
    return platform::UserDefaults::standard();
}

} // namespace

void OBAutoUpdatePrefPane::registerClass()
{
    OBPreferencePaneClasses::registerClass<OBAutoUpdatePrefPane>(QString::fromLatin1(kClassName));
}

OBAutoUpdatePrefPane::OBAutoUpdatePrefPane(QObject* parent) : OBPreferencePane(parent)
{
    setPaneName(text("_AUTO_UP_UPDATE"));
    setNibName(QString::fromLatin1(kNibName));
    const QString icon =
        platform::Bundle::main().pathForResource(QStringLiteral("UpdateIcon"), QStringLiteral("png"));
    if (!icon.isEmpty())
        setIcon(QImage(icon));
}

OBAutoUpdatePrefPane::~OBAutoUpdatePrefPane() = default;

// The returned view has no parent yet and owns the widgets made here. The members just point at
// them and turn null when the view is destroyed, which is what the null checks in the other
// methods test.
QWidget* OBAutoUpdatePrefPane::buildView()
{
    auto* view = new VTRLPreferencePaneBackground();
    view->resize(kViewSize);
    m_checkForUpdatesCheckBox = new QCheckBox(view);
    m_checkForUpdatesCheckBox->setObjectName(QStringLiteral("checkForUpdatesCheckBox"));
    m_checkForUpdatesCheckBox->setGeometry(kCheckForUpdatesFrame);
    m_accpetsBetasCheckBox = new QCheckBox(view);
    m_accpetsBetasCheckBox->setObjectName(QStringLiteral("accpetsBetasCheckBox"));
    m_accpetsBetasCheckBox->setGeometry(kAcceptBetasFrame);
    m_infoBox = new QGroupBox(view);
    m_infoBox->setObjectName(QStringLiteral("infoBox"));
    m_infoBox->setGeometry(kInfoBoxFrame);
    m_sendAnonymousSystemProfileCheckBox = new QCheckBox(m_infoBox);
    m_sendAnonymousSystemProfileCheckBox->setObjectName(QStringLiteral("sendAnonymousSystemProfileCheckBox"));
    m_sendAnonymousSystemProfileCheckBox->setGeometry(kSendProfileFrame);
    m_systemProfileInfoTextField = new QLabel(m_infoBox);
    m_systemProfileInfoTextField->setObjectName(QStringLiteral("systemProfileInfoTextField"));
    m_systemProfileInfoTextField->setGeometry(kProfileInfoFrame);
    m_systemProfileInfoTextField->setWordWrap(true);
    m_systemProfileInfoTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = m_systemProfileInfoTextField->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_systemProfileInfoTextField->setFont(small);
    m_lastUpdateCheckTextField = new QLabel(view);
    m_lastUpdateCheckTextField->setObjectName(QStringLiteral("lastUpdateCheckTextField"));
    m_lastUpdateCheckTextField->setGeometry(kLastCheckFrame);

    m_laidOutWidth = view->width();
    view->installEventFilter(this);

    // clicked is emitted for the user's clicks but not by setChecked, so update() can fill the
    // boxes without writing the defaults back.
    connect(m_checkForUpdatesCheckBox, &QCheckBox::clicked, this,
            &OBAutoUpdatePrefPane::checkForUpdatesClicked);
    connect(m_accpetsBetasCheckBox, &QCheckBox::clicked, this, &OBAutoUpdatePrefPane::accpetsBetasClicked);
    connect(m_sendAnonymousSystemProfileCheckBox, &QCheckBox::clicked, this,
            &OBAutoUpdatePrefPane::sendAnonymousSystemProfileClicked);
    return view;
}

// Widens the rows by the difference between the view's new width and the last one laid out. From
// 460 to 600, a row 420 wide at x 20 becomes 560 wide and keeps its right margin of 20. The event
// goes on to the base class in either case.
bool OBAutoUpdatePrefPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == contentView()) {
        const int from = m_laidOutWidth;
        const int to = static_cast<QResizeEvent*>(event)->size().width();
        m_laidOutWidth = to;
        if (from != to) {
            // The two profile controls sit inside the information box, which grows by the same
            // amount as the view, so one difference serves all six widgets.
            for (QWidget* row :
                 {static_cast<QWidget*>(m_checkForUpdatesCheckBox),
                  static_cast<QWidget*>(m_accpetsBetasCheckBox), static_cast<QWidget*>(m_infoBox),
                  static_cast<QWidget*>(m_lastUpdateCheckTextField),
                  static_cast<QWidget*>(m_sendAnonymousSystemProfileCheckBox),
                  static_cast<QWidget*>(m_systemProfileInfoTextField)})
                stretch(row, from, to);
        }
    }
    return OBPreferencePane::eventFilter(watched, event);
}

// Needs the widgets of buildView(), as the texts are set without null checks.
void OBAutoUpdatePrefPane::awakeFromNib()
{
    localizePrefPane();
    if (!m_sendProfileGUIAvailable)
        hideSendProfileElements();
}

void OBAutoUpdatePrefPane::localizePrefPane()
{
    m_checkForUpdatesCheckBox->setText(text("_AUTO_UP_CHECK_FOR_UPDATES"));
    m_accpetsBetasCheckBox->setText(text("_AUTO_UP_CHECK_FOR_BETAS"));
    m_sendAnonymousSystemProfileCheckBox->setText(text("_AUTO_UP_INCLUDE_ANONYM_SYSTEMPROFIL"));
    m_systemProfileInfoTextField->setText(text("_AUTO_UP_SYSTEMPROFIL_INFO"));
}

void OBAutoUpdatePrefPane::update()
{
    OBPreferencePane::update();
    if (!m_checkForUpdatesCheckBox)
        return;
    platform::UserDefaults& stored = settings();
    m_checkForUpdatesCheckBox->setChecked(!stored.boolValue(kDontCheck));
    m_accpetsBetasCheckBox->setChecked(stored.boolValue(kBetas));
    m_sendAnonymousSystemProfileCheckBox->setChecked(stored.boolValue(kSendProfile));
    const QDateTime last = stored.value(kLastCheck).toDateTime();
    const QString when = last.isValid()
                             ? KitDates::string(last, KitDates::Style::Medium, KitDates::Style::Medium)
                             : text("_AUTO_UP_NEVER");
    // Both texts go in with one arg() call, so a percent sign and digit inside the first are not
    // taken for a place marker.
    m_lastUpdateCheckTextField->setText(QStringLiteral("%1 %2").arg(text("_AUTO_UP_LAST_CHECK"), when));
}

void OBAutoUpdatePrefPane::checkForUpdatesClicked()
{
    settings().setValue(kDontCheck, !m_checkForUpdatesCheckBox->isChecked());
}

void OBAutoUpdatePrefPane::accpetsBetasClicked()
{
    settings().setValue(kBetas, m_accpetsBetasCheckBox->isChecked());
}

void OBAutoUpdatePrefPane::sendAnonymousSystemProfileClicked()
{
    const bool on = m_sendAnonymousSystemProfileCheckBox->isChecked();
    // Switching the profile off also puts the stored time kProfileQuestionDelaySeconds ahead of
    // now; switching it on leaves that time as it is.
    if (!on)
        settings().setValue(kProfileTime,
                            OBAutoUpdate::now().addSecs(OBAutoUpdate::kProfileQuestionDelaySeconds));
    settings().setValue(kSendProfile, on);
}

// May run before the view exists: the cleared flag is kept, and awakeFromNib() does the hiding
// later.
void OBAutoUpdatePrefPane::removeSendProfileGuiElements()
{
    if (!m_sendProfileGUIAvailable)
        return;
    m_sendProfileGUIAvailable = false;
    hideSendProfileElements();
}

// The body runs once, since a second pass would subtract the gap again. Without widgets it returns
// before setting m_profileElementsHidden, so a later call can still do the work.
void OBAutoUpdatePrefPane::hideSendProfileElements()
{
    if (m_profileElementsHidden || !m_sendAnonymousSystemProfileCheckBox)
        return;
    m_profileElementsHidden = true;
    m_sendAnonymousSystemProfileCheckBox->hide();
    m_systemProfileInfoTextField->hide();
    // The gap: from the profile box's top to the explanation's bottom.
    const int gap =
        m_systemProfileInfoTextField->geometry().bottom() - m_sendAnonymousSystemProfileCheckBox->y();
    QWidget* view = contentView();
    // With the base frames, bottom() is 36 + 44 - 1 = 79 and the gap 79 - 12 = 67: the box shrinks
    // from 92 to 25 and the last check moves up from 172 to 105, still 8 below the box.
    m_infoBox->resize(m_infoBox->width(), m_infoBox->height() - gap);
    m_lastUpdateCheckTextField->move(m_lastUpdateCheckTextField->x(), m_lastUpdateCheckTextField->y() - gap);
    // The width stays the same here, so the event filter leaves the rows alone.
    if (view)
        view->resize(view->width(), view->height() - gap);
}
