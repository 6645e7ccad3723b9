#pragma once
// The 120-byte record form of a layer's display record: its fields without
// the block head, as slot entries and wide-area files store them.

#include <cstdint>

#include "engine/base/qem_xml_records.h"

constexpr int kLayerDispRecordSize = 120;

void StoreLayerDispRecord(const LayerDispFields& fields, uint8_t* out);
void LoadLayerDispRecord(const uint8_t* in, LayerDispFields& fields);
