#pragma once
// The engine's system-environment settings of one project (`QemSysEnv`):
// view-scale limits, label size limits, the pick aperture, edit markers,
// the units and decimals of lengths, areas and heights, status-bar fields,
// snapping, the attribute tip, symbol size limits, the picture cache and a
// credit text drawn on the map. The project keeps one and stores it as a
// settings block (binary) or a <SystemEnvParams> element (XML); painters
// and tools read the fields directly.
//
// The binary block is a 32-byte header, a directory of 64 int32 offsets
// (0: field absent) and the field data in directory order. Every field is
// described once, with its directory index and its XML attribute name, in
// qem_sys_env.cpp.

#include <cstdint>

#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "platform/core/value_types.h"

class ZuXmlElement;
class ZuXmlWriter;

// Drawn size limits of point and node symbols (96 bytes, one directory
// entry). Painters use it only when Size reads 96.
struct SymbolSizeLimits {
    static constexpr int kSize = 96;
    int32_t Size = kSize;
    int32_t Reserved0 = 0;
    double MinSize = 0;   // mm; 0: no minimum
    double MaxSize = 0;   // mm
    int32_t MinFlag = 0;  // non-zero: smaller symbols are not drawn (else enlarged)
    int32_t MaxFlag = 0;  // non-zero: larger symbols are not drawn (else shrunk)
    uint8_t Reserved[64] = {};
};

// One entry of the unit tables: units per metre (per square metre).
struct QemUnit {
    const char16_t* name;
    double factor;
};
// Eleven length units ("(mm)" .. "(間)") and sixteen area units.
extern const QemUnit kQemLengthUnits[11];
extern const QemUnit kQemAreaUnits[16];

class QemSysEnv : public QemBlockData {
public:
    static constexpr int32_t kHeaderSize = 32;
    static constexpr int32_t kDirectoryEntries = 64;
    static constexpr int32_t kFormatCode = 0x6000;
    static constexpr int32_t kDataStart = kHeaderSize + 4 * kDirectoryEntries;

    // Every field at its default; both fonts the stand-in for the stock GUI
    // font.
    QemSysEnv();

    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    // The block as WriteBlock writes it.
    QByteArray ToBytes() const;
    // Reads a whole block from memory: 0 (every field unchanged) when the
    // header is not one or the bytes are fewer than its total.
    int FromBytes(const uint8_t* data, int64_t size);

    // Sets the length, area and Z factors from their unit texts (compared
    // without regard to case); a text no table knows keeps its factor.
    void UpdateUnitFactors();

    // <SystemEnvParams>: 0 for an element of another name.
    int ReadXml(const ZuXmlElement* element);
    int WriteXml(ZuXmlWriter* writer, int depth) const;

