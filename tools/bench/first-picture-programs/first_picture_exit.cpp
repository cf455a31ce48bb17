// Preloaded into a Qt Widgets program (LD_PRELOAD): the first time the widgets hand a
// window's picture to the platform (QBackingStore::flush, which the widget library calls
// across the library boundary, so this definition is the one it reaches), the picture is
// handed on and the process ends at once with status 0. The time from the start of the
// process to its end is then the time to its first picture.
#include <QBackingStore>
#include <QPoint>
#include <QRegion>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

void QBackingStore::flush(const QRegion& region, QWindow* window, const QPoint& offset)
{
    using Flush = void (*)(QBackingStore*, const QRegion&, QWindow*, const QPoint&);
    static const auto original = reinterpret_cast<Flush>(
        dlvsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint", "Qt_6"));
    if (!original) {
        std::fputs("first-picture-exit: QBackingStore::flush not found\n", stderr);
        std::_Exit(3);
    }
    original(this, region, window, offset);
    std::fflush(nullptr);
    ::_exit(0);
}
