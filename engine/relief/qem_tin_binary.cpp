// The network's binary forms: the current one (header type 8, version
// 0x700, the 468-byte head and the 2116-byte frame block with 24-byte
// descriptors) and the older one (version 0x600, 3092- and 1988-byte blocks
// with 16-byte descriptors, coordinates in grid units of the frame).
// Positions count from where the network's form starts.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_notify.h"
#include "engine/base/qem_sections.h"
#include "engine/relief/qem_tin.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_progress.h"

namespace {

// The scalars of the heads; their descriptor tables follow at the offsets
// below and are stored by the descriptors' own layouts.
struct TinFileHead {
    // Both readers compare the stored size with the fixed one before they use another field of the
    // head, so a head laid out differently is refused as damaged.
    int32_t Size = 468;
    // Written from GetId for whoever reads the file; ReadBinary7 does not carry it over into the
    // network.
    int32_t ObjectId = 0;
    int32_t Disp = 0;
    // Chooses the triangle record: 0 for TinTriangle, 1 for the smaller TinTriangle32. WriteBinary
    // leaves it at 0 because it stores TinTriangle records.
    int32_t TriangleForm = 0;
};
constexpr QemField kTinFileHeadFields[] = {
    QemF<&TinFileHead::Size>("Size", 0),
    QemF<&TinFileHead::ObjectId>("ObjectId", 4),
    QemF<&TinFileHead::Disp>("Disp", 16),
    QemF<&TinFileHead::TriangleForm>("TriangleForm", 20),
};
constexpr QemLayout<TinFileHead> kTinFileHead{"TinFileHead", 468, kTinFileHeadFields};
// Sixteen descriptors of 24 bytes fill the head exactly to its end: 84 + 16 * 24 = 468.
constexpr int kHeadDescAt = 84;

struct TinFrameBlock {
    int32_t Size = 2116;
};
constexpr QemField kTinFrameBlockFields[] = {QemF<&TinFrameBlock::Size>("Size", 0)};
constexpr QemLayout<TinFrameBlock> kTinFrameBlock{"TinFrameBlock", 2116, kTinFrameBlockFields};
constexpr int kFrameAt = 16;
// The table ends with the block here too: 1732 + 16 * 24 = 2116. The frame record has to fit
// between offset 16 and this one.
constexpr int kBlockDescAt = 1732;

struct TinFileHead6 {
    int32_t Size = 3092;
    // A single byte here, against four in the current head; ReadBinary6 widens it on assignment.
    uint8_t Disp = 0;
};
constexpr QemField kTinFileHead6Fields[] = {
    QemF<&TinFileHead6::Size>("Size", 0),
    QemF<&TinFileHead6::Disp>("Disp", 16),
};
constexpr QemLayout<TinFileHead6> kTinFileHead6{"TinFileHead6", 3092, kTinFileHead6Fields};
constexpr int kHead6DescAt = 1044;
// The descriptors start at 1732 as in the current block but take 16 bytes each, which makes the
// older block shorter: 1732 + 16 * 16 = 1988.
constexpr int kBlock6Size = 1988;

// Slots in two separate tables. Title, frame and path are slots of the head's table, points and
// triangles of the block's, so title and points can both be 0.
enum : int { kTitleDesc = 0, kFrameDesc = 1, kPathDesc = 6, kPointDesc = 0, kTriangleDesc = 1 };

// Makes no range check: the caller must pass a table that holds the index. Slot 6 of the head, for
// example, is read from 84 + 6 * 24 = 228 onward.
QemSectionDesc DescAt(const uint8_t* bytes, int at, int index)
{
    return QemSectionDesc::Load(bytes + at + index * QemSectionDesc::kSize);
}

// Widens an older descriptor to the current type, so that ReadArrays can serve both forms.
QemSectionDesc Desc16At(const uint8_t* bytes, int at, int index)
{
    QemSectionDesc d;
    ConvertSectionDesc16(QemSectionDesc16::Load(bytes + at + index * QemSectionDesc16::kSize), d);
    return d;
}

// A section of n elements whose bytes are exactly n times the element size,
// within the cap and the file.
bool SaneSection(CFile* file, const QemSectionDesc& d, int elementSize, int64_t cap, uint64_t start)
{
    // The product is taken in 64 bits, so a large count cannot wrap round to match a small length.
    // Five points of 24 bytes must state exactly 120. The cap comes on top, since a huge count may
    // still agree with a huge length.
    if (d.count < 1 || d.count > cap || d.length != int64_t{d.count} * elementSize || d.offset < 0)
        return false;
    const uint64_t length = file->GetLength();
    const uint64_t at = start + static_cast<uint64_t>(d.offset);
    // The start is compared first; otherwise length - at would wrap for a section that begins past
    // the end of the file, and the test would pass.
    return at <= length && static_cast<uint64_t>(d.length) <= length - at;
}

// Counts as read may be anything; the total only steers the progress.
int ProgressTotal(const QemSectionDesc& a, const QemSectionDesc& b)
{
    // Added in 64 bits and clamped, so negative counts give 0 and two large ones stop at INT32_MAX
    // instead of overflowing.
    return static_cast<int>(std::clamp<int64_t>(int64_t{a.count} + b.count, 0, INT32_MAX));
}

// Returns 0 so that a caller can set the code and leave in one statement.
int Fail(int* code, int value)
{
    QemSetCode(code, value);
    return 0;
}

}  // namespace

