#pragma once
// A named set of drawing styles (`RenderParams`): five tables of pens,
// polygon brushes, point patterns, arc arrows and text boxes, each entry
// covering a range of style IDs, with the palette window's list, column
// widths and settings. Elements carry a style ID; the renderer asks a table
// for the entry whose range holds it. The binary form is in
// render_params_binary.cpp, the XML form in render_params_xml.cpp.
//
// Record pointers handed out stay valid until the table changes. The
// tables belong to the thread that draws and edits; only the id registry is
// shared between threads.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/style/palette_window.h"
#include "engine/style/style_entries.h"

class CFile;

// 1 when a scale range shows at the denominator: always without control or
// denominator; only a minimum-scale bound U: up to U - 0.001; only a
// maximum-scale bound L: from L + 0.001; both: L to U inclusive. (The
// painters' ScaleDispControl::IsVisibleAt rounds the denominator and takes
// the one-sided bounds inclusively, so at a bound a legend may count a
// style that the painter does not draw, or the reverse.)
int ScaleCtrlVisible(const ScaleDispControl& control, double denominator);

// What a palette-list reference names: its kind bit and the entry (one of
// the three pointers, by kind), or nothing.
struct PaletteEntry {
    int32_t kind = 0;
    ArcPenEntry* pen = nullptr;
    PolBrushEntry* brush = nullptr;  // kind StyleRef::kBrush
    PntPatEntry* pattern = nullptr;  // point pattern, arc arrow or text box
    explicit operator bool() const { return pen || brush || pattern; }
};

class RenderParams : public QemBase, public CoordInfo {
public:
    // Selection bits of the binary reader and writer.
    enum : int {
        kSelectArcPens = 0x1,
        kSelectPolBrushes = 0x2,
        kSelectPntPats = 0x4,
        kSelectArcArrows = 0x8,
        kSelectTextBoxes = 0x10,
        kSelectFrame = 0x100,
        kSelectPalette = 0x200,
        kSelectAll = -1,
    };
    // Error codes of the binary reader beside the engine's own.
    static constexpr int kMainBlockShort = 9001;
    static constexpr int kMainBlockWrong = 9002;

    RenderParams();
    ~RenderParams() override;

    static std::unique_ptr<RenderParams> Create();
    static std::unique_ptr<QemBase> CreateObject();
    // The live object registered under the id, or null.
    static RenderParams* FromId(int32_t id);
    QString GetRuntimeClass() const override { return QStringLiteral("RenderParams"); }

    void SetId(int32_t id) override;
    void SetModified(bool flag) override;

    // ---- counts and positional access (null outside 0..count-1) ----
    int GetArcPenCount() const { return static_cast<int>(arcPens_.size()); }
    int GetPolBrushCount() const { return static_cast<int>(polBrushes_.size()); }
    int GetPntPatCount() const { return static_cast<int>(pntPats_.size()); }
    int GetArcArrowCount() const { return static_cast<int>(arcArrows_.size()); }
    int GetTextBoxCount() const { return static_cast<int>(textBoxes_.size()); }
    ArcPen* GetArcPenAt(int i) { return GetArcPen(i, false); }
    PolBrush* GetPolBrushAt(int i) { return GetPolBrush(i, false); }
    PntPat* GetPntPatAt(int i) { return GetPntPat(i, false); }

    // The tables with their usage counters.
    std::vector<ArcPenEntry>& ArcPens() { return arcPens_; }
    std::vector<PolBrushEntry>& PolBrushes() { return polBrushes_; }
    std::vector<PntPatEntry>& PntPats() { return pntPats_; }
    std::vector<PntPatEntry>& ArcArrows() { return arcArrows_; }
    std::vector<PntPatEntry>& TextBoxes() { return textBoxes_; }
    const std::vector<ArcPenEntry>& ArcPens() const { return arcPens_; }
    const std::vector<PolBrushEntry>& PolBrushes() const { return polBrushes_; }
    const std::vector<PntPatEntry>& PntPats() const { return pntPats_; }
    const std::vector<PntPatEntry>& ArcArrows() const { return arcArrows_; }
    const std::vector<PntPatEntry>& TextBoxes() const { return textBoxes_; }

