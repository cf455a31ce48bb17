/*
 * Runs the ticked maintenance scripts through the file manager and shows when each last ran.
 * buildView() makes the views, the constructor fills in their texts, and the boxes enable the
 * button that calls execute(). That method copies what the run needs, puts the work on the I/O
 * queue and shows a progress dialog; the worker fills a RunOutcome, and the main thread closes the
 * dialog and reports. Dates read before and after the run decide which scripts count as
 * successful. Check boxes, labels and scripts() are matched by index.
 */
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/dialogs/VTRLResultDialog.h"
#include "app/kit/bindings/KitDates.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/cells/VTRLPatchedDefaultCheckBoxCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneContainer.h"
#include "app/services/stats/OrbeckStats.h"

#include "core/files/VTRLFileManager.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/CoreBundle.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

using Container = VTRLMaintenanceScriptsPaneContainer;

// The nib: the container's size and its subviews' frames, y up.
constexpr QSizeF kContainerSize(600, 300);
// The title's top edge is at 280 and the content starts at 20, so with both margins the needed
// height is exactly the container's 300.
const Container::Frames kContainerFrames = {
    QRectF(20, 232, 560, 48),
    QRectF(20, 200, 560, 24),
    QRectF(20, 20, 560, 150),
};
// The content's rows (Qt coordinates, from the content's top): a check box and its last-run
// label per script, the block centred across.
constexpr int kRowsTop = 8;
// The rows start at 8, 40 and 72 and the last one ends at 94, which leaves 56 of the content's
// initial height of 150 for the button at the bottom.
constexpr int kRowPitch = 32;
constexpr int kRowHeight = 22;
constexpr int kCheckBoxWidth = 180;
constexpr int kLabelGap = 20;
constexpr int kLabelWidth = 260;
// 180 + 20 + 260 = 460, so content 560 wide leaves 50 on either side.
constexpr int kRowsWidth = kCheckBoxWidth + kLabelGap + kLabelWidth;
constexpr double kTitlePoints = 32;
constexpr double kDescriptionPoints = 16;
constexpr double kLabelPoints = 13;
constexpr char16_t kBullet = 0x2022;

using KitStrings::text;

// Holds the replacement for the script run; while it is empty, execute() goes to the file manager.
VTRLMaintenanceScriptsPaneController::ScriptRun& scriptRunHook()
{
    static VTRLMaintenanceScriptsPaneController::ScriptRun run;
    return run;
}

// The label comes back without a parent, so the caller has to give it one: setSubviews() does so
// for the title and description, buildView() for the row labels.
VTRLTextField* makeLabel(const QString& face, double points, const QColor& color,
                         KitStyle::LineBreakMode mode)
{
    auto* label = new VTRLTextField();
    VTRLTextCell* cell = label->cell();
    cell->setFont(KitStyle::font(face, points));
    cell->setTextColor(color);
    cell->setLineBreakMode(mode);
    cell->setDrawsBackground(false);
    return label;
}

// What a run tells the pane once it has ended.
struct RunOutcome
{
    // Starts as a failure, so an outcome nobody filled in cannot read as a success.
    int result = VTRLFileManagerResult::Failed;
    QList<VTRLFileManagerError> errors;
    QStringList names;
    QMap<QString, QDateTime> before;
    // Stays empty unless the run ended with Done; both maps are keyed by script name.
    QMap<QString, QDateTime> after;
};

// Serves a failed authorization and a finished run; a failed run goes to the result dialog
// instead, which has room for the errors.
void showMessage(const QString& title, const QString& message)
{
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(title);
    dialog->setMessage(message);
    dialog->setButtons(VTRLMessageDialog::kConfirmButton);
    dialog->setConfirmButtonTitle(text("_CLOSE_"));
    dialog->beginModalForWindow(nullptr, {});
}

