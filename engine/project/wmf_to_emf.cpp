/*
 * Turns a Windows metafile held in memory into an enhanced metafile, record by record.
 * TranslateWmfToEmf gives the bytes to a Translator, whose Run checks the headers, walks the
 * records and passes each one to Record. That appends matching records to an EmfOut while it
 * tracks object slots, the window and the extent drawn. Finish must come last, because the header
 * it puts in front needs the final bounds, slot count and record count. A damaged or unknown
 * record ends the work with an empty result and a code.
 */
#include "engine/project/wmf_to_emf.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include <QtCore/QString>

#include "platform/gfx/enh_metafile.h"
#include "util/core/zu_str_codepage.h"

namespace {

// Function numbers of the records translated or passed over.
enum : uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kRealizePalette = 0x0035,
    kSetPalEntries = 0x0037,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetRelabs = 0x0105,
    kSetPolyFillMode = 0x0106,
    kSetStretchBltMode = 0x0107,
    kSetTextCharExtra = 0x0108,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kSelectPalette = 0x0234,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kSetMapperFlags = 0x0231,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kEscape = 0x0626,
    kRoundRect = 0x061C,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kExtTextOut = 0x0A32,
};

// The reference device in pixels. These sizes, the micrometres below and the 96 in Finish's
// conversion describe one device and must change together: 1024 / 96 * 25.4 mm is 270.933 mm.
constexpr int kRefWidth = 1024;
constexpr int kRefHeight = 768;
// Micrometres of the reference device at 96 pixels per inch.
constexpr int kRefWidthUm = 270933;
constexpr int kRefHeightUm = 203200;

// Text of the system code page; a count of 0 is an empty text (never a
// search for a terminator).
void Ansi(const char* bytes, int count, QString& out)
{
    out.clear();
    if (count > 0) ZuStr::AnsiToCStringN(bytes, count, out);
}

