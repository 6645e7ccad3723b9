#pragma once
// The in-memory records of line-symbol definition lists: a list (SYMLIST)
// of symbols (SYMDEF), each a small program of parts (PART) that a symbol
// runner executes along a line, at a point or over an area, and the user
// figures (USRPHASE) that a USR part draws. Lengths, widths and points are
// millimetres on paper. Plain data: the definition reader fills them, the
// runners and the drawing read them.
//
// Layers, legends and the renderer name a symbol by a packed reference:
// bits 28-30 the list type, bits 20-27 the list key, bits 0-19 the symbol
// number matched against a SYMDEF's ATTR.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

#include "util/core/zu_types.h"

constexpr int32_t kSymbolTypeMask = 0x70000000;
constexpr int32_t kSymbolTypeLine = 0x10000000;
constexpr int32_t kSymbolTypePoint = 0x20000000;
constexpr int32_t kSymbolTypeArea = 0x40000000;

// True for a style code that names a line symbol rather than an ordinary
// pen, brush or point style.
inline bool IsSymbolRef(int32_t ref) { return (ref & kSymbolTypeMask) != 0; }

// Splits a reference (each out-argument optional); true when the type bits
// and the key are both non-zero.
bool DecodeSymbolRef(int32_t ref, int32_t* typeBits, int32_t* key, int32_t* number);
int32_t MakeSymbolRef(int32_t typeBits, int32_t key, int32_t number);

struct PART {
    int32_t Code = 0;  // function code; the meaning depends on the list's TYPE
    int32_t FLAG = 0;  // bit 2: the part's shapes are mask shapes
    std::array<double, 6> Values{};
};

struct SLINE {
    int32_t DIR = 0;  // 1 right, 2 centre, 3 left, 4 right and left
    double LEN = 0;   // offset of the stroke from the line
    int32_t DRAWMODE = 0;
    int32_t CHK_F = 0;
    std::vector<PART> Parts;                       // the stroke's part pool
    std::vector<int32_t> STP, EDP, RPT, LIN, ETC;  // indices into Parts
    double RPT_LEN = 0;
    double STP_LEN = 0;
    double EDP_LEN = 0;
};

// The bits of SLINE::DRAWMODE: how a stroke's parts are laid along the line.
namespace SymbolDrawMode {
constexpr int32_t kBp = 0x01;
constexpr int32_t kKahen = 0x02;
constexpr int32_t kKoteiS = 0x04;
constexpr int32_t kKoteiC = 0x08;
constexpr int32_t kKoteiE = 0x10;
constexpr int32_t kYohaku = 0x20;
constexpr int32_t kCalc = 0x40;
constexpr int32_t kToEnd = 0x80;
constexpr int32_t kKotei = kKoteiS | kKoteiC | kKoteiE;
}  // namespace SymbolDrawMode

struct SYMDEF {
    int32_t ID = 0;  // 1: found by an ordinary lookup
    int32_t ATTR = 0;
    QByteArray NAME;  // system code page
    int32_t DRAWCOLOR = 0;
    int32_t MASKCOLOR = 0;
    std::vector<SLINE> Strokes;  // line symbols
    std::vector<PART> Parts;     // point and area symbols
    FRect RECT;                  // frame of a point or area symbol
    _FPOINT DXY;                 // tiling steps of an area symbol
    int32_t MATMODE = 0;
    int32_t MASKMODE = 0;
    std::array<double, 2> MASKWIDTH{};
};

struct USRLINE {
    double W = 0;
    std::vector<_FPOINT> Points;
};

struct USRCIRCLE {
    double W = 0;
    double L = 0;
    std::vector<_FPOINT> Points;
};

struct USRPHASE {
    int32_t ID = 0;
    std::vector<USRLINE> Lines;
    std::vector<USRCIRCLE> Circles;
};

struct SYMLIST {
    int32_t ID = 0;
    QByteArray TITLE;  // system code page, at most 41 bytes
    int32_t KEY = 0;
    int32_t EDIT = 0;
    int32_t TYPE = 0;  // exactly one of the type bits
    int32_t TIME = 0;
    std::vector<SYMDEF> Symdefs;
    std::vector<USRPHASE> UserPhases;
};

// The SYMDEF exists and either every symbol is accepted or its ID is 1.
bool IsSymdefUsable(const SYMDEF* def, bool acceptAll);

// First USRPHASE of the array whose ID matches; null when none.
const USRPHASE* FindUserPhase(int32_t count, const USRPHASE* phases, int32_t id);
const USRPHASE* FindUserPhase(const SYMLIST* list, int32_t id);

// ---- the functions a PART calls ----
// The same code means different functions in line lists and in point and
// area lists; a list's TYPE chooses the table for every part it holds.

// Function codes of line lists ("ARC").
enum LinePartCode : int32_t {
    kLineNew = -1,
    kLineSpc = 1,
    kLineCtp = 2,
    kLineStp = 3,
    kLineEdp = 4,
    kLineNsp = 6,
    kLineRpt = 8,
    kLineEnd = 9,
    kLineChk = 10,
    kLineLin = 11,
    kLineVln = 12,
    kLineCrs = 13,
    kLineCir = 14,
    kLineTri = 15,
    kLineBox = 16,
    kLineSwv = 17,
    kLineVwv = 18,
    kLineArc = 19,
    kLineUsr = 20,
    kLineNln = 21,
};

// Function codes of point and area lists ("PNT", "POL").
enum FigurePartCode : int32_t {
    kFigureNew = -1,
    kFigureOff = 1,
    kFigureLin = 11,
    kFigureCir = 14,
    kFigureTri = 15,
    kFigureBox = 16,
    kFigureSwv = 17,
    kFigureVwv = 18,
    kFigureArc = 19,
    kFigureUsr = 20,
    kFigureCln = 21,
    kFigureTln = 22,
    kFigureBln = 23,
    kFigureElp = 24,
};

struct SymbolFunction {
    int32_t Code;
    const char* Word;  // upper case, matched exactly
    int ValueCount;
    std::array<const char*, 6> ValueNames;  // the PART's value slots in order
};

// The table of a list type: line lists, or point and area lists; empty for
// any other value.
std::span<const SymbolFunction> SymbolFunctionTable(int32_t listType);
// The function of a word (exact case) or of a code in the table of a list
// type; null when the table has none.
const SymbolFunction* FindSymbolFunction(int32_t listType, QStringView word);
const SymbolFunction* FindSymbolFunction(int32_t listType, int32_t code);

// "ARC", "PNT", "POL" for the type bits (null for another value), and back
// (exact case; 0 for another word).
const char* SymbolTypeWord(int32_t typeBits);
int32_t SymbolTypeFromWord(QStringView word);
