#include "engine/base/qem_scale_range.h"

#include <cmath>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_control_point.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

bool ScaleDispIsVisibleAt(const ScaleDispControl& r, double d)
{
    if (r.Ctrl == 0 || d <= 0) return true;
    if (d >= 10)
        d = std::round(d);
    else if (d >= 1)
        d = std::round(d * 10) / 10;
    const double minDenomi = r.MinDenomi;
    const double maxDenomi = r.MaxDenomi;
    const bool aboveLower = maxDenomi <= 0 || d + 1e-6 >= maxDenomi;
    const bool belowUpper = minDenomi <= 0 || minDenomi >= d - 1e-6;
    return aboveLower && belowUpper;
}

constexpr QemField kScaleDispControlFields[] = {
    QemF<&ScaleDispControl::Ctrl>("Ctrl", 0),
    QemF<&ScaleDispControl::MinDenomi>("MinDenomi", 4).Xml(QemXml::Double),
    QemF<&ScaleDispControl::MaxDenomi>("MaxDenomi", 8).Xml(QemXml::Double),
};
constexpr QemLayout<ScaleDispControl> kScaleDispControlFile{"ScaleDispControl", 12, kScaleDispControlFields};

namespace {
constexpr const char* kScaleDispNames = "Ctrl MinDenomi MaxDenomi";
}

void WriteScaleDispControlXml(ZuXmlWriter* writer, int indent, const ScaleDispControl& r)
{
    if (!writer) return;
    writer->Printf(indent, u"<ScaleDispControl%s/>",
                   QemXmlAttributes(kScaleDispControlFile, r, kScaleDispNames));
}

int ReadScaleDispControlXml(const ZuXmlElement* element, ScaleDispControl* record)
{
    if (!record) return 0;
    *record = ScaleDispControl();
    return QemReadXml(kScaleDispControlFile, element, *record, {kScaleDispNames}) == 7 ? 1 : 0;
}

void BitMaskInfo::Init(uint8_t mask)
{
    BitMask = mask;
    BitMaskC = 0;
    Colors.fill(0);
}

int BitMaskInfo::WriteBlock(CFile* file) const
{
    if (!file) return 0;
    uint8_t block[kBlockSize] = {};
    PutI32(block, kBlockSize);
    block[16] = BitMask;
    block[17] = BitMaskC;
    for (size_t i = 0; i < Colors.size(); ++i) PutU32(block + 20 + 4 * i, Colors[i]);
    file->Write(block, kBlockSize);
    return 1;
}

int BitMaskInfo::ReadBlock(CFile* file, int64_t size)
{
    if (!file || size != kBlockSize) return 0;
    uint8_t block[kBlockSize];
    unsigned got = 0;
    try {
        got = file->Read(block, kBlockSize);
    } catch (const CFileException&) {
        return 0;
    }
    if (got != kBlockSize || GetI32(block) != kBlockSize) return 0;
    BitMask = block[16];
    BitMaskC = block[17];
    for (size_t i = 0; i < Colors.size(); ++i) Colors[i] = GetU32(block + 20 + 4 * i);
    return 1;
}

int FitHelmertFromControlPoints(const _BPOS* points, int count, ZuFitResult* result, FPointArray* residuals,
                                int flags)
{
    if (!points || count < 0) return 0;
    FPointVector source(static_cast<size_t>(count)), target(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        source[static_cast<size_t>(i)] = points[i].P;
        source[static_cast<size_t>(i)].z = points[i].W;
        target[static_cast<size_t>(i)] = points[i].R;
    }
    ZuFitResult local;
    return ZuGeom::FitHelmert(source, target, result ? *result : local, residuals, flags) ? 1 : 0;
}
