// Pieces on every core: the coders, the workers, the ordered output of a write and the
// read-ahead of a restore.
#include "core/archives/VTRLArchive_Pieces.h"

#include "core/archives/VTRLArchiveRecords.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/WorkingItems.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace VTRLArchiveFormat;

namespace VTRLArchivePieces {

namespace {

// Bytes gathered before they go to the file in one write.
constexpr qint64 kOutputBufferLength = 1024 * 1024;
// Buffers from this length on are mappings of their own.
constexpr size_t kMappedBufferLength = 128 * 1024;
// How many released mappings of a whole piece's length a restore keeps for the next.
constexpr long kMaxShelvedPieceBuffers = 6;
// A piece being written whose deflated stream takes at most this is deflated into a
// buffer of its own on the heap, not into blocks: most small files.
constexpr qint64 kMaxHeapDeflatedLength = kBlockLength / 2;
// Blocks are cut from mappings of this length.
constexpr qint64 kSlabLength = 1024 * 1024;

// Mappings released while pieces are being coded wait here for the next piece, and the
// blocks of pieces being written come from here: a new mapping costs a fault and a
// cleared page for every page written, and giving it back costs every core running a
// worker a flush of its address translations: together up to a quarter of a write's
// processor time. They wait only while some workers exist; the last to go gives them all
// back to the system (the blocks once none is out).
class Shelf
{
public:
    static Shelf& shared()
    {
        static Shelf shelf;
        return shelf;
    }

    static bool keeps(size_t length) { return length == size_t(kPieceLength); }

    // A released mapping of this length, or null.
    char* take(size_t length)
    {
        std::lock_guard lock(m_mutex);
        // The last released is the likeliest still in a cache.
        for (auto it = m_buffers.rbegin(); it != m_buffers.rend(); ++it) {
            if (it->second == length) {
                char* bytes = it->first;
                m_buffers.erase(std::next(it).base());
                return bytes;
            }
        }
        return nullptr;
    }

    // Keeps the mapping for the next piece when there is room; false when the caller is
    // to give it back.
    bool put(char* bytes, size_t length)
    {
        std::lock_guard lock(m_mutex);
        const auto sameLength = [length](const auto& buffer) { return buffer.second == length; };
        if (m_users == 0 ||
            std::count_if(m_buffers.begin(), m_buffers.end(), sameLength) >= kMaxShelvedPieceBuffers)
            return false;
        m_buffers.emplace_back(bytes, length);
        return true;
    }

