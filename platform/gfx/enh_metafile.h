#pragma once
// Enhanced metafiles: a vector picture kept as the list of drawing records
// of the EMF format, byte for byte as files and the engine's binary forms
// hold it, and handed around as a handle. A handle is made only from a
// block whose records all lie inside it, so players and readers may walk
// the records without further bounds checks on the record frames (each
// record's own fields are still checked against its size).
//
// Two players draw a metafile:
//  - PlayEnhMetaFile plays the GDI records through a device context, with
//    the records' own coordinate spaces, objects and state;
//  - PlayEmfPlusRecords (emf_plus_player.h) plays the GDI+ records that an
//    "EMF+" metafile carries inside comment records.

#include <bit>
#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QTransform>

#include "platform/core/value_types.h"

class CDC;
class QPainter;

// ---- record types ----
constexpr DWORD EMR_HEADER = 1;
constexpr DWORD EMR_POLYBEZIER = 2;
constexpr DWORD EMR_POLYGON = 3;
constexpr DWORD EMR_POLYLINE = 4;
constexpr DWORD EMR_POLYBEZIERTO = 5;
constexpr DWORD EMR_POLYLINETO = 6;
constexpr DWORD EMR_POLYPOLYLINE = 7;
constexpr DWORD EMR_POLYPOLYGON = 8;
constexpr DWORD EMR_SETWINDOWEXTEX = 9;
constexpr DWORD EMR_SETWINDOWORGEX = 10;
constexpr DWORD EMR_SETVIEWPORTEXTEX = 11;
constexpr DWORD EMR_SETVIEWPORTORGEX = 12;
constexpr DWORD EMR_SETBRUSHORGEX = 13;
constexpr DWORD EMR_EOF = 14;
constexpr DWORD EMR_SETPIXELV = 15;
constexpr DWORD EMR_SETMAPPERFLAGS = 16;
constexpr DWORD EMR_SETMAPMODE = 17;
constexpr DWORD EMR_SETBKMODE = 18;
constexpr DWORD EMR_SETPOLYFILLMODE = 19;
constexpr DWORD EMR_SETROP2 = 20;
constexpr DWORD EMR_SETSTRETCHBLTMODE = 21;
constexpr DWORD EMR_SETTEXTALIGN = 22;
constexpr DWORD EMR_SETCOLORADJUSTMENT = 23;
constexpr DWORD EMR_SETTEXTCOLOR = 24;
constexpr DWORD EMR_SETBKCOLOR = 25;
constexpr DWORD EMR_OFFSETCLIPRGN = 26;
constexpr DWORD EMR_MOVETOEX = 27;
constexpr DWORD EMR_SETMETARGN = 28;
constexpr DWORD EMR_EXCLUDECLIPRECT = 29;
constexpr DWORD EMR_INTERSECTCLIPRECT = 30;
constexpr DWORD EMR_SCALEVIEWPORTEXTEX = 31;
constexpr DWORD EMR_SCALEWINDOWEXTEX = 32;
constexpr DWORD EMR_SAVEDC = 33;
constexpr DWORD EMR_RESTOREDC = 34;
constexpr DWORD EMR_SETWORLDTRANSFORM = 35;
constexpr DWORD EMR_MODIFYWORLDTRANSFORM = 36;
constexpr DWORD EMR_SELECTOBJECT = 37;
constexpr DWORD EMR_CREATEPEN = 38;
constexpr DWORD EMR_CREATEBRUSHINDIRECT = 39;
constexpr DWORD EMR_DELETEOBJECT = 40;
constexpr DWORD EMR_ANGLEARC = 41;
constexpr DWORD EMR_ELLIPSE = 42;
constexpr DWORD EMR_RECTANGLE = 43;
constexpr DWORD EMR_ROUNDRECT = 44;
constexpr DWORD EMR_ARC = 45;
constexpr DWORD EMR_CHORD = 46;
constexpr DWORD EMR_PIE = 47;
constexpr DWORD EMR_SELECTPALETTE = 48;
constexpr DWORD EMR_CREATEPALETTE = 49;
constexpr DWORD EMR_SETPALETTEENTRIES = 50;
constexpr DWORD EMR_RESIZEPALETTE = 51;
constexpr DWORD EMR_REALIZEPALETTE = 52;
constexpr DWORD EMR_EXTFLOODFILL = 53;
constexpr DWORD EMR_LINETO = 54;
constexpr DWORD EMR_ARCTO = 55;
constexpr DWORD EMR_POLYDRAW = 56;
constexpr DWORD EMR_SETARCDIRECTION = 57;
constexpr DWORD EMR_SETMITERLIMIT = 58;
constexpr DWORD EMR_BEGINPATH = 59;
constexpr DWORD EMR_ENDPATH = 60;
constexpr DWORD EMR_CLOSEFIGURE = 61;
constexpr DWORD EMR_FILLPATH = 62;
constexpr DWORD EMR_STROKEANDFILLPATH = 63;
constexpr DWORD EMR_STROKEPATH = 64;
constexpr DWORD EMR_FLATTENPATH = 65;
constexpr DWORD EMR_WIDENPATH = 66;
constexpr DWORD EMR_SELECTCLIPPATH = 67;
constexpr DWORD EMR_ABORTPATH = 68;
constexpr DWORD EMR_GDICOMMENT = 70;
constexpr DWORD EMR_FILLRGN = 71;
constexpr DWORD EMR_FRAMERGN = 72;
constexpr DWORD EMR_INVERTRGN = 73;
constexpr DWORD EMR_PAINTRGN = 74;
constexpr DWORD EMR_EXTSELECTCLIPRGN = 75;
constexpr DWORD EMR_BITBLT = 76;
constexpr DWORD EMR_STRETCHBLT = 77;
constexpr DWORD EMR_MASKBLT = 78;
constexpr DWORD EMR_PLGBLT = 79;
constexpr DWORD EMR_SETDIBITSTODEVICE = 80;
constexpr DWORD EMR_STRETCHDIBITS = 81;
constexpr DWORD EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr DWORD EMR_EXTTEXTOUTA = 83;
constexpr DWORD EMR_EXTTEXTOUTW = 84;
constexpr DWORD EMR_POLYBEZIER16 = 85;
constexpr DWORD EMR_POLYGON16 = 86;
constexpr DWORD EMR_POLYLINE16 = 87;
constexpr DWORD EMR_POLYBEZIERTO16 = 88;
constexpr DWORD EMR_POLYLINETO16 = 89;
constexpr DWORD EMR_POLYPOLYLINE16 = 90;
constexpr DWORD EMR_POLYPOLYGON16 = 91;
constexpr DWORD EMR_POLYDRAW16 = 92;
constexpr DWORD EMR_CREATEMONOBRUSH = 93;
constexpr DWORD EMR_CREATEDIBPATTERNBRUSHPT = 94;
constexpr DWORD EMR_EXTCREATEPEN = 95;
constexpr DWORD EMR_POLYTEXTOUTA = 96;
constexpr DWORD EMR_POLYTEXTOUTW = 97;
constexpr DWORD EMR_SETICMMODE = 98;
constexpr DWORD EMR_CREATECOLORSPACE = 99;
constexpr DWORD EMR_SETCOLORSPACE = 100;
constexpr DWORD EMR_DELETECOLORSPACE = 101;
constexpr DWORD EMR_SMALLTEXTOUT = 108;
constexpr DWORD EMR_ALPHABLEND = 114;
constexpr DWORD EMR_SETLAYOUT = 115;
constexpr DWORD EMR_TRANSPARENTBLT = 116;
constexpr DWORD EMR_GRADIENTFILL = 118;
constexpr DWORD EMR_SETTEXTJUSTIFICATION = 120;

constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr DWORD ENHMETA_STOCK_OBJECT = 0x80000000;
// Comment identifier of the comment records that carry GDI+ records.
constexpr DWORD EMR_COMMENT_EMFPLUS = 0x2B464D45;  // "EMF+"

// The header record. Writers may stop after szlMillimeters (88 bytes) or
// after bOpenGL (100); fields beyond the record's own size read as zero.
struct ENHMETAHEADER {
    DWORD iType = EMR_HEADER;
    DWORD nSize = 0;
    RECT rclBounds;  // inclusive, in reference-device pixels
    RECT rclFrame;   // inclusive, in 0.01 mm
    DWORD dSignature = ENHMETA_SIGNATURE;
    DWORD nVersion = 0x10000;
    DWORD nBytes = 0;
    DWORD nRecords = 0;
    WORD nHandles = 0;
    WORD sReserved = 0;
    DWORD nDescription = 0;
    DWORD offDescription = 0;
    DWORD nPalEntries = 0;
    SIZE szlDevice;       // reference device, pixels
    SIZE szlMillimeters;  // reference device, millimetres
    DWORD cbPixelFormat = 0;
    DWORD offPixelFormat = 0;
    DWORD bOpenGL = 0;
    SIZE szlMicrometers;  // reference device, micrometres (0 when absent)
};
static_assert(sizeof(ENHMETAHEADER) == 108);

