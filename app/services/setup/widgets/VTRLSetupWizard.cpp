/*
 * Builds the assistant's controls once and reuses them from run to run: prepareViews() lends the
 * container to a fresh dialog, takes the page list from the controller and resets the stepper, and
 * beginModal() then shows the result. The stepper's current step is the one record of the
 * position; next(), back() and showPage() move it and then refresh page and buttons from it. Pages
 * other than the current one have no parent, so the destructor frees them by hand. On the last
 * step next() hands the controls' state to the controller and closes the dialog.
 */
#include "app/services/setup/widgets/VTRLSetupWizard.h"

#include "app/dialogs/VTRLDialogHost.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/services/setup/widgets/VTRLSetupBox.h"
#include "app/services/setup/widgets/VTRLSetupDialog.h"
#include "app/services/setup/widgets/VTRLSetupDialogView.h"
#include "app/services/setup/widgets/VTRLStepper.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"
#include "app/shell/window/VTRLMainWindow.h"

#include "platform/proc/ToolRun.h"
#include "platform/widgets/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// The page area of 540 by 250 less 20 on each side, so 500 by 210. updateCurrentView() reaches the
// same size through kContentFrame and kPageInset, so these must change together.
constexpr int kPageWidth = 540 - 2 * 20;
constexpr int kPageHeight = 250 - 2 * 20;
constexpr int kMaximumLabelHeight = 10000;
// The trash pop-up's items: their keys and tags.
constexpr struct
{
    // Shown raw by buildView() until localizeViews() translates it by position, so the pop-up's
    // items must keep this order.
    const char* key;
    // Stored as the item's data and handed on as Choices::trashBehaviour.
    int tag;
} kTrashBehaviours[] = {
    {"_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_NOTHING_LABEL_", 0},
    {"_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_ASK_LABEL_", 1},
    {"_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_OPEN_LABEL_", 2},
};

using KitStrings::text;

// Null while no dialog host is installed; the callers then leave out their work on the window.
QWidget* mainWindow()
{
    VTRLDialogHost* host = VTRLDialogHost::installed();
    return host ? host->dialogParentWindow() : nullptr;
}

} // namespace

void VTRLSetupWizard::registerAssistant()
{
    VTRLSetupController::setAssistantFactory(
        [](VTRLSetupController& controller) -> std::unique_ptr<VTRLSetupAssistant> {
            // The wizard stores the controller by reference, so the controller must outlive it.
            return std::make_unique<VTRLSetupWizard>(controller);
        });
}

VTRLSetupWizard::VTRLSetupWizard(VTRLSetupController& controller) : m_controller(controller)
{
    buildView();
}

VTRLSetupWizard::~VTRLSetupWizard()
{
    // The container leaves the dialog's widget tree first; otherwise the content view would delete
    // it as a child.
    if (m_container)
        m_container->setParent(nullptr);
    m_pictureView.reset();
    // Pages not shown now have no parent; the shown one goes with the container.
    for (const QPointer<QWidget>& page :
         {m_daemonView, m_trashBehaviorView, m_kwivoView, m_daemonPreferencePaneView}) {
        // A page with a parent sits in m_content and is freed with the container below; a null
        // pointer means the page is already gone.
        if (page && !page->parent())
            delete page.data();
    }
    delete m_container.data();
}

// ---- The nib "SetupWizard" -----------------------------------------------------------------------

