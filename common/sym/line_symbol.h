#pragma once
// The line-symbol object: holds the loaded line-symbol definition lists and
// draws line, point and area symbols for the renderer. One instance serves
// the process (the application creates and deletes it; SetGlobal makes it
// reachable). A paint pass binds it with AttachPaint, asks UseSymbol for
// every style code and hands each element to DrawArc, DrawPoint or
// DrawArea, which run the definition through one of the object's three
// runners into its shape list and draw the shapes.
//
// While no list is loaded every reference resolves to nothing: DrawArc and
// DrawPoint answer 0 so the painters draw those elements as usual, and
// DrawArea draws nothing. User-interface thread only; passes must not nest.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/sym/symbol_records.h"
#include "engine/base/qem_base.h"
#include "util/core/zu_types.h"

class CDC;
class CoordInfo;
class QemLayer;
class SymbolPainter;
class SymbolRunner;
class SymbolShapeList;
struct ShapeLine;

// Caller's overrides of a symbol's mask and draw settings; a field applies
// when it is 0 or more (the mask colour unless it is 0xFFFFFFFF).
struct SymbolDrawOptions {
    int32_t MaskMode = -1;
    int32_t DrawColor = -1;
    COLORREF MaskColor = 0xFFFFFFFF;
    double MaskWidth = -1;
    double OutlineMaskWidth = -1;
    double LineMaskWidth = 0;
};

// alpha << 24 | R << 16 | G << 8 | B of a COLORREF 0x00BBGGRR.
uint32_t MakeArgb(COLORREF colour, BYTE alpha);

class CLineSymbol : public QemBase {
public:
    static constexpr int kMaxLists = 29;
    // Drawing modes.
    static constexpr int kModeNone = 0;
    static constexpr int kModePaint = 1;
    static constexpr int kModeSample = 3;

