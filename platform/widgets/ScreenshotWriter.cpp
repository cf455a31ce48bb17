/*
 * Asks a predicate on each tick of a 20 ms timer, serving events in a local loop between ticks,
 * and saves a picture through QSaveFile, whose temporary file replaces the target only on commit.
 */
#include "platform/widgets/ScreenshotWriter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QSaveFile>
#include <QTimer>

namespace platform::ScreenshotWriter {

namespace {

// How often the predicate is asked while events are served.
constexpr int kTickMilliseconds = 20;

} // namespace

bool waitUntilSettled(const std::function<bool()>& settled, std::chrono::milliseconds hold,
                      std::chrono::milliseconds timeout)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer held;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMilliseconds);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    for (;;) {
        if (settled()) {
            if (!held.isValid())
                held.start();
            if (held.elapsed() >= hold.count())
                return true;
        } else {
            // One false answer throws away the time held so far, so the full hold starts again at
            // the next true answer.
            held.invalidate();
        }
        // Checked after the predicate, so even a zero time-out asks it once.
        if (total.elapsed() >= timeout.count())
            return false;
        // Serves events until the next tick.
        loop.exec();
    }
}

bool writePicture(const QImage& picture, const QString& path)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG"))
        return false;
    return file.commit();
}

} // namespace platform::ScreenshotWriter