    char* takeBlock()
    {
        std::lock_guard lock(m_mutex);
        if (m_blocks.empty()) {
            void* slab = ::mmap(nullptr, size_t(kSlabLength), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (slab == MAP_FAILED)
                throw std::bad_alloc();
            m_slabs.push_back(static_cast<char*>(slab));
            // Given out from the slab's start.
            for (qint64 at = kSlabLength - kBlockLength; at >= 0; at -= kBlockLength)
                m_blocks.push_back(static_cast<char*>(slab) + at);
        }
        char* block = m_blocks.back();
        m_blocks.pop_back();
        ++m_blocksOut;
        return block;
    }

    void putBlocks(const std::vector<char*>& blocks)
    {
        std::vector<char*> slabs;
        {
            std::lock_guard lock(m_mutex);
            m_blocks.insert(m_blocks.end(), blocks.begin(), blocks.end());
            m_blocksOut -= qint64(blocks.size());
            releaseSlabsIfUnused(&slabs);
        }
        for (char* slab : slabs)
            ::munmap(slab, size_t(kSlabLength));
    }

    void addUser()
    {
        std::lock_guard lock(m_mutex);
        ++m_users;
    }

    void removeUser()
    {
        std::vector<std::pair<char*, size_t>> released;
        std::vector<char*> slabs;
        {
            std::lock_guard lock(m_mutex);
            if (--m_users == 0)
                released.swap(m_buffers);
            releaseSlabsIfUnused(&slabs);
        }
        for (const auto& [bytes, length] : released)
            ::munmap(bytes, length);
        for (char* slab : slabs)
            ::munmap(slab, size_t(kSlabLength));
    }

private:
    void releaseSlabsIfUnused(std::vector<char*>* slabs)
    {
        if (m_users != 0 || m_blocksOut != 0)
            return;
        slabs->swap(m_slabs);
        m_blocks.clear();
    }

    std::mutex m_mutex;
    int m_users = 0;
    std::vector<std::pair<char*, size_t>> m_buffers;
    std::vector<char*> m_slabs;
    std::vector<char*> m_blocks;
    qint64 m_blocksOut = 0;
};

} // namespace

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

Deflater::~Deflater()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

bool Deflater::begin()
{
    if (!m_ready) {
        m_stream = {};
        if (deflateInit(&m_stream, kCompressionLevel) != Z_OK)
            return false;
        m_ready = true;
        return true;
    }
    return deflateReset(&m_stream) == Z_OK;
}

qint64 Deflater::deflate(const char* in, qint64 length, BlockBytes* out)
{
    return deflateChunks({{in, length}}, out, nullptr);
}

qint64 Deflater::deflate(BlockBytes* in, BlockBytes* out)
{
    std::vector<std::pair<const char*, qint64>> chunks;
    in->forEach([&chunks](const char* bytes, qint64 length) {
        chunks.emplace_back(bytes, length);
        return true;
    });
    return deflateChunks(chunks, out, in);
}

// The stream does not depend on how its input comes or how much room each call has: the
// coder decides only with a full look-ahead of input, or at the end, and holds back what
// does not fit.
qint64 Deflater::deflateChunks(const std::vector<std::pair<const char*, qint64>>& chunks, BlockBytes* out,
                               BlockBytes* taken)
{
    out->release();
    if (!begin())
        return -1;
    size_t next = 0;
    m_stream.avail_in = 0;
    m_stream.avail_out = 0;
    while (true) {
        while (m_stream.avail_in == 0 && next < chunks.size()) {
            // The coder keeps its own copy of what it has taken.
            if (taken && next > 0)
                taken->releaseFirst();
            m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunks[next].first));
            m_stream.avail_in = uInt(chunks[next].second);
            ++next;
        }
        if (m_stream.avail_out == 0) {
            m_stream.next_out = reinterpret_cast<Bytef*>(out->grow());
            m_stream.avail_out = uInt(kBlockLength);
        }
        const int flush = next == chunks.size() ? Z_FINISH : Z_NO_FLUSH;
        const int result = ::deflate(&m_stream, flush);
        if (result == Z_STREAM_END)
            break;
        // Short of room, or of input before the end: go on; anything else is a failure.
        if ((result != Z_OK && result != Z_BUF_ERROR) || (flush == Z_FINISH && m_stream.avail_out != 0)) {
            out->release();
            return -1;
        }
    }
    out->setLength(qint64(m_stream.total_out));
    return qint64(m_stream.total_out);
}

