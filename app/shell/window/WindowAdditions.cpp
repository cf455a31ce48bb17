#include "app/shell/window/WindowAdditions.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// Waits on the window for its first paint, then hands the work, in the order it was given,
// to the event loop (the picture reaches the screen when the paint under way ends) and goes.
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
        if (!m_done && watched == m_window && event->type() == QEvent::Paint) {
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
        return QObject::eventFilter(watched, event);
    }

private:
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
