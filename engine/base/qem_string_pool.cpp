/*
 * Keeps texts or blobs in one heap block and moves them to and from file tables. Additions go at
 * the end of the used bytes and grow the block when needed, so handles are offsets and not
 * pointers. A table is a 64-byte head followed by entries of a length word and data, which can be
 * read in bulk through a read-ahead buffer or singly by index. Single reads remember the table's
 * count and entry positions until the pool is reset, so they must keep to one file and table in
 * between.
 */
#include "engine/base/qem_string_pool.h"

#include <cstdlib>
#include <cstring>

#include <QtCore/QCryptographicHash>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_record.h"
#include "platform/core/code_page.h"
#include "util/core/zu_file.h"
#include "util/core/zu_scrambler.h"

using namespace QemBytes;

namespace {

constexpr int kTableHeader = 64;
// Serves both as the read-ahead size and as the amount of output collected before it is written.
constexpr int kBuffer = 0x10000;
// Entry positions reserved ahead; a damaged count must not reserve gigabytes.
constexpr int32_t kMaxReserve = 1 << 20;

// Reads ahead through a 64 KB buffer and knows the logical position, so the
// file can be left right after the last entry taken.
class BufferedReader {
public:
    // When the file cannot tell its position or length, nothing counts as remaining and Take
    // refuses any non-zero request.
    explicit BufferedReader(CFile* file) : file_(file)
    {
        try {
            position_ = static_cast<int64_t>(file->GetPosition());
            length_ = static_cast<int64_t>(file->GetLength());
        } catch (const CFileException&) {
            length_ = position_;
        }
    }
    int64_t Remaining() const { return length_ - position_; }
    // All `count` bytes or false.
    bool Take(void* out, int64_t count)
    {
        // Checked against the file's length before anything is copied, so an oversized request
        // leaves the position as it was.
        if (count < 0 || count > Remaining()) return false;
        auto* dst = static_cast<uint8_t*>(out);
        while (count > 0) {
            if (at_ == filled_ && !Refill()) return false;
            const int64_t n = std::min<int64_t>(count, filled_ - at_);
            std::memcpy(dst, buffer_.data() + at_, static_cast<size_t>(n));
            dst += n;
            at_ += n;
            position_ += n;
            count -= n;
        }
        return true;
    }
    // Read-ahead leaves the file further on than the data taken. After 10 bytes taken from
    // position 64 the file may stand thousands of bytes on, and this brings it back to 74. A
    // failed seek is ignored.
    void Finish()
    {
        try {
            file_->Seek(position_, CFile::begin);
        } catch (const CFileException&) {
        }
    }

private:
    // Called when the buffer is used up, since it discards what is there. A read error is treated
    // like the end of the file.
    bool Refill()
    {
        at_ = filled_ = 0;
        try {
            filled_ = file_->Read(buffer_.data(), kBuffer);
        } catch (const CFileException&) {
            filled_ = 0;
        }
        return filled_ > 0;
    }

    CFile* file_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBuffer);
    int64_t at_ = 0, filled_ = 0;
    int64_t position_ = 0, length_ = 0;
};

// Without `flush` the bytes wait until 64 KB have gathered, so the caller must end with a flushing
// call or the tail is lost.
void WriteAll(CFile* file, std::vector<uint8_t>& out, bool flush)
{
    if (out.size() >= kBuffer || (flush && !out.empty())) {
        file->Write(out.data(), static_cast<unsigned>(out.size()));
        out.clear();
    }
}

QByteArray KeyDigest(const char* key)
{
    return QCryptographicHash::hash(QByteArray(key), QCryptographicHash::Sha1);
}

// The head of a stored table. The entries after it are hand-read: each is
// a length word and that many units or bytes, so none has a fixed place.
struct TableHeader {
    // Also the mark of a table: ReadHeader refuses a head whose first word is not 64.
    int32_t size = kTableHeader;
    int32_t wide = 0;  // 1: UTF-16 texts; else code-page bytes
    int32_t count = 0;
    int32_t keyed = 0;        // texts scrambled with a key
    uint8_t digest[20] = {};  // SHA-1 of that key
};
constexpr QemField kTableHeaderFields[] = {
    QemF<&TableHeader::size>("size", 0),      QemF<&TableHeader::wide>("wide", 4),
    QemF<&TableHeader::count>("count", 8),    QemF<&TableHeader::keyed>("keyed", 12),
    QemF<&TableHeader::digest>("digest", 16),
};
constexpr QemLayout<TableHeader> kTableHeaderLayout{"PoolTable", kTableHeader, kTableHeaderFields};

