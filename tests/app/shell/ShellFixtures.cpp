/*
 * Builds a complete main window for the shell's tests and gives them panes that write down what is
 * done to them. TestMainWindow wires window, containers, controller and pane switcher together in
 * its constructor and takes the process-wide state down in its destructor. The recording panes
 * append their events to the one list behind paneLog, so a test can compare the order of calls
 * across several panes.
 */
#include "ShellFixtures.h"

#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "platform/plist/Bundle.h"

#include <QDir>
#include <QUrl>

namespace ShellFixtures {

QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/shell");
    QDir().mkpath(folder);
    return folder;
}

TestMainWindow::TestMainWindow()
{
    // The bundle path and the shared controller are process-wide, so two of these windows must not
    // be alive at once.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    window = new VTRLMainWindow;
    splitView = new VTRLMainSplitView;
    paneSelectionContainer = new QWidget(splitView);
    contentContainer = new VTRLContentContainer(splitView);
    splitView->setPaneSelectionViewContainer(paneSelectionContainer);
    splitView->setContentContainer(contentContainer);
    window->setCentralWidget(splitView);
    window->resize(1024, 768);

    controller = new VTRLMainAppController;
    controller->setMainWindow(window);
    controller->setPaneSelectionContainer(paneSelectionContainer);
    controller->setContentContainer(contentContainer);
    window->setDelegate(controller);
    VTRLMainAppController::setSharedInstance(controller);

    bar = new VTRLPaneSelectionViewController;
    bar->initWithContainer(paneSelectionContainer);
    switcher = new VTRLPaneSelectionController(bar);
    controller->setPaneSelectionController(switcher);
    window->show();
}

TestMainWindow::~TestMainWindow()
{
    VTRLMainAppController::destroySharedInstance();
    // Deleting the window takes the split view and both containers with it through Qt's parent
    // chain. The QPointer is null if the window has already gone, and the delete then does
    // nothing.
    delete window.data();
    VTRLPaneControllerClasses::reset();
    platform::Bundle::setMainBundlePath({});
}

QList<VTRLPaneSelectionButton*> TestMainWindow::buttons() const
{
    return bar && bar->paneSelectionView() ? bar->paneSelectionView()->buttons()
                                           : QList<VTRLPaneSelectionButton*>();
}

QList<int> TestMainWindow::buttonStates() const
{
    QList<int> states;
    for (VTRLPaneSelectionButton* button : buttons())
        states << button->state();
    return states;
}

QList<QWidget*> TestMainWindow::paneViews() const
{
    // Direct children alone, so widgets inside a pane's view are not counted as panes.
    return contentContainer ? contentContainer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)
                            : QList<QWidget*>();
}

QStringList& paneLog()
{
    // The list lives as long as the process and nothing here empties it, so a test that compares
    // the whole log has to clear it first.
    static QStringList log;
    return log;
}

QString itemText(const QVariant& item)
{
    if (item.canConvert<QUrl>() && item.toUrl().isValid())
        return item.toUrl().path();
    return item.toString();
}

RecordingPane::RecordingPane(QWidget* container, const VTRLPaneDescriptionPtr& description)
    : m_description(description)
{
    // Virtual calls made during this constructor reach RecordingPane's own overrides, not those of
    // a derived pane.
    initWithContainer(container);
    paneLog() << QStringLiteral("made %1").arg(id());
}

RecordingPane::~RecordingPane()
{
    paneLog() << QStringLiteral("destroyed %1").arg(id());
}

void RecordingPane::willBeClosed()
{
    paneLog() << QStringLiteral("willBeClosed %1").arg(id());
}

QWidget* RecordingPane::buildView()
{
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    view->setAccessibleName(id());
    return view;
}

QString RecordingPane::id() const
{
    return m_description ? m_description->identifier() : QString();
}

void UpdatingPane::updateItem(const QVariant& item)
{
    paneLog() << QStringLiteral("updateItem %1 %2").arg(id(), itemText(item));
}

ItemPane::ItemPane(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
    : RecordingPane(container, description)
{
    // The base constructor has just logged "made <id>", so the last entry is this pane's own and
    // becomes "made <id> with <item>".
    paneLog().last() += QStringLiteral(" with %1").arg(itemText(item));
}

void GroupPane::selectPaneWithDescription(const VTRLPaneDescriptionPtr& description, const QVariant& item)
{
    // One arg call with three strings fills the places in a single pass, so a "%1" inside an
    // item's path stays as it is.
    paneLog() << QStringLiteral("select %1 %2 %3")
                     .arg(id(), description ? description->identifier() : QString(), itemText(item));
}

} // namespace ShellFixtures
