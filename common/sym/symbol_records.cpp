/*
 * Packs and unpacks symbol references, finds user figures by ID, and maps list types and part
 * functions between their codes and their words. The two constant tables at the centre are reached
 * through SymbolFunctionTable, so both FindSymbolFunction overloads choose the table by list type
 * in the same way. Nothing here keeps changing state, and failed lookups answer with null, zero or
 * an empty span.
 */
#include "common/sym/symbol_records.h"

bool DecodeSymbolRef(int32_t ref, int32_t* typeBits, int32_t* key, int32_t* number)
{
    // Bit 31 lies outside the mask, so it never reaches the type. For example, 0x10500007 gives
    // the line type, key 5 and number 7.
    const int32_t t = ref & kSymbolTypeMask;
    const int32_t k = (ref >> 20) & 0xFF;
    // The outputs are written even when the result is false, so a caller must test the result
    // before using them.
    if (typeBits) *typeBits = t;
    if (key) *key = k;
    if (number) *number = ref & 0xFFFFF;
    return t != 0 && k != 0;
}

int32_t MakeSymbolRef(int32_t typeBits, int32_t key, int32_t number)
{
    // Each field is cut to its width so that it cannot spill into its neighbour. A key of 256
    // therefore becomes 0, and DecodeSymbolRef then rejects the reference.
    return (typeBits & kSymbolTypeMask) | ((key & 0xFF) << 20) | (number & 0xFFFFF);
}

bool IsSymdefUsable(const SYMDEF* def, bool acceptAll) { return def && (acceptAll || def->ID == 1); }

const USRPHASE* FindUserPhase(int32_t count, const USRPHASE* phases, int32_t id)
{
    if (!phases) return nullptr;
    // A zero or negative count skips the loop, and with duplicate IDs the earliest entry wins. The
    // result points into the caller's array and lasts only as long as that does.
    for (int32_t i = 0; i < count; ++i)
        if (phases[i].ID == id) return &phases[i];
    return nullptr;
}

const USRPHASE* FindUserPhase(const SYMLIST* list, int32_t id)
{
    if (!list) return nullptr;
    return FindUserPhase(int32_t(list->UserPhases.size()), list->UserPhases.data(), id);
}

namespace {

// ValueCount must equal the number of names given, as the unused slots of the six stay null.
constexpr SymbolFunction kLineFunctions[] = {
    {kLineNew, "NEW", 0, {}},
    {kLineSpc, "SPC", 1, {"L"}},
    {kLineCtp, "CTP", 1, {"L"}},
    {kLineStp, "STP", 1, {"L"}},
    {kLineEdp, "EDP", 1, {"L"}},
    {kLineNsp, "NSP", 0, {}},
    {kLineRpt, "RPT", 0, {}},
    {kLineEnd, "END", 0, {}},
    {kLineChk, "CHK", 3, {"LN", "PN", "CN"}},
    {kLineLin, "LIN", 2, {"W", "L"}},
    {kLineVln, "VLN", 4, {"W", "L", "ANG", "POS"}},
    {kLineCrs, "CRS", 4, {"HL", "VL", "W", "ANG"}},
    {kLineCir, "CIR", 2, {"RL", "W"}},
    {kLineTri, "TRI", 5, {"HL", "VL", "W", "ANG", "FLAG2"}},
    {kLineBox, "BOX", 5, {"HL", "VL", "W", "ANG", "FLAG2"}},
    {kLineSwv, "SWV", 5, {"VL", "CICLE", "HL", "W", "SANG"}},
    {kLineVwv, "VWV", 5, {"VL", "CICLE", "HL", "W", "SANG"}},
    {kLineArc, "ARC", 4, {"L", "W", "SANG", "EANG"}},
    {kLineUsr, "USR", 1, {"SEC"}},
    {kLineNln, "NLN", 3, {"W", "L", "DIR"}},
};

// Codes shared with the line table can differ in meaning and values: 21 is CLN here but NLN there,
// and TRI takes four values here but five there.
constexpr SymbolFunction kFigureFunctions[] = {
    {kFigureNew, "NEW", 0, {}},
    {kFigureOff, "OFF", 2, {"XOFF", "YOFF"}},
    {kFigureLin, "LIN", 3, {"W", "L", "ANG"}},
    {kFigureCir, "CIR", 2, {"RL", "W"}},
    {kFigureTri, "TRI", 4, {"HL", "VL", "W", "ANG"}},
    {kFigureBox, "BOX", 4, {"HL", "VL", "W", "ANG"}},
    {kFigureSwv, "SWV", 6, {"VL", "CICLE", "HL", "W", "SANG", "ANG"}},
    {kFigureVwv, "VWV", 6, {"VL", "CICLE", "HL", "W", "SANG", "ANG"}},
    {kFigureArc, "ARC", 4, {"L", "W", "SANG", "EANG"}},
    {kFigureUsr, "USR", 1, {"SEC"}},
    {kFigureCln, "CLN", 5, {"RL", "W", "L", "DANG", "SANG"}},
    {kFigureTln, "TLN", 5, {"HL", "VL", "W", "L", "ANG"}},
    {kFigureBln, "BLN", 5, {"HL", "VL", "W", "L", "ANG"}},
    {kFigureElp, "ELP", 6, {"VL", "L", "W", "SANG", "EANG", "ANG"}},
};

}  // namespace

std::span<const SymbolFunction> SymbolFunctionTable(int32_t listType)
{
    // The whole value is compared, so a list type with two type bits set gets the empty table, and
    // lookups in it find nothing.
    switch (listType) {
        case kSymbolTypeLine:
            return kLineFunctions;
        case kSymbolTypePoint:
        case kSymbolTypeArea:
            return kFigureFunctions;
        default:
            return {};
    }
}

const SymbolFunction* FindSymbolFunction(int32_t listType, QStringView word)
{
    for (const SymbolFunction& f : SymbolFunctionTable(listType))
        if (word == QLatin1StringView(f.Word)) return &f;
    return nullptr;
}

const SymbolFunction* FindSymbolFunction(int32_t listType, int32_t code)
{
    for (const SymbolFunction& f : SymbolFunctionTable(listType))
        if (f.Code == code) return &f;
    return nullptr;
}

const char* SymbolTypeWord(int32_t typeBits)
{
    switch (typeBits) {
        case kSymbolTypeLine:
            return "ARC";
        case kSymbolTypePoint:
            return "PNT";
        case kSymbolTypeArea:
            return "POL";
        default:
            return nullptr;
    }
}

int32_t SymbolTypeFromWord(QStringView word)
{
    if (word == u"ARC") return kSymbolTypeLine;
    if (word == u"PNT") return kSymbolTypePoint;
    if (word == u"POL") return kSymbolTypeArea;
    // Zero is no type bit, so a reference made from it fails to decode.
    return 0;
}