// ---- Write ------------------------------------------------------------------------------

int QemTin::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    // Sections are written in order behind a zeroed head and a zeroed frame block. Their
    // descriptors fill up along the way, and both blocks are overwritten at the end, when every
    // offset is known. The code is cleared first, so a success also wipes what an earlier call
    // left.
    QemSetCode(code, 0);
    if (!file) return Fail(code, kTinWriteError);
    const int total = 2 * (PointCount + TriangleCount);
    if (progress) {
        progress->GetUpdateMask(static_cast<unsigned>(total));
        progress->RestartClock(0);
        progress->SetMessage(GetTitle());
    }
    // Without a progress object nothing can cancel; with one, a nonzero answer from SetPos does.
    const auto cancelled = [&](int done) { return progress && progress->SetPos(done, total) != 0; };
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader common(kQemFileTin);
        // Thrown rather than returned, so that a failed header takes the same way out as the
        // file's own exceptions: the progress is ended and QemWriteFailure sets the code.
        if (!common.Write(file)) throw CFileException(CFileException::genericException, -1);
        const uint64_t headAt = file->GetPosition();
        // The vectors start zeroed, so bytes of the head and block that no field or descriptor
        // covers are stored as 0.
        std::vector<uint8_t> head(468), block(2116);
        file->Write(head.data(), 468);
        QemSectionDesc headDesc[16], blockDesc[16];
        const QString title = GetTitle();
        WriteStringSection(file, headDesc[kTitleDesc], &title, start, 0);
        // Taken before the section is written, because WriteBack needs the place of the
        // placeholder later on.
        const uint64_t blockAt = file->GetPosition();
        WriteSection(file, headDesc[kFrameDesc], block.data(), 2116, 1, start, 0);
        if (PointCount > 0) {
            // Element 0 is stored along with the live points, so a record's index in the file
            // equals the point's number. Four points give five records, 120 bytes. An empty
            // network skips the section, and its descriptor stays as constructed.
            std::vector<uint8_t> bytes(static_cast<size_t>(PointCount + 1) * 24);
            for (int32_t i = 0; i <= PointCount; ++i)
                QemWrite(kTinPointLayout, Points[i], &bytes[i * size_t{24}]);
            WriteSection(file, blockDesc[kPointDesc], bytes.data(), 24, PointCount + 1, start, 0);
            if (cancelled(PointCount)) {
                if (progress) progress->End();
                // A cancel leaves before the two blocks are written back, so the file keeps the
                // zeroed placeholders, and the modified flag and saved time stay as they were.
                return Fail(code, kTinCancelled);
            }
        }
        if (TriangleCount > 0) {
            std::vector<uint8_t> bytes(static_cast<size_t>(TriangleCount + 1) * TinTriangle::kSize);
            for (int32_t i = 0; i <= TriangleCount; ++i)
                QemWrite(kTinTriangleLayout, Triangles[i], &bytes[i * size_t{TinTriangle::kSize}]);
            WriteSection(file, blockDesc[kTriangleDesc], bytes.data(), TinTriangle::kSize, TriangleCount + 1,
                         start, 0);
            if (cancelled(PointCount + TriangleCount)) {
                if (progress) progress->End();
                return Fail(code, kTinCancelled);
            }
        }
        const QString path = GetPathName();
        WriteStringSection(file, headDesc[kPathDesc], &path, start, 0);

        // The block can be filled only here: the point and triangle descriptors in it were set by
        // the sections written above.
        TinFrameBlock b;
        QemWrite(kTinFrameBlock, b, block.data());
        Rec().Store(block.data() + kFrameAt);
        for (int k = 0; k < 16; ++k)
            blockDesc[k].Store(block.data() + kBlockDescAt + k * QemSectionDesc::kSize);
        WriteBack(file, blockAt, block.data(), 2116);
        TinFileHead h;
        h.ObjectId = GetId();
        h.Disp = Disp;
        QemWrite(kTinFileHead, h, head.data());
        // Has to follow the path section, whose descriptor is among those stored here.
        for (int k = 0; k < 16; ++k) headDesc[k].Store(head.data() + kHeadDescAt + k * QemSectionDesc::kSize);
        WriteBack(file, headAt, head.data(), 468);
    } catch (...) {
        if (progress) progress->End();
        return QemWriteFailure(code);
    }
    if (progress) progress->End();
    // Reached only after both blocks are in place, so a failed or cancelled write still leaves the
    // network marked as modified.
    SetModified(false);
    SetSavedTime(static_cast<int64_t>(std::time(nullptr)));
    return 1;
}