qint64 Deflater::deflate(const char* in, qint64 length, char* out, qint64 capacity)
{
    if (!begin())
        return -1;
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    m_stream.avail_in = uInt(length);
    m_stream.next_out = reinterpret_cast<Bytef*>(out);
    m_stream.avail_out = uInt(capacity);
    if (::deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
        return -1;
    return qint64(m_stream.total_out);
}

Inflater::~Inflater()
{
    if (m_ready)
        inflateEnd(&m_stream);
}

bool Inflater::inflate(const char* in, qint64 inLength, char* out, qint64 length)
{
    if (!m_ready) {
        m_stream = {};
        if (inflateInit(&m_stream) != Z_OK)
            return false;
        m_ready = true;
    } else if (inflateReset(&m_stream) != Z_OK) {
        return false;
    }
    char spare = 0; // zlib wants somewhere to write even when nothing is expected
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    m_stream.avail_in = uInt(inLength);
    m_stream.next_out = reinterpret_cast<Bytef*>(length > 0 ? out : &spare);
    m_stream.avail_out = uInt(length > 0 ? length : 1);
    const int result = ::inflate(&m_stream, Z_FINISH);
    return result == Z_STREAM_END && qint64(m_stream.total_out) == length;
}

void BufferRelease::operator()(char* bytes) const
{
    if (!mapped)
        delete[] bytes;
    else if (!Shelf::keeps(mapped) || !Shelf::shared().put(bytes, mapped))
        ::munmap(bytes, mapped);
}

BlockBytes::BlockBytes(BlockBytes&& other) noexcept
    : m_blocks(std::exchange(other.m_blocks, {})), m_length(std::exchange(other.m_length, 0))
{}

BlockBytes& BlockBytes::operator=(BlockBytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_blocks = std::exchange(other.m_blocks, {});
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

char* BlockBytes::grow()
{
    char* block = Shelf::shared().takeBlock();
    try {
        m_blocks.push_back(block);
    } catch (...) {
        Shelf::shared().putBlocks({block});
        throw;
    }
    return block;
}

bool BlockBytes::fill(const std::function<qint64(char*, qint64)>& read, qint64 length)
{
    while (m_length < length) {
        // How much of the last block is filled; a whole block when there is none.
        const qint64 used =
            m_blocks.empty() ? kBlockLength : m_length - qint64(m_blocks.size() - 1) * kBlockLength;
        char* at = used < kBlockLength ? m_blocks.back() + used : grow();
        const qint64 wanted =
            std::min(used < kBlockLength ? kBlockLength - used : kBlockLength, length - m_length);
        const qint64 got = read(at, wanted);
        if (got < 0)
            return false;
        m_length += got;
        if (got < wanted)
            break;
    }
    return true;
}

void BlockBytes::append(const char* bytes, qint64 length)
{
    qint64 done = 0;
    fill(
        [&](char* at, qint64 wanted) {
            const qint64 n = std::min(wanted, length - done);
            std::memcpy(at, bytes + done, size_t(n));
            done += n;
            return n;
        },
        m_length + length);
}

void BlockBytes::releaseFirst()
{
    if (m_blocks.empty())
        return;
    Shelf::shared().putBlocks({m_blocks.front()});
    m_blocks.erase(m_blocks.begin());
    m_length = std::max<qint64>(m_length - kBlockLength, 0);
}

void BlockBytes::release()
{
    if (!m_blocks.empty())
        Shelf::shared().putBlocks(m_blocks);
    m_blocks.clear();
    m_length = 0;
}

Buffer Buffer::ofCapacity(qint64 capacity)
{
    Buffer buffer;
    const size_t length = size_t(std::max<qint64>(capacity, 1));
    if (length >= kMappedBufferLength) {
        if (char* shelved = Shelf::keeps(length) ? Shelf::shared().take(length) : nullptr) {
            buffer.data = std::unique_ptr<char[], BufferRelease>(shelved, BufferRelease{length});
            return buffer;
        }
        void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            buffer.data =
                std::unique_ptr<char[], BufferRelease>(static_cast<char*>(mapped), BufferRelease{length});
            return buffer;
        }
    }
    buffer.data = std::unique_ptr<char[], BufferRelease>(new char[length], BufferRelease{});
    return buffer;
}

Workers::Workers(int count, const std::atomic<bool>& cancel) : m_cancel(cancel)
{
    Shelf::shared().addUser();
    if (count <= 1)
        return;
    try {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for (the system is out of them) still do the work.
    }
}

Workers::~Workers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const std::shared_ptr<Job>& job : m_queue)
            job->m_done = true;
        m_queue.clear();
    }
    m_queued.notify_all();
    m_finished.notify_all();
    m_taken.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    Shelf::shared().removeUser();
}

int Workers::limit(int perWorker) const
{
    return m_threads.empty() ? 1 : perWorker * int(m_threads.size());
}

void Workers::waitForRoom(int count)
{
    if (m_threads.empty())
        return;
    std::unique_lock lock(m_mutex);
    m_taken.wait(lock, [this, count] { return m_stopping || qsizetype(m_queue.size()) < count; });
}