// The report of a run, on the main thread; the labels are refreshed in every case.
void report(const QPointer<VTRLMaintenanceScriptsPaneController>& pane, const QString& paneTitle,
            const RunOutcome& outcome)
{
    // Queued ahead of the switch so that no outcome can skip it. The pane is checked when the
    // block runs, as it may be gone by then; the dialogs need only the copied title and still
    // appear.
    platform::MainQueue::async([pane] {
        if (pane)
            pane->updateLabels();
    });
    switch (outcome.result) {
    case VTRLFileManagerResult::AuthorizationFailed:
        showMessage(paneTitle, text("_MAINTENANCE_SCRIPTS_AUTHORIZATION_FAILED_SHEET_MESSAGE_"));
        break;
    case VTRLFileManagerResult::Failed: {
        auto dialog = VTRLResultDialog::dialog();
        dialog->setTitle(text("_MAINTENANCE_SCRIPTS_ERROR_DIALOG_LABEL_"));
        dialog->setResult(VTRLMaintenanceScriptsPaneController::errorReport(outcome.errors));
        dialog->beginModalForWindow(nullptr);
        break;
    }
    case VTRLFileManagerResult::Done:
        // Done speaks for the call as a whole: the message can still list a single script as
        // failed when its date did not move.
        showMessage(paneTitle, VTRLMaintenanceScriptsPaneController::resultMessage(
                                   outcome.names, outcome.before, outcome.after));
        break;
    default: // cancelled: the user knows
        break;
    }
}

} // namespace

VTRLMaintenanceScriptsPaneController::Delays& VTRLMaintenanceScriptsPaneController::delays()
{
    // One shared set, returned by reference so that it can be changed; execute() copies it, so a
    // run under way keeps the values it started with.
    static Delays delays;
    return delays;
}

const QList<VTRLMaintenanceScriptsPaneController::Script>& VTRLMaintenanceScriptsPaneController::scripts()
{
    // The order is that of the rows and of the names passed to the script. The loops over the rows
    // count to 3, so another entry needs another check box and label too. The name is also the key
    // for the last-run date.
    static const QList<Script> scripts = {
        {"daily", "_MAINTENANCE_SCRIPTS_TITLE_DAILY_", "_MAINTENANCE_SCRIPTS_TOOLTIP_DAILY_",
         "_MAINTENANCE_SCRIPTS_DAILY_"},
        {"weekly", "_MAINTENANCE_SCRIPTS_TITLE_WEEKLY_", "_MAINTENANCE_SCRIPTS_TOOLTIP_WEEKLY_",
         "_MAINTENANCE_SCRIPTS_WEEKLY_"},
        {"monthly", "_MAINTENANCE_SCRIPTS_TITLE_MONTHLY_", "_MAINTENANCE_SCRIPTS_TOOLTIP_MONTHLY_",
         "_MAINTENANCE_SCRIPTS_MONTHLY_"},
    };
    return scripts;
}

void VTRLMaintenanceScriptsPaneController::setScriptRun(ScriptRun run)
{
    scriptRunHook() = std::move(run);
}

VTRLMaintenanceScriptsPaneController::VTRLMaintenanceScriptsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : m_paneDescription(description)
{
    // Has to come first: the lines below use the views that buildView() creates.
    initWithContainer(container);
    m_paneTitleLabel->setStringValue(description ? description->title() : QString());
    m_paneDescriptionLabel->setStringValue(description ? description->paneDescription() : QString());
    for (int i = 0; i < 3; ++i) {
        m_checkBoxes[i]->cell()->setTitle(text(scripts()[i].titleKey));
        m_checkBoxes[i]->setToolTip(text(scripts()[i].toolTipKey));
    }
    m_executeButton->setText(text("_START_"));
    // The size hint depends on the title, so the text is set before. Later moves in placeContent()
    // keep the size given here.
    m_executeButton->setGeometry(executeButtonFrame(m_executeButton->sizeHint(), m_contentContainer->size()));
    // The description has its text only now and may need more lines than the initial frame holds.
    m_container->layoutSubviews();
    updateLabels();
    // No box is ticked yet, so this leaves the button disabled.
    toggleScriptUsage();
}