QWidget* VTRLSetupWizard::makePage(const QString& name, QCheckBox** checkBox, QLabel** label)
{
    // Without a parent the page is the wizard's to free until updateCurrentView() puts it into
    // m_content.
    auto* page = new QWidget;
    page->setObjectName(name);
    page->resize(kPageWidth, kPageHeight);
    // Made before the check box and the label, so that these later siblings stack above it.
    auto* box = new VTRLSetupBox(page);
    box->setGeometry(0, 0, kPageWidth, kPageHeight);
    *checkBox = new QCheckBox(page);
    (*checkBox)->setGeometry(16, 16, kPageWidth - 32, 22);
    (*checkBox)->setChecked(true);
    *label = new QLabel(page);
    (*label)->setWordWrap(true);
    (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    (*label)->setGeometry(36, 44, kPageWidth - 52, kPageHeight - 60);
    return page;
}

void VTRLSetupWizard::buildView()
{
    // Parentless until prepareViews() moves it into a dialog; the page area, the stepper and the
    // buttons are its children and go with it.
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("SetupWizard"));
    m_container->resize(kContainerSize);
    m_content = new QWidget(m_container);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setGeometry(kContentFrame);
    m_stepper = new VTRLStepper(m_container);
    // Below the page area, which ends at 250, the dots take 256 to 272 and the buttons 282 to 312,
    // within the height of 320.
    m_stepper->setGeometry(0, 256, kContainerSize.width(), 16);
    m_cancelButton = new QPushButton(m_container);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(20, 282, 100, 30);
    m_backButton = new QPushButton(m_container);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setGeometry(310, 282, 100, 30);
    m_nextButton = new QPushButton(m_container);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setGeometry(420, 282, 100, 30);
    m_nextButton->setDefault(true);
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, &VTRLSetupWizard::cancel);
    QObject::connect(m_backButton, &QPushButton::clicked, this, &VTRLSetupWizard::back);
    QObject::connect(m_nextButton, &QPushButton::clicked, this, &VTRLSetupWizard::next);

    m_daemonView = makePage(QStringLiteral("daemonView"), &m_daemonButton, &m_daemonLabel);
    m_daemonPreferencePaneView = makePage(QStringLiteral("daemonPreferencePaneView"),
                                          &m_daemonPreferencePaneCheckBox, &m_daemonPreferencePaneLabel);
    m_kwivoView = makePage(QStringLiteral("kwivoView"), &m_kwivoCheckBox, &m_kwivoLabel);
    // makePage() ticks its box; this one starts unticked, so the consent takes a click by the
    // user, as Choices::useKwivo defaults to false.
    m_kwivoCheckBox->setChecked(false);
    m_trashBehaviorView =
        makePage(QStringLiteral("trashBehaviorView"), &m_trashMonitoringButton, &m_trashLabel);
    m_trashBehaviorContainer = new QWidget(m_trashBehaviorView);
    m_trashBehaviorContainer->setObjectName(QStringLiteral("trashBehaviorContainer"));
    // The y of 120 is provisional: layOutTrashPage() moves the row once the text above it is
    // known.
    m_trashBehaviorContainer->setGeometry(36, 120, kPageWidth - 52, 28);
    m_trashActionLabel = new QLabel(m_trashBehaviorContainer);
    m_trashActionLabel->setGeometry(0, 4, 204, 20);
    m_trashBehaviorPopUpButton = new QComboBox(m_trashBehaviorContainer);
    // 500 - 52 - 210 leaves 238 for the pop-up, 6 to the right of the 204-wide label.
    m_trashBehaviorPopUpButton->setGeometry(210, 0, kPageWidth - 52 - 210, 26);
    for (const auto& item : kTrashBehaviours)
        m_trashBehaviorPopUpButton->addItem(QString::fromLatin1(item.key), item.tag);
    // "Ask me what to do".
    m_trashBehaviorPopUpButton->setCurrentIndex(m_trashBehaviorPopUpButton->findData(1));
}

// ---- Steps of a run --------------------------------------------------------------------------------

void VTRLSetupWizard::setupMainWindowFrame()
{
    QWidget* window = mainWindow();
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(SetupRules::mainWindowFrame(screen->availableGeometry(), window->minimumSize()));
}

void VTRLSetupWizard::prepareViews()
{
    // A container that an earlier run's dialog holds is taken back before that dialog goes.
    if (m_container)
        m_container->setParent(nullptr);
    // The picture view was built on the old dialog's content view, so it goes before m_dialog is
    // replaced.
    m_pictureView.reset();
    m_dialog = VTRLDialog::make<VTRLSetupDialog>();
    QWidget* dialogContent = m_dialog->contentView();
    // The panel's requiredSize() derives from this size: 540 by 320 makes a panel of 660 by 360.
    dialogContent->resize(m_container->size());
    m_container->setParent(dialogContent);
    m_container->move(0, 0);
    // setParent() leaves a widget hidden, so it has to be shown again.
    m_container->show();

    // The texts come before the layout, because the trash page's rows follow from the height of
    // the translated label. They depend on the controller's flags, so decide() must have run.
    localizeViews();
    layOutTrashPage();

    m_views.clear();
    for (SetupRules::Page page : m_controller.pages()) {
        if (QWidget* view = viewOfPage(page))
            m_views.append(view);
    }
    // The number comes first, since setCurrentStep() refuses a step that is not below it. An empty
    // page list leaves step 0 with no page shown.
    m_stepper->setNumberOfSteps(quint64(m_views.size()));
    m_stepper->setCurrentStep(0);
    updateCurrentView();
    updateButtons();
}

void VTRLSetupWizard::showPage(int index)
{
    // Before prepareViews() the list is empty, so every index is ignored.
    if (index < 0 || index >= m_views.size())
        return;
    m_stepper->setCurrentStep(quint64(index));
    updateCurrentView();
    updateButtons();
}

