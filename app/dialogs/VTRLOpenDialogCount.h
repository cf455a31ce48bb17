#pragma once

#include <QObject>

// How many application-modal dialogs are open (between the start of their modal run and
// their close). Qt's nested loops keep timers and queued calls running, so work that must
// not start under a dialog waits until the count has dropped to zero. Main thread only.
class VTRLOpenDialogCount : public QObject
{
    Q_OBJECT
public:
    // The one counter of the process (made on first use, never freed).
    static VTRLOpenDialogCount* shared();

    int count() const { return m_count; }
    void increment();
    void decrement();

signals:
    // The last open dialog has closed.
    void droppedToZero();

private:
    VTRLOpenDialogCount() = default;
    int m_count = 0;
};