// One record inside a metafile's bytes: `data` points at its type field.
struct EmfRecord {
    DWORD type = 0;
    DWORD size = 0;  // bytes, the type and size fields included
    const uint8_t* data = nullptr;
};

struct EnhMetaFileObj {
    QByteArray bytes;                // the whole metafile, exactly nBytes long
    ENHMETAHEADER header;            // decoded from the first record
    std::vector<EmfRecord> records;  // every record, header and EOF included; into `bytes`
};
using HENHMETAFILE = EnhMetaFileObj*;

// Little-endian reads inside a record (the caller checks the offset).
inline uint32_t EmfU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t EmfI32(const uint8_t* p) { return int32_t(EmfU32(p)); }
inline uint16_t EmfU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline float EmfF32(const uint8_t* p) { return std::bit_cast<float>(EmfU32(p)); }

// A metafile from its bytes (copied). Null when the block is not a
// metafile: a first record that is not a header of at least 88 bytes with
// the signature, an nBytes larger than the block or smaller than the
// header, or a record frame (size below 8, not a multiple of 4, or
// reaching past nBytes) that is damaged. Bytes after nBytes are ignored;
// records stop at the first EMR_EOF.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
HENHMETAFILE SetEnhMetaFileBits(const QByteArray& data);
// The metafile's bytes: with null `out` (or size 0) the size needed; else
// the bytes copied when `size` is large enough, 0 when it is not.
UINT GetEnhMetaFileBits(HENHMETAFILE mf, UINT size, BYTE* out);
// A metafile read from a file (null when the file cannot be read or is not
// a metafile).
HENHMETAFILE GetEnhMetaFileW(const QString& path);
// A copy of a metafile: in memory when `path` is empty, else written to
// that file (replacing it) and returned as a handle. Null on failure.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE mf, const QString& path);
BOOL DeleteEnhMetaFile(HENHMETAFILE mf);
// The header: with null `out` the size the metafile's header record holds
// (88, 100 or 108); else the header copied (at most `size` bytes of it)
// and the bytes copied. 0 for a null handle.
UINT GetEnhMetaFileHeader(HENHMETAFILE mf, UINT size, ENHMETAHEADER* out);

// Plays the metafile's GDI records through a device context so that its
// frame fills `dest` (logical units of the context). The context's state
// is saved and restored around the playback. Records the player does not
// know are skipped; a record whose fields do not fit its size is skipped.
BOOL PlayEnhMetaFile(CDC* dc, HENHMETAFILE mf, const RECT* dest);
// The same with the frame mapped onto `dest` given in the device pixels of
// the context after `toDevice` (used by the GDI+ surface, whose world
// transform is its own).
BOOL PlayEnhMetaFileOn(CDC* dc, HENHMETAFILE mf, const QRectF& dest, const QTransform& toDevice);
// Plays records [first, last) only (used for the GDI records that an EMF+
// metafile asks to be played in between its own records).
BOOL PlayEnhMetaFileRange(CDC* dc, HENHMETAFILE mf, const QRectF& dest, const QTransform& toDevice,
                          size_t first, size_t last);

// Plays records [first, last) through a device context of its own into a
// clear picture of the part of the painter's device they cover, then lays
// that on with the painter (its clip applies): how GDI records reach a
// target that only a painter draws on. `dest` is in the painter's current
// coordinates; the painter's state is kept.
BOOL PlayEnhMetaFileWithPainter(QPainter& painter, HENHMETAFILE mf, const QRectF& dest, size_t first,
                                size_t last);

// The frame of the metafile in reference-device pixels (rclFrame, 0.01 mm,
// through the reference device's pixels per millimetre; szlMicrometers
// when present, else szlMillimeters): the rectangle that playback maps
// onto its destination.
QRectF EnhMetaFileFramePixels(const ENHMETAHEADER& h);