// ---- Read -------------------------------------------------------------------------------

int QemTin::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    // Tries the current form first and the older one if that fails. The older reader runs after
    // any failure of the first, so the code a caller finds may come from the second attempt.
    if (!file) return 0;
    ProgressLevelScope quiet(0);
    uint64_t start = 0;
    try {
        start = file->GetPosition();
    } catch (...) {
        return Fail(code, kTinShortRead);
    }
    if (ReadBinary7(file, code, progress)) {
        SetLoadedTime(static_cast<int64_t>(std::time(nullptr)));
        return 1;
    }
    try {
        // The first attempt has moved the position, while both forms count their offsets from the
        // same start.
        file->Seek(static_cast<int64_t>(start), CFile::begin);
    } catch (...) {
        return 0;
    }
    return ReadBinary6(file, code, progress);
}

// Fills Points and Triangles for both forms. Points come first because the corners are checked
// against them, and the frame record must be loaded before the call, since form 1 computes its
// centroids and normals in it. A section of length 0 is skipped and is no error.
int QemTin::ReadArrays(CFile* file, const QemSectionDesc& points, const QemSectionDesc& triangles, int form,
                       uint64_t start, int total, int* code, ZuProgress* progress)
{
    int done = 0;
    if (points.length > 0) {
        // The cap is one above the limit on points because the section also holds element 0.
        if (!SaneSection(file, points, 24, int64_t{kMaxPoints} + 1, start)) return Fail(code, kTinDamaged);
        const int32_t n = points.count;
        PointCount = 0;
        if (!ReservePoints(int64_t{n} + 16)) return Fail(code, kTinNoMemory);
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(static_cast<size_t>(points.length));
        } catch (const std::bad_alloc&) {
            return Fail(code, kTinNoMemory);
        }
        // The whole section is read before a record is decoded. PointCount stays 0 until the end
        // of this block, so a short read or a cancel never announces half-filled points.
        if (!ReadSection(file, points, bytes.data(), 24, n, start, 0)) return Fail(code, kTinShortRead);
        for (int32_t i = 0; i < n; ++i) QemRead(kTinPointLayout, &bytes[i * size_t{24}], Points[i]);
        done = n;
        if (progress && progress->SetPos(done, total)) return Fail(code, kTinCancelled);
        // Element 0 is not counted: five records are four points.
        PointCount = n - 1;
    }
    if (triangles.length > 0) {
        const int size = form == 0 ? TinTriangle::kSize : TinTriangle32::kSize;
        // The form comes from the file. A value other than 0 and 1 ends the read with the code
        // untouched.
        if (form != 0 && form != 1) return 0;
        if (!SaneSection(file, triangles, size, int64_t{kMaxTriangles} + 1, start))
            return Fail(code, kTinDamaged);
        const int32_t n = triangles.count;
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(static_cast<size_t>(triangles.length));
        } catch (const std::bad_alloc&) {
            return Fail(code, kTinNoMemory);
        }
        TriangleCount = 0;
        if (!ReserveTriangles(int64_t{n} + 16)) return Fail(code, kTinNoMemory);
        if (!ReadSection(file, triangles, bytes.data(), size, n, start, 0)) return Fail(code, kTinShortRead);
        if (form == 0) {
            for (int32_t i = 0; i < n; ++i)
                QemRead(kTinTriangleLayout, &bytes[static_cast<size_t>(i) * static_cast<size_t>(size)],
                        Triangles[i]);
        } else {
            for (int32_t i = 0; i < n; ++i) {
                // The smaller record gives only the id, corners and neighbours. Box, centroid and
                // normal are worked out below, once the corners are known to be valid.
                TinTriangle32 old;
                QemRead(kTinTriangle32Layout, &bytes[static_cast<size_t>(i) * static_cast<size_t>(size)],
                        old);
                TinTriangle t;
                t.Id = old.Id;
                std::memcpy(t.V, old.V, sizeof t.V);
                std::memcpy(t.N, old.N, sizeof t.N);
                Triangles[i] = t;
            }
        }
        TriangleCount = n - 1;
        // Nothing may index the points with a corner number the file made up.
        if (!CornersValid()) {
            ReleaseArrays(1);
            return Fail(code, kTinDamaged);
        }
        if (form == 1) {
            // The frame as read, for the normals of the converted records.
            CoordInfo frame;
            frame.SetRecord(Rec());
            // Comes after CornersValid because it indexes Points by the corners as read. It starts
            // at 1, since element 0 is no triangle.
            for (int32_t i = 1; i <= TriangleCount; ++i) {
                TinTriangle& t = Triangles[i];
                CompleteTriangle(t);
                TriangleCentroid(Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], t.Centroid, &frame);
                TriangleNormalIn(&frame, Points[t.V[0]], Points[t.V[1]], Points[t.V[2]], t.Normal);
            }
        }
        if (progress &&
            progress->SetPos(static_cast<int>(std::min<int64_t>(int64_t{done} + n, INT32_MAX)), total))
            return Fail(code, kTinCancelled);
    }
    return 1;
}

