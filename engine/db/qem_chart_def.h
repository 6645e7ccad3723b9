#pragma once
// The chart definition of a Chart field: which fields feed a pie or bar
// chart drawn at each element, in which colours, and how it looks. Stored
// as one block of the field record (a 552-byte head, then the field-name
// table, the field-index list and the colour list); it has no XML form.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "util/gfx/style_records.h"

class ZuXmlElement;

class QemChartDef : public QemBlockData {
public:
    static constexpr int32_t kHeadSize = 552;

    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    // 0: not drawable (kind neither 1 nor 2, no names or colours, or their
    // counts differ); 2 when every name has its field index, else 1.
    int Validate() const;
    // The chart definition has no XML form: nothing is taken.
    int ReadXml(const ZuXmlElement*) { return 0; }

    std::vector<QString> FieldNames;
    std::vector<int32_t> FieldIndexes;
    std::vector<uint32_t> Colors;  // COLORREF with alpha in bits 24-31
    int32_t ChartKind = 0;         // 1 pie, 2 bar
    int32_t ValueTransform = 0;
    double ValueOffset = 0.0;
    double ValueScale = 1.0;
    ::ScaleDispControl ScaleControl;
    double Depth = 0.0;
    double ShadeRatio = 0.7;
    int32_t OutlineOn = 0;
    int32_t OutlineColor = 0;
    double OutlineWidth = 0.2;
    int32_t PieFixedSize = 0;
    double PieStartAngle = 90.0;
    double PieTilt = 60.0;
    int32_t BarHorizontal = 0;
    int32_t spareSwitch = 1;
    int32_t BarStyle = 1;
    int32_t BarStacked = 0;
    double BarWidth = 5.0;
    double BarGap = 1.0;
};

// A field keeps its definition as the stored block: these read it (false
// for a bad head) and write it back.
bool ChartDefFromBytes(const QByteArray& bytes, QemChartDef& out);
QByteArray ChartDefToBytes(QemChartDef& def);
