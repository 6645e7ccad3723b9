/*
 * Copies a layer's display fields to and from fixed byte images through tables that pair a member
 * with its byte offset. Storing and loading the 120-byte form share one table, so the two
 * directions cannot drift apart. The 152-byte form is only read, and its label font goes through a
 * separate ANSI-to-wide conversion.
 */
#include "engine/layer/layer_disp_record.h"

#include <cstring>

#include "engine/base/qem_log_font.h"
#include "engine/base/qem_record.h"
#include "util/core/zu_str_codepage.h"

namespace {

// A LOGFONTW takes 92 bytes, so the font at 28 ends exactly at 120, the record size.
constexpr QemField kFields[] = {
    QemF<&LayerDispFields::LDShape>("LDShape", 0),       QemF<&LayerDispFields::LDAttrib>("LDAttrib", 8),
    QemF<&LayerDispFields::Horzontal>("Horzontal", 16),  QemF<&LayerDispFields::SizeFix>("SizeFix", 17),
    QemF<&LayerDispFields::NoGdiplus>("NoGdiplus", 18),  QemF<&LayerDispFields::NoMark>("NoMark", 19),
    QemF<&LayerDispFields::Spare>("Spare", 20),          QemF<&LayerDispFields::FontColor>("Color", 24),
    QemF<&LayerDispFields::Font>("Font", 28, kLogFontW),
};
constexpr QemLayout<LayerDispFields> kRecord{"LayerDispRecord", kLayerDispRecordSize, kFields};

// Byte 18 and the 64 bytes behind the colour are not read.
constexpr QemField kOldFields[] = {
    QemF<&LayerDispFields::LDShape>("LDShape", 0),      QemF<&LayerDispFields::LDAttrib>("LDAttrib", 8),
    QemF<&LayerDispFields::Horzontal>("Horzontal", 16), QemF<&LayerDispFields::SizeFix>("SizeFix", 17),
    QemF<&LayerDispFields::NoMark>("NoMark", 19),       QemF<&LayerDispFields::Spare>("Spare", 20),
    QemF<&LayerDispFields::FontColor>("Color", 84),
};
constexpr QemLayout<LayerDispFields> kOldRecord{"OldLayerDispRecord", kOldLayerDispRecordSize, kOldFields};
// A LOGFONTA takes 60 bytes: 24 + 60 = 84, where the colour stands.
constexpr int kOldFontAt = 24;

}  // namespace

void StoreLayerDispRecord(const LayerDispFields& fields, uint8_t* out)
{
    // The whole record is cleared first, so `out` must hold all 120 bytes.
    std::memset(out, 0, kLayerDispRecordSize);
    QemWrite(kRecord, fields, out);
}

void LoadLayerDispRecord(const uint8_t* in, LayerDispFields& fields) { QemRead(kRecord, in, fields); }

void ConvertOldLayerDisp(LayerDispFields& target, const uint8_t* record)
{
    // The older record has no such switch: the target keeps its own.
    const auto noGdiplus = target.NoGdiplus;
    target = LayerDispFields();
    target.NoGdiplus = noGdiplus;
    QemRead(kOldRecord, record, target);
    // The table copies fields as they are, so the narrow font is read by itself and then widened.
    LOGFONTA font{};
    QemRead(kLogFontA, record + kOldFontAt, font);
    LogFontAToW(&font, &target.Font);
}
