/*
 * Reads the saved window state of a project from its blob: a document record that leads to view
 * records, their panes, database windows and a text section. Each record has a fixed size, begins
 * with that size as a 32-bit number, and is checked against it before any field is used. Counts
 * and offset tables lead from one record to the next, with the offsets relative to the start of
 * the record that holds them. The layout tables map bytes to fields, while the Read methods follow
 * the offsets and decide which damaged parts can be dropped.
 */
#include "app/tools/view_state.h"

#include "engine/base/qem_base.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_base.h"

namespace {

// The number in each entry is the byte offset within the stored record, so it must follow the
// stored form and not the order of the members in memory.
constexpr QemField kPointFields[] = {
    QemF<&POINT::x>("x", 0),
    QemF<&POINT::y>("y", 4),
};
constexpr QemLayout<POINT> kPoint{"POINT", 8, kPointFields};

constexpr QemField kRectFields[] = {
    QemF<&RECT::left>("left", 0),
    QemF<&RECT::top>("top", 4),
    QemF<&RECT::right>("right", 8),
    QemF<&RECT::bottom>("bottom", 12),
};
constexpr QemLayout<RECT> kRect{"RECT", 16, kRectFields};

// The nested parts have to join up: ptMinPosition at 12 takes 8 bytes, ptMaxPosition at 20 another
// 8, and rcNormalPosition at 28 takes 16, which ends at the record size of 44.
constexpr QemField kPlacementFields[] = {
    QemF<&WINDOWPLACEMENT::length>("length", 0),
    QemF<&WINDOWPLACEMENT::flags>("flags", 4),
    QemF<&WINDOWPLACEMENT::showCmd>("showCmd", 8),
    QemF<&WINDOWPLACEMENT::ptMinPosition>("ptMinPosition", 12, kPoint),
    QemF<&WINDOWPLACEMENT::ptMaxPosition>("ptMaxPosition", 20, kPoint),
    QemF<&WINDOWPLACEMENT::rcNormalPosition>("rcNormalPosition", 28, kRect),
};
constexpr QemLayout<WINDOWPLACEMENT> kPlacement{"WINDOWPLACEMENT", 44, kPlacementFields};

constexpr QemField kRotRectFields[] = {
    QemF<&ZuRotRect::cx>("cx", 0),        QemF<&ZuRotRect::cy>("cy", 8),
    QemF<&ZuRotRect::width>("width", 16), QemF<&ZuRotRect::height>("height", 24),
    QemF<&ZuRotRect::angle>("angle", 32),
};
constexpr QemLayout<ZuRotRect> kRotRect{"ViewPos", 40, kRotRectFields};

constexpr QemField kFRectFields[] = {
    QemF<&FRect::x0>("x0", 0),
    QemF<&FRect::y0>("y0", 8),
    QemF<&FRect::x1>("x1", 16),
    QemF<&FRect::y1>("y1", 24),
};
constexpr QemLayout<FRect> kFRect{"FRect", 32, kFRectFields};

// Starts at 56 because bytes 16 to 55 hold the view position, which Read decodes separately with
// kRotRect. The flags take one byte each, and byte 91 is not mapped.
constexpr QemField kPaneFields[] = {
    QemF<&ViewPaneState::clientRect>("clientRect", 56, kFRect),
    QemF<&ViewPaneState::flagA>("flagA", 88).As(QemStore::U8),
    QemF<&ViewPaneState::flagB>("flagB", 89).As(QemStore::U8),
    QemF<&ViewPaneState::flagC>("flagC", 90).As(QemStore::U8),
    QemF<&ViewPaneState::flagD>("flagD", 92).As(QemStore::U8),
    QemF<&ViewPaneState::flagE>("flagE", 93).As(QemStore::U8),
    QemF<&ViewPaneState::valuesA>("valuesA", 96),
    QemF<&ViewPaneState::valuesB>("valuesB", 112),
    QemF<&ViewPaneState::rotation>("rotation", 128),
};
constexpr QemLayout<ViewPaneState> kPane{"ViewPaneState", ViewPaneState::kSize, kPaneFields};

// The pane offsets are not part of this layout: they follow the record at kSize, rows times cols
// of them.
constexpr QemField kViewFields[] = {
    QemF<&QemViewState::placement>("placement", 16, kPlacement),
    QemF<&QemViewState::rect>("rect", 60, kRect),
    QemF<&QemViewState::flagA>("flagA", 76).As(QemStore::U8),
    QemF<&QemViewState::flagB>("flagB", 77).As(QemStore::U8),
    QemF<&QemViewState::rows>("rows", 80),
    QemF<&QemViewState::cols>("cols", 84),
    QemF<&QemViewState::extraA>("extraA", 88),
    QemF<&QemViewState::extraB>("extraB", 104),
    QemF<&QemViewState::tail>("tail", 184),
};
constexpr QemLayout<QemViewState> kView{"QemViewState", QemViewState::kSize, kViewFields};

constexpr QemField kDbViewFields[] = {
    QemF<&DbViewState::placement>("placement", 16, kPlacement),
    QemF<&DbViewState::rect>("rect", 60, kRect),
    QemF<&DbViewState::flagA>("flagA", 76).As(QemStore::U8),
    QemF<&DbViewState::flagB>("flagB", 77).As(QemStore::U8),
    QemF<&DbViewState::valueA>("valueA", 80),
    QemF<&DbViewState::flagC>("flagC", 96).As(QemStore::U8),
    QemF<&DbViewState::valuesB>("valuesB", 100),
};
constexpr QemLayout<DbViewState> kDbView{"DbViewState", DbViewState::kSize, kDbViewFields};

// The four bytes at 36, between valueF and valueE, are the window count, which Read takes straight
// from the bytes.
constexpr QemField kDbDocFields[] = {
    QemF<&DbDocState::values>("values", 16),
    QemF<&DbDocState::valueF>("valueF", 32),
    QemF<&DbDocState::valueE>("valueE", 40),
};
constexpr QemLayout<DbDocState> kDbDoc{"DbDocState", DbDocState::kSize, kDbDocFields};

// The counts at 128 and 148, the table offset at 152 and the text descriptor at 160 are left out
// here because Read needs them to find the other records.
constexpr QemField kDocFields[] = {
    QemF<&QemDocState::header>("header", 4),
    QemF<&QemDocState::placement>("placement", 16, kPlacement),
    QemF<&QemDocState::windowRect>("windowRect", 60, kRect),
    QemF<&QemDocState::otherRect>("otherRect", 76, kRect),
    QemF<&QemDocState::maximized>("maximized", 124).As(QemStore::U8),
    QemF<&QemDocState::minimized>("minimized", 125).As(QemStore::U8),
};
constexpr QemLayout<QemDocState> kDoc{"QemDocState", QemDocState::kSize, kDocFields};

// Low byte first, whatever the byte order or alignment of the machine: 2C 01 00 00 gives 300. The
// bytes are widened to unsigned first, so shifting the top one cannot overflow a signed int.
int32_t Int32At(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

uint64_t UInt64At(const uint8_t* p)
{
    uint64_t v = 0;
    // Runs from the highest byte down, so p[0] ends up in the lowest eight bits.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The record at the file's position: its base and its bytes, when the file
// holds all of them and the record names its own size.
// The file classes report a failed seek or length by exception; here every
// such failure is a record that cannot be read.
bool ReadRecord(CFile* file, int32_t size, uint64_t& base, std::vector<uint8_t>& bytes)
{
    if (!file) return false;
    try {
        // Callers add the stored offsets to this position, so it has to be taken before the read
        // moves the file on.
        base = file->GetPosition();
        bytes.assign(static_cast<size_t>(size), 0);
        if (file->Read(bytes.data(), static_cast<unsigned>(size)) != static_cast<unsigned>(size))
            return false;
    } catch (...) {
        return false;
    }
    // An offset that leads to the wrong place usually fails here, before any field is decoded.
    return Int32At(bytes.data()) == size;
}

uint64_t LengthOf(CFile* file)
{
    try {
        return file->GetLength();
    } catch (...) {
        // A length of 0 makes Fits and SeekTo refuse anything beyond the start of the file.
        return 0;
    }
}

// Whether count entries of `each` bytes fit between position and the end.
bool Fits(CFile* file, uint64_t position, int64_t count, int64_t each)
{
    const uint64_t length = LengthOf(file);
    if (count < 0 || position > length) return false;
    // Dividing the space left avoids a product that could overflow. With length 100, position 60
    // and entries of 8 bytes, 40 / 8 lets 5 through and refuses 6. The entry size must be above
    // zero.
    return static_cast<uint64_t>(count) <= (length - position) / static_cast<uint64_t>(each);
}

// count 64-bit offsets at position; false when they do not fit.
bool ReadOffsets(CFile* file, uint64_t position, int64_t count, std::vector<uint64_t>& out)
{
    out.clear();
    // Checked before the buffer is allocated, so a damaged count cannot ask for more memory than
    // the file has bytes. A negative count fails here too, while zero succeeds with an empty list.
    if (!Fits(file, position, count, 8)) return false;
    if (count == 0) return true;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 8);
    try {
        if (file->Seek(static_cast<int64_t>(position), CFile::begin) != position) return false;
        if (file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return false;
    } catch (...) {
        return false;
    }
    out.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i) out[i] = UInt64At(bytes.data() + i * 8);
    return true;
}

// Moves to base + offset; false when that lies beyond the file.
bool SeekTo(CFile* file, uint64_t base, uint64_t offset)
{
    const uint64_t length = LengthOf(file);
    // Written as a subtraction so that base + offset cannot wrap. With length 1000 and base 200,
    // offset 800 passes and 801 does not; at 800 the read that follows finds no bytes and fails.
    if (base > length || offset > length - base) return false;
    const uint64_t target = base + offset;
    try {
        return file->Seek(static_cast<int64_t>(target), CFile::begin) == target;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool ViewPaneState::Read(CFile* file)
{
    uint64_t base = 0;
    std::vector<uint8_t> bytes;
    if (!ReadRecord(file, kSize, base, bytes)) return false;
    QemRead(kPane, bytes.data(), kSize, *this);
    // The position goes through the ZuRotRect part of viewPos, 40 bytes from offset 16, just
    // before the fields of kPane.
    QemRead(kRotRect, bytes.data() + 16, 40, static_cast<ZuRotRect&>(viewPos));
    return true;
}

bool QemViewState::Read(CFile* file)
{
    uint64_t base = 0;
    std::vector<uint8_t> bytes;
    if (!ReadRecord(file, kSize, base, bytes)) return false;
    QemRead(kView, bytes.data(), kSize, *this);
    // Multiplied in 64 bits: 65536 rows by 65536 columns would wrap to 0 in 32 bits, but here it
    // exceeds 4 and is refused.
    const int64_t count = int64_t{rows} * cols;
    if (count < 1 || count > 4) return false;
    std::vector<uint64_t> offsets;
    if (!ReadOffsets(file, base + kSize, count, offsets)) return false;
    // One unreadable pane fails the whole view. valid is set only after the last pane, and
    // QemDocState::Read goes by it when it drops views.
    for (size_t i = 0; i < offsets.size(); ++i)
        if (!SeekTo(file, base, offsets[i]) || !panes[i].Read(file)) return false;
    valid = 1;
    return true;
}

bool DbViewState::Read(CFile* file)
{
    uint64_t base = 0;
    std::vector<uint8_t> bytes;
    if (!ReadRecord(file, kSize, base, bytes)) return false;
    QemRead(kDbView, bytes.data(), kSize, *this);
    valid = 1;
    return true;
}

bool DbDocState::Read(CFile* file)
{
    uint64_t base = 0;
    std::vector<uint8_t> bytes;
    if (!ReadRecord(file, kSize, base, bytes)) return false;
    QemRead(kDbDoc, bytes.data(), kSize, *this);
    const int32_t count = Int32At(bytes.data() + 36);
    std::vector<uint64_t> offsets;
    // Only the upper bound is tested here; ReadOffsets turns down a negative count.
    if (count > kMaxWindows || !ReadOffsets(file, base + kSize, count, offsets)) return false;
    windows.assign(offsets.size(), DbViewState());
    // The result of each window's Read is ignored on purpose of the loop below, which goes by
    // valid, so one damaged window does not cost the others.
    for (size_t i = 0; i < offsets.size(); ++i)
        if (SeekTo(file, base, offsets[i])) windows[i].Read(file);
    // Goes from the back so that an erase does not shift entries still to be checked; the rest
    // keep their order. With an empty list the loop does not run.
    for (size_t i = windows.size(); i-- > 0;)
        if (!windows[i].valid) windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
    valid = 1;
    return true;
}

bool QemDocState::Read(CFile* file)
{
    // Cleared first, so that an object used again does not still count as valid after a failed
    // read.
    valid = 0;
    uint64_t base = 0;
    std::vector<uint8_t> bytes;
    if (!ReadRecord(file, kSize, base, bytes)) return false;
    const int32_t viewCount = Int32At(bytes.data() + 128);
    std::vector<uint64_t> offsets;
    if (viewCount > kMaxViews || !ReadOffsets(file, base + kSize, viewCount, offsets)) return false;
    // The fields are decoded only once the view table has been read, so a failure up to here
    // leaves their old values in place.
    QemRead(kDoc, bytes.data(), kSize, *this);

    views.assign(offsets.size(), QemViewState());
    for (size_t i = 0; i < offsets.size(); ++i)
        if (SeekTo(file, base, offsets[i])) views[i].Read(file);
    for (size_t i = views.size(); i-- > 0;)
        if (!views[i].valid) views.erase(views.begin() + static_cast<std::ptrdiff_t>(i));

    databases.clear();
    const int32_t dbCount = Int32At(bytes.data() + 148);
    const uint64_t table = UInt64At(bytes.data() + 152);
    // The databases are optional: a bad count or table leaves the list empty and the read still
    // succeeds. SeekTo must come before ReadOffsets, as it proves that base + table lies within
    // the file and does not wrap.
    if (dbCount > 0 && dbCount <= kMaxDatabases && SeekTo(file, base, table) &&
        ReadOffsets(file, base + table, dbCount, offsets)) {
        for (uint64_t offset : offsets) {
            DbDocState db;
            if (SeekTo(file, base, offset) && db.Read(file)) databases.push_back(std::move(db));
        }
    }

    text.clear();
    const QemSectionDesc16 textDesc = QemSectionDesc16::Load(bytes.data() + 160);
    if (textDesc.length > 0 && textDesc.count > 0) ReadStringSection16Ex(file, textDesc, text, base, 0);
    valid = 1;
    return true;
}

bool ReadSavedViewPane(const QemBase& project, ViewPaneState& pane)
{
    CFile* blob = project.GetBlob(QemDocState::kBlobId);
    if (!blob) return false;
    QemDocState state;
    if (!state.Read(blob) || state.views.empty()) return false;
    // Unreadable views are already gone, so front() is the first one that could be read, and its
    // pane 0 is filled because a view needs at least one. On failure the caller's pane is left
    // unchanged.
    pane = state.views.front().panes[0];
    return true;
}
