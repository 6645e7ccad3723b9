#pragma once
// The 120-byte record form of a layer's display record: its fields without
// the block head, as slot entries and wide-area files store them.

#include <cstdint>

#include "engine/base/qem_xml_records.h"

constexpr int kLayerDispRecordSize = 120;

void StoreLayerDispRecord(const LayerDispFields& fields, uint8_t* out);
void LoadLayerDispRecord(const uint8_t* in, LayerDispFields& fields);

// The 152-byte display record of the older forms: the same switches, the
// label font as a LOGFONTA in the ANSI code page, the font colour behind it.
constexpr int kOldLayerDispRecordSize = 152;
void ConvertOldLayerDisp(LayerDispFields& target, const uint8_t* record);

class LayerBkImage;
// The 748-byte background-image record of the older layer forms: path in
// the ANSI code page, switches, colours, the embedded switch and alpha; the
// alpha switch and bit-mask settings keep their values.
void ConvertOldBkImage(LayerBkImage& target, const uint8_t* record);