// Expects the file at the start of the network's form and takes header, head, frame block, arrays
// and path in that order. The header and the head's size are checked before a member is changed,
// so a refusal there leaves the network as it was.
int QemTin::ReadBinary7(CFile* file, int* code, ZuProgress* progress)
{
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader common;
        if (!common.Read(file, code)) return 0;
        if (common.type != kQemFileTin || common.version < 0x700) return Fail(code, kTinNotTin);
        uint8_t head[468];
        if (file->Read(head, 468) != 468) return Fail(code, kTinShortRead);
        TinFileHead h;
        QemRead(kTinFileHead, head, h);
        if (h.Size != 468) return Fail(code, kTinDamaged);
        Disp = h.Disp;
        QString title;
        // The result is not looked at: a network without a title is still read, with an empty one.
        ReadStringSection(file, DescAt(head, kHeadDescAt, kTitleDesc), title, start, 0);
        SetTitle(title);
        if (progress && !title.isEmpty()) progress->SetMessage(title);
        const QemSectionDesc frameDesc = DescAt(head, kHeadDescAt, kFrameDesc);
        std::vector<uint8_t> block(2116);
        if (frameDesc.length <= 0 || !ReadSection(file, frameDesc, block.data(), 2116, 1, start, 0))
            return Fail(code, kTinDamaged);
        TinFrameBlock b;
        QemRead(kTinFrameBlock, block.data(), b);
        if (b.Size != 2116) return Fail(code, kTinDamaged);
        const QemSectionDesc points = DescAt(block.data(), kBlockDescAt, kPointDesc);
        const QemSectionDesc triangles = DescAt(block.data(), kBlockDescAt, kTriangleDesc);
        const int total = ProgressTotal(points, triangles);
        if (progress) progress->GetUpdateMask(static_cast<unsigned>(total));
        // Must come before ReadArrays, which takes the frame from this record.
        Rec().Load(block.data() + kFrameAt);
        if (!ReadArrays(file, points, triangles, h.TriangleForm, start, total, code, progress)) return 0;
        QString path;
        if (ReadStringSection(file, DescAt(head, kHeadDescAt, kPathDesc), path, start, 0)) SetPathName(&path);
        Recalc();
        OrientTriangles();
        if (IsDegree()) {
            for (int32_t i = 1; i <= TriangleCount; ++i) {
                TinTriangle& t = Triangles[i];
                // CompleteTriangleBox sets the heights as well, so they are saved round the call.
                // A stored box from 139 to 140 shrinks to its corners at 139.7 and 139.8, while
                // stored heights of -5 and 50 stay.
                const double minZ = t.MinZ, maxZ = t.MaxZ;
                CompleteTriangleBox(t);
                t.MinZ = minZ, t.MaxZ = maxZ;
            }
        }
    } catch (...) {
        return QemIoFailure(code, kTinShortRead, kTinNoMemory);
    }
    // Cleared at the end, after the setters and the reorientation, so a network just read does not
    // count as changed.
    SetModified(false);
    ReleaseArrays(4);
    return 1;
}

