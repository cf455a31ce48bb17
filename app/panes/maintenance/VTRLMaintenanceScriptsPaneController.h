#pragma once

#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneContainer.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include "core/files/VTRLFileManagerError.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QUrl>

#include <functional>

// The maintenance scripts pane: runs the system's daily, weekly and monthly maintenance
// scripts on demand, as root, and shows when each last ran. The scripts run through the
// periodic script of the core's resources ("/bin/sh periodic NAME..."), which logs each run;
// since a root run's exit status is not read, a script counts as run successfully when its
// last-run date moved forward during the run.
//
// Nothing is ticked when the pane opens, so nothing runs as root until the user picks a
// script. A run goes on the search manager's serial input-output queue and reports in
// dialogs on the main thread; a run that started goes on and reports after the pane has
// closed (its steps hold the pane only by QPointer). Main thread only.
class VTRLMaintenanceScriptsPaneController : public VTRLNibLoadingViewController, public VTRLPaneController
{
    Q_OBJECT

public:
    static constexpr char kExecuteCountKey[] = "maintenanceScriptsExecuteCount";
    // The run's transaction stops at the first failed or cancelled privileged step.
    static constexpr int kAuthorizationOptions = 3;
    // The periodic script tests put in place of the core's ("VANTREL_PERIODIC").
    static constexpr char kPeriodicEnvironmentVariable[] = "VANTREL_PERIODIC";

    // The waits after a run: until the progress dialog closes, and until the report shows.
    // Tests shorten them.
    struct Delays
    {
        int closeProgressMs = 100;
        int reportMs = 510;
    };
    static Delays& delays();

    // A script: its name (the periodic script's argument) and its texts' keys.
    struct Script
    {
        const char* name;
        const char* titleKey;
        const char* toolTipKey;
        const char* resultKey;
    };
    // Daily, weekly, monthly: the order of the boxes, the arguments and the report.
    static const QList<Script>& scripts();

    // The root run of the periodic script with the names; answers the file manager's code.
    // Tests put their own in place (an empty function restores the file manager's).
    using ScriptRun = std::function<int(const QUrl& script, const QStringList& names)>;
    static void setScriptRun(ScriptRun run);

    VTRLMaintenanceScriptsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~VTRLMaintenanceScriptsPaneController() override;

    QString nibName() const override { return QStringLiteral("MaintenanceScriptsPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }

    // The periodic script: VANTREL_PERIODIC when set, else the core's resource.
    static QUrl periodicScriptURL();
    // A script ran successfully when it had no date before and has one now, or its date
    // moved forward; it failed otherwise (also when it has no date now).
    static bool runSucceeded(const QDateTime& before, const QDateTime& after);
    // The report of a done run: one "• <result line>" per script run, in order.
    static QString resultMessage(const QStringList& names, const QMap<QString, QDateTime>& before,
                                 const QMap<QString, QDateTime>& after);
    // Each error as "file:\ndescription\nreason", separated by empty lines.
    static QString errorReport(const QList<VTRLFileManagerError>& errors);
    // Every script's last run ("daily", "weekly", "monthly"); invalid where none is known.
    static QMap<QString, QDateTime> lastRuns();

    // The check boxes' action: Start is enabled exactly when a box is on.
    void toggleScriptUsage();
    // Start: runs the ticked scripts as root under a progress dialog, then reports.
    void execute();
    // Shows each script's last run, or "-" without one.
    void updateLabels();

    // The names of the ticked scripts, in order.
    QStringList tickedScripts() const;

    // The outlets.
    QPushButton* executeButton() const { return m_executeButton; }
    VTRLTextField* paneTitleLabel() const { return m_paneTitleLabel; }
    VTRLTextField* paneDescriptionLabel() const { return m_paneDescriptionLabel; }
    VTRLButton* dailyScriptCheckBox() const { return m_checkBoxes[0]; }
    VTRLTextField* dailyScriptLabel() const { return m_labels[0]; }
    VTRLButton* weeklyScriptCheckBox() const { return m_checkBoxes[1]; }
    VTRLTextField* weeklyScriptLabel() const { return m_labels[1]; }
    VTRLButton* monthlyScriptCheckBox() const { return m_checkBoxes[2]; }
    VTRLTextField* monthlyScriptLabel() const { return m_labels[2]; }
    QScrollArea* scrollView() const { return m_scrollView; }
    VTRLMaintenanceScriptsPaneContainer* container() const { return m_container; }

    // Where the Start button goes in its superview (Qt coordinates): at its size, centred
    // across (rounded to whole points) and on the bottom edge.
    static QRect executeButtonFrame(const QSize& buttonSize, const QSize& superviewSize);

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeContent();

    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<QScrollArea> m_scrollView;
    QPointer<VTRLMaintenanceScriptsPaneContainer> m_container;
    QPointer<QWidget> m_contentContainer;
    QPointer<QPushButton> m_executeButton;
    QPointer<VTRLTextField> m_paneTitleLabel;
    QPointer<VTRLTextField> m_paneDescriptionLabel;
    QPointer<VTRLButton> m_checkBoxes[3];
    QPointer<VTRLTextField> m_labels[3];
};
