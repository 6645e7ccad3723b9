// Value texts of a project (lengths, areas, Z values, coordinate pairs in
// the units of its system environment), its network source and its undo
// recording.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/net_connect_params.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_undo_stack.h"
#include "engine/style/qem_sys_env.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_geom_decimal.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_number.h"

namespace {

// Limits a digit count to 0..15, so 20 becomes 15 and -1 becomes 0. FormatUnitValue needs the
// bound before its scaling loop; Number applies it again because FormatCoordPairIn passes its
// count unchecked.
int ClampDecimals(int decimals) { return std::clamp(decimals, 0, 15); }

QString Number(double value, int decimals, bool grouping)
{
    decimals = ClampDecimals(decimals);
    return grouping ? ZuStr::FormatFixed(value, decimals) : TextFormat(u"%.*f", decimals, value);
}

}  // namespace

// Expects a value already converted to display units. Flag value 1 appends unitText when there is
// one, flag value 2 selects the grouped number form. Rounding 1 goes down and 2 goes up; with any
// other setting the number formatter alone decides the last digit.
QString& FormatUnitValue(QString& out, double value, int decimals, int rounding, int flags,
                         const QString* unitText)
{
    decimals = ClampDecimals(decimals);
    if (rounding == 1 || rounding == 2) {
        double factor = 1.0;
        for (int i = 0; i < decimals; ++i) factor *= 10;
        // The product is cleaned of binary noise first: 1.10 x 100 is
        // 110.00000000000001 as a double and must not round up to 1.11.
        const double scaled = ZuGeom::RoundDecimal(value * factor);
        // Floor and ceiling act on the signed value: with two decimals, 1.239 gives 1.23 down and
        // 1.24 up, while -1.231 gives -1.24 down and -1.23 up.
        value = (rounding == 1 ? std::floor(scaled) : std::ceil(scaled)) / factor;
    }
    out = Number(value, decimals, flags & 2);
    if ((flags & 1) && unitText) out += *unitText;
    return out;
}

QString& FormatLengthIn(const QemSysEnv& e, QString& out, double metres, int flags)
{
    return FormatUnitValue(out, metres * e.LengthUnit, e.LengthDecimal, e.LengthRound, flags,
                           &e.LengthUnitText);
}

QString& FormatAreaIn(const QemSysEnv& e, QString& out, double squareMetres, int flags)
{
    return FormatUnitValue(out, squareMetres * e.AreaUnit, e.AreaDecimal, e.AreaRound, flags,
                           &e.AreaUnitText);
}

QString& FormatZIn(const QemSysEnv& e, QString& out, double value, int flags)
{
    return FormatUnitValue(out, value * e.ZUnit, e.ZDecimal, e.ZRound, flags, &e.ZUnitText);
}

// Kind 2 is a latitude/longitude text, kind 3 prints the pair unscaled, and other kinds are
// lengths scaled by the environment, with kind 1 also swapping the two values. Kind 1 with {100,
// 200}, a factor of 1, two decimals and no unit or grouping gives "200.00 100.00".
QString& FormatCoordPairIn(const QemSysEnv& e, QString& out, const double point[2], int kind, int decimals,
                           int withUnit, int grouping)
{
    // Leaves before any unit scaling, so withUnit and grouping have no effect on this kind.
    if (kind == 2) {
        out = QString::fromUtf16(ZuStr::FormatLatLon(point[0], point[1], decimals));
        return out;
    }
    double a = point[0];
    double b = point[1];
    QString unit;
    if (kind == 3) {
        if (withUnit) unit = QStringLiteral("(mm)");
    } else {
        // Plane rectangular pairs read northing first.
        if (kind == 1) std::swap(a, b);
        a *= e.LengthUnit;
        b *= e.LengthUnit;
        // The environment's digit count replaces the caller's here; kinds 2 and 3 keep the one
        // passed in. The directed rounding of FormatLengthIn is not applied to coordinates.
        decimals = e.LengthDecimal;
        if (withUnit) unit = e.LengthUnitText;
    }
    // The unit is text, never part of a format.
    out = Number(a, decimals, grouping) + unit + QLatin1Char(' ') + Number(b, decimals, grouping) + unit;
    return out;
}

QString& QemMgr::FormatLength(QString& out, double metres, int flags) const
{
    return FormatLengthIn(*sysEnv_, out, metres, flags);
}

QString& QemMgr::FormatArea(QString& out, double squareMetres, int flags) const
{
    return FormatAreaIn(*sysEnv_, out, squareMetres, flags);
}

QString& QemMgr::FormatZ(QString& out, double value, int flags) const
{
    return FormatZIn(*sysEnv_, out, value, flags);
}

QString& QemMgr::FormatCoordPair(QString& out, const double point[2], int kind, int decimals, int withUnit,
                                 int grouping) const
{
    return FormatCoordPairIn(*sysEnv_, out, point, kind, decimals, withUnit, grouping);
}

