#pragma once
// Writing and reading a header-and-sections block: the writer writes the
// header zeroed (its size field set), the sections behind it with offsets
// counted from the header's start, then the finished header over the first
// and goes back to the end; the reader takes the whole header or nothing.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file_base.h"

namespace PrintBlockIo {

class Writer {
public:
    Writer(CFile* file, int32_t size) : file_(file), header_(static_cast<size_t>(size), 0)
    {
        start_ = file_->GetPosition();
        QemBytes::PutI32(header_.data(), size);
        file_->Write(header_.data(), static_cast<unsigned>(size));
    }
    uint8_t* Header() { return header_.data(); }
    uint64_t Start() const { return start_; }
    void Text(int at, const QString& text)
    {
        QemSectionDesc16 d;
        WriteStringSection16(file_, d, &text, start_, 0);
        d.Store(header_.data() + at);
    }
    void Block(int at, QemBlockData* block)
    {
        QemSectionDesc16 d;
        WriteBlockSection16(file_, d, block, start_, 0);
        d.Store(header_.data() + at);
    }
    // A descriptor for what was written since `from` (a file position).
    void Span(int at, uint64_t from, int32_t count)
    {
        QemSectionDesc16 d;
        d.length = static_cast<int32_t>(file_->GetPosition() - from);
        d.count = count;
        d.offset = static_cast<int64_t>(from - start_);
        d.Store(header_.data() + at);
    }
    void Finish() { WriteBack(file_, start_, header_.data(), static_cast<unsigned>(header_.size())); }

private:
    CFile* file_;
    std::vector<uint8_t> header_;
    uint64_t start_ = 0;
};

// Reads `size` bytes at the file's position into `header`; true when they
// all came and begin with `size`. The position is then behind the header.
inline bool ReadHeader(CFile* file, uint8_t* header, int32_t size)
{
    if (!file) return false;
    if (ReadFileBytes(file, header, size) != size) return false;
    return QemBytes::GetI32(header) == size;
}

inline QemSectionDesc16 Desc(const uint8_t* header, int at) { return QemSectionDesc16::Load(header + at); }

// The file position a descriptor points at, when it lies inside the file.
inline bool SeekTo(CFile* file, uint64_t base, const QemSectionDesc16& d)
{
    if (d.offset < 0) return false;
    const uint64_t at = base + static_cast<uint64_t>(d.offset);
    if (at < base || at > file->GetLength()) return false;
    return file->Seek(static_cast<int64_t>(at), CFile::begin) == at;
}

}  // namespace PrintBlockIo