    // ---- lookup: by position, or (byId) the last entry in table order
    // whose range holds the ID; null when none ----
    ArcPen* GetArcPen(int n, bool byId);
    PolBrush* GetPolBrush(int n, bool byId);
    PntPat* GetPntPat(int n, bool byId);
    PntPat* GetArcArrow(int n, bool byId);
    PntPat* GetTextBox(int n, bool byId);
    // The entry positions of the same lookups by ID, -1 when none.
    int FindArcPenIndex(int id) const;
    int FindPolBrushIndex(int id) const;
    int FindPntPatIndex(int id) const;

    // Every entry whose range holds the ID, from the last to the first, at
    // most `maximum`; returns the count stored.
    int FindArcPens(int id, ArcPen** out, int maximum);
    int FindPolBrushes(int id, PolBrush** out, int maximum);
    int FindPntPats(int id, PntPat** out, int maximum);
    int FindArcArrows(int id, PntPat** out, int maximum);

    // ---- adding (deep copies), removing, sorting ----
    // Nothing for a null array or count <= 0; otherwise appends, sorts when
    // asked and marks the object modified.
    void AddArcPens(const ArcPen* records, int count, bool sort);
    void AddPolBrushes(const PolBrush* records, int count, bool sort);
    void AddPntPats(const PntPat* records, int count, bool sort);
    void AddArcArrows(const PntPat* records, int count, bool sort);
    void AddTextBoxes(const PntPat* records, int count, bool sort);
    // False when i is out of range. References to the pen are dropped from
    // the palette list and those behind it renumbered.
    bool RemoveArcPen(int i);
    // Stable sorts; pens, brushes and point patterns keep a palette list
    // that names each of their entries once in step. A list that named
    // every entry of a table also names the entries added to it.
    void SortArcPens();
    void SortPolBrushes();
    void SortPntPats();
    void SortArcArrows();
    void SortTextBoxes();
    // Every table with more than one entry.
    void SortTables();

    // ---- palette list and window ----
    // Sorts every table, then lists every entry in table order.
    void ResetPaletteList();
    PaletteEntry GetPaletteEntry(int i);
    // The legend's names for the same: the style reference of entry i and
    // the style record it resolves to (kind bits tested pen first).
    int32_t GetIdListEntry(int i) const { return GetPaletteRef(i); }
    PaletteEntry GetIdListStyle(int i) { return GetPaletteEntry(i); }
    // How often the last paint drew the style at a table position (0 for a
    // position outside the table).
    int32_t GetArcPenUseCount(int position) const;
    int32_t GetPolBrushUseCount(int position) const;
    int32_t GetPntPatUseCount(int position) const;
    int GetPaletteCount() const { return static_cast<int>(idList_.size()); }
    int32_t GetPaletteRef(int i) const;
    int32_t GetPaletteKind(int i) const { return StyleRef::Kind(GetPaletteRef(i)); }
    const std::vector<int32_t>& GetPaletteList() const { return idList_; }
    void SetPaletteList(std::vector<int32_t> list) { idList_ = std::move(list); }
    // True when the block's first int32 reads 552.
    bool GetPaletteWindow(PaletteWindow& out) const;
    void SetPaletteWindow(const PaletteWindow& block) { paletteWindow_ = block; }
    bool GetColumnWidths(std::vector<int32_t>& out) const;
    void SetColumnWidths(const std::vector<int32_t>& widths) { columnWidth_ = widths; }
    // The two spare values kept through the binary file (0 and -1 at first).
    int32_t GetSpareA() const { return spareA_; }
    int32_t GetSpareB() const { return spareB_; }