// The head at the file's position; false when there is none.
bool ReadHeader(CFile* file, TableHeader& head)
{
    uint8_t bytes[kTableHeader];
    try {
        if (file->Read(bytes, kTableHeader) != kTableHeader) return false;
    } catch (const CFileException&) {
        return false;
    }
    QemRead(kTableHeaderLayout, bytes, head);
    return head.size == kTableHeader;
}

std::vector<uint8_t> StartTable(const TableHeader& head)
{
    std::vector<uint8_t> out(kTableHeader);
    QemWrite(kTableHeaderLayout, head, out.data());
    return out;
}

// Counts UTF-16 units up to the terminator, which must be there; a surrogate pair counts as two.
size_t Units(const char16_t* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

QemStringPool::QemStringPool() { Reset(); }

QemStringPool::QemStringPool(BlobKind) { ResetBlobs(); }

QemStringPool::~QemStringPool() { std::free(buffer_); }

// The old block is freed only after the new one has been obtained, so a failed allocation leaves
// the pool as it was. The new block is all zero.
bool QemStringPool::Allocate(uint32_t capacity, uint32_t used)
{
    auto* block = static_cast<uint8_t*>(std::calloc(capacity, 1));
    if (!block) return false;
    std::free(buffer_);
    buffer_ = block;
    capacity_ = capacity;
    used_ = used;
    return true;
}

// Four zero bytes are in use from the start, so offset 0 reads as an empty text and can also stand
// for failure. The first text added gets offset 4.
void QemStringPool::Reset()
{
    Allocate(16, 4);
    tableCount_ = 0;
    positions_.clear();
}

// The first 16 bytes are set aside so that handle 0 can mean no blob; the first blob gets handle
// 1.
void QemStringPool::ResetBlobs()
{
    Allocate(256, 16);
    tableCount_ = 0;
    last_ = 0;
    positions_.clear();
}

// Makes room for `extra` bytes beyond those in use, keeping at least one byte spare. The larger
// size is tried first and the smaller one if that fails. With 4 of 16 bytes used and 20 wanted,
// these are 1064 and 8228; in a large full pool the first nearly doubles the block while the
// second adds little. When both fail, the old block and its contents remain.
int QemStringPool::Grow(uint32_t extra)
{
    if (uint64_t{used_} + extra < capacity_) return 1;
    const uint64_t first = uint64_t{used_} + capacity_ + extra + 1024;
    const uint64_t second = uint64_t{capacity_} + extra + 8192;
    for (uint64_t size : {first, second}) {
        if (size > 0xFFFFFFF0u) continue;  // handles are 32-bit offsets
        if (auto* block = static_cast<uint8_t*>(std::realloc(buffer_, size))) {
            // realloc leaves the added bytes undefined, and the pool keeps its unused tail zero
            // after growing.
            std::memset(block + capacity_, 0, size - capacity_);
            buffer_ = block;
            capacity_ = static_cast<uint32_t>(size);
            return 1;
        }
    }
    return 0;
}

// Shortening drops the handles at or beyond `n` without clearing their bytes. A length beyond the
// capacity is ignored.
void QemStringPool::SetLength(uint32_t n)
{
    if (n <= capacity_) used_ = n;
}

// Tests against the whole capacity and not just the bytes in use, as any pointer into the block
// goes stale when it moves.
bool QemStringPool::Inside(const void* p) const
{
    const auto* b = static_cast<const uint8_t*>(p);
    return buffer_ && b >= buffer_ && b < buffer_ + capacity_;
}

const char16_t* QemStringPool::GetAt(uint32_t offset) const
{
    // Texts take an even number of bytes from an even start, so an odd offset cannot be a text and
    // would be misaligned for char16_t.
    if (offset >= used_ || (offset & 1)) return nullptr;
    return reinterpret_cast<const char16_t*>(buffer_ + offset);
}

QString QemStringPool::GetText(uint32_t offset) const
{
    const char16_t* t = GetAt(offset);
    if (!t) return {};
    // Bounded by the bytes in use, in case a shortened pool cut a text.
    const size_t room = (used_ - offset) / 2;
    size_t n = 0;
    while (n < room && t[n]) ++n;
    return QString::fromUtf16(t, static_cast<qsizetype>(n));
}

// Returns the text's offset, or 0 for null, too long a text or no memory. Equal texts are stored
// again each time. In a fresh pool "ab" needs (2 + 1) * 2 = 6 bytes, fits below the 16 available,
// gets offset 4 and leaves 10 bytes in use.
uint32_t QemStringPool::Add(const char16_t* text)
{
    if (!text) return 0;
    const uint64_t bytes = (uint64_t{Units(text)} + 1) * 2;
    if (bytes > 0x7FFFFFFF) return 0;
    const uint32_t b = static_cast<uint32_t>(bytes);
    const uint32_t offset = used_;
    if (uint64_t{used_} + b < capacity_) {
        std::memmove(buffer_ + used_, text, b);
        used_ += b;
        return offset;
    }
    // Growing may move the block, so a text taken from it is copied aside.
    std::vector<uint8_t> aside;
    const void* source = text;
    if (Inside(text)) {
        aside.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + b);
        source = aside.data();
    }
    if (!Grow(b)) return 0;
    std::memcpy(buffer_ + used_, source, b);
    used_ += b;
    return offset;
}

