#include "engine/layer/layer_disp.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_log_font.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"
#include "util/core/zu_sys_api.h"

using namespace QemBytes;

namespace {

constexpr QemField kLayerDispFields[] = {
    QemF<&LayerDispFields::LDShape>("LDShape", 16),
    QemF<&LayerDispFields::LDAttrib>("LDAttrib", 24),
    QemF<&LayerDispFields::Horzontal>("Horzontal", 32),
    QemF<&LayerDispFields::SizeFix>("SizeFix", 33),
    QemF<&LayerDispFields::NoGdiplus>("NoGdiplus", 34),
    QemF<&LayerDispFields::NoMark>("NoMark", 35),
    QemF<&LayerDispFields::Spare>("Spare", 36),
    QemF<&LayerDispFields::FontColor>("Color", 40).Xml(QemXml::Colour),
    QemF<&LayerDispFields::Font>("Font", 44, kLogFontW),
};

constexpr QemField kLayerBkImageFields[] = {
    QemF<&LayerBkImage::Disp>("Disp", 16),
    QemF<&LayerBkImage::Level>("Level", 17),
    QemF<&LayerBkImage::UseColorTP>("UseColorTP", 18),
    QemF<&LayerBkImage::Preview>("Preview", 19).Default(1),
    // 20: the bit-mask settings' first byte, a member of a member.
    QemF<&LayerBkImage::UseAlpha>("UseAlpha", 21),
    QemF<&LayerBkImage::Alpha>("Alpha", 22).As(QemStore::U8),
    QemF<&LayerBkImage::Embedded>("Embedded", 23).As(QemStore::U8),
    QemF<&LayerBkImage::Color>("Color", 24).Xml(QemXml::Colour).Default(0x808080),
    QemF<&LayerBkImage::ColorTP>("ColorTP", 28).Xml(QemXml::Colour).Default(0xFFFFFF),
    QemF<&LayerBkImage::Switch1>("Switch1", 32).Default(1),
    QemF<&LayerBkImage::Switch2>("Switch2", 33),
    QemF<&LayerBkImage::Value>("Value", 36),
};

constexpr int kBitMaskOffset = 20;
constexpr int kMaskLength = 64;
constexpr int kMaskPresent = 68;
constexpr int kMaskPlace = 72;

template <size_t N>
unsigned ReadUpTo(CFile* file, uint8_t (&buffer)[N])
{
    try {
        return file->Read(buffer, N);
    } catch (const CFileException&) {
        return 0;
    }
}

}  // namespace

constexpr QemLayout<LayerDispFields> kLayerDispBlock{"LayerDisp", LayerDisp::kBlockSize, kLayerDispFields};
constexpr QemLayout<LayerBkImage> kLayerBkImageHead{"LayerImage", LayerBkImage::kHeadSize,
                                                    kLayerBkImageFields};

LayerDisp::LayerDisp() { ZuSys::GetDefaultGuiFont(Font); }

void LayerDisp::ToBlock(uint8_t* block) const
{
    QemWrite(kLayerDispBlock, Fields(), block);
    PutI32(block, kBlockSize);
}

int LayerDisp::FromBlock(const uint8_t* block, int64_t size)
{
    if (!block || size != kBlockSize || GetI32(block) != kBlockSize) return 0;
    QemRead(kLayerDispBlock, block, static_cast<LayerDispFields&>(*this));
    return 1;
}

int LayerDisp::WriteBlock(CFile* file)
{
    if (!file) return 0;
    uint8_t block[kBlockSize];
    ToBlock(block);
    file->Write(block, kBlockSize);
    return 1;
}

int LayerDisp::ReadBlock(CFile* file, int64_t)
{
    if (!file) return 0;
    uint8_t block[kBlockSize];
    return FromBlock(block, ReadUpTo(file, block));
}

bool LayerDisp::IsEqual(const LayerDisp& o) const
{
    return LDShape == o.LDShape && LDAttrib == o.LDAttrib && Spare == o.Spare && Horzontal == o.Horzontal &&
           SizeFix == o.SizeFix && NoGdiplus == o.NoGdiplus && NoMark == o.NoMark &&
           FontColor == o.FontColor && std::memcmp(&Font, &o.Font, sizeof(LOGFONTW)) == 0;
}

void LayerBkImage::Reset()
{
    ImagePath.clear();
    QemDefaults(kLayerBkImageHead, *this);
    BitMask.Init(0);
}

void LayerBkImage::SetAlpha(int alpha) { Alpha = std::clamp(alpha, 0, 255); }

int LayerBkImage::WriteBlock(CFile* file)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    LayerBkImage stored = *this;
    stored.SetAlpha(Alpha);
    uint8_t head[kHeadSize];
    QemWrite(kLayerBkImageHead, stored, head);
    PutI32(head, kHeadSize);
    head[kBitMaskOffset] = BitMask.BitMask;
    file->Write(head, kHeadSize);
    WriteStringData(file, ImagePath, 0);
    const uint64_t maskAt = file->GetPosition();
    BitMask.WriteBlock(file);
    const uint64_t end = file->GetPosition();
    PutI32(head + kMaskLength, static_cast<int32_t>(end - maskAt));
    PutI32(head + kMaskPresent, 1);
    PutI64(head + kMaskPlace, static_cast<int64_t>(maskAt - start));
    WriteBack(file, start, head, kHeadSize);
    return 1;
}

int LayerBkImage::ReadBlock(CFile* file, int64_t)
{
    if (!file) return 0;
    uint64_t start = 0;
    try {
        start = file->GetPosition();
    } catch (const CFileException&) {
        return 0;
    }
    uint8_t head[kHeadSize];
    if (ReadUpTo(file, head) != kHeadSize || GetI32(head) != kHeadSize) return 0;
    QemRead(kLayerBkImageHead, head, *this);
    BitMask.BitMask = head[kBitMaskOffset];
    ReadStringData(file, ImagePath, 0);
    const int64_t place = GetI64(head + kMaskPlace);
    if (GetI32(head + kMaskPresent) == 1 && place >= kHeadSize && place < (int64_t{1} << 40)) {
        try {
            if (file->Seek(static_cast<int64_t>(start) + place, CFile::begin) != CFile::kSeekFailed)
                BitMask.ReadBlock(file, GetI32(head + kMaskLength));
        } catch (const CFileException&) {
        }
    }
    return 1;
}
