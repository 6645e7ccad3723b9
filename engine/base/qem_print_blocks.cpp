/*
 * Stores and loads print settings as blocks: a fixed record that opens with its own size, followed
 * where needed by texts, nested blocks and an extension that 16-byte descriptors point to. For
 * blocks with sections, BlockWriter reserves the record, appends the sections and finally rewrites
 * the record with its descriptors filled in. Reading checks the fixed record, loads the plain
 * fields through the layout tables and then follows the descriptors from the record's start. Frame
 * information comes from an installable maker or is carried as raw bytes.
 */
#include "engine/base/qem_print_blocks.h"

#include <cstring>
#include <new>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// Created on first use, so a maker can be installed even during static initialisation of another
// unit.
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
    // The start is noted before the placeholder is written, because section offsets are counted
    // from it. The record is zeroed here, so fields may be stored in it only after construction.
    BlockWriter(CFile* file, uint8_t* record, int32_t size)
        : file_(file), record_(record), size_(size), start_(file->GetPosition())
    {
        std::memset(record_, 0, static_cast<size_t>(size_));
        PutI32(record_, size_);
        file_->Write(record_, static_cast<unsigned>(size_));
    }
    uint64_t Start() const { return start_; }
    // The text goes to the file now, but its descriptor only into the record in memory; Finish
    // brings it to the file.
    void Text(int at, const QString& text)
    {
        QemSectionDesc16 d;
        WriteStringSection16(file_, d, &text, start_, 0);
        d.Store(record_ + at);
    }
    // On the early return the descriptor keeps the zeros the constructor put there.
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
    // Has to be the last call: until then the file holds a record with nothing but its size.
    void Finish() { WriteBack(file_, start_, record_, static_cast<unsigned>(size_)); }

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

// The fixed records' fields. The leading int32 (the record's own size) and
// the section descriptors are written by BlockWriter and read by the
// section readers: they are not fields of the block.
constexpr QemField kAuxFields[] = {
    QemF<&AuxPrintInfo::values>("values", 16),      QemF<&AuxPrintInfo::ints>("ints", 72),
    QemF<&AuxPrintInfo::view1>("view1", 96),        QemF<&AuxPrintInfo::pair1>("pair1", 136),
    QemF<&AuxPrintInfo::view2>("view2", 144),       QemF<&AuxPrintInfo::pair2>("pair2", 184),
    QemF<&AuxPrintInfo::value192>("value192", 192), QemF<&AuxPrintInfo::value452>("value452", 452),
};
// Offsets 196 to 259 hold the four text descriptors and 260 to 275 that of the frame block, which
// is why the table skips them.
constexpr QemLayout<AuxPrintInfo> kAux{"AuxPrintInfo", AuxPrintInfo::kSize, kAuxFields};

constexpr QemField kClickMapFields[] = {
    QemF<&ClickMapInfo::value1>("value1", 4),
    QemF<&ClickMapInfo::value2>("value2", 8),
    QemF<&ClickMapInfo::values>("values", 16),
};
constexpr QemLayout<ClickMapInfo> kClickMap{"ClickMapInfo", ClickMapInfo::kSize, kClickMapFields};

constexpr QemField kImageFields[] = {
    QemF<&ImagePrintInfo::SizeX>("SizeX", 16),         QemF<&ImagePrintInfo::SizeY>("SizeY", 20),
    QemF<&ImagePrintInfo::Bits>("Bits", 24),           QemF<&ImagePrintInfo::DPI>("DPI", 28),
    QemF<&ImagePrintInfo::iFileMode>("iFileMode", 32), QemF<&ImagePrintInfo::value36>("value36", 36),
    QemF<&ImagePrintInfo::view1>("view1", 40),         QemF<&ImagePrintInfo::pair1>("pair1", 80),
    QemF<&ImagePrintInfo::view2>("view2", 88),         QemF<&ImagePrintInfo::pair2>("pair2", 128),
};
// Offsets 140 to 235 are taken by six descriptors of 16 bytes: path name, two texts, frame block,
// click map and extension.
constexpr QemLayout<ImagePrintInfo> kImage{"ImagePrintInfo", ImagePrintInfo::kSize, kImageFields};

// The extension record, stored as a one-element array section.
constexpr QemField kImageExtFields[] = {
    QemF<&ImagePrintInfo::GeoTiffUDef>("GeoTiffUDef", 4),
    QemF<&ImagePrintInfo::CompressMode>("CompressMode", 8),
    QemF<&ImagePrintInfo::ECWRatio>("ECWRatio", 12),
    QemF<&ImagePrintInfo::JpegQ>("JpegQ", 16),
    QemF<&ImagePrintInfo::RezCompMode>("RezCompMode", 20),
    QemF<&ImagePrintInfo::TpColor>("TpColor", 24),
    QemF<&ImagePrintInfo::bTpColor>("bTpColor", 28),
    QemF<&ImagePrintInfo::WorldFile>("WorldFile", 32),
};
constexpr QemLayout<ImagePrintInfo> kImageExt{"ImagePrintExt", ImagePrintInfo::kExtensionSize,
                                              kImageExtFields};

}  // namespace

// --- carried blocks ---

