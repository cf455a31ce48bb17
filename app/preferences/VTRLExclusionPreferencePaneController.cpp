/*
 * Puts three tab controllers behind one tab bar and shows the selected one's view in a shared
 * container. buildView() creates the widgets and the controllers; awakeFromNib() must follow it,
 * because it lists the controllers in tab order and adds the tabs. From then on a tab's index
 * picks its controller from that list, and refreshes and removals are passed on through the same
 * list.
 */
#include "app/preferences/VTRLExclusionPreferencePaneController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLTabView.h"
#include "app/preferences/VTRLExcludedApplicationsPreferencePaneController.h"
#include "app/preferences/VTRLExcludedDirectoriesPreferencePaneController.h"
#include "app/preferences/VTRLLanguagesPreferencePaneController.h"
#include "app/preferences/VTRLPreferencePaneBackground.h"

#include <cmath>

namespace {

// The pane's layout: the tabs centred over the container, which takes a tab's view.
constexpr QSize kViewSize(600, 400);
constexpr int kTabViewTop = 14;
// The languages tab builds its view at the same 560 by 340, so at (0, 0) it fills the container
// exactly.
constexpr QRect kContainerFrame(20, 52, 560, 340);

using KitStrings::text;

} // namespace

VTRLExclusionPreferencePaneController::VTRLExclusionPreferencePaneController(QObject* parent)
    : OBPreferencePane(parent)
{}

VTRLExclusionPreferencePaneController::~VTRLExclusionPreferencePaneController()
{
    // The tabs' views go with their controllers, before the pane's view.
    qDeleteAll(m_controllers);
}

QWidget* VTRLExclusionPreferencePaneController::buildView()
{
    auto* view = new VTRLPreferencePaneBackground();
    view->resize(kViewSize);
    m_tabView = new VTRLTabView(view);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_container = new QWidget(view);
    m_container->setObjectName(QStringLiteral("container"));
    m_container->setGeometry(kContainerFrame);
    m_excludedDirsPrefPaneController = new VTRLExcludedDirectoriesPreferencePaneController();
    m_excludedAppsPrefPaneController = new VTRLExcludedApplicationsPreferencePaneController();
    m_languagesPreferenceController = new VTRLLanguagesPreferencePaneController();
    return view;
}

void VTRLExclusionPreferencePaneController::awakeFromNib()
{
    m_controllers = {m_excludedDirsPrefPaneController, m_excludedAppsPrefPaneController,
                     m_languagesPreferenceController};
    m_tabView->setDelegate(this);
    m_tabView->addTabWithLabel(text("_EXCLUDED_DIRECTORIES_PREFERENCE_PANE_TITLE_"));
    m_tabView->addTabWithLabel(text("_EXCLUDED_APPLICATIONS_PREFERENCE_PANE_TITLE_"));
    m_tabView->addTabWithLabel(text("_LANGUAGES_PREFERENCE_PANE_TITLE_"));
    // Asked for after the labels are added, so that they count: tabs 300 wide would start at (600
    // - 300) / 2 = 150.
    const QSize tabs = m_tabView->sizeHint();
    m_tabView->setGeometry((kViewSize.width() - tabs.width()) / 2, kTabViewTop, tabs.width(), tabs.height());
}

void VTRLExclusionPreferencePaneController::update()
{
    for (VTRLExclusionTabController* controller : m_controllers)
        controller->update();
}

void VTRLExclusionPreferencePaneController::paneWillBeRemoved()
{
    for (VTRLExclusionTabController* controller : m_controllers)
        controller->willbeRemoved();
}

void VTRLExclusionPreferencePaneController::tabViewDidSelectTabAtIndex(VTRLTabView*, int index)
{
    // value() gives null for an index outside the list, such as -1, and the container then stays
    // as it is.
    VTRLExclusionTabController* selected = m_controllers.value(index);
    if (!m_container || !selected || !selected->view())
        return;
    for (QWidget* child : m_container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != selected->view()) {
            child->hide();
            // Without this parent the view is not destroyed along with the container; its
            // controller keeps it for the next selection.
            child->setParent(nullptr);
        }
    QWidget* view = selected->view();
    view->setParent(m_container);
    view->move(0, 0);
    // setParent() hides a widget whose parent changes, so the view must be shown again.
    view->show();
}