// Runs like ReadBinary7 but with 16-byte descriptors. The arrays arrive in grid units and are
// converted once they are complete.
int QemTin::ReadBinary6(CFile* file, int* code, ZuProgress* progress)
{
    try {
        const uint64_t start = file->GetPosition();
        QemFileHeader6 common;
        if (!common.Read(file, code)) return 0;
        if (common.type != kQemFileTin || static_cast<uint32_t>(common.version) < 0x600u)
            return Fail(code, kTinNotTin);
        std::vector<uint8_t> head(3092);
        if (file->Read(head.data(), 3092) != 3092) return Fail(code, kTinShortRead);
        TinFileHead6 h;
        QemRead(kTinFileHead6, head.data(), h);
        if (h.Size != 3092) return Fail(code, kTinDamaged);
        Disp = h.Disp;
        QString title;
        ReadStringSection16(file, QemSectionDesc16::Load(&head[kHead6DescAt]), title, start, 0);
        SetTitle(title);
        if (progress && !title.isEmpty()) progress->SetMessage(title);
        const QemSectionDesc16 frame16 =
            QemSectionDesc16::Load(&head[kHead6DescAt + kFrameDesc * QemSectionDesc16::kSize]);
        std::vector<uint8_t> block(kBlock6Size);
        if (frame16.count < 1 || !ReadSection16(file, frame16, block.data(), kBlock6Size, 1, start, 0) ||
            QemBytes::GetI32(block.data()) != kBlock6Size)
            return Fail(code, kTinDamaged);
        const QemSectionDesc points = Desc16At(block.data(), kBlockDescAt, kPointDesc);
        const QemSectionDesc triangles = Desc16At(block.data(), kBlockDescAt, kTriangleDesc);
        const int total = ProgressTotal(points, triangles);
        if (progress) progress->GetUpdateMask(static_cast<unsigned>(total));
        Rec().Load(block.data() + kFrameAt);
        // Form 0 is passed because the older files hold full TinTriangle records; only their units
        // differ.
        if (!ReadArrays(file, points, triangles, 0, start, total, code, progress)) return 0;
        QString path;
        if (ReadStringSection16(file, QemSectionDesc16::Load(&head[kHead6DescAt + kPathDesc * 16]), path,
                                start, 0))
            SetPathName(&path);
        Recalc();
        // The conversion needs the loaded frame, and orientation follows it so that the turning
        // direction is judged on data coordinates.
        ConvertFromGrid();
        OrientTriangles();
    } catch (...) {
        return QemIoFailure(code, kTinShortRead, kTinNoMemory);
    }
    ObjectVersion = 600;
    SetModified(false);
    ReleaseArrays(4);
    return 1;
}

// The older form keeps columns, rows and raw heights. Each value is moved by
// half a unit and rounded half away from zero, as its writers expect.
void QemTin::ConvertFromGrid()
{
    // Grid 10.0 becomes 10.5 and then column 11. A raw height of 5 becomes 6, which a factor of
    // 0.5 and an offset of 100 turn into 103.
    const auto cell = [](const _FPOINT& p) {
        return _LPOINT(RoundToInt(p.x + 0.5), RoundToInt(p.y + 0.5), RoundToInt(p.z + 0.5));
    };
    // Element 0 only exists when a point section was read.
    for (int32_t i = 0; i <= PointCount && size_t(i) < Points.size(); ++i) {
        _FPOINT out;
        // A point the frame cannot convert keeps its grid values.
        if (CellToData(cell(Points[i]), out)) Points[i] = out;
    }
    const CoordZScale z = Rec().CoordZ;
    for (int32_t i = 1; i <= TriangleCount; ++i) {
        TinTriangle& t = Triangles[i];
        _FPOINT out;
        if (CellToData(cell(t.Centroid), out)) t.Centroid = out;
        RECT r;
        // The box goes through whole-number corners without the half unit given to points, so a
        // box edge at 10 is converted as 10 and not as 11.
        FRectToRect(FRect(t.MinX, t.MinY, t.MaxX, t.MaxY), r);
        FRect box;
        if (ConvertRectCorners(r.left, r.top, r.right, r.bottom, box)) {
            t.MinX = box.x0, t.MinY = box.y0, t.MaxX = box.x1, t.MaxY = box.y1;
        }
        // Heights of the box are scaled as they stand: 5 gives 5 * 0.5 + 100 = 102.5, whereas a
        // point with the same raw height gives 103.
        t.MinZ = t.MinZ * z.Factor + z.Offset;
        t.MaxZ = t.MaxZ * z.Factor + z.Offset;
    }
}