// A slot starts with a 4-byte size and the data follows. Handle 1 has its size at byte 16 and its
// data at byte 20. The size is checked against the bytes in use, so a cut-off blob gives null.
const uint8_t* QemStringPool::GetBlob(int32_t handle, int32_t* size) const
{
    if (size) *size = 0;
    if (handle <= 0) return nullptr;
    const uint64_t offset = uint64_t(handle) * 16;
    if (offset + 4 > used_) return nullptr;
    const int32_t stored = GetI32(buffer_ + offset);
    if (stored <= 0 || offset + 4 + uint64_t(stored) > used_) return nullptr;
    if (size) *size = stored;
    return buffer_ + offset + 4;
}

int32_t QemStringPool::BlobSizeAt(const void* p) const
{
    if (!p || !Inside(p)) return -1;
    const auto offset = uint64_t(static_cast<const uint8_t*>(p) - buffer_);
    // Data starts 4 bytes into a 16-byte slot, so offset 20 passes, as 20 - 4 is divisible by 16,
    // while 24 does not.
    if (offset < 4 || (offset - 4) % 16 != 0) return -1;
    const int32_t stored = GetI32(buffer_ + offset - 4);
    if (stored <= 0 || offset + uint64_t(stored) > used_) return -1;
    return stored;
}

int32_t QemStringPool::AddBlob(const void* data, int32_t size)
{
    if (!data || size <= 0) return 0;
    // Size word and data are rounded up to whole slots: 12 bytes of data take 16, 13 take 32.
    const uint64_t space = (uint64_t(size) + 4 + 15) & ~uint64_t{15};
    if (uint64_t{used_} + space > 0xFFFFFFF0u) return 0;
    std::vector<uint8_t> aside;
    // Growing may move the block and leave `data` dangling, so bytes from this pool are copied out
    // first.
    if (Inside(data)) {
        aside.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        data = aside.data();
    }
    if (uint64_t{used_} + space >= capacity_ && !Grow(static_cast<uint32_t>(space))) return 0;
    const uint32_t offset = used_;
    PutI32(buffer_ + offset, size);
    std::memcpy(buffer_ + offset + 4, data, static_cast<size_t>(size));
    // The slot's padding is zero whatever the slot held before.
    std::memset(buffer_ + offset + 4 + size, 0, space - 4 - static_cast<uint64_t>(size));
    used_ += static_cast<uint32_t>(space);
    return static_cast<int32_t>(offset / 16);
}

// Overwrites the blob in place when the new data is no longer than the stored size, else adds a
// new one and returns its handle. The size word shrinks with the data: after 100 bytes are
// replaced by 10, a later 50 go to a new slot.
int32_t QemStringPool::SetBlob(int32_t handle, const void* data, int32_t size)
{
    if (!data || size <= 0) return 0;
    int32_t stored = 0;
    if (const uint8_t* old = GetBlob(handle, &stored); old && stored >= size) {
        uint8_t* slot = buffer_ + uint64_t(handle) * 16;
        PutI32(slot, size);
        std::memmove(slot + 4, data, static_cast<size_t>(size));
        return handle;
    }
    return AddBlob(data, size);
}

