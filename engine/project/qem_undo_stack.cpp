/*
 * Keeps undo data for a project as one growing byte stream. A save method copies an element's
 * present state, while a marker only names an element that was created. Each record starts with a
 * header of six 32-bit integers: type, object id, sub-kind, number, 0 and total size. AppendHeader
 * decides whether a record is accepted and reserves its space, the caller fills in the rest, and
 * Finish then closes the stream once the size limit is reached. A save has to come before the
 * change it is meant to preserve.
 */
#include "engine/project/qem_undo_stack.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include <QtCore/QFile>

#include "engine/base/qem_notify.h"
#include "engine/base/qem_record.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/layer_file_records.h"
#include "engine/layer/spline_fit.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_qshape.h"
#include "util/core/zu_file.h"
#include "util/core/zu_profile.h"

namespace {

// The element records in their stored 32-bit form: the layer file's fields,
// each record longer by the list pointers (4 bytes each, stored as 0).
template <class R>
QemLayout<R> WithSize(const QemLayout<R>& fields, int32_t bytes)
{
    // Only the total size changes; the field positions stay those of the layer file, and the added
    // bytes belong to no field.
    QemLayout<R> layout = fields;
    layout.size = bytes;
    return layout;
}

const QemLayout<LayerNode> kNodeLayout = WithSize(LayerFile::kNode, QemUndoStack::kNodeBytes);
const QemLayout<LayerArc> kArcLayout = WithSize(LayerFile::kArc, QemUndoStack::kArcBytes);
const QemLayout<LayerPol> kPolLayout = WithSize(LayerFile::kPol, QemUndoStack::kPolBytes);
const QemLayout<LayerPnt> kPntLayout = WithSize(LayerFile::kPnt, QemUndoStack::kPntBytes);
const QemLayout<LayerUnion> kUnionLayout = WithSize(LayerFile::kUnion, QemUndoStack::kUnionBytes);

// A zero or negative count gives 0. Converted directly to size_t, -1 would become an enormous
// size.
size_t ListBytes(int32_t count, size_t each) { return count > 0 ? size_t(count) * each : 0; }

uint8_t* PutList(uint8_t* out, const void* list, int32_t count, size_t each)
{
    const size_t n = ListBytes(count, each);
    if (n && list) std::memcpy(out, list, n);
    // Moves on by the full length even when the list is null, so what follows stays where the
    // computed size expects it. The gap keeps the zeros from AppendHeader.
    return out + n;
}

// Copies bytes instead of storing through an integer pointer, because a record of any length can
// leave the next one at an unaligned address.
void PutInt(uint8_t* out, int32_t value) { std::memcpy(out, &value, 4); }

}  // namespace

QemUndoStack::QemUndoStack(QemMgr* project, int32_t role) : project_(project), role_(role) { Reset(); }

QemUndoStack::~QemUndoStack()
{
    std::free(stream_);
    for (const QString& path : spillFiles_) QFile::remove(path);
}

// Throws away all records and starts again, also after a failed allocation had switched the stack
// off. The limits are read anew, so a changed profile takes effect here.
void QemUndoStack::Reset()
{
    std::free(stream_);
    stream_ = nullptr;
    enabled_ = 1;
    full_ = 0;
    length_ = 0;
    capacity_ = 0;
    const int32_t megabytes =
        ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("UndoVecSize"), 16);
    // A negative setting counts as 0, and the default 16 gives 16,777,216 bytes. With 0 the first
    // finished record already fills the stream.
    sizeLimit_ = size_t(std::max(megabytes, 0)) * 1048576u;
    stepLimit_ = ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("UndoVecNum"), 50);
    for (const QString& path : spillFiles_) QFile::remove(path);
    spillFiles_.clear();
}

// The size includes the header and must not be smaller than it, or the subtraction for clearing
// would wrap around. The result points just behind the header and holds only until the next
// append, which may move the stream. Null means that nothing was added.
uint8_t* QemUndoStack::AppendHeader(int32_t type, int32_t objectId, int32_t subKind, int32_t index,
                                    size_t size)
{
    // Once the stream reached its limit nothing more is kept: nothing reads
    // the records back, so growing on would only hold memory.
    if (!enabled_ || full_ || size > size_t(INT32_MAX)) return nullptr;
    if (length_ + size >= capacity_) {
        // Grow by half at least, so long edits do not copy the stream over
        // and over.
        const size_t want = std::max(length_ + size + 65536, capacity_ + capacity_ / 2);
        auto* grown = static_cast<uint8_t*>(std::realloc(stream_, want));
        // A failed realloc leaves the old block valid, so the earlier records stay in place and
        // the destructor can still free them. Nothing more is accepted until Reset.
        if (!grown) {
            enabled_ = 0;
            return nullptr;
        }
        stream_ = grown;
        capacity_ = want;
    }
    uint8_t* out = stream_ + length_;
    const int32_t head[6] = {type, objectId, subKind, index, 0, static_cast<int32_t>(size)};
    for (int i = 0; i < 6; ++i) PutInt(out + 4 * i, head[i]);
    // Clears the space behind the header, so bytes that a caller does not fill are stored as 0.
    std::memset(out + kHeaderSize, 0, size - kHeaderSize);
    length_ += size;
    return out + kHeaderSize;
}

