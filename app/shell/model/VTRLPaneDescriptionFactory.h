#pragma once

#include "app/shell/model/VTRLPaneDescriptionGroup.h"
#include "app/shell/model/VTRLPaneDescriptionsContainer.h"

#include <QList>

// The pane tree of the main application, built once when the factory is made: every
// description once in a flat list (in creation order; the container in which the first
// component of a pane path is looked up), the panes of the pane-selection bar, and named
// references to the panes that other panes open by themselves. Texts are looked up in the
// main bundle's string table as the tree is built.
class VTRLPaneDescriptionFactory : public VTRLPaneDescriptionsContainer
{
public:
    VTRLPaneDescriptionFactory();
    ~VTRLPaneDescriptionFactory() override;
    VTRLPaneDescriptionFactory(const VTRLPaneDescriptionFactory&) = delete;
    VTRLPaneDescriptionFactory& operator=(const VTRLPaneDescriptionFactory&) = delete;

    // Every description of the tree, groups included, in creation order.
    QList<VTRLPaneDescriptionPtr> paneDescriptions() const override { return m_paneDescriptions; }
    // The panes of the bar, in bar order: cleanUp, applications, systemMaintenance, more.
    QList<VTRLPaneDescriptionPtr> topLevelPaneDescriptions() const { return m_topLevelPaneDescriptions; }

    VTRLPaneDescriptionPtr mobileDeviceBackupsPaneDescription() const
    {
        return m_mobileDeviceBackupsPaneDescription;
    }
    VTRLPaneDescriptionPtr mobileDeviceFirmwarePaneDescription() const
    {
        return m_mobileDeviceFirmwarePaneDescription;
    }
    VTRLPaneDescriptionPtr logFilesPaneDescription() const { return m_logFilesPaneDescription; }
    VTRLPaneDescriptionPtr temporaryFilesPaneDescription() const { return m_temporaryFilesPaneDescription; }
    VTRLPaneDescriptionPtr trashPaneDescription() const { return m_trashPaneDescription; }
    VTRLPaneDescriptionPtr containersPaneDescription() const { return m_containersPaneDescription; }
    VTRLPaneDescriptionPtr localizationsPaneDescription() const { return m_localizationsPaneDescription; }
    VTRLPaneDescriptionGroupPtr morePaneDescriptionGroup() const { return m_morePaneDescriptionGroup; }

private:
    // Builds the tree; nothing when it exists already.
    void buildPaneDescriptions();
    VTRLPaneDescriptionGroupPtr buildMaintenancePaneDescriptionGroup();
    void buildMorePaneDescriptionsGroup();
    VTRLPaneDescriptionGroupPtr buildExtensionsPaneDescriptionGroup();
    VTRLPaneDescriptionGroupPtr buildFreeDiskSpacePaneDescriptionGroup();
    VTRLPaneDescriptionGroupPtr buildRestorePaneDescriptionsGroup();

    QList<VTRLPaneDescriptionPtr> m_paneDescriptions;
    QList<VTRLPaneDescriptionPtr> m_topLevelPaneDescriptions;
    VTRLPaneDescriptionPtr m_mobileDeviceBackupsPaneDescription;
    VTRLPaneDescriptionPtr m_mobileDeviceFirmwarePaneDescription;
    VTRLPaneDescriptionPtr m_logFilesPaneDescription;
    VTRLPaneDescriptionPtr m_temporaryFilesPaneDescription;
    VTRLPaneDescriptionPtr m_trashPaneDescription;
    VTRLPaneDescriptionPtr m_containersPaneDescription;
    VTRLPaneDescriptionPtr m_localizationsPaneDescription;
    VTRLPaneDescriptionGroupPtr m_morePaneDescriptionGroup;
};
