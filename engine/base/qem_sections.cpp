#include "engine/base/qem_sections.h"

#include <bit>
#include <new>
#include <vector>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_format_keys.h"
#include "util/core/zu_file.h"
#include "util/core/zu_scrambler.h"

static_assert(std::endian::native == std::endian::little, "sections are copied as little-endian arrays");

using namespace QemBytes;

constexpr QemField kSectionDescFields[] = {
    QemF<&QemSectionDesc::count>("count", 0),
    QemF<&QemSectionDesc::reserved>("reserved", 4),
    QemF<&QemSectionDesc::length>("length", 8),
    QemF<&QemSectionDesc::offset>("offset", 16),
};
constexpr QemLayout<QemSectionDesc> kQemSectionDescLayout{"QemSectionDesc", QemSectionDesc::kSize,
                                                          kSectionDescFields};

constexpr QemField kSectionDesc16Fields[] = {
    QemF<&QemSectionDesc16::length>("length", 0),
    QemF<&QemSectionDesc16::count>("count", 4),
    QemF<&QemSectionDesc16::offset>("offset", 8),
};
constexpr QemLayout<QemSectionDesc16> kQemSectionDesc16Layout{"QemSectionDesc16", QemSectionDesc16::kSize,
                                                              kSectionDesc16Fields};

void QemSectionDesc::Store(uint8_t* out) const { QemWrite(kQemSectionDescLayout, *this, out); }

QemSectionDesc QemSectionDesc::Load(const uint8_t* in)
{
    QemSectionDesc d;
    QemRead(kQemSectionDescLayout, in, d);
    return d;
}

void QemSectionDesc16::Store(uint8_t* out) const { QemWrite(kQemSectionDesc16Layout, *this, out); }

QemSectionDesc16 QemSectionDesc16::Load(const uint8_t* in)
{
    QemSectionDesc16 d;
    QemRead(kQemSectionDesc16Layout, in, d);
    return d;
}

void QemScrambleBytes(void* data, int64_t count, const QByteArray& key, bool encode)
{
    if (count <= 0) return;
    ZuScrambleBuffer(data, count, key.constData(), static_cast<int>(key.size()), encode ? 1 : 0);
}

void ConvertSectionDesc16(const QemSectionDesc16& in, QemSectionDesc& out)
{
    out.count = in.count;
    out.reserved = 0;
    out.length = in.length;
    out.offset = in.offset;
}

