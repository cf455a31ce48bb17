#include "tests/core/archives/CostMeter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>

#include <malloc.h>

namespace {

std::atomic<qint64> g_liveBytes{0};
std::atomic<qint64> g_peakBytes{0};

void counted(qint64 delta)
{
    const qint64 live = g_liveBytes.fetch_add(delta, std::memory_order_relaxed) + delta;
    qint64 peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// A sanitizer (address or thread) owns malloc; it calls these hooks for every allocation
// and release. (Its allocator interface, declared here: the compiler ships the library,
// not always the header.)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}

namespace {

void mallocHook(const volatile void*, size_t size)
{
    counted(qint64(size));
}

void freeHook(const volatile void* pointer)
{
    counted(-qint64(__sanitizer_get_allocated_size(pointer)));
}

// Installed as the program starts, before any thread does, as the sanitizer asks.
const bool g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;

} // namespace

bool heapIsCounted()
{
    return g_hooksInstalled;
}

#else

// glibc's allocator under our own entry points, which count what each block holds.
// This program (and only this one) links them, so every library it loads allocates
// through them.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

static void* countedBlock(void* p)
{
    if (p)
        counted(qint64(malloc_usable_size(p)));
    return p;
}

void* malloc(size_t size)
{
    return countedBlock(__libc_malloc(size));
}

void* calloc(size_t n, size_t size)
{
    return countedBlock(__libc_calloc(n, size));
}

void* realloc(void* old, size_t size)
{
    const qint64 before = old ? qint64(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, size);
    if (p)
        counted(qint64(malloc_usable_size(p)) - before);
    else if (size == 0 && old)
        counted(-before);
    return p;
}

void* memalign(size_t alignment, size_t size)
{
    return countedBlock(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}

void free(void* p)
{
    if (p)
        counted(-qint64(malloc_usable_size(p)));
    __libc_free(p);
}
}

bool heapIsCounted()
{
    return true;
}

#endif

Cost measureCost(const std::function<void()>& work, const std::function<void()>& prepare)
{
    // Enough CPU time that a clock tick or an interruption does not decide a ratio.
    constexpr double kEnoughSeconds = 0.05;
    constexpr int kMaxRuns = 200;
    auto run = [&](Cost* cost) {
        if (prepare)
            prepare();
        const qint64 before = g_liveBytes.load();
        g_peakBytes.store(before);
        const double start = threadCpuSeconds();
        work();
        const double seconds = threadCpuSeconds() - start;
        if (cost) {
            cost->cpuSeconds = seconds;
            cost->peakHeapBytes = std::max<qint64>(0, g_peakBytes.load() - before);
        }
    };
    run(nullptr);
    Cost best;
    double spent = 0;
    for (int i = 0; i < kMaxRuns && (i < 2 || spent < kEnoughSeconds); ++i) {
        Cost one;
        run(&one);
        spent += one.cpuSeconds;
        if (i == 0) {
            best = one;
        } else {
            best.cpuSeconds = std::min(best.cpuSeconds, one.cpuSeconds);
            best.peakHeapBytes = std::min(best.peakHeapBytes, one.peakHeapBytes);
        }
    }
    return best;
}