void VTRLSetupWizard::beginModal()
{
    if (!m_dialog)
        return;
    // The panel stands over the middle of the main window, where a pane's start screen has its
    // title, description and picture; around the panel their cut-off ends would read as a
    // broken window. They are put away while the assistant runs and come back when it closes.
    QList<QPointer<QWidget>> putAway;
    if (QWidget* window = mainWindow()) {
        for (VTRLPaneWelcomeView* welcome : window->findChildren<VTRLPaneWelcomeView*>()) {
            // Only views visible now are remembered; one that was already hidden must not appear
            // when the assistant closes.
            if (welcome->isVisible()) {
                welcome->hide();
                putAway.append(welcome);
            }
        }
    }
    // Returns once the dialog has closed, so the views come back only then.
    m_dialog->beginModalForWindow(nullptr);
    for (const QPointer<QWidget>& welcome : std::as_const(putAway)) {
        // Events run while the dialog is up and may delete a welcome view; its pointer is then
        // null.
        if (welcome)
            welcome->show();
    }
}

bool VTRLSetupWizard::installPreferencePane(const QString& path, QString* why)
{
    // The host's install road installs without a window; its own run waits in a loop that
    // serves events, so the main thread is not blocked meanwhile.
    const QString host = platform::Workspace::preferencesHost();
    platform::ToolRun::Options options;
    options.timeout = kPaneInstallTimeout;
    const platform::ToolRun run = platform::ToolRun::run(host, {QStringLiteral("--install"), path}, options);
    // Exit status 0 alone counts as installed, and why is left untouched then.
    if (run.exitedWith(0))
        return true;
    // The reason is optional. It tells apart a host that did not start, one that exited with
    // another status, and any other ending.
    if (why) {
        if (run.ending == platform::ToolRun::Ending::NotStarted)
            *why = KitStrings::localizedFormat(QStringLiteral("_SETUP_FAILURE_HOST_NOT_STARTED_"), {host});
        else if (run.ending == platform::ToolRun::Ending::Exited)
            *why = KitStrings::localizedFormat(QStringLiteral("_SETUP_FAILURE_HOST_EXITED_"),
                                               {host, QString::number(run.exitStatus.value_or(-1))});
        else
            *why = KitStrings::localizedFormat(QStringLiteral("_SETUP_FAILURE_HOST_ENDED_"), {host});
    }
    return false;
}

void VTRLSetupWizard::reportFailures(const QList<SetupRules::Failure>& failures)
{
    if (failures.isEmpty())
        return;
    // One sentence per failure, in the order given, all joined into a single message with blank
    // lines between them.
    QStringList sentences;
    for (const SetupRules::Failure& failure : failures)
        sentences << KitStrings::localizedFormat(SetupRules::failureKey(failure.reason), {failure.detail});
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setButtons(VTRLMessageDialog::kConfirmButton);
    dialog->setConfirmButtonTitle(text("_CLOSE_"));
    dialog->setTitle(text("_SETUP_FAILURES_TITLE_"));
    dialog->setMessage(sentences.join(QStringLiteral("\n\n")));
    dialog->beginModalForWindow(nullptr);
}

QWidget* VTRLSetupWizard::dialogWidget()
{
    if (!m_dialog)
        return nullptr;
    // Made on first request and kept until the next prepareViews(); the wizard owns it, so the
    // caller must not delete it.
    if (!m_pictureView)
        m_pictureView.reset(new VTRLSetupDialogView(m_dialog->contentView(), true));
    return m_pictureView.get();
}

QWidget* VTRLSetupWizard::viewOfPage(SetupRules::Page page) const
{
    switch (page) {
    case SetupRules::Page::LoggingService:
        return m_daemonView;
    case SetupRules::Page::Trash:
        return m_trashBehaviorView;
    case SetupRules::Page::PreferencePane:
        return m_daemonPreferencePaneView;
    case SetupRules::Page::Community:
        return m_kwivoView;
    }
    // A value without a case gives null, and prepareViews() then leaves that page out.
    return nullptr;
}

void VTRLSetupWizard::localizeViews()
{
    // The label's key is the button's key with LABEL_ appended, so the trailing underscore
    // matters: _SETUP_UPDATE_LOGGING_SERVICE_ gives _SETUP_UPDATE_LOGGING_SERVICE_LABEL_.
    const QString daemonKey = m_controller.daemonNeedsUpdate()
                                  ? QStringLiteral("_SETUP_UPDATE_LOGGING_SERVICE_")
                                  : QStringLiteral("_SETUP_INSTALL_LOGGING_SERVICE_");
    m_daemonButton->setText(KitStrings::localizedString(daemonKey));
    m_daemonLabel->setText(KitStrings::localizedString(daemonKey + QStringLiteral("LABEL_")));
    m_trashMonitoringButton->setText(text("_SETUP_ENABLE_TRASH_MONITORING_"));
    m_trashLabel->setText(text("_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_LABEL_"));
    m_trashActionLabel->setText(text("_SETUP_TRASH_ACTION_LABEL_"));
    for (int i = 0; i < m_trashBehaviorPopUpButton->count(); ++i)
        m_trashBehaviorPopUpButton->setItemText(i, text(kTrashBehaviours[i].key));
    m_kwivoCheckBox->setText(text("_SETUP_ENABLE_KWIVO_"));
    m_kwivoLabel->setText(text("_SETUP_ENABLE_KWIVO_LABEL_"));
    // The install keys keep their established spelling.
    const QString paneKey = m_controller.daemonPreferencePaneNeedsUpdate()
                                ? QStringLiteral("_SETUP_UPDATE_DAEMON_PREFERENCE_PANE_")
                                : QStringLiteral("_SETUP_INSTALL_DAEMON_PREFENCE_PANE_");
    m_daemonPreferencePaneCheckBox->setText(KitStrings::localizedString(paneKey));
    m_daemonPreferencePaneLabel->setText(KitStrings::localizedString(paneKey + QStringLiteral("LABEL_")));
}