namespace {

const QByteArray& CurrentKey() { return QemGetFormatKey(QemFormatKey::Current); }
const QByteArray& OldKey() { return QemGetFormatKey(QemFormatKey::Generation6); }

// A plain descriptor in both forms, so one body serves both writers.
struct Desc {
    int64_t count = 0;
    int64_t length = 0;
    int64_t offset = 0;
};

void ToDesc(const Desc& d, QemSectionDesc& out)
{
    out = {};
    out.count = static_cast<int32_t>(d.count);
    out.length = d.length;
    out.offset = d.offset;
}

void ToDesc(const Desc& d, QemSectionDesc16& out)
{
    out = {};
    out.count = static_cast<int32_t>(d.count);
    out.length = static_cast<int32_t>(d.length);
    out.offset = d.offset;
}

Desc FromDesc(const QemSectionDesc& d) { return {d.count, d.length, d.offset}; }
Desc FromDesc(const QemSectionDesc16& d) { return {d.count, d.length, d.offset}; }

Desc WriteArray(CFile* file, const void* data, int elementSize, int count, uint64_t base, int flags)
{
    if (!file || !data || elementSize <= 0 || count <= 0) return {};
    const int64_t size = int64_t{elementSize} * count;
    const uint64_t position = file->GetPosition();
    if (flags & kQemSectionScrambled) {
        std::vector<uint8_t> copy;
        try {
            copy.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        } catch (const std::bad_alloc&) {
            return {};  // not recorded as present
        }
        QemScrambleBytes(copy.data(), size, CurrentKey(), true);
        WriteFileBytes(file, copy.data(), size);
    } else {
        WriteFileBytes(file, static_cast<const uint8_t*>(data), size);
    }
    return {count, size, static_cast<int64_t>(position - base)};
}

Desc WriteText(CFile* file, const QString* text, uint64_t base, int flags)
{
    if (!file || !text || text->isEmpty()) return {};
    const uint64_t position = file->GetPosition();
    const int n = WriteStringData(file, *text, flags);
    return {n, static_cast<int64_t>(file->GetPosition() - position), static_cast<int64_t>(position - base)};
}

Desc WriteBlock(CFile* file, QemBlockData* block, uint64_t base, int flags)
{
    if (!file || !block) return {};
    const uint64_t position = file->GetPosition();
    if (!(flags & kQemSectionScrambled)) {
        block->WriteBlock(file);
        return {1, static_cast<int64_t>(file->GetPosition() - position),
                static_cast<int64_t>(position - base)};
    }
    ZuMemFile memory;
    block->WriteBlock(&memory);
    const int64_t size = static_cast<int64_t>(memory.GetLength());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    memory.SeekToBegin();
    if (size > 0 && memory.Read(bytes.data(), static_cast<unsigned>(size)) != size) return {};
    QemScrambleBytes(bytes.data(), size, CurrentKey(), true);
    WriteFileBytes(file, bytes.data(), size);
    return {1, size, static_cast<int64_t>(position - base)};
}

// The file's length, or -1.
int64_t LengthOf(CFile* file)
{
    try {
        return static_cast<int64_t>(file->GetLength());
    } catch (const CFileException&) {
        return -1;
    }
}

// Seeks to base + offset when `size` bytes from there lie inside the file.
bool SeekInside(CFile* file, uint64_t base, int64_t offset, int64_t size)
{
    const int64_t length = LengthOf(file);
    if (length < 0 || offset < 0 || size < 0) return false;
    if (base > static_cast<uint64_t>(length)) return false;
    const int64_t room = length - static_cast<int64_t>(base);
    if (offset > room || size > room - offset) return false;
    try {
        file->Seek(static_cast<int64_t>(base) + offset, CFile::begin);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

int ReadArray(CFile* file, const Desc& d, void* destination, int elementSize, int count, uint64_t base,
              int flags, const QByteArray& key)
{
    if (!file || !destination || elementSize <= 0 || count <= 0) return 0;
    const int64_t size = int64_t{elementSize} * count;
    if (d.count != count || d.length != size) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (!SeekInside(file, base, d.offset, size) || ReadFileBytes(file, out, size) != size) {
        std::memset(out, 0, static_cast<size_t>(size));
        return 0;
    }
    if (flags & kQemSectionScrambled) QemScrambleBytes(out, size, key, false);
    return 1;
}

int ReadTextData(CFile* file, QString& text, int flags, const QByteArray& key)
{
    text.clear();
    if (!file) return 0;
    uint8_t head[4];
    if (ReadFileBytes(file, head, 4) != 4) return 0;
    const int32_t n = GetI32(head);
    if (n < 1 || n > kQemMaxTextUnits) return 0;
    // The units must be in the file before anything is allocated for them.
    const int64_t length = LengthOf(file);
    int64_t position = 0;
    try {
        position = static_cast<int64_t>(file->GetPosition());
    } catch (const CFileException&) {
        return 0;
    }
    if (length < 0 || length - position < int64_t{n} * 2) return 0;
    QString result;
    result.resize(n);
    auto* units = reinterpret_cast<uint8_t*>(result.data());
    if (ReadFileBytes(file, units, int64_t{n} * 2) != int64_t{n} * 2) return 0;
    if (flags & kQemSectionScrambled) QemScrambleBytes(units, int64_t{n} * 2, key, false);
    text = std::move(result);
    return n;
}

int ReadText(CFile* file, const Desc& d, QString& text, uint64_t base, int flags, const QByteArray& key)
{
    text.clear();
    if (!file || d.count <= 0 || d.length <= 0) return 0;
    if (!SeekInside(file, base, d.offset, std::min<int64_t>(d.length, 4))) return 0;
    return ReadTextData(file, text, flags, key) > 0 ? 1 : 0;
}

int ReadBlock(CFile* file, const Desc& d, QemBlockData* block, uint64_t base, int flags,
              const QByteArray& key)
{
    if (!file || !block || d.count <= 0 || d.length <= 0) return 0;
    if (!(flags & kQemSectionScrambled)) {
        if (!SeekInside(file, base, d.offset, 0)) return 0;
        return block->ReadBlock(file, d.length);
    }
    if (!SeekInside(file, base, d.offset, d.length)) return 0;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(d.length));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (ReadFileBytes(file, bytes.data(), d.length) != d.length) return 0;
    QemScrambleBytes(bytes.data(), d.length, key, false);
    ZuMemFile memory(bytes.data(), bytes.size(), 0, false);
    return block->ReadBlock(&memory, d.length) ? 1 : 0;
}

}  // namespace

void WriteFileBytes(CFile* file, const void* data, int64_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const unsigned piece = static_cast<unsigned>(std::min<int64_t>(size, 1 << 30));
        file->Write(p, piece);
        p += piece;
        size -= piece;
    }
}

