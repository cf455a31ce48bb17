#pragma once

#include "companions/prefpane/PreferencePaneInterface.h"
#include "companions/prefpane/host/PaneBundle.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The host's window around one pane: the pane's plug-in loaded from its bundle, its view
// shown under the bundle's name. Closing the window unselects the pane and ends the
// program's event loop.
class PaneWindow : public QWidget
{
    Q_OBJECT

public:
    // The window of the pane's principal pane; null, with why, when the bundle's executable
    // does not load, is no preference-pane plug-in or makes no pane. The plug-in stays
    // loaded for the rest of the program.
    static std::unique_ptr<PaneWindow> load(const PaneBundle& pane, QString* error);
    ~PaneWindow() override;

    // Tells the pane it is about to be shown, shows and raises the window, then tells the
    // pane it has been shown.
    void present();

    const PaneBundle& pane() const { return m_bundle; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PaneWindow(const PaneBundle& bundle, std::unique_ptr<VTRLPreferencePaneInterface> pane);

    PaneBundle m_bundle;
    std::unique_ptr<VTRLPreferencePaneInterface> m_pane;
    QPointer<QWidget> m_view;
};