void VTRLSetupWizard::layOutTrashPage()
{
    // The height of the wrapped text at the label's present width. It can be -1 where there is
    // none, which the lower bound below turns into 0.
    const int labelHeight =
        std::min(kMaximumLabelHeight, m_trashLabel->heightForWidth(m_trashLabel->width()));
    const QRect button = m_trashMonitoringButton->geometry();
    // QRect::bottom() is top + height - 1, hence the + 1: a check box at y 16 and 22 high has
    // bottom 37, so the label starts at 37 + 1 + 8 = 46.
    m_trashLabel->setGeometry(m_trashLabel->x(), button.bottom() + 1 + kTrashRowSpacing,
                              m_trashLabel->width(), std::max(0, labelHeight));
    const QRect label = m_trashLabel->geometry();
    // A label 40 high from 46 has bottom 85, which puts the row at 94.
    m_trashBehaviorContainer->move(m_trashBehaviorContainer->x(), label.bottom() + 1 + kTrashRowSpacing);
}

// ---- Navigation ------------------------------------------------------------------------------------

QWidget* VTRLSetupWizard::currentView() const
{
    // With no pages the step is 0 and 0 < 0 fails, so the answer is null.
    const auto step = qsizetype(m_stepper->currentStep());
    return step < m_views.size() ? m_views[step].data() : nullptr;
}

void VTRLSetupWizard::updateCurrentView()
{
    // Direct children only: a deeper search would also pull the check boxes and labels out of
    // their pages.
    for (QWidget* child : m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
    QWidget* view = currentView();
    if (!view)
        return;
    view->setParent(m_content);
    view->setGeometry(m_content->rect().adjusted(kPageInset, kPageInset, -kPageInset, -kPageInset));
    view->show();
}

void VTRLSetupWizard::updateButtons()
{
    const quint64 step = m_stepper->currentStep();
    // Adding to the step instead of subtracting from the unsigned count avoids a wrap-around at 0
    // steps.
    const bool last = step + 1 >= m_stepper->numberOfSteps();
    m_cancelButton->setText(text("_CANCEL_"));
    m_backButton->setText(text("_BACK_"));
    m_backButton->setEnabled(step > 0);
    m_nextButton->setText(last ? text("_FINISH_") : text("_NEXT_"));
}

void VTRLSetupWizard::next()
{
    // The same test as in updateButtons(), so the button finishes exactly when it reads Finish.
    if (m_stepper->currentStep() + 1 >= m_stepper->numberOfSteps()) {
        // The choices are applied while the panel is still up, and it closes whatever setup()
        // could not do; the controller keeps the failures for reportFailures().
        m_controller.setup(choices());
        if (m_dialog)
            m_dialog->close();
        return;
    }
    m_stepper->nextStep();
    updateCurrentView();
    updateButtons();
}

void VTRLSetupWizard::back()
{
    // At step 0 this stays put, and the same page is merely put up again.
    m_stepper->previousStep();
    updateCurrentView();
    updateButtons();
}

void VTRLSetupWizard::cancel()
{
    m_controller.cancel();
    if (m_dialog)
        m_dialog->close();
}

VTRLSetupController::Choices VTRLSetupWizard::choices() const
{
    // Controls of pages left out of this run are read too, as they stand; the controller applies
    // only the choices of shown pages.
    VTRLSetupController::Choices choices;
    choices.installDaemon = m_daemonButton->isChecked();
    choices.trashMonitoring = m_trashMonitoringButton->isChecked();
    // The item's tag, not its position.
    choices.trashBehaviour = m_trashBehaviorPopUpButton->currentData().toInt();
    choices.installPreferencePane = m_daemonPreferencePaneCheckBox->isChecked();
    choices.useKwivo = m_kwivoCheckBox->isChecked();
    return choices;
}
