#include "engine/base/qem_print_blocks.h"

#include <cstring>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

QemFrameInfoMaker& FrameInfoMaker()
{
    static QemFrameInfoMaker maker;
    return maker;
}

// Reads the fixed record of a block: exactly `size` bytes whose first int32
// is `size`. Nothing is copied from a record that fails.
bool ReadFixed(CFile* file, uint8_t* record, int32_t size)
{
    if (!file) return false;
    try {
        if (file->Read(record, static_cast<unsigned>(size)) != static_cast<unsigned>(size)) return false;
    } catch (const CFileException&) {
        return false;
    }
    return GetI32(record) == size;
}

// Block writing: the zeroed record first, the sections after it, then the
// completed record over the first.
class BlockWriter {
public:
    BlockWriter(CFile* file, uint8_t* record, int32_t size)
        : file_(file), record_(record), size_(size), start_(file->GetPosition())
    {
        std::memset(record_, 0, static_cast<size_t>(size_));
        PutI32(record_, size_);
        file_->Write(record_, static_cast<unsigned>(size_));
    }
    uint64_t Start() const { return start_; }
    void Text(int at, const QString& text)
    {
        QemSectionDesc16 d;
        WriteStringSection16(file_, d, &text, start_, 0);
        d.Store(record_ + at);
    }
    void Block(int at, QemBlockData* block)
    {
        // A carried frame block that holds nothing stays absent.
        if (auto* raw = dynamic_cast<QemRawBlock*>(block); raw && raw->bytes.isEmpty()) return;
        QemSectionDesc16 d;
        WriteBlockSection16(file_, d, block, start_, 0);
        d.Store(record_ + at);
    }
    void Array(int at, const void* data, int elementSize, int count)
    {
        QemSectionDesc16 d;
        WriteSection16(file_, d, data, elementSize, count, start_, 0);
        d.Store(record_ + at);
    }
    void Finish()
    {
        const uint64_t end = file_->GetPosition();
        file_->Seek(static_cast<int64_t>(start_), CFile::begin);
        file_->Write(record_, static_cast<unsigned>(size_));
        file_->Seek(static_cast<int64_t>(end), CFile::begin);
    }

private:
    CFile* file_;
    uint8_t* record_;
    int32_t size_;
    uint64_t start_;
};

QemSectionDesc16 DescAt(const uint8_t* record, int at) { return QemSectionDesc16::Load(record + at); }

void ReadText(CFile* file, const uint8_t* record, int at, uint64_t base, QString& text)
{
    ReadStringSection16Ex(file, DescAt(record, at), text, base, 0);
}

void PutInts(uint8_t* p, const int32_t* values, size_t n)
{
    for (size_t i = 0; i < n; ++i) PutI32(p + 4 * i, values[i]);
}
void GetInts(const uint8_t* p, int32_t* values, size_t n)
{
    for (size_t i = 0; i < n; ++i) values[i] = GetI32(p + 4 * i);
}
void PutDouble(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU64(p, bits);
}
double GetDouble(const uint8_t* p)
{
    const uint64_t bits = GetU64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

}  // namespace

// --- carried blocks ---

int QemRawBlock::ReadBlock(CFile* file, int64_t length)
{
    if (!file || length <= 0) return 0;
    try {
        const uint64_t position = file->GetPosition();
        const uint64_t size = file->GetLength();
        // Only what the file really holds is allocated.
        if (position > size || static_cast<uint64_t>(length) > size - position || length > (int64_t{1} << 30))
            return 0;
        QByteArray data(static_cast<qsizetype>(length), '\0');
        if (file->Read(data.data(), static_cast<unsigned>(length)) != static_cast<unsigned>(length)) return 0;
        bytes = std::move(data);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int QemRawBlock::WriteBlock(CFile* file)
{
    if (!file) return 0;
    if (!bytes.isEmpty()) file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return 1;
}

void SetFrameInfoMaker(QemFrameInfoMaker maker) { FrameInfoMaker() = std::move(maker); }

std::unique_ptr<QemBlockData> MakeFrameInfo()
{
    if (FrameInfoMaker()) {
        if (std::unique_ptr<QemBlockData> block = FrameInfoMaker()()) return block;
    }
    return std::make_unique<QemRawBlock>();
}

// --- AuxPrintInfo ---

AuxPrintInfo::AuxPrintInfo() : frameInfo(MakeFrameInfo()) {}

int AuxPrintInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    uint8_t r[kSize];
    BlockWriter w(file, r, kSize);
    for (size_t i = 0; i < values.size(); ++i) PutDouble(r + 16 + 8 * i, values[i]);
    PutInts(r + 72, ints.data(), ints.size());
    std::memcpy(r + 96, view1.data(), view1.size());
    PutInts(r + 136, pair1.data(), 2);
    std::memcpy(r + 144, view2.data(), view2.size());
    PutInts(r + 184, pair2.data(), 2);
    PutI32(r + 192, value192);
    PutI32(r + 452, value452);
    for (int i = 0; i < 4; ++i) w.Text(196 + 16 * i, texts[static_cast<size_t>(i)]);
    w.Block(260, frameInfo.get());
    w.Finish();
    return 1;
}

int AuxPrintInfo::ReadBlock(CFile* file, int64_t)
{
    uint8_t r[kSize];
    if (!ReadFixed(file, r, kSize)) return 0;
    const uint64_t base = file->GetPosition() - kSize;
    for (size_t i = 0; i < values.size(); ++i) values[i] = GetDouble(r + 16 + 8 * i);
    GetInts(r + 72, ints.data(), ints.size());
    std::memcpy(view1.data(), r + 96, view1.size());
    GetInts(r + 136, pair1.data(), 2);
    std::memcpy(view2.data(), r + 144, view2.size());
    GetInts(r + 184, pair2.data(), 2);
    value192 = GetI32(r + 192);
    value452 = GetI32(r + 452);
    if (!frameInfo) frameInfo = MakeFrameInfo();
    ReadBlockSection16(file, DescAt(r, 260), frameInfo.get(), base, 0);
    for (int i = 0; i < 4; ++i) ReadText(file, r, 196 + 16 * i, base, texts[static_cast<size_t>(i)]);
    return 1;
}

// --- ClickMapInfo ---

int ClickMapInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    uint8_t r[kSize] = {};
    PutI32(r, kSize);
    PutI32(r + 4, value1);
    PutI32(r + 8, value2);
    PutInts(r + 16, values.data(), values.size());
    file->Write(r, kSize);
    return 1;
}

