/*
 * Deflate and Inflate turn one whole memory block into another, each with its own z_stream that is
 * set up and released inside the call. Deflate reserves the worst-case size and finishes in a
 * single step, while InflateCapped, which also serves Inflate, grows its output step by step
 * because a zlib stream does not state its inflated size.
 */
#include "util/core/zu_zlib_block.h"

#include <zlib.h>

namespace ZuZlib {

namespace {
constexpr int kStep = 1024;  // the memory file grows in steps of this size
}

QByteArray Deflate(const void* data, qsizetype size)
{
    QByteArray out;
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return out;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(data ? size : 0);
    // The bound is what lets a single Z_FINISH call complete; any other outcome leaves an empty
    // result.
    out.resize(static_cast<qsizetype>(deflateBound(&z, z.avail_in)));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.truncate(rc == Z_STREAM_END ? static_cast<qsizetype>(z.total_out) : 0);
    deflateEnd(&z);
    return out;
}

QByteArray Inflate(const void* data, qsizetype size, int* status)
{
    // A negative limit means no limit.
    return InflateCapped(data, size, -1, status);
}

QByteArray InflateCapped(const void* data, qsizetype size, qsizetype limit, int* status)
{
    QByteArray out;
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) {
        if (status) *status = rc;
        return out;
    }
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(data ? size : 0);
    for (;;) {
        const qsizetype used = static_cast<qsizetype>(z.total_out);
        // Checked before growing, so an oversized stream is stopped at most one step past the
        // limit.
        if (limit >= 0 && used > limit) {
            rc = Z_MEM_ERROR;
            out.clear();
            inflateEnd(&z);
            if (status) *status = rc;
            return out;
        }
        out.resize(used + kStep);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = kStep;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            rc = Z_OK;
            break;
        }
        // A cut stream ends here as well: with no input left, inflate reports Z_BUF_ERROR.
        if (rc != Z_OK) break;
    }
    out.truncate(static_cast<qsizetype>(z.total_out));
    inflateEnd(&z);
    // The last step may cross the limit: with limit 1000, a stream of 1020 bytes ends within the
    // first 1024.
    if (limit >= 0 && out.size() > limit) {
        out.clear();
        rc = Z_MEM_ERROR;
    }
    if (status) *status = rc;
    return out;
}

}  // namespace ZuZlib
