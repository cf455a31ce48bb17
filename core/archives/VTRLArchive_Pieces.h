#pragma once

// The pieces of stream blocks on every core: zlib coders reused across blocks, the
// workers that deflate and inflate pieces, the ordered output a write goes through, and
// the streams a restore reads ahead. Internal to VTRLArchive.
//
// A piece is one complete zlib stream of its own, so pieces are coded independently and
// the bytes are the same whichever thread codes them: an archive written with eight
// workers is the archive written with one. Order is kept by whoever consumes the
// results (the output below, the reader of a stream block), never by the workers.

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <zlib.h>

namespace VTRLArchivePieces {

// How many pieces may be on their way, read and not yet written, for each worker. When
// restoring, pieces inflate at much the same speed and a couple keep every worker busy.
// When writing, a piece of repetitive text takes ten times as long to deflate at level 9
// as a piece of noise, and the pieces coded behind it wait in memory for their turn: the
// workers stay busy meanwhile only when enough may wait, which small pieces (small files)
// allow in numbers.
constexpr int kReadingPiecesPerWorker = 2;
// Whatever their number, the pieces a restore has on their way (those of the file being
// written and those read ahead) inflate to no more than this.
constexpr qint64 kMaxReadingBytes = 6 * 1024 * 1024;
constexpr int kWritingPiecesPerWorker = 256;
constexpr int kMaxWritingPieces = 2048;
// Whatever their number, the memory the pieces of a write hold from being read to being
// written stays under this: what each was read into until it is deflated, then what it
// deflated to (a piece being deflated gives its bytes back as the coder takes them).
// Pieces of noise hold about a whole piece each, pieces of text a fraction, small files
// a few pages; a write's whole process stays under 64 MiB.
constexpr qint64 kMaxWritingBytes = 22 * 1024 * 1024;
// Of those, how many may wait for a worker with their bytes read: memory holds what is
// coded, not what is still to be.
constexpr int kQueuedPiecesPerWorker = 1;

// The cores this process may run on (its affinity mask); at least 1.
int availableCores();

// Bytes of a piece being written, in blocks of one length that every write takes from
// one pool: a piece holds about its own length, read or deflated, and a released block
// serves any next piece, so the pool is as large as what was held at most at once. The
// blocks stay with the pool while workers exist.
constexpr qint64 kBlockLength = 64 * 1024;
class BlockBytes
{
public:
    BlockBytes() = default;
    ~BlockBytes() { release(); }
    BlockBytes(BlockBytes&& other) noexcept;
    BlockBytes& operator=(BlockBytes&& other) noexcept;
    BlockBytes(const BlockBytes&) = delete;
    BlockBytes& operator=(const BlockBytes&) = delete;

    // Reads on at the end until `length` bytes are held or a read comes short (the end of
    // the source); false when a read fails.
    bool fill(const std::function<qint64(char*, qint64)>& read, qint64 length);
    void append(const char* bytes, qint64 length);
    // One more block at the end, for the caller to fill; setLength() says how far.
    char* grow();
    void setLength(qint64 length) { m_length = length; }
    // Gives the first block back: its bytes were all used.
    void releaseFirst();
    void release();

    qint64 length() const { return m_length; }
    // The memory the blocks take.
    qint64 held() const { return qint64(m_blocks.size()) * kBlockLength; }
    // Calls use(bytes, length) for each block's bytes in order while it answers true.
    template <typename Use> bool forEach(Use use) const
    {
        qint64 left = m_length;
        for (const char* block : m_blocks) {
            const qint64 length = std::min(left, kBlockLength);
            if (length > 0 && !use(block, length))
                return false;
            left -= length;
        }
        return true;
    }

private:
    std::vector<char*> m_blocks;
    qint64 m_length = 0;
};

// A deflater at the archive's level, reused across blocks: each block is still one
// complete stream, the same bytes compress2 makes, without setting up the compressor
// for every block.
class Deflater
{
public:
    Deflater() = default;
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // Deflates `length` bytes into `out`, which has room for compressBound(length);
    // answers the stream's length, -1 on failure.
    qint64 deflate(const char* in, qint64 length, char* out, qint64 capacity);
    // Deflates bytes, contiguous or in blocks, into as many blocks as the stream takes:
    // the same stream as from one call with all of them.
    qint64 deflate(const char* in, qint64 length, BlockBytes* out);
    // Gives each block of `in` back to the pool as soon as the coder has taken its bytes.
    qint64 deflate(BlockBytes* in, BlockBytes* out);

private:
    bool begin();
    qint64 deflateChunks(const std::vector<std::pair<const char*, qint64>>& chunks, BlockBytes* out,
                         BlockBytes* taken);

