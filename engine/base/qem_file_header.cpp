/*
 * Writes and reads the checksummed header record that opens an engine file. Write builds the
 * record in memory with WriteRecord, then appends it and its sum to the target. Read goes through
 * ReadRecord, which checks sizes and sum before ParseRecord decodes a private copy. The
 * generation6_ flag set at construction selects the descriptor form and section readers for both
 * header classes. Writing is refused for the older form.
 */
#include "engine/base/qem_file_header.h"

#include <ctime>
#include <new>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

// Must run inside a catch handler: the bare throw rethrows the exception being handled, and with
// none active it would end the program. An exception of another type leaves before code is
// assigned.
int QemIoFailure(int* code, int fileError, int memoryError)
{
    int value = fileError;
    try {
        throw;
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
        value = memoryError;
    }
    if (code) *code = value;
    return 0;
}

namespace {

// A function-local static exists by the first call, even when a header is constructed during
// static initialisation.
QString& AppId()
{
    static QString id = QStringLiteral("Qem7App");
    return id;
}

// Texts 4 and 7 and the times are scrambled.
int TextFlags(int i) { return (i == 4 || i == 7) ? kQemSectionScrambled : 0; }

// Texts 0 to 7 take sections 10 to 17, directly below the times. WriteRecord leaves the
// descriptors of sections 2 to 9 and 19 to 31 zero.
constexpr int kTextSection0 = 10;
constexpr int kTimesSection = 18;

}  // namespace

QString QemFileHeader::AppIdentifier() { return AppId(); }

void QemFileHeader::SetAppIdentifier(const QString& identifier) { AppId() = identifier; }

int64_t QemFileHeader::CheckSum(const uint8_t* bytes, uint64_t count)
{
    // The mask drops bits 3 and 4, so a byte 0x18 adds nothing and a change in those bits alone
    // keeps the sum.
    int64_t sum = 0;
    for (uint64_t i = 0; i < count; ++i) sum += bytes[i] & 0xE7;
    return sum;
}

QemFileHeader::QemFileHeader(int32_t t) : QemFileHeader(t, false) {}

QemFileHeader::QemFileHeader(int32_t t, bool generation6) : generation6_(generation6)
{
    // Reset clears type as well, so the argument is stored after it.
    Reset();
    type = t;
}

void QemFileHeader::Reset()
{
    type = 0;
    version = generation6_ ? QemFileHeader6::kVersion6 : kVersion;
    values.fill(0);
    value64 = 0;
    for (QString& t : texts) t.clear();
    texts[0] = generation6_ ? QStringLiteral("Qem6App") : AppId();
    times.fill(0);
}

void QemFileHeader::SetString4(const QString* text) { texts[4] = text ? *text : QString(); }

// Writes head and table twice: first as a placeholder, then with the final total and descriptors.
// File exceptions pass through to the caller; Write turns them into 0.
int QemFileHeader::WriteRecord(CFile* file)
{
    if (!file || generation6_) return 0;
    // Section offsets count from here, so the record need not begin at position 0 of the file.
    const uint64_t start = file->GetPosition();
    std::array<QemSectionDesc, kSectionCount> table{};

    auto writeHead = [&](uint32_t total) {
        uint8_t head[kHeadSize] = {};
        PutI32(head, kHeadSize);
        PutI32(head + 4, type);
        PutI32(head + 8, version);
        PutI32(head + 12, kSectionCount);
        PutU32(head + 16, total);
        file->Write(head, kHeadSize);
        uint8_t bytes[kSectionCount * QemSectionDesc::kSize];
        for (int i = 0; i < kSectionCount; ++i)
            table[static_cast<size_t>(i)].Store(bytes + i * QemSectionDesc::kSize);
        file->Write(bytes, sizeof bytes);
    };
    // Reserves 96 + 32 * 24 = 864 bytes, which puts the first section's data at offset 864.
    writeHead(0);

    WriteSection(file, table[0], values.data(), 4, 16, start, 0);
    WriteSection(file, table[1], &value64, 8, 1, start, 0);
    for (int i = 0; i < 8; ++i)
        WriteStringSection(file, table[static_cast<size_t>(kTextSection0 + i)],
                           &texts[static_cast<size_t>(i)], start, TextFlags(i));
    // Stamps the header object itself, so after writing the caller sees the same time as the file
    // holds.
    times[1] = static_cast<int64_t>(std::time(nullptr));
    WriteSection(file, table[kTimesSection], times.data(), 8, 4, start, kQemSectionScrambled);

    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    writeHead(static_cast<uint32_t>(end - start));
    // Back behind the data, so that whatever the caller writes next does not overwrite the
    // sections.
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    return 1;
}