    // ---- usage counts and the palette grid (render_params_palette.cpp) ----
    // The painters count each drawn element: the last entry whose range
    // holds the style value and whose scale range shows at the denominator
    // (0: unknown) gains the increment.
    void CountPenUse(int value, double denominator, int increment);
    void CountBrushUse(int value, double denominator, int increment);
    void CountPatUse(int value, double denominator, int increment);
    // Sets every counter back to 0 (before a paint whose legend counts).
    void ResetUsageCounts();
    // The entries shown (positions in the palette list), the cell columns
    // and rows, and each row's height; flags bit 0 legend mode (only used
    // styles, no arrows or text boxes), bit 1 keep unused styles. 0 when the
    // window block is not valid. The block keeps the grid's Dan and Retsu.
    int LayoutPalette(std::vector<int>& entries, int& columns, int& rows, std::vector<int>& rowHeights,
                      int flags);
    // 1 with the palette-list index and the cell kind (0 symbol, 1 caption,
    // 2 ID range) of a cell of that layout; 0 for a cell without an entry.
    int GetPaletteCell(int column, int row, const std::vector<int>& entries, int columns, int rows,
                       int& entry, int& kind) const;

    // ---- binary form (render_params_binary.cpp) ----
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    int ReadBinaryEx(CFile* file, int* code, int flags);
    int WriteBinaryEx(CFile* file, int* code, int flags);
    // A copy through memory: own id, equal title, untitled; the source's
    // modified flag and change serial stay as they were.
    static std::unique_ptr<RenderParams> Dup(RenderParams* source);
    // The built-in palette "SystemPalette" (pens, brushes and point
    // patterns); an empty set without the resource; null when it is damaged.
    static std::unique_ptr<RenderParams> LoadSystemPalette();
    // Tops the target up with the pens, brushes and point patterns of the
    // system palette whose range start it does not cover. Flag bit 0: take
    // the built-in palette, not the system project's.
    static void MergeSystemPalette(RenderParams* target, int flags);

    // The handler of files in an older layout, tried from the object's
    // start when the current header does not match (none: such files
    // answer 0 with code 1002).
    using OlderFormReader = int (*)(RenderParams* params, CFile* file, int* code);
    static void SetOlderFormReader(OlderFormReader reader);

    // The older forms, read only (render_params_older.cpp), each from the
    // object's start: version 6 (falling back to the others), version 5
    // (falling back to the oldest form) and the oldest form. Without
    // `takeTitle` the title stays; without `sort` version 5 and the oldest
    // form leave the tables in file order. 1 read, 0 not (code set).
    int ReadBinaryV6(CFile* file, int* code, bool takeTitle = true, bool sort = true);
    int ReadBinaryOld(CFile* file, int* code, bool takeTitle = true, bool sort = true);
    int ReadBinaryV5(CFile* file, int* code, bool takeTitle = true, bool sort = true);
    int ReadBinaryV4(CFile* file, int* code, bool takeTitle = true, bool sort = true);
    // 700 for the current form, else the older version read (600, 500, 400).
    int GetFormatVersion() const { return formatVersion_; }

    // ---- XML form and saving (render_params_xml.cpp) ----
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;
    // ".htm"/".html": nothing written, 0. ".qmpex": the XML form. Anything
    // else: the binary form.
    int SaveAs(const QString& path, int* code, ZuProgress* progress) override;

private:
    template <class Entry, class Less>
    void SortWithPaletteList(std::vector<Entry>& table, int32_t kind, Less less);
    // Whether the palette list names each of the table's `size` entries once.
    bool ListNamesEach(int32_t kind, size_t size) const;
    // After entries from..to-1 were appended to a table.
    void ListAdded(int32_t kind, size_t from, size_t to);
    // The writer without the modified flag's reset (Dup leaves its source
    // as it was).
    int WriteBody(CFile* file, int* code, int flags);
    void ReadPaletteBlock(CFile* file, int64_t length);
    void WritePaletteBlock(CFile* file);
    void ReadPaletteWindowXml(const ZuXmlElement* element);
    void WritePaletteWindowXml(ZuXmlWriter* writer, int indent) const;

    std::vector<ArcPenEntry> arcPens_;
    std::vector<PolBrushEntry> polBrushes_;
    std::vector<PntPatEntry> pntPats_;
    std::vector<PntPatEntry> arcArrows_;
    std::vector<PntPatEntry> textBoxes_;
    int32_t spareA_ = 0;
    int32_t spareB_ = -1;
    std::vector<int32_t> idList_;
    std::vector<int32_t> columnWidth_;
    PaletteWindow paletteWindow_;
    bool constructed_ = false;
    int formatVersion_ = 700;
    friend struct RenderParamsOlderForms;
};
