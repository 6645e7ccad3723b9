/*
 * Three independent routines that carry old-format data into current objects: fixed byte offsets
 * into settings fields, one file's bytes through memory into another file, and set bits into
 * project switches. They share no state and may run in any order. None of them reports what it
 * skipped. The block decoder gets no length, so its caller must supply at least 488 bytes, the end
 * of the last field read.
 */
#include "engine/project/qem_v5_parts.h"

#include <cstring>
#include <vector>

#include <QtCore/QByteArray>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/style/qem_sys_env.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_script.h"
#include "util/core/zu_str_codepage.h"

namespace {

using QemBytes::GetI32;
using QemBytes::GetU32;

double GetF64(const uint8_t* at)
{
    // Copying byte by byte lets the value sit at an address not aligned for a double; the bytes
    // are taken in the host's order.
    double v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A NUL-terminated ANSI text of at most `size` bytes.
QString Text(const uint8_t* at, int size)
{
    // The extra zero byte ends a text that fills its whole field, such as 32 characters in a
    // 32-byte field.
    std::vector<char> text(static_cast<size_t>(size) + 1, 0);
    std::memcpy(text.data(), at, static_cast<size_t>(size));
    return ZuStr::AnsiToCString(text.data());
}

}  // namespace

void ConvertSysEnvV5(QemSysEnv& env, const uint8_t* b)
{
    env.CrossHair1 = GetI32(b + 8);
    env.DrawAttrWnd = GetI32(b + 12);
    env.MinTextSize = GetF64(b + 16);
    env.MaxTextSize = GetF64(b + 24);
    env.Separator = Text(b + 32, 32);
    env.AttrInqMode = GetI32(b + 64);
    env.MinScaleDenomi = GetF64(b + 72);
    env.MinScaleRate = GetF64(b + 80);
    env.ApertureMode = GetI32(b + 88);
    env.DispAperture = GetI32(b + 92);
    env.ApertureSize = GetF64(b + 96);
    env.RotSymbol = GetI32(b + 104);
    env.RotText = GetI32(b + 108);
    double* metrics[16] = {&env.VertexMetric, &env.ArrowMetric, &env.NodeMetric, &env.PntMetric,
                           &env.MarkerMetric5};
    // The five named metrics fill slots 0 to 4 and the array the other eleven. Slot 5 is read from
    // offset 152 and slot 15 from 232, ending at 240 where LengthDecimal starts.
    for (int i = 5; i < 16; ++i) metrics[i] = &env.MarkerMetricRest[i - 5];
    for (int i = 0; i < 16; ++i) *metrics[i] = GetF64(b + 112 + 8 * i);
    env.LengthDecimal = GetI32(b + 240);
    env.AreaDecimal = GetI32(b + 244);
    env.LengthUnitText = Text(b + 248, 32);
    env.AreaUnitText = Text(b + 280, 32);
    env.LengthUnit = GetF64(b + 312);
    env.AreaUnit = GetF64(b + 320);
    env.StatusBar1 = GetI32(b + 328);
    env.StatusBar2 = GetI32(b + 332);
    env.StatusBar1_Decimal = GetI32(b + 336);
    env.StatusBar2_Decimal = GetI32(b + 340);
    env.SnapFlag = GetU32(b + 408);
    env.ImageDrawMode = GetI32(b + 416);
    env.CrossHair2 = GetI32(b + 420);
    env.LengthRound = GetI32(b + 424);
    env.AreaRound = GetI32(b + 428);
    env.LupeWnd = GetI32(b + 432);
    env.AttrTip = GetI32(b + 436);
    env.AttrTipBk = GetI32(b + 440);
    env.Tip1 = GetI32(b + 444);
    env.Tip2 = GetI32(b + 448);
    env.Tip3 = GetI32(b + 452);
    env.Tip4 = GetI32(b + 456);
    env.MinTextFix = b[464];
    env.MaxTextFix = b[465];
    env.MinViewScaleDenomi = GetF64(b + 472);
    env.MaxViewScaleDenomi = GetF64(b + 480);
}

int ReadScriptTextV5(CFile* source, CFile* target, int* flags)
{
    if (flags) *flags = 0;
    if (!source || !target) return 0;
    // The source is read to its end before anything is written, so a read error or a refused
    // script leaves the target untouched. An empty source counts as copied.
    QByteArray bytes;
    try {
        char chunk[8192];
        for (;;) {
            const unsigned n = source->Read(chunk, sizeof chunk);
            if (n == 0) break;
            bytes.append(chunk, static_cast<qsizetype>(n));
        }
    } catch (const CFileException&) {
        return 0;
    }
    constexpr int kLead = ZuScript::kSignatureLength + 1;
    // The comparison includes the zero byte after the signature, so plain text that merely begins
    // with the same letters is still copied.
    if (bytes.size() > kLead && std::memcmp(bytes.constData(), ZuScript::kSignature, kLead) == 0) return 0;
    try {
        if (!bytes.isEmpty()) target->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}

void ApplyScriptEventsV5(QemBase& project, const uint32_t* bitSet, int words)
{
    if (!bitSet) return;
    for (int event = 1; event <= 29; ++event) {
        if (event > 3 && event < 8) continue;
        const int word = event / 32;
        // Event 8 tests bit 8 of word 0, mask 0x100. A clear bit leaves the project's value as it
        // was, and the word test keeps the read inside the array.
        if (word < words && ((bitSet[word] >> (event % 32)) & 1u)) project.SetScriptValue(event, 1);
    }
}
