/*
 * Stores bookmarks and nested bookmark lists in binary form and reads them back. Writers first
 * reserve a zeroed header, append the data, and then write the finished header over the reserved
 * space. Sections inside a bookmark count from that bookmark's start and a list's bookmarks from
 * the list's start, but sub-lists and list titles count from a base shared by the whole tree.
 * Reading checks stated ranges against the file or the parent list and skips damaged entries, so
 * the remaining ones still load.
 */
#include "engine/base/qem_bookmark.h"

#include <cstring>
#include <new>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_sections.h"
#include "platform/core/time_values.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// Shared by bookmarks and lists; ids are not stored.
int g_nextId = 1;

// Largest stored object carried as bytes: 1 GB.
constexpr int64_t kMaxCarried = int64_t{1} << 30;

// A file that cannot tell its length gives -1, which callers test for before any range check.
int64_t LengthOf(CFile* file)
{
    try {
        return static_cast<int64_t>(file->GetLength());
    } catch (const CFileException&) {
        return -1;
    }
}

bool SeekTo(CFile* file, uint64_t position)
{
    try {
        return file->Seek(static_cast<int64_t>(position), CFile::begin) != CFile::kSeekFailed;
    } catch (const CFileException&) {
        return false;
    }
}

// A short read counts as failure, and out may then be partly filled.
bool ReadExact(CFile* file, uint8_t* out, unsigned size)
{
    try {
        return file->Read(out, size) == size;
    } catch (const CFileException&) {
        return false;
    }
}

// Writes an object's binary form (or its carried bytes) at the current
// position and fills the descriptor relative to `start`.
void WriteObject(CFile* file, const QemBookMarkObject& stored, uint64_t start, QemSectionDesc16& d)
{
    // A cleared descriptor has count 0, which ReadObject takes as "no object".
    d = {};
    if (stored.IsEmpty()) return;
    const uint64_t before = file->GetPosition();
    if (stored.object)
        stored.object->WriteBinary(file, nullptr, nullptr);
    else
        file->Write(stored.bytes.constData(), static_cast<unsigned>(stored.bytes.size()));
    const uint64_t after = file->GetPosition();
    // The length is measured from file positions. With start 1000, before 1200 and after 1500 the
    // descriptor gets offset 200 and length 300; an object that wrote nothing is stored as absent.
    if (after == before) return;
    d.length = static_cast<int32_t>(after - before);
    d.count = 1;
    d.offset = static_cast<int64_t>(before - start);
}

// Reads an object of the class from its section, which must lie in the
// file. The object reads a copy of exactly its section's bytes.
void ReadObject(CFile* file, const QemSectionDesc16& d, uint64_t start, const QString& className,
                QemBookMarkObject& stored)
{
    // Cleared first, so each early return below leaves the slot empty rather than holding an
    // earlier object.
    stored.Clear();
    if (d.count == 0) return;
    const int64_t length = LengthOf(file);
    // Written with subtractions, each protected by the test before it, so large stored values
    // cannot overflow. With a file of 1000 bytes, start 100 and offset 800, at most 100 bytes are
    // accepted.
    if (d.length <= 0 || d.length > kMaxCarried || d.offset < 0 || length < 0 ||
        static_cast<int64_t>(start) > length || d.offset > length - static_cast<int64_t>(start) ||
        d.length > length - static_cast<int64_t>(start) - d.offset)
        return;
    QByteArray bytes;
    try {
        bytes.resize(d.length);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!SeekTo(file, start + static_cast<uint64_t>(d.offset)) ||
        !ReadExact(file, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(d.length)))
        return;
    std::unique_ptr<QemBase> object = QemClassRegistry::Create(className);
    // When the registry yields no object the raw bytes are kept, and WriteObject later writes them
    // out unchanged.
    if (!object) {
        stored.bytes = std::move(bytes);
        return;
    }
    ZuMemFile memory(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint64_t>(bytes.size()), 0, false);
    int ok = 0;
    try {
        ok = object->ReadBinary(&memory, nullptr, nullptr);
    } catch (const CFileException&) {
        ok = 0;
    } catch (const std::bad_alloc&) {
        ok = 0;
    }
    // If the object was created but its read failed, neither the object nor its bytes are kept.
    if (ok) stored.object = std::move(object);
}