VTRLMaintenanceScriptsPaneController::~VTRLMaintenanceScriptsPaneController() = default;

QWidget* VTRLMaintenanceScriptsPaneController::buildView()
{
    m_scrollView = new QScrollArea();
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not size its document: the container works out its own size in
    // setFrame().
    m_scrollView->setWidgetResizable(false);
    m_scrollView->resize(kContainerSize.toSize());

    m_paneTitleLabel = makeLabel(QStringLiteral("Helvetica Light"), kTitlePoints, KitStyle::textGreyColor(),
                                 KitStyle::LineBreakMode::TruncateTail);
    m_paneDescriptionLabel = makeLabel(QStringLiteral("Helvetica Light"), kDescriptionPoints,
                                       KitStyle::secondaryGreyColor(), KitStyle::LineBreakMode::WordWrap);
    m_contentContainer = new QWidget();
    m_contentContainer->resize(kContainerFrames.content.size().toSize());
    for (int i = 0; i < 3; ++i) {
        // Off when the pane opens: nothing runs as root until the user picks a script.
        m_checkBoxes[i] =
            new VTRLButton(std::make_unique<VTRLPatchedDefaultCheckBoxCell>(), m_contentContainer);
        m_checkBoxes[i]->cell()->setFont(KitStyle::font(QStringLiteral("Helvetica"), kLabelPoints));
        connect(m_checkBoxes[i], &VTRLButton::clicked, this,
                &VTRLMaintenanceScriptsPaneController::toggleScriptUsage);
        m_labels[i] = makeLabel(QStringLiteral("Helvetica"), kLabelPoints, KitStyle::textGreyColor(),
                                KitStyle::LineBreakMode::TruncateTail);
        m_labels[i]->setParent(m_contentContainer);
    }
    m_executeButton = new QPushButton(m_contentContainer);
    connect(m_executeButton, &QPushButton::clicked, this, &VTRLMaintenanceScriptsPaneController::execute);

    m_container = new VTRLMaintenanceScriptsPaneContainer();
    m_container->setSubviews(m_paneTitleLabel, m_paneDescriptionLabel, m_contentContainer, kContainerSize,
                             kContainerFrames);
    m_scrollView->setWidget(m_container);
    // The viewport's resize refits the container, and the content's resize moves the rows.
    m_scrollView->viewport()->installEventFilter(this);
    m_contentContainer->installEventFilter(this);
    // The content got its size before its filter was installed, so the rows are placed once by
    // hand.
    placeContent();
    return m_scrollView;
}