    CLineSymbol();
    ~CLineSymbol() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("CLineSymbol"); }

    // The instance the painters use (not owned; null when none).
    static CLineSymbol* Global();
    static void SetGlobal(CLineSymbol* symbol);

    // The XML form of the lists (symbol_list_xml.cpp). Every SYMLIST
    // element of a parsed document becomes a list while fewer than 29 are
    // loaded: 1 (consumed, whether or not it could be read); 0 for any
    // other element and for a 30th list, which the parser keeps.
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    // A document the parser rejects adds no list, not even those that were
    // complete before the fault.
    int LoadXml(CFile* file, int64_t length, ZuProgress* progress, CFile* errorLog) override;
    int LoadXmlFile(const QString& path, int ignored, ZuProgress* progress, CFile* errorLog) override;
    // Every loaded list in load order, up to the first that fails, in one
    // LineSymbols element at the indent (the lists one level deeper); 1.
    int WriteXml(ZuXmlWriter* writer, int indent, ZuProgress* progress) override;

    // The element readers (1 read, 0 failed: the caller drops the record)
    // and writers (1 written, 0 failed) of the records. Parts are read and
    // written with the function table of the current list type, which
    // ReadSymlist and WriteSymlist set.
    int ReadSymlist(const ZuXmlElement* element, SYMLIST& list);
    int ReadSymdef(const ZuXmlElement* element, SYMDEF& def) const;
    int ReadSline(const ZuXmlElement* element, SLINE& line) const;
    int ReadPart(const ZuXmlElement* element, PART& part) const;
    static int ReadUserPhase(const ZuXmlElement* element, USRPHASE& phase);
    static int ReadUserLine(const ZuXmlElement* element, USRLINE& line);
    static int ReadUserCircle(const ZuXmlElement* element, USRCIRCLE& circle);
    int WriteSymlist(ZuXmlWriter* writer, int indent, const SYMLIST& list);
    int WriteSymdef(ZuXmlWriter* writer, int indent, const SYMDEF& def) const;
    int WriteSline(ZuXmlWriter* writer, int indent, const SLINE& line) const;
    int WritePart(ZuXmlWriter* writer, int indent, const PART& part) const;
    static int WriteUserPhase(ZuXmlWriter* writer, int indent, const USRPHASE& phase);
    static int WriteUserLine(ZuXmlWriter* writer, int indent, const USRLINE& line);
    static int WriteUserCircle(ZuXmlWriter* writer, int indent, const USRCIRCLE& circle);

    // ---- binding and the entry points of the painters ----
    void AttachPaint(SymbolPainter* painter);
    bool UseSymbol(int32_t styleCode) const;
    // The arc's points; colour: COLORREF, or negative for the symbol's DRAWCOLOR.
    int DrawArc(int32_t ref, const _FPOINT* points, int32_t count, int32_t colour);
    int DrawPoint(int32_t ref, const _FPOINT& point, double directionDeg, const SymbolDrawOptions* options,
                  int32_t colour);
    int GetPointSymbolRect(int32_t ref, const _FPOINT& point, FRect& out);
    int DrawArea(int32_t ref, int32_t polygon, double directionDeg, const SymbolDrawOptions* options,
                 int32_t colour);
    // The engine's names for DrawPoint, GetPointSymbolRect and DrawArea.
    int DrawPointSymbol(int32_t ref, const _FPOINT& point, double directionDeg,
                        const SymbolDrawOptions* options, int32_t colour);
    int PointSymbolExtent(int32_t ref, const _FPOINT& point, FRect& out);
    int DrawPolygonPattern(int32_t ref, int32_t polygon, double directionDeg,
                           const SymbolDrawOptions* options, int32_t colour);

    // ---- legend samples: drawing on a device context of their own ----
    // Draws the following shapes in the sample mode on the context, into
    // the target rectangle (device units); symbol space is millimetres
    // about (0, 0), y up, its size the symbol rectangle's or the target's
    // at the scale. The pixel densities are the monitor's when it tells
    // them, else the context's.
    void BeginSample(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, double scale,
                     const FRect* symbolRect);
    // One sample after BeginSample, in the colour (COLORREF; -1, for point
    // and area samples any negative colour: the definition's own): a line
    // symbol along device points, a point symbol centred on the sample, an
    // area symbol's pattern over the whole sample. The result of drawing,
    // 0 when no definition ran. Each ends the sample mode: a symbol drawn
    // later never reaches the sample's context.
    int DrawLineSample(int32_t ref, int32_t count, const _LPOINT* points, int32_t colour);
    int DrawPointSample(int32_t ref, int32_t colour);
    int DrawAreaSample(int32_t ref, int32_t colour);
    // Between symbol space (moved by the offset) and the sample's device.
    POINT SampleToDevice(const _FPOINT& p, const _FPOINT* offset) const;
    _FPOINT DeviceToSample(const _FPOINT& device) const;
    double SampleMmToPixels(double mm) const;
    // The bounds, moved by the offset, lie wholly outside symbol space.
    bool ShapeOutsideSample(const FRect& bounds, const _FPOINT* offset) const;
    // The pending shapes of a phase on the sample's context: anti-aliased
    // when it can, else with GDI; 1. The anti-aliased path alone: 0 without
    // a context or a drawing object for it.
    int DrawShapesDC(int phase, int32_t colour, const _FPOINT* offset);
    int DrawShapesDCGdip(int phase, int32_t colour, const _FPOINT* offset);
    CDC* GetSampleDC() const { return sampleDc_; }
    const FRect& GetSampleView() const { return sampleView_; }

    // ---- drawing of the pending shapes ----
    // Hands the drawing state to a runner before it runs.
    void BindRunner(SymbolRunner& runner);
    // The engine's name for BindRunner.
    void BindEngine(SymbolRunner& engine);
    // Draws the pending shapes of a phase, moved by the offset, in the
    // colour (shapes with their own colour in theirs); 0 outside the
    // painter and sample modes (symbol_draw.cpp).
    int DrawShapes(int phase, int32_t colour, const _FPOINT* offset);
    // The engine's name for DrawShapes (kind 1 symbol, 3 user mask).
    int DrawElements(int kind, int32_t colour, const _FPOINT* offset);
    // Whether the shapes go through the anti-aliased drawing object.
    bool UseGdiplus() const;
    int MmToPixels(double mm) const;
    // The bounds, moved by the offset, lie wholly outside the clip.
    static bool ShapeOutsideView(const FRect& bounds, const _FPOINT* offset, const FRect& clip);
    // Through the bound painter: its device context, or its anti-aliased
    // drawing object; 1.
    int DrawShapesPaint(int phase, int32_t colour, const _FPOINT* offset);
    int DrawShapesPaintGdip(int phase, int32_t colour, const _FPOINT* offset);
    // Draws the masks a definition (or the options) asks for, before the
    // symbol itself (symbol_masks.cpp): the frame filled (RCT) or outlined
    // (LINE), the symbol's own shapes grown (ORG), its mask parts (USR); 1.
    int DrawMasks(const SymbolDrawOptions* options, const SYMDEF& def, const std::vector<_FPOINT>& frame,
                  const _FPOINT* offset);
    // Each 0 outside the painter mode. Widths in millimetres; the line-mask
    // width in device pixels.
    int DrawFrameMask(COLORREF colour, const std::vector<_FPOINT>& frame, double width, const _FPOINT* offset,
                      int32_t maskMode, double lineWidth);
    int DrawOutlineMask(COLORREF colour, double width, const _FPOINT* offset);
    int DrawUserMask(COLORREF colour, const _FPOINT* offset);

    // ---- lists ----
    // Takes a list over; false (the list dropped) when 29 are loaded.
    bool AddList(std::unique_ptr<SYMLIST> list);
    int GetListCount() const { return int(lists_.size()); }
    const SYMLIST* GetList(int i) const;
    // Indices (load order) of the lists of a type and key; with withIdOnly
    // lists whose ID is 0 are passed over.
    std::vector<int> FindLists(int32_t typeBits, int32_t key, bool withIdOnly) const;
    // 1 and the SYMDEF (and its list) a reference names, the list loaded
    // last first; 0 leaves the out-arguments unchanged.
    int FindSymdef(int32_t ref, const SYMLIST** list, const SYMDEF** def, bool acceptAll) const;
    // The engine's lookup: FindSymdef of enabled definitions only.
    int FindDefinition(int32_t ref, const SYMLIST** list, const SYMDEF** def) const;

    // ---- state ----
    int GetMode() const { return mode_; }
    int32_t GetSinDev() const { return sinDev_; }
    int32_t GetDegMode() const { return degMode_; }
    int32_t GetGdiplus() const { return gdiplus_; }
    void SetGdiPlus(int32_t on) { gdiplus_ = on; }
    int32_t GetDrawColor() const { return drawColor_; }
    int32_t GetMaskColor() const { return maskColor_; }
    void SetCurrentColors(int32_t draw, int32_t mask) { drawColor_ = draw, maskColor_ = mask; }
    SymbolPainter* GetPainter() const { return painter_; }
    QemLayer* GetLayer() const { return layer_; }
    const FRect& GetClipRect() const { return clip_; }
    SymbolShapeList* GetShapeList() const { return shapes_.get(); }
    SymbolRunner& GetLineRunner() const { return *lineRunner_; }
    SymbolRunner& GetPointRunner() const { return *pointRunner_; }
    SymbolRunner& GetAreaRunner() const { return *areaRunner_; }
    // Replaces the runner of its kind (the runners that execute definitions
    // install themselves here); null is ignored.
    void SetRunner(std::unique_ptr<SymbolRunner> runner);
    int32_t GetListType() const { return listType_; }
    void SetListType(int32_t type) { listType_ = type; }

