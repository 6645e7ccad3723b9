#pragma once
// Small checked steps of this library's binary readers: exact reads, seeks
// that report failure, and whether a section named by a file lies inside
// it. They never raise for a short file; a failing device still raises, and
// the object readers that own a whole form absorb that.

#include <cstdint>

#include "util/core/zu_file_base.h"

namespace StyleFileIo {

// Reads exactly `size` bytes at the current position.
inline bool ReadExact(CFile* file, void* out, int64_t size)
{
    return size >= 0 && size <= int64_t{UINT32_MAX} &&
           file->Read(out, static_cast<unsigned>(size)) == static_cast<uint64_t>(size);
}

inline bool SeekTo(CFile* file, uint64_t position)
{
    return file->Seek(static_cast<int64_t>(position), CFile::begin) == position;
}

// True when `bytes` bytes at `offset` from `base` lie inside the file.
inline bool Inside(const CFile* file, uint64_t base, int64_t offset, int64_t bytes)
{
    const uint64_t length = file->GetLength();
    if (offset < 0 || bytes < 0 || base > length) return false;
    const uint64_t room = length - base;
    return static_cast<uint64_t>(offset) <= room && static_cast<uint64_t>(bytes) <= room - uint64_t(offset);
}

}  // namespace StyleFileIo