int ClickMapInfo::ReadBlock(CFile* file, int64_t length)
{
    if (length != kSize) return 0;
    uint8_t r[kSize];
    if (!ReadFixed(file, r, kSize)) return 0;
    value1 = GetI32(r + 4);
    value2 = GetI32(r + 8);
    GetInts(r + 16, values.data(), values.size());
    return 1;
}

// --- ImagePrintInfo ---

ImagePrintInfo::ImagePrintInfo() : frameInfo(MakeFrameInfo()) {}

int ImagePrintInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    uint8_t r[kSize];
    BlockWriter w(file, r, kSize);
    const int32_t head[6] = {SizeX, SizeY, Bits, DPI, iFileMode, value36};
    PutInts(r + 16, head, 6);
    std::memcpy(r + 40, view1.data(), view1.size());
    PutInts(r + 80, pair1.data(), 2);
    std::memcpy(r + 88, view2.data(), view2.size());
    PutInts(r + 128, pair2.data(), 2);
    w.Text(140, PathName);
    w.Text(156, texts[0]);
    w.Text(172, texts[1]);
    w.Block(188, frameInfo.get());
    w.Block(204, &clickMap);
    uint8_t ext[kExtensionSize] = {};
    const int32_t extension[8] = {kExtensionSize,
                                  GeoTiffUDef,
                                  CompressMode,
                                  ECWRatio,
                                  JpegQ,
                                  RezCompMode,
                                  static_cast<int32_t>(TpColor),
                                  bTpColor};
    PutInts(ext, extension, 8);
    PutI32(ext + 32, WorldFile);
    w.Array(220, ext, kExtensionSize, 1);
    w.Finish();
    return 1;
}

int ImagePrintInfo::ReadBlock(CFile* file, int64_t)
{
    uint8_t r[kSize];
    if (!ReadFixed(file, r, kSize)) return 0;
    const uint64_t base = file->GetPosition() - kSize;
    int32_t head[6];
    GetInts(r + 16, head, 6);
    SizeX = head[0];
    SizeY = head[1];
    Bits = head[2];
    DPI = head[3];
    iFileMode = head[4];
    value36 = head[5];
    std::memcpy(view1.data(), r + 40, view1.size());
    GetInts(r + 80, pair1.data(), 2);
    std::memcpy(view2.data(), r + 88, view2.size());
    GetInts(r + 128, pair2.data(), 2);
    if (!frameInfo) frameInfo = MakeFrameInfo();
    ReadBlockSection16(file, DescAt(r, 188), frameInfo.get(), base, 0);
    ReadText(file, r, 140, base, PathName);
    ReadText(file, r, 156, base, texts[0]);
    ReadText(file, r, 172, base, texts[1]);
    ReadBlockSection16(file, DescAt(r, 204), &clickMap, base, 0);
    uint8_t ext[kExtensionSize];
    if (ReadSection16Ex(file, DescAt(r, 220), ext, kExtensionSize, 1, base, 0) &&
        GetI32(ext) == kExtensionSize) {
        int32_t e[8];
        GetInts(ext + 4, e, 8);
        GeoTiffUDef = e[0];
        CompressMode = e[1];
        ECWRatio = e[2];
        JpegQ = e[3];
        RezCompMode = e[4];
        TpColor = static_cast<uint32_t>(e[5]);
        bTpColor = e[6];
        WorldFile = e[7];
    }
    return 1;
}
