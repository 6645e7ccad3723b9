#pragma once
// A layer's display records: per element kind two LayerDisp blocks (BK 0
// and BK 1) saying which parts of an element and of its attributes the
// painters draw and with which label font, and one LayerBkImage naming the
// raster image drawn with the layer. Both are self-sized settings blocks
// embedded in the layer's binary form.

#include <cstdint>

#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_xml_records.h"
#include "platform/core/value_types.h"

class CFile;

// One display record. Its fields are the plain image (LayerDispFields)
// that the XML form and the renderer use, so converting is a copy.
class LayerDisp : public QemBlockData, public LayerDispFields {
public:
    static constexpr int kBlockSize = 184;

    // Everything 0, the font the system's default GUI font.
    LayerDisp();
    explicit LayerDisp(const LayerDispFields& fields) : LayerDispFields(fields) {}
    LayerDisp(const LayerDisp&) = default;
    LayerDisp& operator=(const LayerDisp&) = default;

    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    // The block's bytes. FromBlock: 1, or 0 (record unchanged) unless
    // `size` is 184 and the block begins with 184.
    void ToBlock(uint8_t* block) const;
    int FromBlock(const uint8_t* block, int64_t size);

    void CopyFrom(const LayerDisp& other) { *this = other; }
    // Shapes, attributes, options, spare bytes, font colour and font bytes.
    bool IsEqual(const LayerDisp& other) const;
    const LayerDispFields& Fields() const { return *this; }
    void SetFields(const LayerDispFields& fields) { static_cast<LayerDispFields&>(*this) = fields; }
};

extern const QemLayout<LayerDispFields> kLayerDispBlock;

// The layer's background-image record.
class LayerBkImage : public QemBlockData {
public:
    static constexpr int kHeadSize = 80;

    LayerBkImage() { Reset(); }
    LayerBkImage(const LayerBkImage&) = default;
    LayerBkImage& operator=(const LayerBkImage&) = default;

    void Reset();
    // Head, path, bit-mask block; the head is written twice so that it can
    // name the bit-mask block's place. Raises the file's exceptions.
    int WriteBlock(CFile* file) override;
    // 1 read; 0 for a short or foreign head (fields copied only after the
    // head passed). A damaged path or bit-mask block leaves those parts at
    // what they were.
    int ReadBlock(CFile* file, int64_t length) override;
    void CopyFrom(const LayerBkImage& other) { *this = other; }

    // The alpha value as stored: its block keeps one byte, so values are
    // kept within 0..255.
    void SetAlpha(int alpha);

    QString ImagePath;
    uint8_t Disp = 0;
    uint8_t Level = 0;
    uint8_t UseColorTP = 0;  // 1: ColorTP applies
    uint8_t Preview = 1;
    uint8_t UseAlpha = 0;  // 1: Alpha applies
    COLORREF Color = 0x808080;
    COLORREF ColorTP = 0xFFFFFF;
    int32_t Embedded = 0;  // 1: the image is stored inside the layer's files
    int32_t Alpha = 0;
    BitMaskInfo BitMask;
    uint8_t Switch1 = 1;  // two switches and a value kept in the block only
    uint8_t Switch2 = 0;
    int32_t Value = 0;
};

extern const QemLayout<LayerBkImage> kLayerBkImageHead;
