#pragma once
// Copies of engine elements taken just before an edit changes them (nodes,
// arcs, polygons, points and unions of vector layers, attribute records,
// quick shapes), and markers for the elements an edit creates: one stream
// of self-sized records in one growing buffer. Each project owns two
// stacks (roles 0 and 1); recording goes to the first.
//
// Record: a 24-byte little-endian header {type, object id, sub-kind, index,
// 0, record size} and its payload. Element records are stored in their
// 32-bit form (44-byte node, 92-byte arc, 88-byte polygon, 36-byte point
// and union; list pointers stored as 0), followed by their lists.
//
// Nothing here replays the stream; its formats are what a replay reads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QtCore/QStringList>

class QemMgr;

class QemUndoStack {
public:
    static constexpr int32_t kHeaderSize = 24;
    // Record types.
    enum : int32_t {
        kNode = 1,
        kArc = 2,
        kPoint = 3,
        kPolygon = 5,
        kUnion = 6,
        kQShape = 7,
        kDbRecord = 11,
        kNodeCreated = 101,
        kArcCreated = 102,
        kPointCreated = 103,
        kUnionCreated = 106,
        kQShapeCreated = 107,
    };
    // Stored sizes of the element records.
    static constexpr int32_t kNodeBytes = 44;
    static constexpr int32_t kArcBytes = 92;
    static constexpr int32_t kPolBytes = 88;
    static constexpr int32_t kPntBytes = 36;
    static constexpr int32_t kUnionBytes = 36;

    QemUndoStack(QemMgr* project, int32_t role);
    ~QemUndoStack();
    QemUndoStack(const QemUndoStack&) = delete;
    QemUndoStack& operator=(const QemUndoStack&) = delete;

    // Empties the stream and spill files, switches recording on and reads
    // SystemEnvMgr/UndoVecSize (MB, default 16) and UndoVecNum (50) again.
    void Reset();

    int32_t GetRole() const { return role_; }
    int32_t GetEnabled() const { return enabled_; }
    void SetEnabled(int32_t value) { enabled_ = value; }
    int32_t IsFull() const { return full_; }
    size_t GetSizeLimit() const { return sizeLimit_; }
    int32_t GetStepLimit() const { return stepLimit_; }
    size_t GetLength() const { return length_; }
    const uint8_t* GetStream() const { return stream_; }
    // Spill files, deleted on reset and destruction.
    void AddSpillFile(const QString& path) { spillFiles_.append(path); }
    const QStringList& GetSpillFiles() const { return spillFiles_; }

    // Recorders: 1 when a record was appended, 0 otherwise.
    int SaveNode(int32_t layerId, int32_t node);
    int SaveArc(int32_t layerId, int32_t arc);
    int SavePoint(int32_t layerId, int32_t point);
    int SavePolygon(int32_t layerId, int32_t polygon);
    int SaveUnion(int32_t layerId, int32_t memberKind, int32_t unionIndex);
    int SaveQShape(int32_t shape);
    // Object: the layer id with an element type (1 arc ... 5 grid cell), or
    // the database id with 0. Fields: all when null.
    int SaveDbRecord(int32_t objectId, int32_t elementType, int32_t record,
                     const std::vector<int32_t>* fields);
    int AddMarker(int32_t type, int32_t objectId, int32_t number);
    int AddUnionMarker(int32_t layerId, int32_t memberKind, int32_t unionIndex);
    int AddNodeCreated(int32_t layerId, int32_t node) { return AddMarker(kNodeCreated, layerId, node); }
    int AddArcCreated(int32_t layerId, int32_t arc) { return AddMarker(kArcCreated, layerId, arc); }
    int AddQShapeCreated(int32_t shape) { return AddMarker(kQShapeCreated, 0, shape); }

private:
    // Room for a record of `size` bytes with its header written; null (and
    // recording off when memory ran out) when it cannot be appended.
    uint8_t* AppendHeader(int32_t type, int32_t objectId, int32_t subKind, int32_t index, size_t size);
    void Finish();

    QemMgr* project_;
    int32_t role_;
    size_t sizeLimit_ = 0;
    int32_t stepLimit_ = 0;
    int32_t enabled_ = 1;
    int32_t full_ = 0;
    size_t length_ = 0;
    size_t capacity_ = 0;
    uint8_t* stream_ = nullptr;
    QStringList spillFiles_;
};
