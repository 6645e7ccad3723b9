#pragma once
// The small records of the annotation field types (FontFace, TextSize,
// ScaleCtrl, TextBox and Chart, TextAttrib) and of Color values, their
// plain text forms and the parsers that read those texts back. The texts
// are stored in the XML forms and typed by users, so a written form reads
// back to the same record except for the decimals it rounds away.
//
// Cells hold these records at any byte offset: copy them in and out with
// memcpy (LoadRecord/StoreRecord), never cast a cell pointer.

#include <cstdint>
#include <cstring>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "platform/core/value_types.h"

#pragma pack(push, 4)

struct DbFontFaceRecord {
    int32_t tag = 0;  // 108 when set
    uint32_t flags = 0;
    uint8_t marker = 0;
    uint8_t spare[7]{};
    LOGFONTW font{};
};
static_assert(sizeof(DbFontFaceRecord) == 108 && offsetof(DbFontFaceRecord, font) == 16);

struct DbTextSizeRecord {
    int32_t tag = 0;  // 40 when set
    int32_t F = 0;
    uint8_t spare[8]{};
    double H = 0, W = 0, P = 0;
};
static_assert(sizeof(DbTextSizeRecord) == 40 && offsetof(DbTextSizeRecord, H) == 16);

struct DbScaleCtrlRecord {
    int32_t ctrl = 0;
    float minDenomi = 0;
    float maxDenomi = 0;
};
static_assert(sizeof(DbScaleCtrlRecord) == 12);

// Members named by their place in the text form (p1..p26).
struct DbTextBoxRecord {
    int32_t tag = 0;  // 104 when set
    int32_t p1 = 0;
    int32_t p2 = 0;
    int32_t p3 = 0;
    float p4 = 0;
    int32_t p6 = 0;  // bit 31 set: p5 is 0
    float p7 = 0;
    int32_t p14 = 0;
    float first[4]{};   // p8, p15, p17, p19
    float second[4]{};  // p9, p16, p18, p20
    int32_t p10 = 0;
    int32_t p11 = 0;
    float p12 = 0;
    uint8_t p13 = 0;
    uint8_t spare1[3]{};
    float p21 = 0;
    uint8_t p22 = 0, p23 = 0, p24 = 0, p26 = 0;
    float p25 = 0;
    uint8_t spare2[12]{};
};
static_assert(sizeof(DbTextBoxRecord) == 104 && offsetof(DbTextBoxRecord, p10) == 64 &&
              offsetof(DbTextBoxRecord, p25) == 88);

struct DbTextAttribRecord {
    int32_t tag = 0;  // 316 when set
    int32_t spare1 = 0;
    int32_t value8 = 0;
    int32_t spare2 = 0;
    DbFontFaceRecord font;
    uint32_t value124 = 0;
    DbTextSizeRecord size;
    DbTextBoxRecord box;
    DbScaleCtrlRecord scale;
    double value284 = 0;
    int32_t value292 = 0;
    uint8_t value296 = 0;
    uint8_t spare3[19]{};
};
static_assert(sizeof(DbTextAttribRecord) == 316 && offsetof(DbTextAttribRecord, size) == 128 &&
              offsetof(DbTextAttribRecord, box) == 168 && offsetof(DbTextAttribRecord, scale) == 272 &&
              offsetof(DbTextAttribRecord, value284) == 284 && offsetof(DbTextAttribRecord, value296) == 296);

#pragma pack(pop)

template <class R>
R LoadRecord(const void* cell)
{
    R r;
    std::memcpy(static_cast<void*>(&r), cell, sizeof r);
    return r;
}
template <class R>
void StoreRecord(void* cell, const R& r)
{
    std::memcpy(cell, static_cast<const void*>(&r), sizeof r);
}

// Plain text forms; a record with a wrong tag gives the empty text.
QString FontFaceText(const DbFontFaceRecord& r, bool withFlags = true);
QString ColorText(uint32_t value, bool cmyk);
QString TextSizeText(const DbTextSizeRecord& r);
QString ScaleCtrlText(const DbScaleCtrlRecord& r);
QString TextBoxText(const DbTextBoxRecord& r);
QString TextAttribText(const DbTextAttribRecord& r);

// Parsers: 1 when the text was accepted. A refused text leaves the record
// cleared (the colour unchanged).
int ParseFontFaceText(const QString& text, DbFontFaceRecord& out);
int ParseColorText(const QString& text, uint32_t& value, int cmyk);
int ParseTextSizeText(const QString& text, DbTextSizeRecord& out);
int ParseScaleCtrlText(const QString& text, DbScaleCtrlRecord& out);
int ParseTextBoxText(const QString& text, DbTextBoxRecord& out);
int ParseTextAttribText(const QString& text, DbTextAttribRecord& out);

// The text cut to `room` characters, split at runs of the separators; at
// most `limit` tokens, views into the text.
std::vector<QStringView> SplitDbText(const QString& text, int room, const char16_t* separators, int limit);

// CMYK words hold C, M, Y, K (0-100) in bits 24-31, 16-23, 8-15, 0-7.
COLORREF CmykToColorRef(uint32_t cmyk);
uint32_t ColorRefToCmyk(COLORREF color);
