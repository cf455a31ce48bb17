#include "companions/prefpane/VTRLDaemonPreferencePane.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The width the desktop's preference panes share, so that the window does not jump when
// another pane is shown.
constexpr int kPaneWidth = 668;
constexpr int kIconSize = 32;
constexpr int kExcludedListHeight = 220;

} // namespace

VTRLDaemonPreferencePane::VTRLDaemonPreferencePane(const QString& bundlePath)
    : m_bundle(platform::Bundle::atPath(bundlePath))
{}

VTRLDaemonPreferencePane::~VTRLDaemonPreferencePane()
{
    // A view the host never took is still the pane's.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget* VTRLDaemonPreferencePane::mainView()
{
    if (!m_view)
        m_view = buildView();
    return m_view;
}

void VTRLDaemonPreferencePane::willSelect() {}

void VTRLDaemonPreferencePane::didSelect() {}

void VTRLDaemonPreferencePane::willUnselect() {}

void VTRLDaemonPreferencePane::didUnselect() {}

QString VTRLDaemonPreferencePane::text(const QString& key) const
{
    return m_bundle.localizedString(key);
}

QWidget* VTRLDaemonPreferencePane::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("VTRLDaemonPreferencePane"));
    view->setFixedWidth(kPaneWidth);

    // The service: its state as an image and the switch beside it. Until the service is
    // asked, the pane shows it stopped.
    m_daemonImageView = new QLabel;
    m_daemonImageView->setObjectName(QStringLiteral("daemonImageView"));
    m_daemonImageView->setFixedSize(kIconSize, kIconSize);
    m_daemonImageView->setPixmap(
        QPixmap(m_bundle.pathForResource(QStringLiteral("DeactivatedDaemonIcon"), QStringLiteral("png"))));
    m_toggleDaemonStateButton = new QPushButton(text(QStringLiteral("START_DAEMON")));
    m_toggleDaemonStateButton->setObjectName(QStringLiteral("toggleDaemonStateButton"));
    m_toggleDaemonStateButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_START_STOP_DAEMON")));

    m_repairDatabaseButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_REPAIR_DATABASE")));
    m_repairDatabaseButton->setObjectName(QStringLiteral("repairDatabaseButton"));
    m_repairDatabaseButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_REPAIR_DATABASE")));
    m_createNewDatabaseButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_CREATE_NEW_DATABASE")));
    m_createNewDatabaseButton->setObjectName(QStringLiteral("createNewDatabaseButton"));
    m_createNewDatabaseButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_CREATE_NEW_DATABASE")));

    auto* service = new QHBoxLayout;
    service->addWidget(m_daemonImageView);
    service->addWidget(m_toggleDaemonStateButton);
    service->addStretch();
    service->addWidget(m_repairDatabaseButton);
    service->addWidget(m_createNewDatabaseButton);

    // What happens when an application is moved to the Trash: one item per behaviour,
    // carrying its tag.
    m_trashWindowBehaviourPopUpButton = new QComboBox;
    m_trashWindowBehaviourPopUpButton->setObjectName(QStringLiteral("trashWindowBehaviourPopUpButton"));
    m_trashWindowBehaviourPopUpButton->setToolTip(
        text(QStringLiteral("POPUP_BUTTON_TOOLTIP_TRASHED_APPLICATION")));
    m_trashWindowBehaviourPopUpButton->addItem(text(QStringLiteral("MENU_ITEM_TITLE_DO_NOTHING")),
                                               int(DoNothing));
    m_trashWindowBehaviourPopUpButton->addItem(text(QStringLiteral("MENU_ITEM_TITLE_ASK_ME_WHAT_TO_DO")),
                                               int(AskMeWhatToDo));
    m_trashWindowBehaviourPopUpButton->addItem(text(QStringLiteral("MENU_ITEM_TITLE_OPEN_VANTREL")),
                                               int(OpenVantrel));
    auto* behaviour = new QHBoxLayout;
    behaviour->addWidget(m_trashWindowBehaviourPopUpButton);
    behaviour->addStretch();

    // The applications the service leaves out, with the buttons that change the list.
    m_excludedApplicationsTableView = new QTreeWidget;
    m_excludedApplicationsTableView->setObjectName(QStringLiteral("excludedApplicationsTableView"));
    m_excludedApplicationsTableView->setHeaderLabels(
        {text(QStringLiteral("TABLE_COLUMN_TITLE_APPLICATION"))});
    m_excludedApplicationsTableView->setRootIsDecorated(false);
    m_excludedApplicationsTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_excludedApplicationsTableView->setIconSize(QSize(16, 16));
    m_excludedApplicationsTableView->setMinimumHeight(kExcludedListHeight);
    m_excludedApplicationsTableView->header()->setStretchLastSection(true);

    m_addExcludedApplicationButton = new QToolButton;
    m_addExcludedApplicationButton->setObjectName(QStringLiteral("addExcludedApplicationButton"));
    m_addExcludedApplicationButton->setText(QStringLiteral("+"));
    m_addExcludedApplicationButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_ADD_APPLICATION")));
    m_removeExcludedApplicationButton = new QToolButton;
    m_removeExcludedApplicationButton->setObjectName(QStringLiteral("removeExcludedApplicationButton"));
    m_removeExcludedApplicationButton->setText(QStringLiteral("\u2212"));
    m_removeExcludedApplicationButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_REMOVE_APPLICATION")));
    m_resetExcludedApplicationsButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_RESET")));
    m_resetExcludedApplicationsButton->setObjectName(QStringLiteral("resetExcludedApplicationsButton"));
    m_resetExcludedApplicationsButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_RESET")));
    m_revealInFinderButton = new QPushButton(text(QStringLiteral("BUTTON_TITLE_REVEAL_IN_FINDER")));
    m_revealInFinderButton->setObjectName(QStringLiteral("revealInFinderButton"));
    m_revealInFinderButton->setToolTip(text(QStringLiteral("BUTTON_TOOLTIP_REVEAL_IN_FINDER")));
    auto* listButtons = new QHBoxLayout;
    listButtons->setSpacing(0);
    listButtons->addWidget(m_addExcludedApplicationButton);
    listButtons->addWidget(m_removeExcludedApplicationButton);
    listButtons->addSpacing(8);
    listButtons->addWidget(m_resetExcludedApplicationsButton);
    listButtons->addStretch();
    listButtons->addWidget(m_revealInFinderButton);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addLayout(service);
    layout->addLayout(behaviour);
    layout->addWidget(separator);
    layout->addWidget(m_excludedApplicationsTableView, 1);
    layout->addLayout(listButtons);
    return view;
}
