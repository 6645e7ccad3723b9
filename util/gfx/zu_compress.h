#pragma once
// Whole-block zlib (RFC 1950) compression between memory and open files, in
// 4096-byte windows, with optional progress and cancel; and the decoder of
// the PKWARE Data Compression Library "implode" format that old engine
// rasters use, compiled in (no library is loaded by name).
//
// Every operation returns the bytes produced (low 32 bits) or 0 on failure;
// the status, when asked for, gets 0 or the zlib code. A memory destination
// that is too small is cut at its capacity while the result still counts
// every byte produced, so callers learn the size they need. Files are used
// from their current positions; nothing is sought.

#include <cstdint>

class QIODevice;
class ZuProgress;

namespace ZuCompress {

// Status of a failed read or write of a file (zlib's Z_ERRNO).
constexpr int kIoError = -1;
// Status of a cancelled operation (zlib's Z_BUF_ERROR: the input stopped).
constexpr int kCancelled = -5;

// Status codes of ExplodeFile, as the PKWARE library numbers them.
enum ExplodeStatus {
    kExplodeOk = 0,
    kExplodeInvalidDictSize = 1,
    kExplodeInvalidMode = 2,
    kExplodeBadData = 3,
    kExplodeAbort = 4,
};

uint32_t DeflateMemoryToMemory(const void* source, uint64_t sourceSize, void* destination, uint64_t capacity,
                               ZuProgress* progress, int* status);
uint32_t InflateMemoryToMemory(const void* source, uint64_t sourceSize, void* destination, uint64_t capacity,
                               ZuProgress* progress, int* status);
uint32_t DeflateFileToFile(QIODevice* destination, QIODevice* source, ZuProgress* progress, int* status);
uint32_t InflateFileToFile(QIODevice* destination, QIODevice* source, ZuProgress* progress, int* status);
uint32_t DeflateMemoryToFile(const void* source, uint64_t sourceSize, QIODevice* destination,
                             ZuProgress* progress, int* status);
uint32_t InflateFileToMemory(QIODevice* source, void* destination, uint64_t capacity, ZuProgress* progress,
                             int* status);

uint32_t CompressMemory(void* destination, const void* source, uint64_t sourceSize,
                        ZuProgress* progress = nullptr);
// capacity 0: no limit.
uint32_t UncompressMemory(void* destination, const void* source, uint64_t sourceSize, uint64_t capacity,
                          ZuProgress* progress = nullptr);
uint32_t CompressFile(QIODevice* destination, QIODevice* source, ZuProgress* progress = nullptr);
uint32_t UncompressFile(QIODevice* destination, QIODevice* source, ZuProgress* progress = nullptr);
uint32_t UncompressFileToMemory(QIODevice* source, void* destination, uint64_t capacity,
                                ZuProgress* progress = nullptr, int* status = nullptr);

// Decodes a PKWARE DCL imploded stream read from the file into memory.
uint32_t ExplodeFile(QIODevice* source, uint64_t compressedSize, void* destination, uint64_t capacity,
                     ZuProgress* progress = nullptr, int* status = nullptr);

}  // namespace ZuCompress