// A bounding box that starts inside out, so the first Add sets both corners. One point gives a box
// that is not empty, and corners may be added in either order.
struct Box {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    bool Empty() const { return x0 > x1 || y0 > y1; }
    void Add(int32_t x, int32_t y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

class EmfOut {
public:
    void U32(uint32_t v)
    {
        // Shifting the value out byte by byte gives little-endian output on any host.
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U16(uint16_t v)
    {
        bytes_.push_back(uint8_t(v));
        bytes_.push_back(uint8_t(v >> 8));
    }
    void BoxRect(const Box& b)
    {
        // An empty box is written as 0, 0, -1, -1, the usual empty bounds of an EMF record, and
        // not as the extreme values it holds.
        const bool e = b.Empty();
        I32(e ? 0 : b.x0);
        I32(e ? 0 : b.y0);
        I32(e ? -1 : b.x1);
        I32(e ? -1 : b.y1);
    }
    // Starts a record; End fills its size and pads it to four bytes.
    void Begin(uint32_t type)
    {
        // Only one record can be open at a time, since End finds the size field through this one
        // offset.
        start_ = bytes_.size();
        U32(type);
        U32(0);
        ++records_;
    }
    void End()
    {
        while ((bytes_.size() - start_) % 4) bytes_.push_back(0);
        // The size is taken after the padding, so it is a multiple of four and the next record
        // starts aligned. A record of 82 bytes is stored and counted as 84.
        const uint32_t size = uint32_t(bytes_.size() - start_);
        for (int i = 0; i < 4; ++i) bytes_[start_ + 4 + size_t(i)] = uint8_t(size >> (8 * i));
    }
    void Simple(uint32_t type, std::initializer_list<int32_t> values)
    {
        Begin(type);
        for (int32_t v : values) I32(v);
        End();
    }
    // Gives write access so that Font can append single bytes; such bytes belong between Begin and
    // End, or the record's size will not cover them.
    std::vector<uint8_t>& Bytes() { return bytes_; }
    uint32_t Records() const { return records_; }

private:
    std::vector<uint8_t> bytes_;
    size_t start_ = 0;
    uint32_t records_ = 0;
};

// Holds the state of one translation: a read position in the source, the slot table and the output
// so far. It is meant for a single Run, because nothing resets that state.
class Translator {
public:
    explicit Translator(const QByteArray& wmf)
        : data_(reinterpret_cast<const uint8_t*>(wmf.constData())), size_(size_t(wmf.size()))
    {
    }

    QByteArray Run(int& code, uint16_t& function)
    {
        // The placeable prefix is optional. When its 22 bytes are there, its box is kept as a
        // fallback for the picture's frame and the metafile header is looked for behind it.
        size_t at = 0;
        if (size_ >= 22 && U32(0) == kWmfPlaceableKey) {
            placeable_.Add(I16(6), I16(8));
            placeable_.Add(I16(10), I16(12));
            at = 22;
        }
        // The metafile header: type 1 or 2, nine words.
        if (size_ < at + 18 || (U16(at) != 1 && U16(at) != 2) || U16(at + 2) != 9) {
            code = kWmfNotWmf;
            return {};
        }
        at += 18;
        bool drew = false;
        while (true) {
            // Running out of bytes before an end record counts as damage, so a truncated file
            // gives no partial picture.
            if (at + 6 > size_) {
                code = kWmfDamaged;
                return {};
            }
            const uint64_t words = U32(at);
            const uint16_t fn = U16(at + 4);
            // The end record is recognised before its size is checked, so its size field has no
            // effect.
            if (fn == kEof) break;
            // A record's size is in 16-bit words and includes its own three-word header. A smaller
            // size would put the record's end before its parameters, and a size of 0 would keep
            // the loop on the same spot. The 64-bit sum cannot wrap.
            if (words < 3 || at + words * 2 > size_) {
                code = kWmfDamaged;
                return {};
            }
            rec_ = at + 6;
            recEnd_ = at + size_t(words) * 2;
            const int r = Record(fn, drew);
            if (r != kWmfOk) {
                code = r;
                function = fn;
                return {};
            }
            // The step uses the record's end and not rec_, which Record may have moved forward.
            at = recEnd_;
        }
        // State changes, object creation and moves alone do not make a picture; at least one line,
        // shape or text must have been met.
        if (!drew) {
            code = kWmfEmpty;
            return {};
        }
        code = kWmfOk;
        return Finish();
    }

private:
    // ---- reading ----
    uint16_t U16(size_t at) const { return uint16_t(data_[at] | data_[at + 1] << 8); }
    int16_t I16(size_t at) const { return int16_t(U16(at)); }
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
    // Parameter word i of the current record.
    bool Has(size_t words) const { return rec_ + words * 2 <= recEnd_; }
    // The parameter readers do no checking of their own. A case must first call Has with the
    // highest word it will read plus one. P extends the sign, for coordinates; PU does not, for
    // counts, modes and slots.
    int16_t P(size_t i) const { return I16(rec_ + 2 * i); }
    uint16_t PU(size_t i) const { return U16(rec_ + 2 * i); }
    uint32_t P32(size_t i) const { return U32(rec_ + 2 * i); }

    // Device position of a logical point: the window's origin is the
    // device's (the viewport keeps the window's extent).
    int32_t Dx(int32_t x) const { return x - orgX_; }
    int32_t Dy(int32_t y) const { return y - orgY_; }

    // ---- objects ----
    // A new object takes the lowest free slot; EMF handle = slot + 1.
    int NewSlot()
    {
        // Metafile objects carry no number; later records refer to them by the slot they must have
        // received. After a pen in slot 0 and a brush in slot 1, deleting slot 0 makes the next
        // object take slot 0 again, with EMF handle 1. Every creating record must therefore pass
        // through here.
        auto free = std::find(slots_.begin(), slots_.end(), false);
        if (free == slots_.end()) {
            slots_.push_back(true);
            return int(slots_.size()) - 1;
        }
        *free = true;
        return int(free - slots_.begin());
    }

    int Record(uint16_t fn, bool& drew)
    {
        switch (fn) {
            case kSetWindowOrg:
                // Parameters are stored last first, so y is word 0 and x is word 1; the EMF record
                // wants x first. The same swap recurs in the cases below.
                if (!Has(2)) return kWmfDamaged;
                if (!windowOrg_) windowOrg_ = std::make_pair(P(1), P(0));
                // Later points are measured from the newest origin, so drawn extents gathered
                // under different origins share one device space.
                orgX_ = P(1);
                orgY_ = P(0);
                out_.Simple(EMR_SETWINDOWORGEX, {P(1), P(0)});
                out_.Simple(EMR_SETVIEWPORTORGEX, {0, 0});
                return kWmfOk;
            case kSetWindowExt:
                if (!Has(2)) return kWmfDamaged;
                // Only the first extent is kept, for the frame in Finish; later ones are still
                // written out.
                if (!windowExt_) windowExt_ = std::make_pair(P(1), P(0));
                out_.Simple(EMR_SETWINDOWEXTEX, {P(1), P(0)});
                // Giving the viewport the window's extent makes one logical unit one device unit,
                // which Dx and Dy rely on.
                out_.Simple(EMR_SETVIEWPORTEXTEX, {P(1), P(0)});
                return kWmfOk;
            case kSetViewportOrg:
                if (!Has(2)) return kWmfDamaged;
                out_.Simple(EMR_SETVIEWPORTORGEX, {P(1), P(0)});
                return kWmfOk;
            case kSetViewportExt:
                if (!Has(2)) return kWmfDamaged;
                out_.Simple(EMR_SETVIEWPORTEXTEX, {P(1), P(0)});
                return kWmfOk;
            case kSetMapMode:
            case kSetBkMode:
            case kSetPolyFillMode:
            case kSetRop2:
            case kSetStretchBltMode:
            case kSetTextAlign: {
                if (!Has(1)) return kWmfDamaged;
                const uint32_t type = fn == kSetMapMode        ? EMR_SETMAPMODE
                                      : fn == kSetBkMode       ? EMR_SETBKMODE
                                      : fn == kSetPolyFillMode ? EMR_SETPOLYFILLMODE
                                      : fn == kSetRop2         ? EMR_SETROP2
                                      : fn == kSetTextAlign    ? EMR_SETTEXTALIGN
                                                               : EMR_SETSTRETCHBLTMODE;
                out_.Simple(type, {int32_t(PU(0))});
                return kWmfOk;
            }
            case kSetBkColor:
            case kSetTextColor:
                if (!Has(2)) return kWmfDamaged;
                out_.Simple(fn == kSetBkColor ? EMR_SETBKCOLOR : EMR_SETTEXTCOLOR,
                            {int32_t(P32(0) & 0xFFFFFF)});
                return kWmfOk;
            case kSaveDc:
                out_.Simple(EMR_SAVEDC, {});
                return kWmfOk;
            case kRestoreDc:
                if (!Has(1)) return kWmfDamaged;
                // The value must keep its sign: -1 means the most recently saved state and would
                // become 65535 if read unsigned.
                out_.Simple(EMR_RESTOREDC, {P(0)});
                return kWmfOk;
            case kMoveTo:
            case kLineTo:
                if (!Has(2)) return kWmfDamaged;
                Draw(P(1), P(0));
                out_.Simple(fn == kMoveTo ? EMR_MOVETOEX : EMR_LINETO, {P(1), P(0)});
                // A move widens the drawn extent but does not count as drawing.
                drew = drew || fn == kLineTo;
                return kWmfOk;
            case kPolyline:
            case kPolygon:
                return Poly(fn == kPolyline ? EMR_POLYLINE16 : EMR_POLYGON16, drew);
            case kPolyPolygon:
                return PolyPolygon(drew);
            case kRectangle:
            case kEllipse:
                if (!Has(4)) return kWmfDamaged;
                BoxRecord(fn == kRectangle ? EMR_RECTANGLE : EMR_ELLIPSE, {});
                drew = true;
                return kWmfOk;
            case kRoundRect: {
                if (!Has(6)) return kWmfDamaged;
                // The corners' height and width come first.
                const int32_t height = P(0), width = P(1);
                // Skipping the two corner words puts the rectangle at word 0, where BoxRecord
                // expects it.
                rec_ += 4;
                BoxRecord(EMR_ROUNDRECT, {width, height});
                drew = true;
                return kWmfOk;
            }
            case kArc:
            case kPie:
            case kChord: {
                if (!Has(8)) return kWmfDamaged;
                // The end and start points come first.
                const int32_t yEnd = P(0), xEnd = P(1), yStart = P(2), xStart = P(3);
                rec_ += 8;
                // Skipping four words has put the rectangle at word 0. The start point now goes
                // before the end point, the reverse of the source.
                BoxRecord(fn == kArc   ? EMR_ARC
                          : fn == kPie ? EMR_PIE
                                       : EMR_CHORD,
                          {xStart, yStart, xEnd, yEnd});
                drew = true;
                return kWmfOk;
            }
            case kCreatePenIndirect: {
                if (!Has(5)) return kWmfDamaged;
                const int slot = NewSlot();
                // The pen's width is a point of which only x counts, so word 2 is passed over and
                // 0 is written for y. The colour lies in words 3 and 4.
                out_.Simple(EMR_CREATEPEN, {slot + 1, int32_t(PU(0)), P(1), 0, int32_t(P32(3) & 0xFFFFFF)});
                return kWmfOk;
            }
            case kCreateBrushIndirect: {
                if (!Has(4)) return kWmfDamaged;
                const int slot = NewSlot();
                out_.Simple(EMR_CREATEBRUSHINDIRECT,
                            {slot + 1, int32_t(PU(0)), int32_t(P32(1) & 0xFFFFFF), P(3)});
                return kWmfOk;
            }
            case kCreateFontIndirect:
                return Font();
            // Objects the pictures never need drawn still take their slot,
            // so later selections find the right ones; selecting one of
            // them selects nothing.
            case kCreatePalette:
            case kCreatePatternBrush:
            case kDibCreatePatternBrush:
            case kCreateRegion: {
                const size_t slot = size_t(NewSlot());
                // This table grows only when such an object appears, so it can be shorter than
                // slots_ and each reader must check its size first.
                if (unsupported_.size() <= slot) unsupported_.resize(slot + 1, false);
                unsupported_[slot] = true;
                return kWmfOk;
            }
            case kSelectObject:
            case kDeleteObject: {
                if (!Has(1)) return kWmfDamaged;
                const size_t slot = PU(0);
                // A slot that is free or was never given out is ignored and not treated as damage.
                if (slot >= slots_.size() || !slots_[slot]) return kWmfOk;
                // This is read before the deletion below clears the flag; otherwise a delete would
                // be written for a handle that the output never created.
                const bool dummy = slot < unsupported_.size() && unsupported_[slot];
                if (fn == kDeleteObject) {
                    slots_[slot] = false;
                    // Without this, a pen that later takes the freed slot of a palette would still
                    // count as a placeholder and its selection would be dropped.
                    if (slot < unsupported_.size()) unsupported_[slot] = false;
                }
                if (!dummy)
                    out_.Simple(fn == kSelectObject ? EMR_SELECTOBJECT : EMR_DELETEOBJECT,
                                {int32_t(slot + 1)});
                return kWmfOk;
            }
            case kTextOut:
                return TextOut(drew);
            case kExtTextOut:
                return ExtTextOut(drew);
            // Nothing to draw: comments and printer escapes, palettes,
            // the obsolete relative mode, font mapping and spacing hints.
            case kEscape:
            case kSetRelabs:
            case kSetMapperFlags:
            case kSetTextCharExtra:
            case kSelectPalette:
            case kRealizePalette:
            case kSetPalEntries:
                return kWmfOk;
            default:
                // An unlisted record fails the whole translation and is not skipped, so the caller
                // learns its function number and gets no picture with parts left out.
                return kWmfUnknownRecord;
        }
    }

    void Draw(int32_t x, int32_t y) { drawn_.Add(Dx(x), Dy(y)); }

    // Records of a rectangle given as bottom, right, top, left, then extra
    // values.
    void BoxRecord(uint32_t type, std::initializer_list<int32_t> extra)
    {
        // Reads words 0 to 3 from rec_, so the caller must have checked them and moved rec_ past
        // any leading values.
        const int32_t bottom = P(0), right = P(1), top = P(2), left = P(3);
        Draw(left, top);
        Draw(right, bottom);
        out_.Begin(type);
        out_.I32(left);
        out_.I32(top);
        out_.I32(right);
        out_.I32(bottom);
        for (int32_t v : extra) out_.I32(v);
        out_.End();
    }

    int Poly(uint32_t type, bool& drew)
    {
        if (!Has(1)) return kWmfDamaged;
        const size_t n = PU(0);
        // The count comes from the file, so the room for all its points is checked before the
        // first is read: 3 points need 1 + 6 = 7 words.
        if (!Has(1 + 2 * n)) return kWmfDamaged;
        Box b;
        for (size_t i = 0; i < n; ++i) {
            Draw(P(1 + 2 * i), P(2 + 2 * i));
            b.Add(Dx(P(1 + 2 * i)), Dy(P(2 + 2 * i)));
        }
        out_.Begin(type);
        out_.BoxRect(b);
        out_.U32(uint32_t(n));
        // Points are stored x first in both formats, so the words are copied unchanged; only the
        // bounds are shifted by the origin.
        for (size_t i = 0; i < 2 * n; ++i) out_.U16(PU(1 + i));
        out_.End();
        drew = drew || n > 0;
        return kWmfOk;
    }

    int PolyPolygon(bool& drew)
    {
        if (!Has(1)) return kWmfDamaged;
        const size_t polys = PU(0);
        // The list of counts must fit before it can be summed. With two polygons of 3 and 4
        // points, the total is 7, the points start at word 3 and the record needs 3 + 14 = 17
        // words.
        if (!Has(1 + polys)) return kWmfDamaged;
        size_t total = 0;
        for (size_t i = 0; i < polys; ++i) total += PU(1 + i);
        const size_t first = 1 + polys;
        if (!Has(first + 2 * total)) return kWmfDamaged;
        Box b;
        for (size_t i = 0; i < total; ++i) {
            Draw(P(first + 2 * i), P(first + 2 * i + 1));
            b.Add(Dx(P(first + 2 * i)), Dy(P(first + 2 * i + 1)));
        }
        out_.Begin(EMR_POLYPOLYGON16);
        out_.BoxRect(b);
        out_.U32(uint32_t(polys));
        out_.U32(uint32_t(total));
        // The counts widen from 16 to 32 bits here, while the coordinates below stay 16 bits wide.
        for (size_t i = 0; i < polys; ++i) out_.U32(PU(1 + i));
        for (size_t i = 0; i < 2 * total; ++i) out_.U16(PU(first + i));
        out_.End();
        drew = drew || total > 0;
        return kWmfOk;
    }

    int Font()
    {
        // LOGFONT with 16-bit sizes, then up to 32 bytes of face name.
        if (!Has(9)) return kWmfDamaged;
        const int slot = NewSlot();
        // Nine words, 18 bytes, come before the name. It may end at a zero byte, after 32 bytes or
        // at the record's end, whichever is first, and a record of just nine words gives an empty
        // name.
        const size_t nameAt = rec_ + 18;
        const char* faceBytes = reinterpret_cast<const char*>(data_ + nameAt);
        const QByteArray face(faceBytes,
                              qsizetype(qstrnlen(faceBytes, uint(std::min<size_t>(32, recEnd_ - nameAt)))));
        QString name;
        Ansi(face.constData(), int(face.size()), name);
        out_.Begin(EMR_EXTCREATEFONTINDIRECTW);
        out_.U32(uint32_t(slot + 1));
        out_.I32(P(0));  // height
        out_.I32(P(1));  // width
        out_.I32(P(2));  // escapement
        out_.I32(P(3));  // orientation
        out_.I32(P(4));  // weight
        const uint8_t* b = data_ + rec_ + 10;
        // Eight single-byte fields, from italic to pitch and family, have the same order in both
        // font structures and are copied as they are.
        for (int i = 0; i < 8; ++i) out_.Bytes().push_back(b[i]);
        // The name always takes 32 units, filled up with zeros, because the field has a fixed
        // size.
        for (int i = 0; i < 32; ++i) out_.U16(i < name.size() ? name[i].unicode() : 0);
        out_.End();
        return kWmfOk;
    }

    void Text(int32_t x, int32_t y, const char* bytes, int count)
    {
        QString text;
        Ansi(bytes, count, text);
        // Only the reference point enters the drawn extent; the text's width and height are not
        // measured.
        Draw(x, y);
        out_.Begin(EMR_EXTTEXTOUTW);
        out_.BoxRect(Box{});
        out_.U32(1);  // graphics mode: compatible
        out_.U32(0);  // no scale
        out_.U32(0);
        out_.I32(x);
        out_.I32(y);
        // The count is that of the converted text, not of the source bytes, since a two-byte
        // character of the code page can become one unit.
        out_.U32(uint32_t(text.size()));
        out_.U32(76);  // the string follows the fixed part
        out_.U32(0);   // no options
        for (int i = 0; i < 4; ++i) out_.I32(0);
        out_.U32(0);  // no spacing array
        for (QChar c : text) out_.U16(c.unicode());
        out_.End();
    }

    int TextOut(bool& drew)
    {
        if (!Has(1)) return kWmfDamaged;
        const size_t length = PU(0);
        // An odd length is padded to a whole word, and the position follows the string. For 5
        // bytes the string takes words 1 to 3, y is word 4 and x is word 5.
        const size_t words = (length + 1) / 2;
        if (!Has(1 + words + 2)) return kWmfDamaged;
        const char* bytes = reinterpret_cast<const char*>(data_ + rec_ + 2);
        Text(P(2 + words), P(1 + words), bytes, int(length));
        drew = true;
        return kWmfOk;
    }

    int ExtTextOut(bool& drew)
    {
        if (!Has(4)) return kWmfDamaged;
        const int32_t y = P(0), x = P(1);
        const size_t length = PU(2);
        const uint16_t options = PU(3);
        // With clipping or opaquing options a rectangle comes first.
        const size_t textAt = 4 + ((options & 0x0006) ? 4 : 0);
        // The rectangle is stepped over, not copied. With options 0x0002 the string starts at word
        // 8, otherwise at word 4. Spacing values after the string are not read.
        if (!Has(textAt + (length + 1) / 2)) return kWmfDamaged;
        Text(x, y, reinterpret_cast<const char*>(data_ + rec_ + 2 * textAt), int(length));
        drew = true;
        return kWmfOk;
    }

    QByteArray Finish()
    {
        Box frame;
        // The window's extent is the first choice, then the placeable box, then what was drawn. It
        // starts at 0, 0 because device positions already have the origin taken off, and Box puts
        // a negative extent in order.
        if (windowExt_) {
            frame.Add(0, 0);
            frame.Add(windowExt_->first, windowExt_->second);
        } else if (!placeable_.Empty()) {
            frame = placeable_;
        } else {
            frame = drawn_;
        }
        if (frame.Empty()) frame.Add(0, 0);
        std::vector<uint8_t> out;
        EmfOut head;
        head.Begin(EMR_HEADER);
        head.BoxRect(frame);
        // The frame in 0.01 mm of the 96 dpi reference device.
        const auto mm100 = [](int32_t px) { return int32_t(int64_t(px) * 2540 / 96); };
        // 96 pixels are one inch and give 2540, or 25.4 mm; a 1024-pixel edge gives 27093.
        head.I32(mm100(frame.x0));
        head.I32(mm100(frame.y0));
        head.I32(mm100(frame.x1));
        head.I32(mm100(frame.y1));
        head.U32(ENHMETA_SIGNATURE);
        head.U32(0x10000);
        head.U32(0);  // nBytes, set below
        head.U32(0);  // nRecords, set below
        // Handle 0 is reserved for the metafile itself, hence the extra one. Freed slots stay in
        // the table, so its size is the largest number of slots in use at once. The field has 16
        // bits, so the count is capped.
        head.U16(uint16_t(std::min<size_t>(slots_.size() + 1, 0xFFFF)));
        head.U16(0);
        head.U32(0);  // no description
        head.U32(0);
        head.U32(0);  // no palette
        head.I32(kRefWidth);
        head.I32(kRefHeight);
        // Whole millimetres, 270 and 203, lose the fraction; the micrometre fields at the end of
        // the header keep it.
        head.I32(kRefWidthUm / 1000);
        head.I32(kRefHeightUm / 1000);
        head.U32(0);
        head.U32(0);
        head.U32(0);
        head.I32(kRefWidthUm);
        head.I32(kRefHeightUm);
        head.End();
        out = head.Bytes();
        out.insert(out.end(), out_.Bytes().begin(), out_.Bytes().end());
        EmfOut eof;
        // No palette entries, the offset where they would start, and the record's own size again:
        // 8 + 3 * 4 = 20 bytes.
        eof.Simple(EMR_EOF, {0, 16, 20});
        out.insert(out.end(), eof.Bytes().begin(), eof.Bytes().end());
        const uint32_t bytes = uint32_t(out.size());
        // The header and the end record were built in their own buffers, so out_ has not counted
        // them.
        const uint32_t records = out_.Records() + 2;
        for (int i = 0; i < 4; ++i) {
            // The total size sits at byte 48, after 8 bytes of type and size, two 16-byte boxes,
            // the signature and the version; the record count follows it.
            out[48 + size_t(i)] = uint8_t(bytes >> (8 * i));
            out[52 + size_t(i)] = uint8_t(records >> (8 * i));
        }
        return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    }

    // Points into the caller's byte array without owning it, so that array must outlive the
    // translator and stay unchanged.
    const uint8_t* data_;
    size_t size_;
    // Byte offsets of the current record's parameters and of its end. Run sets both before each
    // call to Record.
    size_t rec_ = 0;
    size_t recEnd_ = 0;
    Box placeable_;
    Box drawn_;
    std::optional<std::pair<int32_t, int32_t>> windowOrg_;
    std::optional<std::pair<int32_t, int32_t>> windowExt_;
    int32_t orgX_ = 0;
    int32_t orgY_ = 0;
    // One flag per slot, true while an object occupies it.
    std::vector<bool> slots_;
    std::vector<bool> unsupported_;
    EmfOut out_;
};

}  // namespace

QByteArray TranslateWmfToEmf(const QByteArray& wmf, int* code, uint16_t* function)
{
    // Both outputs are optional. The function number stays 0 unless Record refused a record, so it
    // is also 0 when a header or a record's size was wrong.
    int why = kWmfOk;
    uint16_t fn = 0;
    Translator translator(wmf);
    QByteArray emf = translator.Run(why, fn);
    if (code) *code = why;
    if (function) *function = fn;
    return emf;
}
