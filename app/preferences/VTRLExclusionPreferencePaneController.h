#pragma once

#include "app/kit/views/VTRLTabView.h"
#include "app/kit/views/VTRLTabViewDelegate.h"
#include "app/preferences/OBPreferencePane.h"

#include <QList>
#include <QPointer>

class VTRLExcludedApplicationsPreferencePaneController;
class VTRLExcludedDirectoriesPreferencePaneController;
class VTRLExclusionTabController;
class VTRLLanguagesPreferencePaneController;

// The exclusions pane: three tabs, the excluded folders, the applications the logging
// service does not record, and the languages the localizations pane preselects. The pane
// only switches between its tab controllers, showing the selected one's view in its
// container, and passes its showing on to all three.
class VTRLExclusionPreferencePaneController : public OBPreferencePane, public VTRLTabViewDelegate
{
    Q_OBJECT

public:
    explicit VTRLExclusionPreferencePaneController(QObject* parent = nullptr);
    ~VTRLExclusionPreferencePaneController() override;

    // update / willbeRemoved to every tab, shown or not.
    void update() override;
    void paneWillBeRemoved() override;

    // The container shows the view of the tab's controller, and nothing else.
    void tabViewDidSelectTabAtIndex(VTRLTabView* view, int index) override;

    // The tab controllers in the tabs' order: folders, applications, languages.
    QList<VTRLExclusionTabController*> controllers() const { return m_controllers; }
    VTRLTabView* tabView() const { return m_tabView; }
    QWidget* container() const { return m_container; }
    VTRLExcludedDirectoriesPreferencePaneController* excludedDirsPrefPaneController() const
    {
        return m_excludedDirsPrefPaneController;
    }
    VTRLExcludedApplicationsPreferencePaneController* excludedAppsPrefPaneController() const
    {
        return m_excludedAppsPrefPaneController;
    }
    VTRLLanguagesPreferencePaneController* languagesPreferenceController() const
    {
        return m_languagesPreferenceController;
    }

protected:
    QWidget* buildView() override;
    void awakeFromNib() override;

private:
    QPointer<VTRLTabView> m_tabView;
    QList<VTRLExclusionTabController*> m_controllers;
    QPointer<QWidget> m_container;
    VTRLLanguagesPreferencePaneController* m_languagesPreferenceController = nullptr;
    VTRLExcludedApplicationsPreferencePaneController* m_excludedAppsPrefPaneController = nullptr;
    VTRLExcludedDirectoriesPreferencePaneController* m_excludedDirsPrefPaneController = nullptr;
};