void Workers::runHere(Job& job)
{
    if (!m_cancel.load())
        run(&job, &m_inlineCoders);
    // No worker has seen the job, so no lock is needed to mark it.
    job.m_done = true;
}

void Workers::submit(const std::shared_ptr<Job>& job)
{
    if (m_threads.empty()) {
        runHere(*job);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
    }
    m_queued.notify_one();
}

bool Workers::isFinished(const Job& job)
{
    if (m_threads.empty())
        return true;
    std::lock_guard lock(m_mutex);
    return job.m_done;
}

void Workers::wait(const Job& job)
{
    waitUntil(job, [] { return false; });
}

void Workers::waitUntil(const Job& job, const std::function<bool()>& enough)
{
    if (m_threads.empty())
        return;
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return job.m_done || enough(); });
}

void Workers::run(Job* job, Coders* coders)
{
    if (job->kind == Job::Kind::Deflate) {
        const qint64 bound = qint64(compressBound(uLong(job->inflatedLength)));
        Deflater& deflater = coders->deflater;
        if (job->input.data && bound <= kMaxHeapDeflatedLength) {
            job->output = Buffer::ofCapacity(bound);
            job->output.length =
                deflater.deflate(job->input.data.get(), job->input.length, job->output.data.get(), bound);
        } else {
            job->output.length =
                job->input.data ? deflater.deflate(job->input.data.get(), job->input.length, &job->deflated)
                                : deflater.deflate(&job->inputBlocks, &job->deflated);
        }
        job->ok = job->output.length >= 0;
    } else {
        job->output = Buffer::ofCapacity(job->inflatedLength);
        job->output.length = job->inflatedLength;
        job->ok = coders->inflater.inflate(job->input.data.get(), job->input.length, job->output.data.get(),
                                           job->inflatedLength);
    }
    if (!job->ok) {
        job->output.release();
        job->deflated.release();
    }
    job->input.release();
    job->inputBlocks.release();
    if (job->heldCount) {
        const qint64 held = job->holding();
        job->heldCount->fetch_add(held - job->held);
        job->held = held;
    }
}

void Workers::work()
{
    Coders coders;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const std::shared_ptr<Job> job = m_queue.front();
        m_queue.pop_front();
        m_taken.notify_all();
        lock.unlock();
        if (!m_cancel.load() && !job->abandoned.load())
            run(job.get(), &coders);
        lock.lock();
        job->m_done = true;
        m_finished.notify_all();
    }
}

void StreamRead::abandon()
{
    for (const std::shared_ptr<Job>& piece : pieces)
        piece->abandoned = true;
    pieces.clear();
}

ReadAhead::ReadAhead(std::vector<qint64> plan) : m_plan(std::move(plan))
{
    for (size_t i = 0; i < m_plan.size(); ++i)
        m_indices[m_plan[i]].push_back(i);
}

ReadAhead::~ReadAhead()
{
    for (StreamRead& stream : m_streams)
        stream.abandon();
}

StreamRead ReadAhead::take(qint64 offset)
{
    const auto found = m_indices.find(offset);
    if (found == m_indices.end())
        return StreamRead(offset);
    const std::vector<size_t>& indices = found->second;
    const auto index = std::lower_bound(indices.begin(), indices.end(), m_next);
    if (index == indices.end())
        return StreamRead(offset);
    // The streams planned before it were skipped: their files were not made.
    const size_t skipped = *index - m_next;
    m_next = *index + 1;
    for (size_t i = 0; i < skipped && !m_streams.empty(); ++i) {
        m_streams.front().abandon();
        m_streams.pop_front();
    }
    if (m_streams.empty())
        return StreamRead(offset);
    StreamRead stream = std::move(m_streams.front());
    m_streams.pop_front();
    return stream;
}

