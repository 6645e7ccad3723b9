#pragma once
// A display mode's snapshot of one layer's looks (`LayerDispMode`): render
// titles, the ten display records, the background-image settings, the
// label and fill switches, the scale range, visibility and, per element
// kind, the display keys of the attribute fields (`LayerDispField`).
// Applying it puts that look back onto a layer, matching fields by name.
//
// Element kinds are the layer's database slots: 0 node, 1 arc, 2 polygon,
// 3 point, 4 grid cell.

#include <array>
#include <cstdint>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/base/qem_record.h"
#include "engine/layer/layer_disp.h"
#include "util/gfx/style_records.h"

class CFile;
class QemBaseParser;
class QemDb;
class QemLayer;
class ZuXmlElement;
class ZuXmlWriter;

// The display keys of one attribute field.
class LayerDispField : public QemBlockData {
public:
    static constexpr int32_t kHeadSize = 48;

    // 1, or 0 for a short head or one whose size word is not 48.
    int ReadBlock(CFile* file, int64_t length) override;
    // Head and name; raises the file's exceptions.
    int WriteBlock(CFile* file) override;

    void WriteXml(ZuXmlWriter* writer, int indent) const;
    void ReadXml(const ZuXmlElement* element);

    QString Name;
    uint8_t DispKeyF = 0;
    uint8_t DispKeyB = 0;
    uint8_t RenderKey = 0;  // at most one field of a database keeps it after applying
    uint8_t RenderSubKey = 0;
    int32_t Type = 0;   // the field's type code
    int32_t Order = 0;  // the field's position when the entry was taken
};

class LayerDispMode : public QemBlockData {
public:
    static constexpr int32_t kHeadSize = 672;
    static constexpr int kKinds = 5;

    // The 640-byte block of older files, read from the block's start: 1
    // read, 0 not (none is installed until those forms are supported).
    using OlderBlockReader = int (*)(LayerDispMode* entry, CFile* file, int64_t length);
    static void SetOlderBlockReader(OlderBlockReader reader);

    // 0 (entry unchanged) for a layer of id 0.
    int FromLayer(QemLayer* layer);
    int ApplyToLayer(QemLayer* layer) const;

    // The 640-byte block of version 6 files (qem_disp_mode_older.cpp): 1
    // read, 0 for a short block or another size word. `length` bounds its
    // sections (0: the rest of the file).
    int ReadBlock640(CFile* file, int64_t length = 0);

    // 1 read; 0 for a short head. A block of another size goes to the
    // older reader. A part that does not read leaves that part as it was.
    int ReadBlock(CFile* file, int64_t length) override;
    // Raises the file's exceptions.
    int WriteBlock(CFile* file) override;

    // <LayerDispMode> at `indent` (children one deeper). The cell kind and
    // NoAttrInq exist only in the binary form.
    void WriteXml(ZuXmlWriter* writer, int indent) const;
    // The children of a <LayerDispMode> element.
    void ReadXml(const ZuXmlElement* element, QemBaseParser* parser);

    int32_t LayerId = 0;
    QString LayerTitle;  // folder path and title: the key entries are matched by
    std::array<QString, kKinds> RenderTitles;
    std::array<LayerDisp, 2 * kKinds> Disps;  // index kind x 2 + BK
    LayerBkImage BkImage;
    std::array<std::vector<LayerDispField>, kKinds> Fields;
    int32_t Status = 0;  // 1 visible, 2 hidden, 0 leave alone
    int32_t PolFillLevel = 0;
    int32_t NoTextAlign = 0;
    int32_t TextInScreen = 0;
    int32_t NoAttrInq = 0;  // stored in the block, never applied back
    ScaleDispControl ScaleCtrl;
    // False for entries of version 4 files, which hold no display records:
    // applying such an entry keeps the layer's own. Both current forms keep
    // it (no display records are stored).
    bool HasDisps = true;
};

// The stored heads (their fixed fields; the descriptors are placed by the
// block writers).
extern const QemLayout<LayerDispField> kLayerDispFieldHead;
extern const QemLayout<LayerDispMode> kLayerDispModeHead;

// Empties `indexes`, then appends the index of every field of the
// database named `name` without regard to case; answers the field count.
int FindDbFieldsByName(const QemDb* db, const QString& name, std::vector<int32_t>& indexes);
