/*
 * Runs a dialog through its states: Created, Open, Fading, Closed, with ClosedBeforeShow as the
 * way round the show. beginModalForWindow() builds the panel and window, takes a hold on the
 * dialog and blocks in a nested event loop. close() quits that loop and starts the fade, so the
 * caller may resume while the window is still fading. The end of the fade leads through
 * fadeDidEnd() to finishClosed(), which reports and then drops the hold. An event filter on the
 * dialog's window and its parent supplies keys and moves.
 */
#include "app/dialogs/VTRLDialog.h"

#include "app/dialogs/VTRLDialogHost.h"
#include "app/dialogs/VTRLDialogView.h"
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLOpenDialogCount.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

VTRLDialog::TestResponder& testResponder()
{
    // A function-local static is built on first use, so it does not depend on the order in which
    // globals are initialised.
    static VTRLDialog::TestResponder responder;
    return responder;
}

} // namespace

VTRLDialog::~VTRLDialog()
{
    if (m_parent)
        m_parent->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    // A fading or closed dialog has already been taken off the count by close(), so only an open
    // one is taken off here.
    if (m_state == State::Open)
        VTRLOpenDialogCount::shared()->decrement();
    // The pointer is null if the window went first, for instance with its parent, and deleting
    // null does nothing.
    delete m_window.data();
}

VTRLDialogWindow* VTRLDialog::dialogWindow() const
{
    return qobject_cast<VTRLDialogWindow*>(m_window.data());
}

VTRLDialogView* VTRLDialog::dialogView() const
{
    return m_view;
}

VTRLDialogView* VTRLDialog::makeDialogView(QWidget* contentView, bool drawAppIcon) const
{
    return new VTRLDialogView(contentView, drawAppIcon);
}

int VTRLDialog::openDialogCount()
{
    return VTRLOpenDialogCount::shared()->count();
}

void VTRLDialog::setTestResponder(TestResponder responder)
{
    testResponder() = std::move(responder);
}

void VTRLDialog::beginModalForWindow(QWidget* window)
{
    if (m_state == State::ClosedBeforeShow) {
        // The close came before the show (a busy main thread let both come due in one
        // pass): running modally now would never end. The report still comes, once, after
        // the caller's call has returned, as it would after a fade.
        m_state = State::Closed;
        // The hold keeps the dialog alive until the timer fires, even if the caller lets go of it
        // at once.
        m_selfHold = weak_from_this().lock();
        QTimer::singleShot(0, this, [this] { finishClosed(); });
        return;
    }
    if (m_state != State::Created)
        return;

    QWidget* parent = window;
    if (!parent) {
        if (const VTRLDialogHost* host = VTRLDialogHost::installed())
            parent = host->dialogParentWindow();
    }
    m_parent = parent;
    if (m_parent)
        m_parent->installEventFilter(this);

    // Made here and not in the constructor, so that the subclass's overrides are the ones called
    // and the content has its final size.
    m_view = makeDialogView(contentView(), shouldDrawAppIcon());
    m_window = new VTRLDialogWindow(m_view, m_parent);
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->installEventFilter(this);

    // From here the dialog owns itself; finishClosed() breaks the cycle, without which it would
    // never be freed.
    m_selfHold = weak_from_this().lock();
    centre();
    if (m_parent) {
        m_parent->raise();
        m_parent->activateWindow();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    // The state must be Open before the loop runs: close() ends the loop only from that state.
    m_state = State::Open;
    VTRLOpenDialogCount::shared()->increment();
    QEventLoop loop;
    m_loop = &loop;
    if (testResponder()) {
        // A zero timer fires once the loop below is running, so a close() made by the responder
        // finds a loop to quit.
        QTimer::singleShot(0, this, [this] {
            if (m_state == State::Open && testResponder())
                testResponder()(*this);
        });
    }
    loop.exec(QEventLoop::DialogExec);
}

void VTRLDialog::close()
{
    if (m_state == State::Created) {
        // Only noted here; the later beginModalForWindow() sees the state and reports without
        // showing.
        m_state = State::ClosedBeforeShow;
        return;
    }
    if (m_state != State::Open)
        return;
    m_state = State::Fading;
    // The count falls when the fade starts, not when it ends, so a fading dialog no longer counts
    // as open.
    VTRLOpenDialogCount::shared()->decrement();
    if (m_loop)
        m_loop->quit();

    auto* fade = new QPropertyAnimation(m_window, "windowOpacity", this);
    fade->setDuration(kFadeDurationMs);
    fade->setStartValue(m_window->windowOpacity());
    fade->setEndValue(0.0);
    // The fade also ends when the window goes first (its parent closed): the report and the
    // release of the self-hold must still come.
    connect(fade, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        // fadeDidEnd() leaves the Fading state first, so a second stop cannot report twice.
        if (state == QAbstractAnimation::Stopped && m_state == State::Fading)
            fadeDidEnd();
    });
    connect(m_window, &QObject::destroyed, fade, &QAbstractAnimation::stop);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void VTRLDialog::fadeDidEnd()
{
    m_state = State::Closed;
    if (m_window)
        m_window->hide();
    if (m_parent)
        m_parent->removeEventFilter(this);
    finishClosed();
}

void VTRLDialog::finishClosed()
{
    dialogDidClose();
    // Let go of the self-hold from a later pass, so that the dialog is not freed under the
    // call that reported it.
    if (m_selfHold) {
        // Moving the pointer into the queued call empties m_selfHold, so the hold is released
        // exactly once, when the event loop gets to it.
        QMetaObject::invokeMethod(
            qApp, [hold = std::move(m_selfHold)]() mutable { hold.reset(); }, Qt::QueuedConnection);
    }
}

void VTRLDialog::centre()
{
    if (!m_window || !m_parent)
        return;
    const QRect parent = m_parent->geometry();
    const QSize size = m_window->size();
    // Halves are taken as reals and rounded once: a parent at x 100, 800 wide, and a window 440
    // wide give 100 + 400 - 220 = 280.
    const int x = static_cast<int>(std::lround(parent.x() + parent.width() / 2.0 - size.width() / 2.0));
    const int y = static_cast<int>(std::lround(parent.y() + parent.height() / 2.0 - size.height() / 2.0));
    m_window->move(x, y);
}

void VTRLDialog::windowDidMove()
{
    centre();
}

bool VTRLDialog::dialogKeyPressed(QKeyEvent*)
{
    return false;
}

bool VTRLDialog::eventFilter(QObject* watched, QEvent* event)
{
    // True from dialogKeyPressed() stops the key here; false lets the window handle it as usual.
    // Keys during the fade skip this path.
    if (watched == m_window && event->type() == QEvent::KeyPress && m_state == State::Open)
        return dialogKeyPressed(static_cast<QKeyEvent*>(event));
    if (watched == m_parent && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        windowDidMove();
    return QObject::eventFilter(watched, event);
}