int QemStringPool::Write(CFile* file, const uint32_t* offsets, int count, const char* key)
{
    if (!file) return 0;
    // A null or empty key writes the texts plain.
    const bool keyed = key && *key;
    TableHeader head;
    head.wide = 1;
    head.count = count;
    ZuScrambler scrambler;
    if (keyed) {
        head.keyed = 1;
        const QByteArray digest = KeyDigest(key);
        std::memcpy(head.digest, digest.constData(), 20);
        scrambler.Init(reinterpret_cast<const uint8_t*>(key), static_cast<int>(std::strlen(key)), 0);
    }
    std::vector<uint8_t> out = StartTable(head);
    out.reserve(kBuffer + 0x20000);
    for (int i = 0; offsets && i < count; ++i) {
        const char16_t* text = GetAt(offsets[i]);
        // An offset that GetAt refuses is written as an empty text, which keeps the entries after
        // it at their index.
        size_t n = text ? Units(text) : 0;
        if (n > kMaxTableText) {
            n = kMaxTableText;
            // When the last unit kept is a high surrogate its partner has been cut off, so 32766
            // units are written instead of 32767.
            if (n && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        }
        uint8_t word[2];
        PutU16(word, static_cast<uint16_t>(n));
        out.insert(out.end(), word, word + 2);
        if (n) {
            const size_t at = out.size();
            const auto* bytes = reinterpret_cast<const uint8_t*>(text);
            out.insert(out.end(), bytes, bytes + n * 2);
            // The length word stays unscrambled, which lets a reader without the key step over the
            // entries.
            if (keyed) scrambler.Process(out.data() + at, static_cast<int64_t>(n * 2));
        }
        WriteAll(file, out, false);
    }
    WriteAll(file, out, true);
    return 1;
}

// Returns the table's count, or -1 when the texts are keyed and `key` does not match. Without
// `offsets` it just reports the count and leaves the file after the head, so the caller has to
// seek back before reading the texts.
int QemStringPool::Read(CFile* file, uint32_t* offsets, int count, const char* key)
{
    if (!file) return 0;
    TableHeader head;
    if (!ReadHeader(file, head)) return 0;
    const int32_t stored = head.count;
    if (!offsets || count < 1) return stored;
    std::memset(offsets, 0, sizeof(uint32_t) * static_cast<size_t>(count));

    const bool wide = head.wide == 1;
    const bool keyedTable = head.keyed != 0;
    bool matched = false;
    ZuScrambler scrambler;
    if (keyedTable && key && *key) {
        // Comparing digests detects a wrong key before any text is unscrambled.
        matched = KeyDigest(key) == QByteArray(reinterpret_cast<const char*>(head.digest), 20);
        if (matched)
            scrambler.Init(reinterpret_cast<const uint8_t*>(key), static_cast<int>(std::strlen(key)), 1);
    }
    BufferedReader reader(file);
    std::vector<uint8_t> bytes;
    const int n = std::min(stored, count);
    for (int i = 0; i < n; ++i) {
        uint8_t word[2];
        if (!reader.Take(word, 2)) break;
        const int units = GetU16(word);
        if (units == 0) continue;
        const int size = wide ? units * 2 : units;
        bytes.resize(static_cast<size_t>(size));
        if (!reader.Take(bytes.data(), size)) break;
        // The entry's bytes have been taken already, so the file still ends up behind the table's
        // entries. The caller gets the handle of a new empty text, whereas a zero-length entry
        // keeps 0.
        if (keyedTable && !matched) {
            offsets[i] = Add(u"");
            continue;
        }
        if (keyedTable) scrambler.Process(bytes.data(), size);
        QString text = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), units)
                            : CodePage::Decode(CodePage::kAcp, QByteArrayView(bytes.data(), size));
        offsets[i] = Add(text);
    }
    // Puts the file right after the last entry taken. When `count` is below the stored number, the
    // remaining entries are still ahead.
    reader.Finish();
    return keyedTable && !matched ? -1 : stored;
}

// Reads the head once and then answers from the cached count. On the first call the file must
// stand at the start of the table.
int QemStringPool::ReadTableHeader(CFile* file)
{
    if (tableCount_ >= 1) return 1;
    TableHeader head;
    const int32_t count = ReadHeader(file, head) ? head.count : 0;
    if (count < 1) return 0;
    tableCount_ = count;
    positions_.clear();
    positions_.reserve(static_cast<size_t>(std::min(count, kMaxReserve)) + 1);
    return 1;
}