// Local time as a count of days, with the time of day as the fraction: .5 is noon.
double NowAsOleDate()
{
    double date = 0;
    TimeValues::DateTimeToOleDate(QDateTime::currentDateTime(), date);
    return date;
}

}  // namespace

void QemBookMarkObject::Clear()
{
    object.reset();
    bytes.clear();
}

// --- QemBookMark ---

QemBookMark::QemBookMark() : id(g_nextId++), date(NowAsOleDate()) {}

QemBookMark::~QemBookMark() = default;

int QemBookMark::WriteBinary(CFile* file)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    // The 16 bytes beyond the header are room for one extra descriptor, the one for text2.
    uint8_t head[kHeaderSize + 16] = {};
    file->Write(head, sizeof head);

    QemSectionDesc16 titleDesc, modeDesc, text1Desc, printDesc, text2Desc;
    WriteStringSection16(file, titleDesc, &title, start, 0);
    WriteObject(file, dispMode, start, modeDesc);
    WriteStringSection16(file, text1Desc, &text1, start, 0);
    WriteObject(file, printInfo, start, printDesc);
    WriteStringSection16(file, text2Desc, &text2, start, 0);

    PutI32(head, kHeaderSize);
    // One byte is stored for each of these three values, so they keep their low 8 bits and read
    // back as 0 to 255.
    head[4] = static_cast<uint8_t>(value1);
    head[5] = static_cast<uint8_t>(value2);
    head[6] = static_cast<uint8_t>(value3);
    // The number of 16-byte descriptors that follow the header; the size field above does not
    // include them.
    head[7] = 1;
    PutI32(head + 8, value4);
    std::memcpy(head + 16, viewPos.data(), viewPos.size());
    uint64_t bits;
    std::memcpy(&bits, &date, 8);
    PutU64(head + 56, bits);
    titleDesc.Store(head + 64);
    modeDesc.Store(head + 80);
    text1Desc.Store(head + 96);
    printDesc.Store(head + 112);
    // ReadBinary takes this from the first extra descriptor behind the header, so 128 has to equal
    // kHeaderSize.
    text2Desc.Store(head + 128);
    // The position must be back at the end of the data afterwards, because the list takes the next
    // bookmark's offset from it.
    WriteBack(file, start, head, sizeof head);
    return 1;
}

int QemBookMark::ReadBinary(CFile* file)
{
    if (!file) return 0;
    uint64_t start = 0;
    try {
        start = file->GetPosition();
    } catch (const CFileException&) {
        return 0;
    }
    uint8_t head[kHeaderSize];
    if (!ReadExact(file, head, kHeaderSize) || GetI32(head) != kHeaderSize) return 0;
    // A byte, so at most 255 descriptors or 4080 bytes. They are all read, but just the first is
    // used, as text2.
    const int extra = head[7];
    std::vector<uint8_t> extras(static_cast<size_t>(extra) * 16);
    if (extra > 0 && !ReadExact(file, extras.data(), static_cast<unsigned>(extras.size()))) return 0;

    // Members change from here on, once the header and extras were read in full; a failed read
    // before this leaves the bookmark as it was.
    value1 = head[4];
    value2 = head[5];
    value3 = head[6];
    value4 = GetI32(head + 8);
    std::memcpy(viewPos.data(), head + 16, viewPos.size());
    const uint64_t bits = GetU64(head + 56);
    std::memcpy(&date, &bits, 8);
    dateValid = true;

    // Results of the section reads are not looked at: a damaged text or object does not reject the
    // bookmark.
    ReadStringSection16Ex(file, QemSectionDesc16::Load(head + 64), title, start, 0);
    ReadObject(file, QemSectionDesc16::Load(head + 80), start, QStringLiteral("QemDispMode"), dispMode);
    ReadStringSection16Ex(file, QemSectionDesc16::Load(head + 96), text1, start, 0);
    ReadObject(file, QemSectionDesc16::Load(head + 112), start, QStringLiteral("QemPrintInfo"), printInfo);
    // Without an extra descriptor nothing else would replace an earlier text2.
    text2.clear();
    if (extra > 0) ReadStringSection16Ex(file, QemSectionDesc16::Load(extras.data()), text2, start, 0);
    return 1;
}

