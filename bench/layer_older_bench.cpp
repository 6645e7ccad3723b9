// The older layer forms: reading the same 100k arcs of 20 vertices (nodes
// and arcs, no attributes) stored as a version 6 and a version 4 layer,
// beside the current (version 7) reader of the same elements in the same
// run. The older files are encoded here from the forms' offset tables, on
// a plane frame whose grid holds the positions to a thousandth.
// Counters: MB/s of each file.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <QtCore/QByteArray>

#include "bench/layer_bench_data.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_routines.h"
#include "engine/layer/layer_services.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_file.h"

namespace {

using namespace layer_bench;
using QemBytes::PutI32;

// Builds one layer and encodes it in three forms, then times ReadBinary on each. The frame is set
// and recalculated first, because the older tables store positions as whole grid cells obtained
// through DataToCell. EncodeTables turns nodes and arcs into flat tables, which Version6 and
// Version4 wrap in their own headers and descriptors. Bytes runs all of this once, after
// installing the reader for the older forms, and hands the benchmark the buffer it asks for.
std::unique_ptr<QemLayer> MakeElements()
{
    auto layer = std::make_unique<QemLayer>();
    CoordInfoRecord frame = layer->Rec();
    frame.Type = CoordInfo::kPlane;
    frame.RectResolution[0] = frame.RectResolution[1] = 1000;
    frame.RectQP[0] = {0, 0, 0};
    layer->SetRecord(frame);
    layer->Recalc();
    AddParallelArcs(*layer, kArcs, kPointsPerArc, 2);
    return layer;
}

// Overwrites in place and checks no bounds, so the buffer must already reach four bytes past the
// position. Append grows it first for that reason.
void Put(QByteArray& out, qsizetype at, int32_t v) { PutI32(reinterpret_cast<uint8_t*>(out.data()) + at, v); }
void Append(QByteArray& out, int32_t v)
{
    const qsizetype at = out.size();
    out.resize(at + 4);
    Put(out, at, v);
}

// Grid position of a data position on the layer's frame.
void AppendGrid(QByteArray& out, const QemLayer& layer, const _FPOINT& p)
{
    _FPOINT g;
    layer.DataToCell(p, g);
    // Rounds to the nearest cell; a plain cast would cut 281.6 down to 281 and shift positions by
    // up to a whole cell.
    Append(out, int32_t(std::lround(g.x)));
    Append(out, int32_t(std::lround(g.y)));
    Append(out, int32_t(std::lround(g.z)));
}

struct OldTables {
    QByteArray nodes, arcs, list;
};

// Both tables open with a blank record, so element i starts at i times the record size. A node
// takes 12 + 12 + 4 + 4 = 32 bytes. An arc needs 12 + 24 + 16 = 52, so arcSize must not be
// smaller, or the resize would cut off the extent; at 64 the last 12 bytes are zeros.
OldTables EncodeTables(QemLayer& layer, int arcSize)
{
    OldTables t;
    const int32_t n = layer.GetUsedCount(kElmNode), a = layer.GetUsedCount(kElmArc);
    t.nodes = QByteArray(32, '\0');
    for (int32_t i = 1; i <= n; ++i) {
        const LayerNode* node = layer.GetNode(i, 1);
        QByteArray r(12, '\0');
        r[0] = char(node->Status);
        AppendGrid(r, layer, node->P);
        Append(r, node->Count);
        Append(r, 0);
        t.nodes += r;
        // The records carry counts but no list offsets, so the order alone tells where an entry
        // belongs: first the arc lists of all nodes, then the vertices of all arcs. That is why
        // the vertices are added in a separate loop after both tables. With one entry per node the
        // first part takes 200,000 x 4 = 800,000 bytes, and the vertices 2,000,000 x 12 =
        // 24,000,000.
        for (int32_t k = 0; k < node->Count; ++k) Append(t.list, node->A[k]);
    }
    t.arcs = QByteArray(arcSize, '\0');
    for (int32_t i = 1; i <= a; ++i) {
        const LayerArc* arc = layer.GetArc(i, 1);
        QByteArray r(12, '\0');
        r[0] = char(arc->Status);
        for (int32_t v : {arc->N1, arc->N2, arc->RA, arc->LA, arc->Count, 0}) Append(r, v);
        _FPOINT lo, hi;
        layer.DataToCell({arc->Extent.x0, arc->Extent.y0, 0}, lo);
        layer.DataToCell({arc->Extent.x1, arc->Extent.y1, 0}, hi);
        for (double v : {lo.x, lo.y, hi.x, hi.y}) Append(r, int32_t(std::lround(v)));
        r.resize(arcSize, '\0');
        t.arcs += r;
    }
    for (int32_t i = 1; i <= a; ++i) {
        const LayerArc* arc = layer.GetArc(i, 1);
        for (int32_t k = 0; k < arc->Count; ++k) AppendGrid(t.list, layer, arc->AP[k]);
    }
    return t;
}

// Where the tables stand in the file, put after what it holds so far.
struct TablesAt {
    qsizetype nodes, arcs, list;
};

// Each offset is taken just before its table is added and counts from the start of the buffer, so
// everything that precedes the tables in the file must already be in place.
TablesAt AppendTables(QByteArray& out, const OldTables& t)
{
    TablesAt at;
    at.nodes = out.size();
    out += t.nodes;
    at.arcs = out.size();
    out += t.arcs;
    at.list = out.size();
    out += t.list;
    return at;
}

QByteArray Frame692(const QemLayer& layer)
{
    QByteArray frame(CoordInfoRecord::kSize, '\0');
    layer.Rec().Store(reinterpret_cast<uint8_t*>(frame.data()));
    return frame;
}

QByteArray Version6(QemLayer& layer)
{
    QByteArray out(96 + 32 * 16, '\0');
    const int32_t head[5] = {96, 2, 0x602, 32, 96 + 32 * 16};
    for (int k = 0; k < 5; ++k) Put(out, 4 * k, head[k]);
    // Has to follow the header values, since it sums all 608 bytes written so far. The mask clears
    // bits 3 and 4 of each byte, so 0x1F counts as 7, and the unsigned cast keeps bytes above 127
    // from counting as negative.
    int64_t sum = 0;
    for (char c : out) sum += uint8_t(c) & 0xE7;
    out.append(reinterpret_cast<const char*>(&sum), 8);
    const qsizetype headerAt = out.size();
    out += QByteArray(3088, '\0');
    Put(out, headerAt, 3088);
    const OldTables t = EncodeTables(layer, 64);
    QByteArray main(1996, '\0');
    Put(main, 0, 1996);
    // Replaces exactly as many bytes as it inserts, so the block keeps its length and the fixed
    // offsets below stay right.
    main.replace(4, CoordInfoRecord::kSize, Frame692(layer));
    // Writes a 16-byte descriptor, which is why the node one at 716 is followed directly by the
    // arc one at 732. The offset is copied in the machine's own byte order.
    auto desc = [](QByteArray& block, qsizetype at, int32_t length, int32_t count, int64_t offset) {
        Put(block, at, length);
        Put(block, at + 4, count);
        std::memcpy(block.data() + at + 8, &offset, 8);
    };
    const TablesAt placed = AppendTables(out, t);
    // Stored in 32 bits, unlike the table offsets below. The tables come to about 37.6 MB here,
    // far under the 2 GB where the value would overflow.
    Put(main, 708, int32_t(placed.list));
    Put(main, 712, int32_t(t.list.size()));
    desc(main, 716, int32_t(t.nodes.size()), layer.GetUsedCount(kElmNode), placed.nodes);
    desc(main, 732, int32_t(t.arcs.size()), layer.GetUsedCount(kElmArc), placed.arcs);
    const qsizetype mainAt = out.size();
    out += main;
    // Can only be filled in now: the main block follows the tables, so its position was unknown
    // when the header was added.
    desc(out, headerAt + 1056, 1996, 1, mainAt);
    return out;
}

QByteArray Version4(QemLayer& layer)
{
    QByteArray out(496, '\0');
    Put(out, 0, 496);
    Put(out, 4, 1);
    std::memcpy(out.data() + 16, "Qem-Atlas Ver4", 14);
    out[32] = 4;
    // Covers bytes 16 to 495, so the signature and the version byte must be set before it. The
    // result goes to byte 8, outside the range it sums.
    Put(out, 8, int32_t(IdRecordChecksum(reinterpret_cast<const uint8_t*>(out.constData()) + 16, 480)));
    const qsizetype headerAt = out.size();
    out += QByteArray(1544, '\0');
    Put(out, headerAt, 1544);
    const OldTables t = EncodeTables(layer, 52);
    QByteArray main(1648, '\0');
    Put(main, 0, 1648);
    main.replace(4, 420, Frame692(layer).left(420));
    const TablesAt placed = AppendTables(out, t);
    Put(main, 424, int32_t(placed.list));
    Put(main, 428, int32_t(t.list.size()));
    // Each table is described by count, offset and size, all in 32 bits, whereas Version6 puts the
    // size first and uses a 64-bit offset.
    Put(main, 432, layer.GetUsedCount(kElmNode));
    Put(main, 436, int32_t(placed.nodes));
    Put(main, 440, int32_t(t.nodes.size()));
    Put(main, 444, layer.GetUsedCount(kElmArc));
    Put(main, 448, int32_t(placed.arcs));
    Put(main, 452, int32_t(t.arcs.size()));
    const qsizetype mainAt = out.size();
    out += main;
    Put(out, headerAt + 528, 1648);
    Put(out, headerAt + 532, int32_t(mainAt));
    return out;
}

// All three forms come from the same layer, so the readers face equal elements. A version other
// than 7 or 6 gets the version 4 bytes.
const QByteArray& Bytes(int version)
{
    static const std::array<QByteArray, 3> forms = [] {
        QemLayerServices services;
        services.olderReader = &QemLayer::ReadOlderForms;
        InstallEngineLayerServices(services);
        std::unique_ptr<QemLayer> layer = MakeElements();
        ZuMemFile file;
        layer->WriteBinary(&file, nullptr, nullptr, -1);
        QByteArray current(static_cast<qsizetype>(file.GetLength()), 0);
        file.SeekToBegin();
        file.Read(current.data(), static_cast<unsigned>(current.size()));
        return std::array<QByteArray, 3>{current, Version6(*layer), Version4(*layer)};
    }();
    return forms[version == 7 ? 0 : version == 6 ? 1 : 2];
}

void BM_LayerReadForm(benchmark::State& state)
{
    const QByteArray& bytes = Bytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ZuMemFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                       static_cast<uint64_t>(bytes.size()), 0, false);
        QemLayer layer;
        layer.SetCompactOnLoad(0);
        const int read = layer.ReadBinary(&file, nullptr, nullptr, -1);
        // A reader that gave up early would otherwise show up as a very fast one.
        if (!read || layer.GetUsedCount(kElmArc) != kArcs) state.SkipWithError("the layer did not read");
        benchmark::DoNotOptimize(read);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayerReadForm)->Arg(7)->Arg(6)->Arg(4)->ArgName("version")->Unit(benchmark::kMillisecond);

}  // namespace