// Returns the entry's size, 0 for an empty entry and -1 for a bad index, damage or a read error.
// Entries vary in length, so it walks from the nearest known one and notes positions on the way.
// With texts of 2 and 3 units after a head at 0, entries 0, 1 and 2 start at 64, 70 and 78; once 2
// has been read, 1 is reached by one seek.
int64_t QemStringPool::ReadEntryAt(CFile* file, int index, bool blobs, std::vector<uint8_t>& value)
{
    if (!file || index < 0 || !ReadTableHeader(file) || index >= tableCount_) return -1;
    try {
        int entry = 0;
        if (!positions_.empty()) {
            entry = std::min<int>(index, static_cast<int>(positions_.size()) - 1);
            file->Seek(positions_[static_cast<size_t>(entry)], CFile::begin);
        }
        const int64_t length = static_cast<int64_t>(file->GetLength());
        for (; entry < tableCount_; ++entry) {
            const int64_t position = static_cast<int64_t>(file->GetPosition());
            if (entry == static_cast<int>(positions_.size())) positions_.push_back(position);
            uint8_t word[4];
            const unsigned wordSize = blobs ? 4 : 2;
            if (file->Read(word, wordSize) != wordSize) return -1;
            const int64_t size = blobs ? int64_t{GetI32(word)} : int64_t{GetU16(word)} * 2;
            // The size is checked against the rest of the file before memory is taken for it.
            if (size < 0 || size > length - position - wordSize) return -1;
            if (entry < index) {
                file->Seek(size, CFile::current);
                continue;
            }
            if (size == 0) return 0;
            value.assign(static_cast<size_t>(size), 0);
            if (file->Read(value.data(), static_cast<unsigned>(size)) != size) return -1;
            return size;
        }
    } catch (const CFileException&) {
    }
    return -1;
}

uint32_t QemStringPool::ReadAt(CFile* file, int index)
{
    std::vector<uint8_t> value;
    const int64_t size = ReadEntryAt(file, index, false, value);
    if (size <= 0) return 0;
    // Stored texts have no terminator, and Add looks for one to find the length.
    value.resize(value.size() + 2, 0);  // terminator
    const uint32_t handle = AddText(reinterpret_cast<const char16_t*>(value.data()));
    last_ = static_cast<int32_t>(handle);
    return handle;
}

// File entries are a 4-byte size and the bare data, without the slots' padding. A handle with no
// blob becomes a zero size, so indexes are kept.
int QemStringPool::WriteBlobs(CFile* file, const int32_t* handles, int count)
{
    if (!file) return 0;
    TableHeader head;
    head.count = count;
    std::vector<uint8_t> out = StartTable(head);
    for (int i = 0; handles && i < count; ++i) {
        int32_t size = 0;
        const uint8_t* data = GetBlob(handles[i], &size);
        uint8_t word[4];
        PutI32(word, data ? size : 0);
        out.insert(out.end(), word, word + 4);
        if (data) out.insert(out.end(), data, data + size);
        WriteAll(file, out, false);
    }
    WriteAll(file, out, true);
    return 1;
}

// Returns the stored count even when the table breaks off early; entries that were empty or not
// reached have handle 0.
int QemStringPool::ReadBlobs(CFile* file, int32_t* handles, int count)
{
    if (!file) return 0;
    TableHeader head;
    if (!ReadHeader(file, head)) return 0;
    const int32_t stored = head.count;
    if (!handles || count < 1) return stored;
    std::memset(handles, 0, sizeof(int32_t) * static_cast<size_t>(count));
    BufferedReader reader(file);
    std::vector<uint8_t> bytes;
    const int n = std::min(stored, count);
    for (int i = 0; i < n; ++i) {
        uint8_t word[4];
        if (!reader.Take(word, 4)) break;
        const int32_t size = GetI32(word);
        if (size == 0) continue;
        // A negative size or one beyond the file ends the table.
        if (size < 0 || size > reader.Remaining()) break;
        bytes.resize(static_cast<size_t>(size));
        if (!reader.Take(bytes.data(), size)) break;
        handles[i] = AddBlob(bytes.data(), size);
    }
    reader.Finish();
    return stored;
}

int32_t QemStringPool::ReadBlobAt(CFile* file, int index)
{
    std::vector<uint8_t> value;
    const int64_t size = ReadEntryAt(file, index, true, value);
    if (size <= 0) return 0;
    // The slot of the previous call is reused when the new blob fits, so an earlier result may be
    // overwritten: 100 bytes followed by 40 give the same handle, now holding the 40.
    last_ = SetBlob(last_, value.data(), static_cast<int32_t>(size));
    return last_;
}