bool VTRLMaintenanceScriptsPaneController::eventFilter(QObject* watched, QEvent* event)
{
    // A wider viewport passes through both branches: it resizes the container, whose layout
    // resizes the content, whose own event then places the rows. Of the geometry passed to
    // setFrame() only the origin counts, since the size comes from the viewport. The event always
    // goes on to the base class.
    if (event->type() == QEvent::Resize) {
        if (m_scrollView && watched == m_scrollView->viewport() && m_container)
            m_container->setFrame(m_container->geometry());
        else if (watched == m_contentContainer)
            placeContent();
    }
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

// Centres the button across and puts it on the bottom edge: an 80 by 30 button in a 560 by 150
// area lands at x 240, y 120.
QRect VTRLMaintenanceScriptsPaneController::executeButtonFrame(const QSize& buttonSize,
                                                               const QSize& superviewSize)
{
    // y 0 of the y-up frame: the bottom edge.
    const int x = qRound(superviewSize.width() / 2.0 - buttonSize.width() / 2.0);
    return QRect(QPoint(x, superviewSize.height() - buttonSize.height()), buttonSize);
}

void VTRLMaintenanceScriptsPaneController::placeContent()
{
    if (!m_contentContainer)
        return;
    const QSize size = m_contentContainer->size();
    // Below a width of 460 the block stays at the left edge, so the labels are cut off on the
    // right and the check boxes remain reachable.
    const int left = std::max(0, (size.width() - kRowsWidth) / 2);
    for (int i = 0; i < 3; ++i) {
        const int top = kRowsTop + i * kRowPitch;
        m_checkBoxes[i]->setGeometry(left, top, kCheckBoxWidth, kRowHeight);
        m_labels[i]->setGeometry(left + kCheckBoxWidth + kLabelGap, top, kLabelWidth, kRowHeight);
    }
    if (m_executeButton)
        m_executeButton->setGeometry(executeButtonFrame(m_executeButton->size(), size));
}

QUrl VTRLMaintenanceScriptsPaneController::periodicScriptURL()
{
    // A variable that is set but empty counts as unset, and the bundled script is used.
    const QString override = qEnvironmentVariable(kPeriodicEnvironmentVariable);
    if (!override.isEmpty())
        return QUrl::fromLocalFile(override);
    return QUrl::fromLocalFile(VTRLCoreBundle().pathForResource(QStringLiteral("periodic"), QString()));
}

bool VTRLMaintenanceScriptsPaneController::runSucceeded(const QDateTime& before, const QDateTime& after)
{
    // Without a date after the run there is no sign that the script ever ran.
    if (!after.isValid())
        return false;
    // A first run has no earlier date and succeeds with any valid one. Otherwise the date must
    // have moved: 10:00 before and 10:01 after is a success, 10:00 both times is a failure.
    return !before.isValid() || before < after;
}

QString VTRLMaintenanceScriptsPaneController::resultMessage(const QStringList& names,
                                                            const QMap<QString, QDateTime>& before,
                                                            const QMap<QString, QDateTime>& after)
{
    QStringList lines;
    // Walks the table rather than the names, so the lines keep the table's order and a name it
    // does not know gives no line.
    for (const Script& script : scripts()) {
        const QString name = QLatin1String(script.name);
        if (!names.contains(name))
            continue;
        // A name missing from a map yields an invalid date: missing from the later map it reads as
        // failed, missing from the earlier one as a first run.
        const QString result =
            text(runSucceeded(before.value(name), after.value(name)) ? "_SUCCESSFUL_" : "_FAILED_");
        lines << QString(QChar(kBullet)) + QLatin1Char(' ') +
                     KitStrings::localizedFormat(QLatin1String(script.resultKey), {result});
    }
    return lines.join(QLatin1Char('\n'));
}

QString VTRLMaintenanceScriptsPaneController::errorReport(const QList<VTRLFileManagerError>& errors)
{
    // Each error takes three lines (the file with a colon, the description, the reason), with an
    // empty line between errors. No errors give an empty report.
    QStringList parts;
    for (const VTRLFileManagerError& error : errors)
        parts << error.file() + QStringLiteral(":\n") + error.description() + QLatin1Char('\n') +
                     error.reason();
    return parts.join(QStringLiteral("\n\n"));
}

QMap<QString, QDateTime> VTRLMaintenanceScriptsPaneController::lastRuns()
{
    // Covers every script in the table, ticked or not. It touches no member of the pane, which
    // lets the worker call it.
    QMap<QString, QDateTime> dates;
    for (const Script& script : scripts()) {
        const QString name = QLatin1String(script.name);
        dates.insert(name, VTRLSystemAuxiliaries::lastRunOfMaintenanceScript(name));
    }
    return dates;
}

QStringList VTRLMaintenanceScriptsPaneController::tickedScripts() const
{
    // Names come out in table order, whatever order the boxes were ticked in.
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        if (m_checkBoxes[i] && m_checkBoxes[i]->state() == VTRLButtonCell::kOnState)
            names << QLatin1String(scripts()[i].name);
    }
    return names;
}

void VTRLMaintenanceScriptsPaneController::toggleScriptUsage()
{
    if (m_executeButton)
        m_executeButton->setEnabled(!tickedScripts().isEmpty());
}