void QemUndoStack::Finish()
{
    // The limit is tested after the record is complete, so the one that crosses it is kept whole
    // and only later ones are refused.
    if (length_ >= sizeLimit_) full_ = 1;
}

int QemUndoStack::SaveNode(int32_t layerId, int32_t node)
{
    if (!enabled_ || !project_) return 0;
    QemLayer* layer = project_->GetLayer(layerId, 0);
    const LayerNode* n = layer ? layer->GetNode(node, 1) : nullptr;
    if (!n) return 0;
    // The arc list is stored only for a node with Status 1; otherwise the fixed record stands
    // alone. The size and the copying must use the same test.
    const bool live = n->Status == 1;
    const size_t size = kHeaderSize + kNodeBytes + (live ? ListBytes(n->Count, 4) : 0);
    uint8_t* out = AppendHeader(kNode, layerId, 0, node, size);
    if (!out) return 0;
    QemWrite(kNodeLayout, *n, out);
    if (live) PutList(out + kNodeBytes, n->A, n->Count, 4);
    Finish();
    return 1;
}

int QemUndoStack::SaveArc(int32_t layerId, int32_t arc)
{
    if (!enabled_ || !project_) return 0;
    QemLayer* layer = project_->GetLayer(layerId, 0);
    const LayerArc* a = layer ? layer->GetArc(arc, 1) : nullptr;
    if (!a) return 0;
    // Sent before space is requested, so the notification goes out even when the stream is full
    // and the method returns 0.
    if (layer->GetNotifyFlags() & 1) QemNotifyKind2Level35(layerId, project_->GetId(), 1, arc);
    const bool live = a->Status == 1;
    const SplineFit* ext = live ? layer->GetArcExt(arc, 1) : nullptr;
    const size_t extBytes = ext ? size_t(ext->GetBlockSize()) : 0;
    // A live arc with three points and no extension adds 3 * 24 + 4 = 76 bytes. The 4 bytes hold
    // the extension's length and are present even when it is 0.
    const size_t size = kHeaderSize + kArcBytes + (live ? ListBytes(a->Count, 24) + 4 + extBytes : 0);
    uint8_t* out = AppendHeader(kArc, layerId, 0, arc, size);
    if (!out) return 0;
    QemWrite(kArcLayout, *a, out);
    if (live) {
        uint8_t* p = out + kArcBytes;
        if (a->AP && a->Count > 0) {
            // Points are three little-endian doubles in memory already.
            if constexpr (std::endian::native == std::endian::little && sizeof(_FPOINT) == 24)
                std::memcpy(p, a->AP, size_t(a->Count) * 24);
            else
                for (int32_t i = 0; i < a->Count; ++i)
                    QemWrite(LayerFile::kPoint, a->AP[i], p + 24 * size_t(i));
            p += size_t(a->Count) * 24;
        }
        PutInt(p, static_cast<int32_t>(extBytes));
        if (ext) ext->ToBlock(p + 4);
    }
    Finish();
    return 1;
}

int QemUndoStack::SavePoint(int32_t layerId, int32_t point)
{
    if (!enabled_ || !project_) return 0;
    QemLayer* layer = project_->GetLayer(layerId, 0);
    const LayerPnt* p = layer ? layer->GetPnt(point, 1) : nullptr;
    if (!p) return 0;
    if (layer->GetNotifyFlags() & 1) QemNotifyKind2Level35(layerId, project_->GetId(), 4, point);
    uint8_t* out = AppendHeader(kPoint, layerId, 0, point, kHeaderSize + kPntBytes);
    if (!out) return 0;
    QemWrite(kPntLayout, *p, out);
    Finish();
    return 1;
}