// --- QemBookMarkList ---

QemBookMarkList::QemBookMarkList() : id(g_nextId++) {}

QemBookMarkList::~QemBookMarkList() = default;

// Two bookmarks plus a sub-list of three count as 5 when recursive and 2 otherwise.
int QemBookMarkList::GetCount(bool recursive) const
{
    int n = static_cast<int>(bookmarks.size());
    if (recursive)
        for (const auto& list : lists) n += list->GetCount(true);
    return n;
}

QemBookMarkList::Placed QemBookMarkList::Write(CFile* file, uint64_t base)
{
    // A tree without bookmarks writes nothing, not even its title. As a sub-list it still takes a
    // table slot, with a count of 0 that Read refuses, so it is gone after loading.
    if (!file || GetCount(true) == 0) return {};
    const uint64_t start = file->GetPosition();
    const int32_t m = static_cast<int32_t>(bookmarks.size());
    const int32_t k = static_cast<int32_t>(lists.size());
    // Three bookmarks and two sub-lists need 3 * 4 + 2 * 16 = 44 bytes of tables after the header.
    std::vector<uint8_t> table(static_cast<size_t>(kHeaderSize) + 4 * static_cast<size_t>(m) +
                               16 * static_cast<size_t>(k));
    file->Write(table.data(), static_cast<unsigned>(table.size()));

    for (int32_t i = 0; i < m; ++i) {
        // The offset is taken before the bookmark is written and counts from this list's start.
        PutI32(table.data() + kHeaderSize + 4 * i, static_cast<int32_t>(file->GetPosition() - start));
        bookmarks[static_cast<size_t>(i)]->WriteBinary(file);
    }
    for (int32_t i = 0; i < k; ++i) {
        QemSectionDesc16 d;
        // The base is passed on unchanged, so the sub-list's descriptor does not depend on this
        // list's start.
        lists[static_cast<size_t>(i)]->WriteBinary(file, d, base);
        d.Store(table.data() + kHeaderSize + 4 * m + 16 * i);
    }
    QemSectionDesc16 titleDesc;
    WriteStringSection16(file, titleDesc, &title, base, 0);
    // Taken after the title, so the stated length covers the header, tables, entries, sub-lists
    // and title.
    const uint64_t end = file->GetPosition();

    PutI32(table.data(), kHeaderSize);
    PutI32(table.data() + 4, m);
    PutI32(table.data() + 8, k);
    titleDesc.Store(table.data() + 32);
    WriteBack(file, start, table.data(), static_cast<unsigned>(table.size()));
    // The count is of direct entries. A tree that holds a bookmark has at least one, so it is
    // above 0, as Read requires.
    return {m + k, static_cast<int64_t>(end - start), static_cast<int64_t>(start - base)};
}

int QemBookMarkList::WriteBinary(CFile* file, QemSectionDesc& desc, uint64_t base)
{
    const Placed p = Write(file, base);
    desc = {};
    desc.count = static_cast<int32_t>(p.count);
    desc.length = p.bytes;
    desc.offset = p.offset;
    return 1;
}

int QemBookMarkList::WriteBinary(CFile* file, QemSectionDesc16& desc, uint64_t base)
{
    const Placed p = Write(file, base);
    desc = {};
    // This form has 32 bits for the length; the other overload stores the full 64-bit value.
    desc.length = static_cast<int32_t>(p.bytes);
    desc.count = static_cast<int32_t>(p.count);
    desc.offset = p.offset;
    return 1;
}