int QemRawBlock::ReadBlock(CFile* file, int64_t length)
{
    if (!file || length <= 0) return 0;
    try {
        const uint64_t position = file->GetPosition();
        // The position is tested before it is subtracted, so the difference cannot wrap. At
        // position 900 of a 1000-byte file a length of 100 passes and 101 is refused; above 1 GiB
        // a length is refused whatever the file holds.
        const uint64_t size = file->GetLength();
        // Only what the file really holds is allocated.
        if (position > size || static_cast<uint64_t>(length) > size - position || length > (int64_t{1} << 30))
            return 0;
        // Filled apart from `bytes` and moved in at the end, so a failed read keeps the earlier
        // content.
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
    // An empty block writes nothing and still counts as written.
    if (!bytes.isEmpty()) file->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return 1;
}

// Works for blocks made from now on; objects already built keep the frame block they have.
void SetFrameInfoMaker(QemFrameInfoMaker maker) { FrameInfoMaker() = std::move(maker); }

std::unique_ptr<QemBlockData> MakeFrameInfo()
{
    if (FrameInfoMaker()) {
        // A maker may answer null; the raw block then takes its place, so callers get an object in
        // either case.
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
    // Comes after the writer, whose constructor zeroes the record, and before Finish, which sends
    // it to the file.
    QemStoreFields(kAux, this, r);
    // The descriptors land at 196, 212, 228 and 244; ReadBlock uses the same formula.
    for (int i = 0; i < 4; ++i) w.Text(196 + 16 * i, texts[static_cast<size_t>(i)]);
    w.Block(260, frameInfo.get());
    w.Finish();
    return 1;
}

// The length passed in is ignored; the size at the head of the record decides. An answer of 1
// means that this record was good, as the results of the section reads are not tested.
int AuxPrintInfo::ReadBlock(CFile* file, int64_t)
{
    uint8_t r[kSize];
    if (!ReadFixed(file, r, kSize)) return 0;
    // Worked out before any section is read, since following a descriptor moves the file position.
    // All descriptor offsets count from here, so the block may sit anywhere in the file.
    const uint64_t base = file->GetPosition() - kSize;
    QemRead(kAux, r, *this);
    // The frame block may have been released or moved out since construction, and the section
    // needs an object to read into.
    if (!frameInfo) frameInfo = MakeFrameInfo();
    ReadBlockSection16(file, DescAt(r, 260), frameInfo.get(), base, 0);
    for (int i = 0; i < 4; ++i) ReadText(file, r, 196 + 16 * i, base, texts[static_cast<size_t>(i)]);
    return 1;
}

// --- ClickMapInfo ---

int ClickMapInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    uint8_t r[kSize];
    QemWrite(kClickMap, *this, r);
    // Set after QemWrite because the layout has no field at offset 0, yet ReadFixed demands the
    // size there.
    PutI32(r, kSize);
    file->Write(r, kSize);
    return 1;
}

int ClickMapInfo::ReadBlock(CFile* file, int64_t length)
{
    // This block has no sections behind its record, so its length must match exactly.
    if (length != kSize) return 0;
    uint8_t r[kSize];
    if (!ReadFixed(file, r, kSize)) return 0;
    QemRead(kClickMap, r, *this);
    return 1;
}

// --- ImagePrintInfo ---

ImagePrintInfo::ImagePrintInfo() : frameInfo(MakeFrameInfo()) {}

int ImagePrintInfo::WriteBlock(CFile* file)
{
    if (!file) return 0;
    uint8_t r[kSize];
    BlockWriter w(file, r, kSize);
    QemStoreFields(kImage, this, r);
    // These calls settle the order of the sections in the file, while the numbers are the fixed
    // places of their descriptors in the record.
    w.Text(140, PathName);
    w.Text(156, texts[0]);
    w.Text(172, texts[1]);
    w.Block(188, frameInfo.get());
    w.Block(204, &clickMap);
    uint8_t ext[kExtensionSize];
    QemWrite(kImageExt, *this, ext);
    // ReadBlock takes the extension only when this size matches.
    PutI32(ext, kExtensionSize);
    w.Array(220, ext, kExtensionSize, 1);
    w.Finish();
    return 1;
}

int ImagePrintInfo::ReadBlock(CFile* file, int64_t)
{
    uint8_t r[kSize];
    if (!ReadFixed(file, r, kSize)) return 0;
    const uint64_t base = file->GetPosition() - kSize;
    QemRead(kImage, r, *this);
    if (!frameInfo) frameInfo = MakeFrameInfo();
    // Sections may be read in another order than they were written, as each descriptor carries its
    // own offset.
    ReadBlockSection16(file, DescAt(r, 188), frameInfo.get(), base, 0);
    ReadText(file, r, 140, base, PathName);
    ReadText(file, r, 156, base, texts[0]);
    ReadText(file, r, 172, base, texts[1]);
    ReadBlockSection16(file, DescAt(r, 204), &clickMap, base, 0);
    uint8_t ext[kExtensionSize];
    // When the extension is absent or has another size, its fields keep the values they had and
    // the block still counts as read.
    if (ReadSection16Ex(file, DescAt(r, 220), ext, kExtensionSize, 1, base, 0) &&
        GetI32(ext) == kExtensionSize)
        QemRead(kImageExt, ext, *this);
    return 1;
}
