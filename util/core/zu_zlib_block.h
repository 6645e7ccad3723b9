#pragma once
// Whole-block zlib streams in memory for the utility core. The windowed,
// file-capable wrappers (ZuCompress) sit in util/gfx, above this library,
// so the core's own users of deflate (the binary-block codec, the registry
// tree's BINARY values, the TCP client's replies) come here.

#include <QtCore/QByteArray>

namespace ZuZlib {

// zlib stream at the default level.
QByteArray Deflate(const void* data, qsizetype size);
// Inflates a zlib stream. On a fault, the bytes inflated before it are
// returned and *status gets the zlib code (0 on success).
QByteArray Inflate(const void* data, qsizetype size, int* status = nullptr);
// The same, refusing a stream that inflates to more than `limit` bytes:
// the result is then empty and *status Z_MEM_ERROR.
QByteArray InflateCapped(const void* data, qsizetype size, qsizetype limit, int* status = nullptr);

}  // namespace ZuZlib
