#pragma once
// The frame layout of a printed map page: an inner rectangle round the
// map, an outer one at a set distance outside it, twelve texts round the
// outer rectangle and the map corners' coordinates. Each is a settings
// block with a fixed header followed by sections; the layout also has an
// XML form, and frame files may still hold the two older fixed records
// (5,176 and 5,128 bytes), which are read and converted.

#include <array>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_style_file.h"
#include "engine/base/qem_xml_records.h"
#include "platform/core/value_types.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class CDC;
class QemBaseParser;
class QemMgr;
class ZuXmlElement;
class ZuXmlWriter;

// Size settings of a frame text's font (40 bytes on file): Size is 40 when
// the record is in use.
using FontSizeEx = FontExSize;

// The binary form of a pen inside print blocks: the pen's file record
// with its pattern data behind it. Reading stops at `end` (a file
// position); 0 when the pen does not lie wholly before it.
int WriteArcPenBinary(CFile* file, const ArcPen& pen);
int ReadArcPenBinary(CFile* file, ArcPen& pen, uint64_t end);
// Pens of the older fixed record of 184 bytes: the 160 bytes of
// ArcPenFromOldRecord (engine/base/qem_style_file.h) and 24 bytes of
// symbol settings: flag, size, factor, options, four option bytes, end
// colour. Symbol data never follows these records inside a frame record.
void ArcPenFromAnsiRecord(const uint8_t* record, ArcPen& pen);

class PrintFrameText : public QemBlockData {
public:
    static constexpr int32_t kSize = 220;
    PrintFrameText();
    void CopyFrom(const PrintFrameText& other) { *this = other; }
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;

    int32_t Disp = 0;  // stored as its low byte
    LOGFONTW Font;
    COLORREF Color = 0;
    FontSizeEx Size;
    QString Text;
};

class PrintFrameInfo : public QemBlockData {
public:
    static constexpr int32_t kSize = 388;
    static constexpr int kTextCount = 12;
    PrintFrameInfo();
    void CopyFrom(const PrintFrameInfo& other);
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override;
    // A null parser reads the pens with one of its own.
    int ReadXml(QemBaseParser* parser, const ZuXmlElement* element);
    int WriteXml(ZuXmlWriter* writer, int level) const;

    QString Title;
    std::array<PrintFrameText, kTextCount> Texts;
    int32_t InFlag = 1;
    ArcPen InPen;
    FRect InSpace{10, 10, 10, 10};  // margins left, top, right, bottom (mm)
    int32_t OutFlag = 1;
    ArcPen OutPen;
    FRect OutSpace{20, 20, 20, 20};
    int32_t CoordFlag = 1;
    double CoordSpace = 3.0;
    LOGFONTW CoordFont;
    int32_t Mantissa = 2;
    COLORREF CoordColor = 0;
    int32_t Km = 0;
    int32_t F3 = 0;

    // The older records, as frame files and old print layouts hold them.
    static constexpr int kRecord5176 = 5176;
    static constexpr int kRecord5128 = 5128;
    static void FromRecord5176(PrintFrameInfo& info, const uint8_t* record);
    static void FromRecord5128(PrintFrameInfo& info, const uint8_t* record);
};

void FrameRecord5128To5176(const uint8_t* old5128, uint8_t* new5176);

// A frame layout in a file of its own.
class PrintFrame : public QemBlockData {
public:
    PrintFrame() = default;
    void CopyFrom(const PrintFrameInfo& info) { info_.CopyFrom(info); }
    int ReadBlock(CFile* file, int64_t length) override { return info_.ReadBlock(file, length); }
    int WriteBlock(CFile* file) override;
    // The frame round the map rectangle (device units) at `dpi`; corners are
    // the map's corners in the project's data coordinates (bottom-left,
    // top-left, top-right, bottom-right), scale the print's denominator. 1.
    int Draw(CDC* dc, const FRect& map, int dpi, QemMgr* project, const _FPOINT corners[4], double scale,
             const QString* layoutTitle);
    // The block form, else an older record; 0 (the layout unchanged) when
    // neither reads.
    int LoadFile(const QString& path) override;
    // The same over bytes already in memory.
    int LoadBytes(const QByteArray& bytes);
    PrintFrameInfo& Info() { return info_; }
    const PrintFrameInfo& Info() const { return info_; }

private:
    PrintFrameInfo info_;
};