int QemUndoStack::SavePolygon(int32_t layerId, int32_t polygon)
{
    if (!enabled_ || !project_) return 0;
    QemLayer* layer = project_->GetLayer(layerId, 0);
    const LayerPol* p = layer ? layer->GetPol(polygon, 1) : nullptr;
    if (!p) return 0;
    if (layer->GetNotifyFlags() & 1) QemNotifyKind2Level35(layerId, project_->GetId(), 3, polygon);
    const bool live = p->Status == 1;
    // Polygon 0 keeps its list of children whatever its Status, while its boundary list still
    // depends on being live.
    const bool children = live || polygon == 0;
    const size_t size = kHeaderSize + kPolBytes + (live ? ListBytes(p->BoundaryCount, 4) : 0) +
                        (children ? ListBytes(p->ChildCount, 4) : 0);
    uint8_t* out = AppendHeader(kPolygon, layerId, 0, polygon, size);
    if (!out) return 0;
    QemWrite(kPolLayout, *p, out);
    uint8_t* q = out + kPolBytes;
    // The boundary list comes first, and the returned position is where the children start. With 2
    // boundaries and 3 children they take 8 and 12 bytes.
    if (live) q = PutList(q, p->PBA, p->BoundaryCount, 4);
    if (children) PutList(q, p->PCH, p->ChildCount, 4);
    Finish();
    return 1;
}

int QemUndoStack::SaveUnion(int32_t layerId, int32_t memberKind, int32_t unionIndex)
{
    if (!enabled_ || !project_) return 0;
    QemLayer* layer = project_->GetLayer(layerId, 0);
    const LayerUnion* u = layer ? layer->GetUnion(memberKind, unionIndex, 1) : nullptr;
    if (!u) return 0;
    const bool live = u->Status == 1;
    const size_t size = kHeaderSize + kUnionBytes + (live ? ListBytes(u->Count, 4) : 0);
    // The member kind goes into the sub-kind field because a union is looked up by kind and index
    // together.
    uint8_t* out = AppendHeader(kUnion, layerId, memberKind, unionIndex, size);
    if (!out) return 0;
    QemWrite(kUnionLayout, *u, out);
    if (live) PutList(out + kUnionBytes, u->Members, u->Count, 4);
    Finish();
    return 1;
}

int QemUndoStack::SaveQShape(int32_t shape)
{
    if (!enabled_) return 0;
    QemQShape* shapes = project_ ? project_->GetQShape() : nullptr;
    const QShapeElm* element = shapes ? shapes->GetShape(shape) : nullptr;
    if (!element) {
        // No such shape: a bare header names the number.
        if (!AppendHeader(kQShape, 0, 0, shape, kHeaderSize)) return 0;
        Finish();
        return 1;
    }
    // The length of a shape's record is known only after writing it, so it goes to a temporary
    // file before space is reserved.
    ZuMemFile record(nullptr, 0, 1024, true);
    element->Write(&record);
    const size_t bytes = size_t(record.GetLength());
    // The object id field carries the shape's type code here, which tells what kind of element the
    // bytes describe.
    uint8_t* out = AppendHeader(kQShape, element->Type, 0, shape, kHeaderSize + bytes);
    if (!out) return 0;
    if (bytes) std::memcpy(out, record.GetBuffer(), bytes);
    Finish();
    return 1;
}

int QemUndoStack::SaveDbRecord(int32_t objectId, int32_t elementType, int32_t record,
                               const std::vector<int32_t>* fields)
{
    if (!enabled_ || !project_) return 0;
    QemDb* db = nullptr;
    // With an element type, objectId names a layer and the database is the one for that type. With
    // 0 it names a database directly.
    if (elementType != 0) {
        QemLayer* layer = project_->GetLayer(objectId, 0);
        if (!layer) return 0;
        db = layer->GetElmDb(elementType);
    } else {
        db = QemDb::FromId(objectId);
    }
    if (!db) return 0;
    const QByteArray image = db->MakeRecordImage(record, fields);
    // An image under 8 bytes is not recorded, and the method reports 0.
    if (image.size() < 8) return 0;
    uint8_t* out = AppendHeader(kDbRecord, objectId, elementType, record, kHeaderSize + size_t(image.size()));
    if (!out) return 0;
    std::memcpy(out, image.constData(), size_t(image.size()));
    Finish();
    return 1;
}

int QemUndoStack::AddMarker(int32_t type, int32_t objectId, int32_t number)
{
    if (!AppendHeader(type, objectId, 0, number, kHeaderSize)) return 0;
    // Unlike the save methods, this notifies only after the marker was accepted. The codes 1 and 4
    // are those SaveArc and SavePoint use. A layer that is not found costs only the notification;
    // the marker stays.
    if ((type == kArcCreated || type == kPointCreated) && project_) {
        QemLayer* layer = QemLayer::FromId(objectId);
        if (layer && (layer->GetNotifyFlags() & 1))
            QemNotifyKind2Level33(objectId, project_->GetId(), type == kArcCreated ? 1 : 4, number);
    }
    Finish();
    return 1;
}

// Separate from AddMarker, which writes 0 as the sub-kind and so could not say which member kind
// the union belongs to.
int QemUndoStack::AddUnionMarker(int32_t layerId, int32_t memberKind, int32_t unionIndex)
{
    if (!AppendHeader(kUnionCreated, layerId, memberKind, unionIndex, kHeaderSize)) return 0;
    Finish();
    return 1;
}
