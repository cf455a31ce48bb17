#pragma once

#include "app/panes/maintenance/VolumeMaintenancePane.h"

#include "core/files/VTRLFileManagerError.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class VTRLProgressDialog;

// What the permissions and the file-system panes share: Verify and Repair, each of which
// after a confirmation runs the disk tool as root with its action on the selected volume,
// behind a progress dialog, and then reports the outcome. Each pane gives its keys and
// delays.
//
// A confirmed run goes on, and reports, after the pane has been closed: the run and its
// delayed steps hold the keys, the progress dialog and the volumes' paths, never the pane.
class VolumeVerifyRepairPane : public VolumeMaintenancePane
{
    Q_OBJECT

public:
    // The keys of one action.
    struct Variant
    {
        // The disk tool's verb.
        const char* action;
        const char* infoTitle;
        const char* infoMessage;
        // The usage counter, counted on confirmation.
        const char* counter;
        const char* progressTitle;
        const char* successMessage;
        const char* authorizationMessage;
        const char* failureTitle;
    };
    // A pane's keys.
    struct Keys
    {
        Variant verify;
        Variant repair;
        const char* verifyToolTip;
        const char* repairToolTip;
        // The key whose count enables Repair.
        const char* repairEnabledKey;
    };
    // The fixed waits of a run: before the first tool run (on the worker), from the run's
    // end to closing the progress dialog, and from there to the report.
    struct Delays
    {
        std::chrono::milliseconds beforeRun;
        std::chrono::milliseconds toClose;
        std::chrono::milliseconds toReport;
    };
    // What a run ended with: the last tool run's result, the tool's output and exit status
    // of that run, and the transaction's records.
    struct Outcome
    {
        int code = 1;
        QString output;
        std::optional<int> exitStatus;
        QList<VTRLFileManagerError> errors;
    };

    const Keys& keys() const { return m_keys; }
    VTRLButtonBarButton* verifyButton() const { return m_verifyButton; }
    VTRLButtonBarButton* repairButton() const { return m_repairButton; }

    // Ask for confirmation of the action on the selected volume, then run it.
    void verify();
    void repair();
    // Runs the action on the selected volumes behind the progress dialog (shown later on
    // the main thread); nothing without a selected volume (the dialog is not shown).
    void startOperationWithAction(const Variant& variant,
                                  const std::shared_ptr<VTRLProgressDialog>& progressSheet);

    // Each record as "file:\ndescription\nreason", separated by a blank line.
    static QString errorsText(const QList<VTRLFileManagerError>& errors);
    // The dialog the outcome calls for: success only when the tool ran and exited 0; the
    // failure result with the tool's output (and the records) when it ran and failed; the
    // authorization message for -1; else the failure result with the records.
    static void report(const Variant& variant, const Outcome& outcome);

protected:
    VolumeVerifyRepairPane(const Keys& keys, const VTRLPaneDescriptionPtr& description);

    // Makes Verify and Repair (in that order) once the filter is set.
    void addButtons();
    // The pane's delays now.
    virtual Delays delays() const = 0;

private:
    void ask(const Variant& variant);

    const Keys& m_keys;
    QPointer<VTRLButtonBarButton> m_verifyButton;
    QPointer<VTRLButtonBarButton> m_repairButton;
};