// A non-zero create replaces the held parameters with a new object, which invalidates pointers
// returned earlier. With 0 the current object is returned, or null when there is none. The project
// keeps ownership either way.
NetConnectParams* QemMgr::GetNetConnectParams(int create)
{
    if (create) netConnect_ = std::make_unique<NetConnectParams>();
    return netConnect_.get();
}

bool QemMgr::HasNetSource() const { return netConnect_ && netConnect_->HasSource(); }

bool QemMgr::IsNetSourceComplete() const { return netConnect_ && netConnect_->IsServerComplete(); }

// The caller owns the returned file and must delete it. Null means there is no network source or
// the open gave nothing.
CFile* QemMgr::OpenNetFile(const QString* path, int flags, ZuProgress* progress)
{
    if (!HasNetSource()) return nullptr;
    return netConnect_->OpenFile(path, flags, progress).release();
}

int64_t QemMgr::DownloadNetFile(const QString& path, QString& outPath, int flags, ZuProgress* progress)
{
    // Cleared first so that every failure return leaves an empty path. An empty source file also
    // returns 0, but with outPath set, so the path tells the two cases apart.
    outPath.clear();
    std::unique_ptr<CFile> in(OpenNetFile(&path, flags, progress));
    if (!in) return 0;
    // The copy keeps the file's name and extension (its readers go by the
    // extension) in this user's own temporary folder, and never takes the
    // place of a file already there.
    QString name, extension;
    ZuPath::Split(path, nullptr, nullptr, &name, &extension);
    QString target;
    std::unique_ptr<CFile> out = ZuFile::CreateUniqueTemp(name, extension, target);
    if (target.isEmpty()) return 0;
    const uint64_t length = in->GetLength();
    try {
        std::vector<uint8_t> buffer(65536);
        in->SeekToBegin();
        // Copies up to 65536 bytes at a time and stops at the first read that yields nothing.
        for (unsigned n; (n = in->Read(buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;)
            out->Write(buffer.data(), n);
        // Closed explicitly inside the try block, so an error raised while closing also removes
        // the copy instead of returning its path.
        out->Close();
    } catch (const CFileException&) {
        // The handle has to go before the delete, since Windows normally refuses to remove a file
        // that is still open.
        out.reset();
        ZuPath::DeleteFile(target, 0);
        return 0;
    }
    outPath = target;
    return static_cast<int64_t>(length);
}

// ---- Undo recording: everything goes to the first stack ----

int QemMgr::UndoSaveNode(int32_t layerId, int32_t node) { return undo_[0]->SaveNode(layerId, node); }
int QemMgr::UndoSaveArc(int32_t layerId, int32_t arc) { return undo_[0]->SaveArc(layerId, arc); }
int QemMgr::UndoSavePolygon(int32_t layerId, int32_t polygon)
{
    return undo_[0]->SavePolygon(layerId, polygon);
}
int QemMgr::UndoSavePoint(int32_t layerId, int32_t point) { return undo_[0]->SavePoint(layerId, point); }
int QemMgr::UndoSaveUnion(int32_t layerId, int32_t memberKind, int32_t unionIndex)
{
    return undo_[0]->SaveUnion(layerId, memberKind, unionIndex);
}
int QemMgr::UndoSaveDbRecord(int32_t objectId, int32_t elementType, int32_t record,
                             const std::vector<int32_t>* fields)
{
    return undo_[0]->SaveDbRecord(objectId, elementType, record, fields);
}
int QemMgr::UndoSaveQShape(int32_t shape) { return undo_[0]->SaveQShape(shape); }
int QemMgr::UndoNodeCreated(int32_t layerId, int32_t node) { return undo_[0]->AddNodeCreated(layerId, node); }
int QemMgr::UndoArcCreated(int32_t layerId, int32_t arc) { return undo_[0]->AddArcCreated(layerId, arc); }
int QemMgr::UndoUnionCreated(int32_t layerId, int32_t memberKind, int32_t unionIndex)
{
    return undo_[0]->AddUnionMarker(layerId, memberKind, unionIndex);
}
int QemMgr::UndoQShapeCreated(int32_t shape) { return undo_[0]->AddQShapeCreated(shape); }

// Returns the first stack's earlier state, so a caller can switch recording off and later pass the
// result back to restore it.
int32_t QemMgr::EnableUndo(int32_t on)
{
    const int32_t previous = undo_[0]->GetEnabled();
    // Compares on/off only: going from 1 to 2 changes nothing and resets nothing. A real switch in
    // either direction resets every stack, not just the first one that the recording methods use.
    if ((previous != 0) != (on != 0)) {
        for (auto& stack : undo_) {
            stack->Reset();
            stack->SetEnabled(on);
        }
    }
    return previous;
}
