/*
 * Deflates and inflates zlib data between memory and QIODevices, one window at a time, with
 * progress and cancelling. A Transfer holds both ends of a run, the positions and the flags for an
 * I/O error and a cancel. A loop pulls input through a reader and pushes output through a writer,
 * so it never needs to know what either end is. Readers and writers don't report failure
 * themselves: they raise a flag in the Transfer, and an I/O error becomes a result code when the
 * loop ends. Callers get the output size on success and 0 on failure.
 */
#include "util/gfx/zu_compress.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QIODevice>
#include <zlib.h>

#include "util/core/zu_progress.h"
#include "util/gfx/zu_compress_transfer.h"

namespace ZuCompress {
namespace detail {

namespace {

// Runs after a read has moved the position, and a cancel seen here makes that same read return 0.
// The flag is not cleared here, so later reads stop too.
void Report(Transfer& t, uint64_t pos, uint64_t total)
{
    if (!t.progress) return;
    t.progress->SetPos(static_cast<int>(static_cast<uint32_t>(pos)),
                       static_cast<int>(static_cast<uint32_t>(total)));
    if (t.progress->IsCancelled()) t.cancelled = true;
}

}  // namespace

uint32_t MemoryReader(uint8_t* buffer, uint32_t count, Transfer& t)
{
    if (t.cancelled) return 0;
    // Compared in 64 bits, so a remainder above 4 GiB is not cut short. The subtraction relies on
    // sourcePosition <= sourceSize, which adding n preserves.
    const uint64_t n = std::min<uint64_t>(count, t.sourceSize - t.sourcePosition);
    if (n) std::memcpy(buffer, t.sourceMemory + t.sourcePosition, static_cast<size_t>(n));
    t.sourcePosition += n;
    Report(t, t.sourcePosition, t.sourceSize);
    return t.cancelled ? 0 : static_cast<uint32_t>(n);
}

uint32_t FileReader(uint8_t* buffer, uint32_t count, Transfer& t)
{
    // FileWriter raises ioError as well, so a failed write also ends the reading of a file-to-file
    // run.
    if (t.cancelled || t.ioError) return 0;
    const qint64 n = t.sourceFile->read(reinterpret_cast<char*>(buffer), count);
    if (n < 0) {
        t.ioError = true;
        return 0;
    }
    Report(t, static_cast<uint64_t>(t.sourceFile->pos()), static_cast<uint64_t>(t.sourceFile->size()));
    return t.cancelled ? 0 : static_cast<uint32_t>(n);
}

void MemoryWriter(const uint8_t* buffer, uint32_t count, Transfer& t)
{
    uint64_t n = count;
    // A capacity of 0 means no limit, so the destination must then hold the whole output. The test
    // against capacity keeps the unsigned subtraction from wrapping once the position has passed
    // the end.
    if (t.capacity) {
        const uint64_t room = t.destinationPosition < t.capacity ? t.capacity - t.destinationPosition : 0;
        n = std::min<uint64_t>(n, room);
    }
    if (n && t.destinationMemory)
        std::memcpy(t.destinationMemory + t.destinationPosition, buffer, static_cast<size_t>(n));
    // Advances by the full count even when bytes were clipped or there is no destination, so the
    // total is the size the output needs. With capacity 10, two writes of 8 copy 8 and then 2
    // bytes and leave the position at 16.
    t.destinationPosition += count;
}

void FileWriter(const uint8_t* buffer, uint32_t count, Transfer& t)
{
    if (t.ioError) return;
    if (t.destinationFile->write(reinterpret_cast<const char*>(buffer), count) != count) t.ioError = true;
    t.destinationPosition += count;
}

}  // namespace detail

namespace {

using detail::kWindow;
using detail::Transfer;

// Replaces only a success code, so a zlib error is kept; an I/O error takes precedence over a
// cancel.
int Finish(Transfer& t, int code)
{
    if (code == Z_OK && t.ioError) return kIoError;
    if (code == Z_OK && t.cancelled) return kCancelled;
    return code;
}

uint32_t Result(const Transfer& t, int code, int* status)
{
    if (status) *status = code;
    return code == Z_OK ? static_cast<uint32_t>(t.destinationPosition) : 0;
}

// A full output window goes to the writer and starts again.
void DrainFull(z_stream& z, uint8_t* out, detail::Writer write, Transfer& t)
{
    if (z.avail_out != 0) return;
    write(out, kWindow, t);
    z.next_out = out;
    z.avail_out = kWindow;
}

// What the output window holds goes to the writer.
void DrainRest(const z_stream& z, const uint8_t* out, detail::Writer write, Transfer& t)
{
    // Both loops leave at Z_STREAM_END before DrainFull runs, so the window may be full here:
    // avail_out 0 writes all kWindow bytes, while an untouched window writes nothing.
    if (z.avail_out < static_cast<uInt>(kWindow)) write(out, kWindow - z.avail_out, t);
}

int RunDeflate(detail::Reader read, detail::Writer write, Transfer& t)
{
    // Zeroed allocator fields select zlib's own allocation, and avail_in 0 makes the first pass
    // read.
    z_stream z{};
    int rc = deflateInit(&z, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) return rc;
    uint8_t in[kWindow];
    uint8_t out[kWindow];
    z.next_out = out;
    z.avail_out = kWindow;
    int flush = Z_NO_FLUSH;
    for (;;) {
        if (z.avail_in == 0) {
            const uint32_t n = read(in, kWindow, t);
            z.next_in = in;
            z.avail_in = n;
            // A short read marks the end of the input, so a reader must fill the window until
            // then. Two and a half windows finish on the third read; exactly two finish on a third
            // read of 0 bytes. While output is still pending, further reads at the end return 0
            // and keep Z_FINISH, as zlib requires.
            flush = n < static_cast<uint32_t>(kWindow) ? Z_FINISH : Z_NO_FLUSH;
        }
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            deflateEnd(&z);
            return rc;
        }
        DrainFull(z, out, write, t);
    }
    DrainRest(z, out, write, t);
    return Finish(t, deflateEnd(&z));
}

int RunInflate(detail::Reader read, detail::Writer write, Transfer& t)
{
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) return rc;
    uint8_t in[kWindow];
    uint8_t out[kWindow];
    z.next_out = out;
    z.avail_out = kWindow;
    for (;;) {
        if (z.avail_in == 0) {
            z.next_in = in;
            z.avail_in = read(in, kWindow, t);
        }
        // With no input left, inflate can still deliver pending output; once it can make no
        // progress it returns Z_BUF_ERROR, which is how a truncated stream ends the loop.
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            // Hand over what was inflated so far: callers may keep it.
            DrainRest(z, out, write, t);
            inflateEnd(&z);
            // A failed read or write looks like truncated input to zlib, so the flag tells the two
            // apart.
            if (rc == Z_BUF_ERROR && t.ioError) return kIoError;
            return rc;
        }
        DrainFull(z, out, write, t);
    }
    DrainRest(z, out, write, t);
    // A stream that ended before a cancel took effect is complete: keep it.
    t.cancelled = false;
    return Finish(t, inflateEnd(&z));
}

