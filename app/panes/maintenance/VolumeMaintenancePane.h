#pragma once

#include "app/kit/bindings/VTRLObservable.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/maintenance/VTRLVolumesTableControllerDelegate.h"
#include "app/shell/pane/VTRLPaneController.h"

#include "core/volumes/VTRLVolume.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class VTRLVolumesTableController;

// What the volume maintenance panes share: the volumes table (its view is the pane's), the
// button bar in the table's bar, and the key "selectedVolumes" (the table's selected
// volumes), announced on every selection change so that the bar's buttons follow it.
// Main thread only.
class VolumeMaintenancePane : public VTRLObservable,
                              public VTRLPaneController,
                              public VTRLVolumesTableControllerDelegate
{
    Q_OBJECT

public:
    static constexpr char kSelectedVolumesKey[] = "selectedVolumes";

    ~VolumeMaintenancePane() override;

    // ---- VTRLViewController, forwarded to the table's controller -------------------------
    QWidget* view() const override;
    void addViewToContainer(QWidget* container) override;
    void removeViewFromContainer() override;

    // ---- VTRLPaneController ---------------------------------------------------------------
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Takes every button out of the bar.
    void willBeClosed() override;

    // "selectedVolumes": a QVariantList of the selected volumes; the pane's other computed
    // keys (computedKeys()) from subclasses; nothing else.
    QVariant valueForUndefinedKey(const QString& key) const override;
    // Announces every computed key.
    void volumesTableControllerSelectionDidChange(VTRLVolumesTableController* controller) override;

    VTRLVolumesTableController* volumesTableController() const { return m_volumesTableController.get(); }
    // Null once the view has gone.
    VTRLButtonBar* buttonBar() const { return m_buttonBar; }
    QList<VTRLVolumePtr> selectedVolumes() const;

protected:
    // Makes the table (the description in its header) and the bar; the subclass sets the
    // filter and the buttons, then puts the view into the container.
    VolumeMaintenancePane(const VTRLPaneDescriptionPtr& description);

    // A bar button: its icon, title and tool tip by key, centred, running the action,
    // enabled while the pane's key path is non-zero.
    VTRLButtonBarButton* makeButton(const char* iconName, const char* titleKey, const char* toolTipKey,
                                    const QString& enabledKeyPath, std::function<void()> action);
    // The keys the pane computes and announces; "selectedVolumes" here.
    virtual QStringList computedKeys() const;
    // A computed key of a subclass; invalid for keys it does not compute.
    virtual QVariant computedValue(const QString& key) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VTRLPaneDescriptionPtr m_paneDescription;
    std::unique_ptr<VTRLVolumesTableController> m_volumesTableController;
    // A child of the table's bar.
    QPointer<VTRLButtonBar> m_buttonBar;
};
