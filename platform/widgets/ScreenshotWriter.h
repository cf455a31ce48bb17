#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QImage;

// Pictures of a program's windows for review: waiting, while events are served, until what
// is shown has settled, and writing a window's picture as a PNG.
namespace platform::ScreenshotWriter {

// Serves events until the predicate has held without a break for the hold time, or the
// time-out has passed; answers whether it settled. The predicate is asked after every
// pass of the event loop; events are served meanwhile.
bool waitUntilSettled(const std::function<bool()>& settled, std::chrono::milliseconds hold,
                      std::chrono::milliseconds timeout);

// The picture as a PNG at the path, the file replaced only when whole; false when the
// picture is empty or the file cannot be written.
bool writePicture(const QImage& picture, const QString& path);

} // namespace platform::ScreenshotWriter