    z_stream m_stream{};
    bool m_ready = false;
};

// An inflater reused across blocks.
class Inflater
{
public:
    Inflater() = default;
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    // Inflates the stream into exactly `length` bytes at `out`. False when the stream
    // is not zlib, ends early or runs on past the length: damage, never data.
    bool inflate(const char* in, qint64 inLength, char* out, qint64 length);

private:
    z_stream m_stream{};
    bool m_ready = false;
};

// Gives a buffer's bytes back: a large one straight to the system.
struct BufferRelease
{
    size_t mapped = 0; // the length of its own mapping; 0 for one on the heap
    void operator()(char* bytes) const;
};

// Bytes without the cost of clearing them first. A large buffer is a mapping of its own:
// only the pages written hold memory, and they go back to the system when it is released,
// rather than staying with the allocator of whichever thread freed them. While workers
// exist, a released mapping of the length of a whole piece is kept for the next piece
// instead.
struct Buffer
{
    std::unique_ptr<char[], BufferRelease> data;
    qint64 length = 0;

    static Buffer ofCapacity(qint64 capacity);
    void release()
    {
        data.reset();
        length = 0;
    }
};

// One piece to deflate or inflate. Its submitter fills the input; once Workers::wait()
// returns, `ok` and the output may be read.
struct Job
{
    enum class Kind
    {
        Deflate,
        Inflate,
    };
    // A piece to deflate, read into a buffer or into blocks.
    explicit Job(Buffer piece) : kind(Kind::Deflate), inflatedLength(piece.length), input(std::move(piece)) {}
    explicit Job(BlockBytes piece)
        : kind(Kind::Deflate), inflatedLength(piece.length()), inputBlocks(std::move(piece))
    {}
    // A stored piece to inflate into the length it states.
    Job(Buffer stored, qint64 statedLength)
        : kind(Kind::Inflate), inflatedLength(statedLength), input(std::move(stored))
    {}

    const Kind kind;
    // The piece's own length: what it inflates to.
    const qint64 inflatedLength;
    // Released once the job has run.
    Buffer input;
    BlockBytes inputBlocks;
    // What it coded to: in `output`, or for a piece deflated to more than a few pages, in
    // `deflated`; output.length is the coded length either way.
    Buffer output;
    BlockBytes deflated;
    // The memory its buffers and blocks take: what it was read into until it has run,
    // what it coded to after.
    qint64 holding() const
    {
        return (input.data ? input.length : 0) + inputBlocks.held() + (output.data ? output.length : 0) +
               deflated.held();
    }
    // For a piece being written: holding() when it was last counted, and its submitter's
    // count of what all its pieces hold, which the worker corrects by the difference.
    qint64 held = 0;
    std::atomic<qint64>* heldCount = nullptr;
    bool ok = false;
    // Set by the submitter when it no longer wants the result: a job not yet started is
    // skipped.
    std::atomic<bool> abandoned{false};

private:
    friend class Workers;
    bool m_done = false; // under the workers' lock
};

// Threads that run jobs in the order they were submitted. With a count of 1 (or less)
// there are no threads: submit() runs each job at once on the calling thread, which is
// the single-threaded coder. Once the cancel flag is set, jobs not yet started are
// skipped (they finish with ok false). One thread submits and waits.
class Workers
{
public:
    Workers(int count, const std::atomic<bool>& cancel);
    // Skips what has not started, lets what runs end, and joins the threads.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // How many pieces may be on their way, with `perWorker` for each worker; 1 when the
    // submitter codes them itself.
    int limit(int perWorker) const;
    // Returns once fewer than `count` jobs wait for a worker.
    void waitForRoom(int count);
    void submit(const std::shared_ptr<Job>& job);
    // Runs the job at once on the calling thread: for a result wanted now with nothing
    // else to overlap, a hand-over to a worker and back only adds two wake-ups.
    void runHere(Job& job);
    // Returns once the job has run or was skipped.
    void wait(const Job& job);
    // Returns as wait() does, or sooner once `enough` holds: it is asked again each time
    // a job ends.
    void waitUntil(const Job& job, const std::function<bool()>& enough);
    // Whether wait() would return at once.
    bool isFinished(const Job& job);

private:
    struct Coders
    {
        Deflater deflater;
        Inflater inflater;
    };
    static void run(Job* job, Coders* coders);
    void work();

    const std::atomic<bool>& m_cancel;
    std::vector<std::thread> m_threads;
    Coders m_inlineCoders;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::condition_variable m_taken;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_stopping = false;
};

// A stream block being read: its head, how far its pieces are read, and the pieces
// handed to the workers and not yet written. Every check of the reading is made as each
// piece is read, whoever reads it; a failed one marks the stream broken.
struct StreamRead
{
    explicit StreamRead(qint64 at = -1) : offset(at) {}

