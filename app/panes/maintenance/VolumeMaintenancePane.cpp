/*
 * Joins the volumes table, its button bar and key-value observing into the common part of a pane.
 * The table's controller calls back on a selection change, the pane announces its computed keys,
 * and buttons made by makeButton are enabled or disabled from their key paths. The selected
 * volumes are not stored here: a read asks the table for its current selection. View calls are
 * passed straight to the controller.
 */
#include "app/panes/maintenance/VolumeMaintenancePane.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/maintenance/VTRLVolumesTableController.h"
#include "app/shell/pane/VTRLPaneDescriptionView.h"
#include "app/svg/SVGData.h"

#include <QEvent>

VolumeMaintenancePane::VolumeMaintenancePane(const VTRLPaneDescriptionPtr& description)
    : m_paneDescription(description), m_volumesTableController(std::make_unique<VTRLVolumesTableController>())
{
    m_volumesTableController->setDelegate(this);
    if (VTRLPaneDescriptionView* header = m_volumesTableController->paneDescriptionView())
        header->setPaneDescription(description);
    if (VTRLBarView* bar = m_volumesTableController->scrollViewBar()) {
        // Before the bar's own filter, so that the bar's scaling runs first and this sets
        // the exact bounds after it (filters run last installed first).
        bar->installEventFilter(this);
        m_buttonBar = new VTRLButtonBar(bar);
        m_buttonBar->setGeometry(bar->rect());
        m_buttonBar->show();
    }
}

VolumeMaintenancePane::~VolumeMaintenancePane()
{
    // Both links are cut while the controller still exists, because eventFilter reads it and it
    // holds a plain pointer to this pane as its delegate.
    if (VTRLBarView* bar = m_volumesTableController->scrollViewBar())
        bar->removeEventFilter(this);
    m_volumesTableController->setDelegate(nullptr);
}

QWidget* VolumeMaintenancePane::view() const
{
    return m_volumesTableController->view();
}

void VolumeMaintenancePane::addViewToContainer(QWidget* container)
{
    m_volumesTableController->addViewToContainer(container);
}

void VolumeMaintenancePane::removeViewFromContainer()
{
    m_volumesTableController->removeViewFromContainer();
}

void VolumeMaintenancePane::willBeClosed()
{
    if (m_buttonBar)
        m_buttonBar->removeAllButtons();
}

QList<VTRLVolumePtr> VolumeMaintenancePane::selectedVolumes() const
{
    return m_volumesTableController->selectedVolumes();
}

QStringList VolumeMaintenancePane::computedKeys() const
{
    return {QLatin1String(kSelectedVolumesKey)};
}

QVariant VolumeMaintenancePane::computedValue(const QString& key) const
{
    if (key == QLatin1String(kSelectedVolumesKey))
        return VTRLModelObject::variants(selectedVolumes());
    return {};
}

QVariant VolumeMaintenancePane::valueForUndefinedKey(const QString& key) const
{
    // A subclass key must be in computedKeys as well as handled by computedValue: a listed key
    // that is not handled reads as invalid, and an unlisted one goes to the base class.
    if (computedKeys().contains(key))
        return computedValue(key);
    return VTRLObservable::valueForUndefinedKey(key);
}

void VolumeMaintenancePane::volumesTableControllerSelectionDidChange(VTRLVolumesTableController*)
{
    for (const QString& key : computedKeys())
        didChangeValueForKey(key);
}

VTRLButtonBarButton* VolumeMaintenancePane::makeButton(const char* iconName, const char* titleKey,
                                                       const char* toolTipKey, const QString& enabledKeyPath,
                                                       std::function<void()> action)
{
    auto* button = new VTRLButtonBarButton();
    button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(iconName)));
    button->barCell()->setTitle(KitStrings::localizedString(QLatin1String(titleKey)));
    button->setToolTip(KitStrings::localizedString(QLatin1String(toolTipKey)));
    button->setButtonAlignment(0);
    // With this as the context object, the connection ends when the pane is destroyed, so a late
    // click cannot run an action on it.
    connect(button, &VTRLButtonBarButton::clicked, this, [action = std::move(action)] { action(); });
    // For a key path such as selectedVolumes.@count, two selected volumes enable the button and
    // none disables it.
    button->validateWithObjects({QVariant::fromValue<QObject*>(this)}, {enabledKeyPath});
    return button;
}

bool VolumeMaintenancePane::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed before the button bar exists, hence the null check, which also
    // covers a bar already destroyed.
    if (event->type() == QEvent::Resize && m_buttonBar &&
        watched == m_volumesTableController->scrollViewBar())
        m_buttonBar->setGeometry(m_volumesTableController->scrollViewBar()->rect());
    return VTRLObservable::eventFilter(watched, event);
}
