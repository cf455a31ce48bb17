#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QEventLoop;
class QKeyEvent;
class QPropertyAnimation;
class QWidget;
class VTRLDialogView;
class VTRLDialogWindow;

// The base of the application's own dialogs: a rounded panel centred over a window (the
// main window when none is given), run application-modally in a nested loop, following
// its window when that moves, fading out over half a second when it closes.
//
// Dialogs are shared objects made with dialog() (or make<T>() for a subclass): a dialog
// holds itself from its show until its fade has ended, so a caller may let go of it while
// it runs. Main thread only.
class VTRLDialog : public QObject, public std::enable_shared_from_this<VTRLDialog>
{
    Q_OBJECT
public:
    // How long the fade-out lasts.
    static constexpr int kFadeDurationMs = 500;

    // A new dialog of the class, set up (init() has run).
    template <class T> static std::shared_ptr<T> make()
    {
        std::shared_ptr<T> dialog(new T);
        dialog->init();
        return dialog;
    }
    static std::shared_ptr<VTRLDialog> dialog() { return make<VTRLDialog>(); }

    ~VTRLDialog() override;

    // Whether the panel shows the application's icon beside the content (yes).
    virtual bool shouldDrawAppIcon() const { return true; }
    // The view the panel frames (none here; subclasses answer theirs). Its size is taken
    // when the dialog is first shown.
    virtual QWidget* contentView() const { return nullptr; }
    // The panel around the content; subclasses may answer a subclass of the panel.
    virtual VTRLDialogView* makeDialogView(QWidget* contentView, bool drawAppIcon) const;

    // Shows the dialog over the window (null: the main window) and runs it modally; returns
    // when close() has ended the run. Does nothing while the dialog is open or after it has
    // been shown. A dialog closed before it was ever shown returns at once, shows nothing,
    // and still reports dialogDidClose() once.
    virtual void beginModalForWindow(QWidget* window = nullptr);
    // Ends the modal run and fades the dialog out; dialogDidClose() follows when the fade
    // has ended. Does nothing when the dialog is not open, except before its first show.
    virtual void close();

    bool isOpen() const { return m_state == State::Open; }
    // Made on the first show; null before.
    VTRLDialogWindow* dialogWindow() const;
    VTRLDialogView* dialogView() const;

    // How many dialogs are open now (see VTRLOpenDialogCount).
    static int openDialogCount();

    // In tests: every dialog is handed to the function once its modal loop runs; it may
    // set the dialog up and press a button or close it, so no test waits on a person. An
    // empty function restores the normal behaviour.
    using TestResponder = std::function<void(VTRLDialog&)>;
    static void setTestResponder(TestResponder responder);

protected:
    VTRLDialog() = default;
    // Called once by make() after construction, where virtual calls reach the subclass.
    virtual void init() {}
    // The dialog has faded out (or was closed before its show); subclasses report here.
    virtual void dialogDidClose() {}
    // Re-centres the dialog on its parent window.
    void windowDidMove();
    // A key pressed in the dialog's window that no control took; true when the dialog
    // handled it. The base handles none.
    virtual bool dialogKeyPressed(QKeyEvent* event);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State
    {
        Created,
        ClosedBeforeShow,
        Open,
        Fading,
        Closed,
    };
    void centre();
    void fadeDidEnd();
    void finishClosed();

    State m_state = State::Created;
    QPointer<QWidget> m_parent;
    // Held as a widget: events of its destruction reach the filter after it has stopped
    // being a dialog window.
    QPointer<QWidget> m_window;
    QPointer<VTRLDialogView> m_view;
    QPointer<QEventLoop> m_loop;
    std::shared_ptr<VTRLDialog> m_selfHold;
};
