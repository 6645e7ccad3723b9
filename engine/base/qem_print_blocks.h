#pragma once
// Settings blocks of print layouts that this layer stores without giving
// their values a meaning (the printing and image-output code does): the
// auxiliary print settings, the print-to-image settings and its click-map
// part. View positions are kept as their 40 raw bytes.
//
// The nested print-frame settings belong to the printing subsystem; until
// it installs its block class (SetFrameInfoMaker) a nested frame block is
// carried through as the bytes read.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"

using QemViewPosBytes = std::array<uint8_t, 40>;

// A block kept as the bytes read: written back unchanged.
class QemRawBlock : public QemBlockData {
public:
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    QByteArray bytes;
};

// The print-frame block nested in print settings.
using QemFrameInfoMaker = std::function<std::unique_ptr<QemBlockData>()>;
void SetFrameInfoMaker(QemFrameInfoMaker maker);
std::unique_ptr<QemBlockData> MakeFrameInfo();

class AuxPrintInfo : public QemBlockData {
public:
    static constexpr int32_t kSize = 772;
    AuxPrintInfo();
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    std::array<double, 7> values{2500.0, 800.0, 600.0, 800.0, 600.0, 800.0, 600.0};
    std::array<int32_t, 6> ints{1, 0, 0, 400, 0, 0};
    QemViewPosBytes view1{};
    std::array<int32_t, 2> pair1{0, 0};
    QemViewPosBytes view2{};
    std::array<int32_t, 2> pair2{1, 0};
    int32_t value192 = 0;
    int32_t value452 = 0;
    std::array<QString, 4> texts;
    std::unique_ptr<QemBlockData> frameInfo;
};

class ClickMapInfo : public QemBlockData {
public:
    static constexpr int32_t kSize = 128;
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    int32_t value1 = 0;
    int32_t value2 = 0;
    std::array<int32_t, 12> values{0, 0, 1, 0, 5, 5, 0, 5, 0, 0, 0, 0};
};

class ImagePrintInfo : public QemBlockData {
public:
    static constexpr int32_t kSize = 652;
    static constexpr int32_t kExtensionSize = 96;
    ImagePrintInfo();
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    int32_t SizeX = 800;
    int32_t SizeY = 600;
    int32_t Bits = 1;
    int32_t DPI = 96;
    int32_t iFileMode = 0;
    int32_t value36 = 0;
    QemViewPosBytes view1{};
    std::array<int32_t, 2> pair1{0, 0};
    QemViewPosBytes view2{};
    std::array<int32_t, 2> pair2{1, 0};
    QString PathName;
    std::array<QString, 2> texts;
    std::unique_ptr<QemBlockData> frameInfo;
    ClickMapInfo clickMap;
    // Extension record.
    int32_t GeoTiffUDef = 0;
    int32_t CompressMode = 0;
    int32_t ECWRatio = 20;
    int32_t JpegQ = 92;
    int32_t RezCompMode = 0;
    uint32_t TpColor = 0xC0C0C0;  // 0x00BBGGRR
    int32_t bTpColor = 0;
    int32_t WorldFile = 0;
};