    // Where its head lies in the archive.
    qint64 offset;
    bool begun = false;
    bool broken = false;
    // What its head states.
    quint64 uncompressed = 0;
    quint64 stored = 0;
    // Where the next unread piece lies, what is left of the stored bytes, and what the
    // pieces read so far inflate to.
    qint64 next = -1;
    quint64 remaining = 0;
    quint64 total = 0;
    std::deque<std::shared_ptr<Job>> pieces;

    bool isRead() const { return broken || (begun && remaining == 0); }
    // What the pieces handed to the workers and not yet written inflate to.
    qint64 pieceBytes() const;
    // Tells the workers that no piece of it is wanted any more.
    void abandon();
};

// The data streams of the files a restore writes, in the order it writes them, and the
// next of them read ahead: while one file is written, the pieces of those after it are
// inflated on the workers, small files included. The restore takes each stream as far as
// it was read ahead and reads the rest itself; a stream it skips (its file could not be
// made) is dropped with those before it. One thread uses it.
class ReadAhead
{
public:
    explicit ReadAhead(std::vector<qint64> plan);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The stream whose head lies at offset, with what was read of it ahead; a stream
    // not read at all when it is not in the plan (a resource fork) or not reached yet.
    StreamRead take(qint64 offset);
    // The stream to read ahead next: the last one begun while it is not read whole, else
    // the next of the plan; null once the plan is through.
    StreamRead* toRead();
    // How many streams and pieces are read ahead and not yet taken.
    int streamCount() const { return int(m_streams.size()); }
    int pieceCount() const;
    qint64 pieceBytes() const;

private:
    std::vector<qint64> m_plan;
    // The plan's indices of each offset, ascending (crafted entries may share one).
    std::unordered_map<qint64, std::vector<size_t>> m_indices;
    // The plan's index of the first stream not yet taken; m_streams hold it and those
    // after it that are read ahead.
    size_t m_next = 0;
    std::deque<StreamRead> m_streams;
};

// The bytes of an archive being written, in order, to its file, while the pieces of its
// stream blocks are deflated on the workers.
//
// The writer appends what the archive holds in file order: plain bytes, and the pieces
// of stream blocks, which go to the workers as they come. Whatever is complete at the
// front is written as the writer goes on; when too many pieces are in flight, it waits
// for the oldest. A stream block's head (its two totals) is filled in once its last
// piece is written, as the single-threaded writer does. One thread uses it.
class OrderedOutput
{
public:
    OrderedOutput(int fd, int workers, const std::atomic<bool>& cancel);
    ~OrderedOutput();
    OrderedOutput(const OrderedOutput&) = delete;
    OrderedOutput& operator=(const OrderedOutput&) = delete;

    // Each answers false once anything has failed (error() says why), after a cancel too.
    bool write(const void* data, qint64 length);
    // A stream block: its head, then pieces (each at most one piece long), then its end.
    bool beginStream();
    // Returns once the workers' queue has room: the writer reads the next piece only
    // when a worker will take it soon.
    bool addPiece(Buffer piece);
    bool addPiece(BlockBytes piece);
    bool endStream();
    // Calls `done` on this thread once everything appended before it is written (to
    // report progress that counts what is in the file).
    bool whenWritten(std::function<void()> done);
    // Writes everything appended and flushes it to the file; 0, else the errno of the
    // first failure (ECANCELED after a cancel).
    int finish();
    int error() const { return m_error; }

private:
    struct Segment
    {
        enum class Kind
        {
            Bytes,
            StreamBegin,
            Piece,
            StreamEnd,
            Callback,
        };
        Kind kind;
        std::vector<char> bytes;
        std::shared_ptr<Job> piece;
        std::function<void()> callback;
    };
    bool addJob(std::shared_ptr<Job> job);
    bool append(Segment segment);
    // Whether as many pieces are on their way as may be, or they hold as much.
    bool overBound() const;
    // Writes the segments at the front that are complete; with `wait`, waits for the
    // front piece first.
    bool drain(bool wait);
    bool writeSegment(Segment& segment);
    bool put(const void* data, qint64 length);
    bool patch(qint64 position, const void* data, qint64 length);
    bool flush();
    bool fail(int error);

    const int m_fd;
    const std::atomic<bool>& m_cancel;
    // What the pending pieces hold (Job::held each). The workers correct it as they end a
    // piece, so it is made before them and outlives them.
    std::atomic<qint64> m_bytesPending{0};
    Workers m_workers;
    std::deque<Segment> m_pending;
    int m_piecesPending = 0;
    int m_error = 0;
    // What is written but not yet handed to the file, and where it begins in the file.
    std::vector<char> m_buffer;
    qint64 m_bufferStart = 0;
    // The stream block being written: where its head is, and its totals so far.
    qint64 m_streamHead = -1;
    quint64 m_streamTotal = 0;
    quint64 m_streamStored = 0;
};

} // namespace VTRLArchivePieces
