#pragma once
// Small checks shared by the readers of the background layers' blocks:
// every count and offset of a block is measured against the bytes the file
// still holds before anything is allocated or read.

#include <algorithm>
#include <cstdint>

#include "util/core/zu_file_base.h"

namespace WaiIo {

inline int64_t Length(CFile* file)
{
    try {
        return static_cast<int64_t>(file->GetLength());
    } catch (...) {
        return -1;
    }
}

// True when `size` bytes at base + offset lie inside the file.
inline bool Inside(CFile* file, uint64_t base, int64_t offset, int64_t size)
{
    const int64_t length = Length(file);
    if (length < 0 || offset < 0 || size < 0 || base > uint64_t(length)) return false;
    const int64_t room = length - int64_t(base);
    return offset <= room && size <= room - offset;
}

// Seeks there when Inside.
inline bool SeekInside(CFile* file, uint64_t base, int64_t offset, int64_t size)
{
    if (!Inside(file, base, offset, size)) return false;
    try {
        return file->Seek(int64_t(base) + offset, CFile::begin) != CFile::kSeekFailed;
    } catch (...) {
        return false;
    }
}

// Up to `size` bytes; how many were read (never raises).
inline int64_t Read(CFile* file, void* out, int64_t size)
{
    auto* p = static_cast<uint8_t*>(out);
    int64_t done = 0;
    try {
        while (done < size) {
            const unsigned want = unsigned(std::min<int64_t>(size - done, 1 << 30));
            const unsigned got = file->Read(p + done, want);
            done += got;
            if (got < want) break;
        }
    } catch (...) {
    }
    return done;
}

inline void SeekTo(CFile* file, uint64_t at)
{
    try {
        file->Seek(int64_t(at), CFile::begin);
    } catch (...) {
    }
}

}  // namespace WaiIo