private:
    int32_t sinDev_ = -1;
    std::vector<std::unique_ptr<SYMLIST>> lists_;
    int mode_ = kModeNone;
    int32_t drawColor_ = 0;
    int32_t maskColor_ = 0xFFFFFF;
    std::unique_ptr<SymbolShapeList> shapes_;
    std::unique_ptr<SymbolRunner> lineRunner_;
    std::unique_ptr<SymbolRunner> pointRunner_;
    std::unique_ptr<SymbolRunner> areaRunner_;
    int32_t gdiplus_ = 1;
    SymbolPainter* painter_ = nullptr;
    QemLayer* layer_ = nullptr;
    const CoordInfo* frame_ = nullptr;
    double pixelsPerMmX_ = 1.0;
    double pixelsPerMmY_ = 1.0;
    // The sample: its context, scale, target (device units) and symbol
    // space (x0, y0, x1, y1 in millimetres).
    CDC* sampleDc_ = nullptr;
    double sampleScale_ = 1.0;
    FRect sampleTarget_;
    FRect sampleView_;
    void EndSample();
    // The mode 3 masks (symbol_masks.cpp).
    int DrawFrameMaskDC(COLORREF colour, const std::vector<_FPOINT>& frame, double width,
                        const _FPOINT* offset, int32_t maskMode, double lineWidth);
    int DrawOutlineMaskDC(COLORREF colour, double width, const _FPOINT* offset);
    FRect clip_;
    int32_t degMode_ = 0;
    int32_t listType_ = 0;
};