int QemFileHeader::Write(CFile* file)
{
    if (!file || generation6_) return 0;
    try {
        // The sum needs the finished bytes, including the head that WriteRecord fills in last.
        // Until the record is complete nothing reaches the target file.
        ZuMemFile memory;
        WriteRecord(&memory);
        const uint64_t size = memory.GetLength();
        const uint8_t* bytes = memory.GetBuffer();
        uint8_t sum[8];
        PutI64(sum, CheckSum(bytes, size));
        file->Write(bytes, static_cast<unsigned>(size));
        file->Write(sum, 8);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int QemFileHeader::Read(CFile* file, int* code) { return ReadRecord(file, code); }

// Each failure after Reset leaves the header at its defaults. A null file returns 0 without
// touching code, and success does not write code either.
int QemFileHeader::ReadRecord(CFile* file, int* code)
{
    Reset();
    if (!file) return 0;
    auto fail = [&](int c) {
        if (code) *code = c;
        return 0;
    };
    uint8_t head[kHeadSize];
    uint64_t position = 0;
    uint64_t length = 0;
    try {
        position = file->GetPosition();
        length = file->GetLength();
        if (file->Read(head, kHeadSize) != kHeadSize) return fail(kQemIoReadError);
    } catch (const CFileException&) {
        return fail(kQemIoReadError);
    }
    const uint32_t total = GetU32(head + 16);
    // Refusing a total of 96 or less also keeps total - kHeadSize below from reaching zero or
    // wrapping.
    if (GetI32(head) != kHeadSize || total <= kHeadSize) return fail(kQemIoDamaged);
    // The record and its sum must lie in the file before the buffer is made.
    if (length < position || length - position < uint64_t{total} + 8) {
        try {
            file->SeekToEnd();
        } catch (const CFileException&) {
        }
        return fail(kQemIoReadError);
    }
    std::vector<uint8_t> record;
    try {
        record.resize(total);
    } catch (const std::bad_alloc&) {
        return fail(kQemIoReadError);
    }
    std::memcpy(record.data(), head, kHeadSize);
    uint8_t sum[8];
    try {
        const unsigned rest = total - kHeadSize;
        if (file->Read(record.data() + kHeadSize, rest) != rest) return fail(kQemIoReadError);
        if (file->Read(sum, 8) != 8) return fail(kQemIoReadError);
    } catch (const CFileException&) {
        return fail(kQemIoReadError);
    }
    if (GetI64(sum) != CheckSum(record.data(), total)) return fail(kQemIoChecksum);

    // Parsing the copy confines section reads to the record and leaves the caller's file just
    // behind the sum: for a total of 980 at position 0, that is 988.
    ZuMemFile memory(record.data(), total, 0, false);
    if (!ParseRecord(&memory)) {
        Reset();
        return fail(kQemIoDamaged);
    }
    return 1;
}

int QemFileHeader::ParseRecord(CFile* file)
{
    if (!file) return 0;
    // The table takes 32 * 16 = 512 bytes in the older form and 32 * 24 = 768 in the current one.
    const int descSize = generation6_ ? QemSectionDesc16::kSize : QemSectionDesc::kSize;
    uint64_t start = 0;
    uint8_t head[kHeadSize];
    std::vector<uint8_t> table(static_cast<size_t>(kSectionCount * descSize));
    try {
        start = file->GetPosition();
        if (file->Read(head, kHeadSize) != kHeadSize) return 0;
        if (GetI32(head) != kHeadSize || GetI32(head + 12) != kSectionCount) return 0;
        if (file->Read(table.data(), static_cast<unsigned>(table.size())) != table.size()) return 0;
    } catch (const CFileException&) {
        return 0;
    }
    type = GetI32(head + 4);
    version = GetI32(head + 8);

    auto readArray = [&](int section, void* out, int size, int count, int flags) {
        const uint8_t* d = table.data() + section * descSize;
        if (generation6_)
            return ReadSection16(file, QemSectionDesc16::Load(d), out, size, count, start, flags);
        return ReadSection(file, QemSectionDesc::Load(d), out, size, count, start, flags);
    };
    auto readText = [&](int section, QString& out, int flags) {
        const uint8_t* d = table.data() + section * descSize;
        if (generation6_) return ReadStringSection16(file, QemSectionDesc16::Load(d), out, start, flags);
        return ReadStringSection(file, QemSectionDesc::Load(d), out, start, flags);
    };

    // Results of the section reads are not checked: one odd section does not make the record fail.
    readArray(0, values.data(), 4, 16, 0);
    // Debug-heap fill of an uninitialised array in files of old writers.
    if (static_cast<uint32_t>(values[0]) == 0xCCCCCCCCu) values.fill(0);
    readArray(1, &value64, 8, 1, 0);
    for (int i = 0; i < 8; ++i) readText(kTextSection0 + i, texts[static_cast<size_t>(i)], TextFlags(i));
    times.fill(0);
    readArray(kTimesSection, times.data(), 8, 4, kQemSectionScrambled);
    return 1;
}

// The base methods are not virtual; the flag passed here is what makes them read the older form.
QemFileHeader6::QemFileHeader6(int32_t t) : QemFileHeader(t, true) {}

void QemFileHeader6::Reset() { QemFileHeader::Reset(); }

int QemFileHeader6::Read(CFile* file, int* code) { return ReadRecord(file, code); }

int QemFileHeader6::ParseRecord(CFile* file) { return QemFileHeader::ParseRecord(file); }