// The size of a sequential device covers only what is available now, so 0 there doesn't prove it
// empty.
bool Empty(QIODevice* file) { return !file->isSequential() && file->size() == 0; }

}  // namespace

uint32_t DeflateMemoryToMemory(const void* source, uint64_t sourceSize, void* destination, uint64_t capacity,
                               ZuProgress* progress, int* status)
{
    Transfer t(progress);
    t.From(source, sourceSize).To(destination, capacity);
    return Result(t, RunDeflate(detail::MemoryReader, detail::MemoryWriter, t), status);
}

uint32_t InflateMemoryToMemory(const void* source, uint64_t sourceSize, void* destination, uint64_t capacity,
                               ZuProgress* progress, int* status)
{
    Transfer t(progress);
    t.From(source, sourceSize).To(destination, capacity);
    return Result(t, RunInflate(detail::MemoryReader, detail::MemoryWriter, t), status);
}

uint32_t DeflateFileToFile(QIODevice* destination, QIODevice* source, ZuProgress* progress, int* status)
{
    // An empty file produces no output at all, whereas an empty memory source still deflates to a
    // small valid zlib stream.
    if (Empty(source)) return 0;
    Transfer t(progress);
    t.From(source).To(destination);
    return Result(t, RunDeflate(detail::FileReader, detail::FileWriter, t), status);
}

uint32_t InflateFileToFile(QIODevice* destination, QIODevice* source, ZuProgress* progress, int* status)
{
    if (Empty(source)) return 0;
    Transfer t(progress);
    t.From(source).To(destination);
    return Result(t, RunInflate(detail::FileReader, detail::FileWriter, t), status);
}

uint32_t DeflateMemoryToFile(const void* source, uint64_t sourceSize, QIODevice* destination,
                             ZuProgress* progress, int* status)
{
    Transfer t(progress);
    t.From(source, sourceSize).To(destination);
    return Result(t, RunDeflate(detail::MemoryReader, detail::FileWriter, t), status);
}

uint32_t InflateFileToMemory(QIODevice* source, void* destination, uint64_t capacity, ZuProgress* progress,
                             int* status)
{
    Transfer t(progress);
    t.From(source).To(destination, capacity);
    return Result(t, RunInflate(detail::FileReader, detail::MemoryWriter, t), status);
}

uint32_t CompressMemory(void* destination, const void* source, uint64_t sourceSize, ZuProgress* progress)
{
    // The destination must have room for sourceSize + 256 bytes, as the writer may fill that much:
    // 1256 for a source of 1000. Without a status, failure shows only as 0.
    return DeflateMemoryToMemory(source, sourceSize, destination, sourceSize + 256, progress, nullptr);
}

uint32_t UncompressMemory(void* destination, const void* source, uint64_t sourceSize, uint64_t capacity,
                          ZuProgress* progress)
{
    return InflateMemoryToMemory(source, sourceSize, destination, capacity, progress, nullptr);
}

uint32_t CompressFile(QIODevice* destination, QIODevice* source, ZuProgress* progress)
{
    if (!destination || !source) return 0;
    return DeflateFileToFile(destination, source, progress, nullptr);
}

uint32_t UncompressFile(QIODevice* destination, QIODevice* source, ZuProgress* progress)
{
    if (!destination || !source) return 0;
    return InflateFileToFile(destination, source, progress, nullptr);
}

uint32_t UncompressFileToMemory(QIODevice* source, void* destination, uint64_t capacity, ZuProgress* progress,
                                int* status)
{
    return InflateFileToMemory(source, destination, capacity, progress, status);
}

uint32_t ExplodeFile(QIODevice* source, uint64_t /*compressedSize*/, void* destination, uint64_t capacity,
                     ZuProgress* progress, int* status)
{
    if (!source) return 0;
    Transfer t(progress);
    t.From(source).To(destination, capacity);
    const int rc = detail::Explode(detail::FileReader, detail::MemoryWriter, t);
    if (status) *status = rc;
    // Explode has its own success code, so the zlib-based Result is not used here.
    return rc == kExplodeOk ? static_cast<uint32_t>(t.destinationPosition) : 0;
}

}  // namespace ZuCompress