int64_t ReadFileBytes(CFile* file, void* out, int64_t size)
{
    auto* p = static_cast<uint8_t*>(out);
    int64_t done = 0;
    try {
        while (done < size) {
            const unsigned piece = static_cast<unsigned>(std::min<int64_t>(size - done, 1 << 30));
            const unsigned got = file->Read(p + done, piece);
            done += got;
            if (got < piece) break;
        }
    } catch (const CFileException&) {
    }
    return done;
}

void WriteBack(CFile* file, uint64_t at, const void* data, unsigned size)
{
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    if (size) file->Write(data, size);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
}

void WriteSection(CFile* file, QemSectionDesc& desc, const void* data, int elementSize, int count,
                  uint64_t base, int flags)
{
    ToDesc(WriteArray(file, data, elementSize, count, base, flags), desc);
}

void WriteSection16(CFile* file, QemSectionDesc16& desc, const void* data, int elementSize, int count,
                    uint64_t base, int flags)
{
    ToDesc(WriteArray(file, data, elementSize, count, base, flags), desc);
}

void WriteStringSection(CFile* file, QemSectionDesc& desc, const QString* text, uint64_t base, int flags)
{
    ToDesc(WriteText(file, text, base, flags), desc);
}

void WriteStringSection16(CFile* file, QemSectionDesc16& desc, const QString* text, uint64_t base, int flags)
{
    ToDesc(WriteText(file, text, base, flags), desc);
}

void WriteBlockSection(CFile* file, QemSectionDesc& desc, QemBlockData* block, uint64_t base, int flags)
{
    ToDesc(WriteBlock(file, block, base, flags), desc);
}

void WriteBlockSection16(CFile* file, QemSectionDesc16& desc, QemBlockData* block, uint64_t base, int flags)
{
    ToDesc(WriteBlock(file, block, base, flags), desc);
}

int WriteStringData(CFile* file, const QString& text, int flags)
{
    if (!file) return 0;
    const int32_t n = static_cast<int32_t>(text.size());
    uint8_t head[4];
    PutI32(head, n);
    file->Write(head, 4);
    if (n <= 0) return 0;
    const int64_t size = int64_t{n} * 2;
    if (flags & kQemSectionScrambled) {
        std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(text.constData()),
                                  reinterpret_cast<const uint8_t*>(text.constData()) + size);
        QemScrambleBytes(copy.data(), size, CurrentKey(), true);
        WriteFileBytes(file, copy.data(), size);
    } else {
        WriteFileBytes(file, reinterpret_cast<const uint8_t*>(text.constData()), size);
    }
    return n;
}

int ReadSection(CFile* file, const QemSectionDesc& desc, void* destination, int elementSize, int count,
                uint64_t base, int flags)
{
    return ReadArray(file, FromDesc(desc), destination, elementSize, count, base, flags, CurrentKey());
}

int ReadSection16Ex(CFile* file, const QemSectionDesc16& desc, void* destination, int elementSize, int count,
                    uint64_t base, int flags)
{
    return ReadArray(file, FromDesc(desc), destination, elementSize, count, base, flags, CurrentKey());
}

int ReadStringSection(CFile* file, const QemSectionDesc& desc, QString& text, uint64_t base, int flags)
{
    return ReadText(file, FromDesc(desc), text, base, flags, CurrentKey());
}

int ReadStringSection16Ex(CFile* file, const QemSectionDesc16& desc, QString& text, uint64_t base, int flags)
{
    return ReadText(file, FromDesc(desc), text, base, flags, CurrentKey());
}

int ReadBlockSection(CFile* file, const QemSectionDesc& desc, QemBlockData* block, uint64_t base, int flags)
{
    return ReadBlock(file, FromDesc(desc), block, base, flags, CurrentKey());
}

int ReadBlockSection16(CFile* file, const QemSectionDesc16& desc, QemBlockData* block, uint64_t base,
                       int flags)
{
    return ReadBlock(file, FromDesc(desc), block, base, flags, CurrentKey());
}

int ReadStringData(CFile* file, QString& text, int flags)
{
    return ReadTextData(file, text, flags, CurrentKey());
}

int ReadSection16(CFile* file, const QemSectionDesc16& desc, void* destination, int elementSize, int count,
                  uint64_t base, int flags)
{
    return ReadArray(file, FromDesc(desc), destination, elementSize, count, base, flags, OldKey());
}

int ReadStringSection16(CFile* file, const QemSectionDesc16& desc, QString& text, uint64_t base, int flags)
{
    return ReadText(file, FromDesc(desc), text, base, flags, OldKey());
}

int ReadBlockSection16Old(CFile* file, const QemSectionDesc16& desc, QemBlockData* block, uint64_t base,
                          int flags)
{
    return ReadBlock(file, FromDesc(desc), block, base, flags, OldKey());
}

int ReadStringDataOld(CFile* file, QString& text, int flags)
{
    return ReadTextData(file, text, flags, OldKey());
}