int QemBookMarkList::ReadBinary(CFile* file, const QemSectionDesc& desc, uint64_t base)
{
    if (!file) return 0;
    const int64_t length = LengthOf(file);
    if (length < 0) return 0;
    // For the root, the base is also the lower limit and the file's end the upper one.
    return Read(file, {desc.count, desc.length, desc.offset}, base, base, static_cast<uint64_t>(length), 0);
}

int QemBookMarkList::ReadSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base)
{
    if (!file) return 0;
    const int64_t length = LengthOf(file);
    if (length < 0) return 0;
    return Read(file, {desc.count, desc.length, desc.offset}, base, base, static_cast<uint64_t>(length), 0);
}

// A list block must lie inside [limitBegin, limitEnd): the file for the
// root, the parent's block for a sub-list, and a sub-list starts after its
// parent's start. The ranges shrink with every level, so offsets cannot
// form a cycle; the depth cap bounds the recursion besides.
int QemBookMarkList::Read(CFile* file, const Placed& desc, uint64_t base, uint64_t limitBegin,
                          uint64_t limitEnd, int depth)
{
    // The descriptor's count just has to be positive; the real numbers of entries come from the
    // list's own header.
    if (desc.count <= 0 || depth > kMaxDepth) return 0;
    if (desc.offset < 0 || base > limitEnd || static_cast<uint64_t>(desc.offset) > limitEnd - base) return 0;
    const uint64_t start = base + static_cast<uint64_t>(desc.offset);
    if (start < limitBegin || limitEnd - start < kHeaderSize) return 0;
    // A stated length of zero, or one longer than the room left, falls back to the limit instead
    // of being refused.
    uint64_t end = limitEnd;
    if (desc.bytes > 0 && static_cast<uint64_t>(desc.bytes) < limitEnd - start)
        end = start + static_cast<uint64_t>(desc.bytes);
    // A stated length shorter than the header leaves no room for the tables.
    if (end - start < kHeaderSize) return 0;

    uint8_t head[kHeaderSize];
    if (!SeekTo(file, start) || !ReadExact(file, head, kHeaderSize) || GetI32(head) != kHeaderSize) return 0;
    const int32_t m = GetI32(head + 4);
    const int32_t k = GetI32(head + 8);
    if (m < 0 || k < 0) return 0;
    // Computed in 64 bits, since two counts near the 32-bit maximum give about 43 GB, and compared
    // with the block before any memory is allocated.
    const uint64_t tableSize = 4 * static_cast<uint64_t>(m) + 16 * static_cast<uint64_t>(k);
    if (tableSize > end - start - kHeaderSize) return 0;
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (tableSize > 0 && !ReadExact(file, table.data(), static_cast<unsigned>(tableSize))) return 0;

    for (int32_t i = 0; i < m; ++i) {
        const int32_t offset = GetI32(table.data() + 4 * i);
        // The offset must lie past the header and leave kHeaderSize bytes before the end. A bad
        // one loses that bookmark alone.
        if (offset < kHeaderSize || static_cast<uint64_t>(offset) > end - start - kHeaderSize) continue;
        if (!SeekTo(file, start + static_cast<uint64_t>(offset))) continue;
        auto bookmark = std::make_unique<QemBookMark>();
        if (bookmark->ReadBinary(file)) bookmarks.push_back(std::move(bookmark));
    }
    for (int32_t i = 0; i < k; ++i) {
        const QemSectionDesc16 d = QemSectionDesc16::Load(table.data() + 4 * m + 16 * i);
        auto list = std::make_unique<QemBookMarkList>();
        // Passing start + 1 as the lower limit makes a sub-list begin strictly later than its
        // parent, and end keeps it inside the parent's block.
        if (list->Read(file, {d.count, d.length, d.offset}, base, start + 1, end, depth + 1))
            lists.push_back(std::move(list));
    }
    // Counts from base and not from start, matching how Write placed the title.
    ReadStringSection16Ex(file, QemSectionDesc16::Load(head + 32), title, base, 0);
    return 1;
}
