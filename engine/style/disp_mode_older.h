#pragma once
// The conversions of the older display-mode forms (versions 5 and 4), also
// used where other old files embed their records. Texts are code page 932.

#include <array>
#include <cstdint>
#include <vector>

struct DispModeParams;
class LayerDispField;
class LayerDispMode;

// A current parameter record from a 520-byte version 5 one: the switches,
// the first grid and both element display tables; everything newer 0, the
// record's version 6.
void ConvertOldParams(DispModeParams& target, const uint8_t* source);
// Appends a field for each 272-byte entry.
void ConvertOldFieldEntries(std::vector<LayerDispField>& list, const uint8_t* entries, int32_t count);
// Fills an entry from a 2796-byte version 5 layer record and the field
// entries of kinds 0..3 behind it.
void ConvertOldLayerRecord(LayerDispMode& entry, const uint8_t* record,
                           const std::array<std::vector<uint8_t>, 4>& fields);
// The older readers behind the current ones (start-up, with the style
// library's services).
void InstallDispModeOlderForms();
