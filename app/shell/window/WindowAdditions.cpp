#include "app/shell/window/WindowAdditions.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// Waits on the window for its first paint, then hands the work, in the order it was given,
// to the event loop (the picture reaches the screen when the paint under way ends) and goes.
// A window shown minimized, or minimized before its first paint, is not painted until it is
// restored: its work is handed over then too, so that start-up work does not wait on the user.
// One a window.
class FirstPictureWatch : public QObject
{
public:
    explicit FirstPictureWatch(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    // The window's watch still waiting; null when there is none.
    static FirstPictureWatch* pending(QWidget* window)
    {
        for (QObject* child : window->children())
            if (auto* watch = dynamic_cast<FirstPictureWatch*>(child); watch && !watch->m_done)
                return watch;
        return nullptr;
    }

    static FirstPictureWatch* of(QWidget* window)
    {
        FirstPictureWatch* const watch = pending(window);
        return watch ? watch : new FirstPictureWatch(window);
    }

    // Runs the waiting work now and goes.
    void runNow()
    {
        m_done = true;
        m_window->removeEventFilter(this);
        const std::vector<std::function<void()>> work = std::move(m_work);
        deleteLater();
        for (const std::function<void()>& piece : work)
            piece();
    }

    void add(std::function<void()> work) { m_work.push_back(std::move(work)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && watched == m_window && endsTheWait(event))
            handOver();
        return QObject::eventFilter(watched, event);
    }

private:
    // The first paint, or a sign that none comes until the window is restored: a show while
    // minimized (a minimized state set on a hidden window takes effect then), or a shown
    // window becoming minimized.
    bool endsTheWait(const QEvent* event) const
    {
        switch (event->type()) {
        case QEvent::Paint:
            return true;
        case QEvent::Show:
            return m_window->isMinimized();
        case QEvent::WindowStateChange:
            return m_window->isVisible() && m_window->isMinimized();
        default:
            return false;
        }
    }

    // Queues the waiting work on the event loop and goes.
    void handOver()
    {
        m_done = true;
        m_window->removeEventFilter(this);
        QMetaObject::invokeMethod(
            m_window,
            [work = std::move(m_work)] {
                for (const std::function<void()>& piece : work)
                    piece();
            },
            Qt::QueuedConnection);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    std::vector<std::function<void()>> m_work;
    bool m_done = false;
};

} // namespace

namespace WindowAdditions {

double toolbarHeight(const QWidget* window)
{
    if (!window)
        return 0.0;
    return double(window->frameGeometry().height() - window->geometry().height());
}

void afterFirstPicture(QWidget* window, std::function<void()> work)
{
    if (!work)
        return;
    if (!window || window->isVisible()) {
        work();
        return;
    }
    FirstPictureWatch::of(window)->add(std::move(work));
}

void runFirstPictureWorkNow(QWidget* window)
{
    if (window)
        if (FirstPictureWatch* const watch = FirstPictureWatch::pending(window))
            watch->runNow();
}

} // namespace WindowAdditions