StreamRead* ReadAhead::toRead()
{
    if (!m_streams.empty() && !m_streams.back().isRead())
        return &m_streams.back();
    const size_t index = m_next + m_streams.size();
    if (index >= m_plan.size())
        return nullptr;
    m_streams.emplace_back(m_plan[index]);
    return &m_streams.back();
}

qint64 StreamRead::pieceBytes() const
{
    qint64 bytes = 0;
    for (const std::shared_ptr<Job>& piece : pieces)
        bytes += piece->inflatedLength;
    return bytes;
}

qint64 ReadAhead::pieceBytes() const
{
    qint64 bytes = 0;
    for (const StreamRead& stream : m_streams)
        bytes += stream.pieceBytes();
    return bytes;
}

int ReadAhead::pieceCount() const
{
    int count = 0;
    for (const StreamRead& stream : m_streams)
        count += int(stream.pieces.size());
    return count;
}

OrderedOutput::OrderedOutput(int fd, int workers, const std::atomic<bool>& cancel)
    : m_fd(fd), m_cancel(cancel), m_workers(workers, cancel)
{
    m_buffer.reserve(size_t(kOutputBufferLength));
}

OrderedOutput::~OrderedOutput() = default;

bool OrderedOutput::fail(int error)
{
    if (m_error == 0)
        m_error = error ? error : EIO;
    return false;
}

bool OrderedOutput::write(const void* data, qint64 length)
{
    if (m_error != 0)
        return false;
    if (length <= 0)
        return true;
    // With nothing waiting before them, bytes go straight to the file's buffer.
    if (m_pending.empty())
        return put(data, length);
    const char* bytes = static_cast<const char*>(data);
    // Bytes that follow bytes join them: one segment for all the small blocks of an entry.
    if (m_pending.back().kind == Segment::Kind::Bytes) {
        m_pending.back().bytes.insert(m_pending.back().bytes.end(), bytes, bytes + length);
        return true;
    }
    return append({Segment::Kind::Bytes, std::vector<char>(bytes, bytes + length), nullptr, {}});
}

bool OrderedOutput::beginStream()
{
    return append({Segment::Kind::StreamBegin, {}, nullptr, {}});
}

bool OrderedOutput::addPiece(Buffer piece)
{
    return m_error == 0 && addJob(std::make_shared<Job>(std::move(piece)));
}

bool OrderedOutput::addPiece(BlockBytes piece)
{
    return m_error == 0 && addJob(std::make_shared<Job>(std::move(piece)));
}

bool OrderedOutput::addJob(std::shared_ptr<Job> job)
{
    job->held = job->holding();
    job->heldCount = &m_bytesPending;
    // Counted before a worker can correct it.
    m_bytesPending += job->held;
    ++m_piecesPending;
    m_workers.submit(job);
    if (!append({Segment::Kind::Piece, {}, job, {}}))
        return false;
    // The next piece is read once a worker is free to take it soon.
    m_workers.waitForRoom(m_workers.limit(kQueuedPiecesPerWorker));
    return m_error == 0;
}

bool OrderedOutput::endStream()
{
    return append({Segment::Kind::StreamEnd, {}, nullptr, {}});
}

bool OrderedOutput::whenWritten(std::function<void()> done)
{
    return append({Segment::Kind::Callback, {}, nullptr, std::move(done)});
}

bool OrderedOutput::append(Segment segment)
{
    if (m_error != 0)
        return false;
    m_pending.push_back(std::move(segment));
    if (!drain(false))
        return false;
    // Over the bound, the front is a piece not yet deflated (what was complete before it
    // is written): wait for it, or for pieces behind it to end, holding less deflated.
    while (overBound()) {
        m_workers.waitUntil(*m_pending.front().piece, [this] { return !overBound(); });
        if (!drain(false))
            return false;
    }
    return true;
}

bool OrderedOutput::overBound() const
{
    return m_piecesPending >= std::min(m_workers.limit(kWritingPiecesPerWorker), kMaxWritingPieces) ||
           m_bytesPending.load() >= kMaxWritingBytes;
}