    // ---- fields, in declared order (directory index in brackets) ----
    int32_t CrossHair1 = 0;                   // [1] range-circle, measuring and zoom tools draw a cross-hair
    int32_t CrossHair2 = 0;                   // [2] inquiry, user-mark and route tools draw a cross-hair
    double MinTextSize = 1;                   // [3] smallest label height, mm
    double MaxTextSize = 50;                  // [4] largest label height, mm
    int32_t MinTextFix = 0;                   // [5] smaller labels drawn at MinTextSize (else not drawn)
    int32_t MaxTextFix = 0;                   // [6] larger labels drawn at MaxTextSize (else not drawn)
    SymbolSizeLimits SymbolLimits;            // [56]
    QString Separator = QStringLiteral(" ");  // [7] handed to the label painters
    int32_t AttrInqMode = 0;                  // [8] initial mode of the point-inquiry tool
    double MinScaleDenomi = 100;              // [9] a zoom shows at least this scale's extent
    double MinScaleRate = 0.0001;             // [10] stored only
    int32_t ApertureMode = 0;                 // [11] 1: the pick aperture is a circle
    int32_t DispAperture = 0;                 // [12] tools draw the aperture
    double ApertureSize = 3;                  // [13] pick aperture, mm
    int32_t RotSymbol = 1;                    // [14] symbols turn with the view
    int32_t RotText = 1;                      // [15] texts turn with the view
    // [16] edit-marker sizes, mm (16 doubles).
    double VertexMetric = 2.5;
    double ArrowMetric = 2.5;
    double NodeMetric = 2.5;
    double PntMetric = 2.5;
    double MarkerMetric5 = 2.5;
    double MarkerMetricRest[11] = {};
    // [49] edit-marker shapes (16 int32; painters test bit 0).
    int32_t VertexPattern = 0;
    int32_t ArrowPattern = 0;
    int32_t TNodePattern = 0;
    int32_t JNodePattern = 0;
    int32_t PntPattern = 0;
    int32_t MarkerPatternRest[11] = {};
    int32_t LengthDecimal = 2;                       // [17]
    int32_t LengthRound = 0;                         // [18] 0 ordinary, 1 down, 2 up
    double LengthUnit = 1;                           // [19] shown value = metres x factor
    QString LengthUnitText = QStringLiteral("(m)");  // [20]
    int32_t AreaDecimal = 2;                         // [21]
    int32_t AreaRound = 0;                           // [22]
    double AreaUnit = 1;                             // [23] shown value = m2 x factor
    QString AreaUnitText = QStringLiteral("(m2)");   // [24]
    int32_t ZDecimal = 3;                            // [52]
    int32_t ZRound = 0;                              // [53]
    double ZUnit = 1;                                // [54]
    QString ZUnitText = QStringLiteral("(m)");       // [55] key into the length units
    int32_t StatusBar1 = 1;                          // [25] coordinate kinds of the status bar
    int32_t StatusBar2 = 0;                          // [26]
    int32_t StatusBar3 = 0;                          // [39]
    int32_t StatusBar1_Decimal = 2;                  // [27]
    int32_t StatusBar2_Decimal = 2;                  // [28]
    int32_t StatusBar3_Decimal = 0;                  // [40]
    int32_t StatusBar1Zone = 0;                      // [41] stored only
    int32_t StatusBar2Zone = 0;                      // [42] plane zone of the second field (0: the data's)
    uint32_t SnapFlag = 0;                           // [29] tools' default search and snap flags
    int32_t ImageDrawMode = 1;                       // [30] stored only
    int32_t DrawAttrWnd = 0;                         // [31] stored only
    int32_t LupeWnd = 0;                             // [32] stored only
    int32_t AttrTip = 1;                             // [33] the view shows the attribute tip
    int32_t AttrTipBk = 1;                           // [34] bit 0
    int32_t AttrTipQShape = 1;                       // [34] bit 8; stored only
    int32_t Tip1 = 4;                                // [35] stored only
    int32_t Tip2 = 2;
    int32_t Tip3 = 1;
    int32_t Tip4 = 3;
    LOGFONTW TipFont;               // [47]
    COLORREF TipFontColor = 0;      // [48] read only with the tip font
    double MinViewScaleDenomi = 0;  // [37] zooming out stops here; 0: no limit
    double MaxViewScaleDenomi = 0;  // [38] zooming in stops here; 0: no limit
    int32_t Spare1 = 0;             // [43] stored only
    QString CreditText;             // [44] drawn on the map; empty: none
    // [46] bit 0 show; bit 1 box in the background colour, else bit 5 halo;
    // bit 2 only with the painter's output flag, bit 3 only without.
    int32_t CreditFlags = 0;
    int32_t CreditPosition = 1;         // [46] 0..2 bottom left/centre/right, 3..5 top
    LOGFONTW CreditFont;                // [45] height scaled by dpi / 96
    COLORREF CreditColor = 0x800000;    // [46]
    COLORREF CreditBkColor = 0xFFFFFF;  // [46]
    int32_t PictureCacheCount = 8;      // [50]
    int32_t Spare2 = 0;                 // [51] stored only
};