void VTRLMaintenanceScriptsPaneController::updateLabels()
{
    for (int i = 0; i < 3; ++i) {
        const QDateTime lastRun =
            VTRLSystemAuxiliaries::lastRunOfMaintenanceScript(QLatin1String(scripts()[i].name));
        // A script with no valid last run shows a dash in place of the date.
        const QString date = lastRun.isValid()
                                 ? KitDates::string(lastRun, KitDates::Style::Medium, KitDates::Style::Medium)
                                 : QStringLiteral("-");
        if (m_labels[i])
            m_labels[i]->setStringValue(
                KitStrings::localizedFormat(QStringLiteral("_MAINTENANCE_SCRIPTS_LAST_RUN_"), {date}));
    }
}

void VTRLMaintenanceScriptsPaneController::execute()
{
    const QStringList names = tickedScripts();
    // The button is disabled in this state, but a direct call could still get here, and the run
    // must not start without a script name.
    if (names.isEmpty())
        return;
    auto progress = VTRLProgressDialog::dialog();
    progress->setTitle(text("_MAINTENANCE_SCRIPTS_PROGRESS_SHEET_TITLE_"));
    progress->setMaxValue(names.size());
    progress->setValue(0);
    // Nothing below advances the value, so the bar shows activity and not a position.
    progress->setIndeterminate(true);

    // Everything the run needs is taken now, by value: it goes on after the pane has closed.
    const QPointer<VTRLMaintenanceScriptsPaneController> pane(this);
    const QString paneTitle = m_paneDescription ? m_paneDescription->title() : QString();
    const QUrl script = periodicScriptURL();
    // A copy, so the worker never reads the shared hook while the main thread may be replacing it.
    const ScriptRun run = scriptRunHook();
    const Delays waits = delays();
    // The worker only looks the dialog up: it is made, shown and let go on the main thread.
    const std::weak_ptr<VTRLProgressDialog> weakProgress = progress;
    // The block works on copies and static functions alone. Using a member here would capture the
    // pane itself, which may be deleted while the script still runs.
    VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperationWithBlock([=] {
        // The collector lives on the main thread, without locks.
        platform::MainQueue::async([] {
            // Counts one per run, however many scripts are ticked and however it ends.
            if (OrbeckStats* stats = OrbeckStats::sharedStats())
                stats->incrementCounterForStatsKey(QLatin1String(kExecuteCountKey));
        });
        RunOutcome outcome;
        outcome.names = names;
        // Must be read before the script starts, as runSucceeded() compares these dates with the
        // later ones.
        outcome.before = lastRuns();
        VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
        const auto transaction = fileManager->beginTransactionWithAuthorizationOptions(kAuthorizationOptions);
        // All the names go into one call with one result, so only the dates can tell the scripts
        // apart afterwards.
        outcome.result = run ? run(script, names)
                             : fileManager->executeShellScriptAtURLWithAuthorization(script, names, nullptr);
        // Collected while the transaction is still open, and copied into the outcome for the
        // report.
        outcome.errors = transaction->errors();
        fileManager->endTransaction();
        // The other outcomes show no dates, so there is nothing to read for them.
        if (outcome.result == VTRLFileManagerResult::Done)
            outcome.after = lastRuns();
        platform::MainQueue::async([=] {
            // The application is the timers' context, not the pane, so the dialog is closed and
            // the report shown even if the pane has gone.
            QObject* context = QCoreApplication::instance();
            QTimer::singleShot(waits.closeProgressMs, context, [weakProgress] {
                // The dialog may already have been released; then there is nothing to close.
                if (const auto shown = weakProgress.lock())
                    shown->close();
            });
            // Both delays count from this moment, not one after the other, so the report follows
            // the closing only if its delay is the longer one.
            QTimer::singleShot(waits.reportMs, context, [=] { report(pane, paneTitle, outcome); });
        });
    });
    // This block holds a shared pointer, which keeps the dialog alive after execute() returns and
    // until it is shown.
    platform::MainQueue::async([progress] { progress->beginModalForWindow(nullptr); });
}