bool OrderedOutput::drain(bool wait)
{
    while (!m_pending.empty()) {
        if (m_cancel.load())
            return fail(ECANCELED);
        Segment& front = m_pending.front();
        if (front.kind == Segment::Kind::Piece) {
            // Only the first piece is waited for; after it, what is complete is written.
            if (wait)
                m_workers.wait(*front.piece);
            else if (!m_workers.isFinished(*front.piece))
                return true;
            wait = false;
            --m_piecesPending;
            m_bytesPending -= front.piece->held;
        }
        if (!writeSegment(front))
            return false;
        m_pending.pop_front();
    }
    return true;
}

int OrderedOutput::finish()
{
    while (m_error == 0 && !m_pending.empty())
        drain(true);
    if (m_error == 0 && m_cancel.load())
        fail(ECANCELED);
    if (m_error == 0)
        flush();
    return m_error;
}

bool OrderedOutput::writeSegment(Segment& segment)
{
    switch (segment.kind) {
    case Segment::Kind::Bytes:
        return put(segment.bytes.data(), qint64(segment.bytes.size()));
    case Segment::Kind::StreamBegin: {
        static const char zeros[kBlockHeadLength] = {};
        m_streamHead = m_bufferStart + qint64(m_buffer.size());
        m_streamTotal = 0;
        m_streamStored = 0;
        return put(zeros, kBlockHeadLength);
    }
    case Segment::Kind::Piece: {
        const Job& job = *segment.piece;
        if (!job.ok)
            return fail(m_cancel.load() ? ECANCELED : EIO);
        unsigned char head[kBlockHeadLength];
        qToLittleEndian<quint64>(quint64(job.inflatedLength), head);
        qToLittleEndian<quint64>(quint64(job.output.length), head + 8);
        const auto putBytes = [this](const char* bytes, qint64 length) { return put(bytes, length); };
        if (!put(head, kBlockHeadLength) || !(job.output.data ? put(job.output.data.get(), job.output.length)
                                                              : job.deflated.forEach(putBytes)))
            return false;
        m_streamTotal += quint64(job.inflatedLength);
        m_streamStored += quint64(kBlockHeadLength + job.output.length);
        return true;
    }
    case Segment::Kind::StreamEnd: {
        unsigned char head[kBlockHeadLength];
        qToLittleEndian<quint64>(m_streamTotal, head);
        qToLittleEndian<quint64>(m_streamStored, head + 8);
        return patch(m_streamHead, head, kBlockHeadLength);
    }
    case Segment::Kind::Callback:
        segment.callback();
        return m_error == 0;
    }
    return false;
}

bool OrderedOutput::put(const void* data, qint64 length)
{
    if (qint64(m_buffer.size()) + length > kOutputBufferLength && !flush())
        return false;
    if (length >= kOutputBufferLength) {
        // A large piece goes to the file as it is, without a copy.
        if (!platform::writeFully(m_fd, data, size_t(length)))
            return fail(errno);
        m_bufferStart += length;
        platform::WorkingItems::stopPoint("vxa-written", m_bufferStart);
        return true;
    }
    const char* bytes = static_cast<const char*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    return true;
}

bool OrderedOutput::patch(qint64 position, const void* data, qint64 length)
{
    // Still in the buffer: changed there; else in the file, which is past it already.
    if (position >= m_bufferStart) {
        std::memcpy(m_buffer.data() + (position - m_bufferStart), data, size_t(length));
        return true;
    }
    const ssize_t written = ::pwrite(m_fd, data, size_t(length), off_t(position));
    return written == length || fail(written < 0 ? errno : EIO);
}

bool OrderedOutput::flush()
{
    if (m_buffer.empty())
        return true;
    if (!platform::writeFully(m_fd, m_buffer.data(), m_buffer.size()))
        return fail(errno);
    m_bufferStart += qint64(m_buffer.size());
    m_buffer.clear();
    platform::WorkingItems::stopPoint("vxa-written", m_bufferStart);
    return true;
}

} // namespace VTRLArchivePieces
