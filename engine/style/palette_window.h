#pragma once
// The palette window's settings kept with each set of drawing parameters
// (`PaletteWindow`, 552 bytes stored byte for byte), the references of its
// palette list (`StyleRef`), and the stored form of a LOGFONTW that the
// window block and the engine settings share.

#include <cstdint>

#include "engine/base/qem_record.h"
#include "platform/core/value_types.h"

// One int32: a table position in bits 0-23 and one kind bit naming the table.
namespace StyleRef {

constexpr int32_t kPen = 0x1000000;
constexpr int32_t kBrush = 0x2000000;
constexpr int32_t kPntPat = 0x4000000;
constexpr int32_t kArcArrow = 0x8000000;
constexpr int32_t kTextBox = 0x10000000;
constexpr int32_t kPositionMask = 0xFFFFFF;
constexpr uint32_t kKindMask = 0xFF000000u;
// The five kind bits in table order (pen, brush, point pattern, arrow, box).
constexpr int32_t kKinds[5] = {kPen, kBrush, kPntPat, kArcArrow, kTextBox};

constexpr int32_t MakePen(int32_t position) { return position | kPen; }
constexpr int32_t MakeBrush(int32_t position) { return position | kBrush; }
constexpr int32_t MakePntPat(int32_t position) { return position | kPntPat; }
constexpr int32_t MakeArcArrow(int32_t position) { return position | kArcArrow; }
constexpr int32_t MakeTextBox(int32_t position) { return position | kTextBox; }
constexpr int32_t Kind(int32_t ref) { return static_cast<int32_t>(static_cast<uint32_t>(ref) & kKindMask); }
constexpr int32_t Position(int32_t ref) { return ref & kPositionMask; }
constexpr int32_t Index(int32_t ref) { return Position(ref); }
// Kind tests by bit, as the palette list resolves them (pen first).
constexpr bool IsPen(int32_t ref) { return (ref & kPen) != 0; }
constexpr bool IsBrush(int32_t ref) { return (ref & kBrush) != 0; }
constexpr bool IsPntPat(int32_t ref) { return (ref & kPntPat) != 0; }
constexpr bool IsArcArrow(int32_t ref) { return (ref & kArcArrow) != 0; }
constexpr bool IsTextBox(int32_t ref) { return (ref & kTextBox) != 0; }

}  // namespace StyleRef

// The stand-in for the stock GUI font at 96 dpi: the desktop's interface
// font when there is a desktop, else "MS UI Gothic" at -12 pixels (the
// painters map Japanese face names to installed fonts).
LOGFONTW StyleDefaultGuiFont();

struct PaletteWindow {
    static constexpr int kSize = 552;

    int32_t Size = kSize;  // a block whose first int32 is not 552 is never taken
    // One flag per table: ArcPen, PolBrush, PntPat, ArcArrow, TextBox.
    int32_t ModeArcPen = 1;
    int32_t ModePolBrush = 1;
    int32_t ModePntPat = 1;
    int32_t ModeArcArrow = 1;
    int32_t ModeTextBox = 1;
    int32_t ModeReserved[11] = {};
    int32_t Caption = 1;
    int32_t Range = 1;
    int32_t CaptionReserved[14] = {};
    int32_t Dan = 1;         // grid rows
    int32_t Retsu = 1;       // grid columns
    int32_t LayoutMode = 1;  // 1 fill row by row, 2 column by column
    LOGFONTW Font;
    COLORREF FontColor = 0;
    int32_t StretchText = 1;
    int32_t Title = 1;
    int32_t Frame = 1;
    int32_t PolFrame = 1;
    double FrameWidth = 0.25;
    double PolFrameWidth = 0.1;
    int32_t X = -1;
    int32_t Y = -1;
    int32_t Width = -1;
    int32_t Height = -1;
    int32_t Zoom = 0;
    int32_t NoFrame = 0;
    uint8_t HideNullPen = 0;
    uint8_t HideNullBrush = 0;
    uint8_t HideNullPat = 0;
    uint8_t HideReserved = 0;
    uint8_t HideDefPen = 0;
    uint8_t HideDefBrush = 0;
    uint8_t HideDefPat = 0;
    uint8_t Reserved[249] = {};

    // The defaults with the stand-in GUI font.
    static PaletteWindow Defaults();
};

// The stored block; field names are the XML attribute names.
extern const QemLayout<PaletteWindow> kPaletteWindowLayout;

void PaletteWindowToBytes(const PaletteWindow& block, uint8_t (&out)[PaletteWindow::kSize]);
// False (the block untouched) unless the first int32 reads 552.
bool PaletteWindowFromBytes(const uint8_t* in, int64_t size, PaletteWindow& block);

// The 520-byte window block of older files in the current form. What the
// old block has no room for is zero, and the size field reads 552 only
// when the old one read 520 (so a damaged block is never taken).
constexpr int kPaletteWindow520Size = 520;
void ConvertPaletteWindow520(const uint8_t* in, uint8_t (&out)[PaletteWindow::kSize]);
