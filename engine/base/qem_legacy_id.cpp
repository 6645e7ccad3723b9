/*
 * Validates the 496-byte identification record, compares version bytes and widens older frame
 * records. CheckLegacyFileId tests size, check value and flags on the bytes as stored, then
 * accepts a plain record at once or descrambles a copy and tests text and password there. The
 * caller's record is overwritten only after every test has passed.
 */
#include "engine/base/qem_legacy_id.h"

#include <cstring>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_routines.h"
#include "engine/base/qem_sections.h"

using namespace QemBytes;

namespace {

constexpr int kTextOffset = 16;
constexpr int kPasswordOffset = 240;
constexpr int kPasswordSize = 64;
constexpr int kVersionOffset = 304;
// 496 - 16 = 480 bytes; the check value and the scrambling both cover exactly this range.
constexpr int kScrambledBytes = kLegacyFileIdSize - kTextOffset;

bool TextIs(const uint8_t* record, const char* text)
{
    // Zero-terminated inside its 16-byte field.
    const size_t n = std::strlen(text);
    // The terminator is tested too, so a longer text that merely starts with the expected one is
    // refused.
    return std::memcmp(record + kTextOffset, text, n) == 0 && record[kTextOffset + n] == 0;
}

bool IsPlainId(const uint8_t* record)
{
    return TextIs(record, "Qem-Atlas Ver5") || TextIs(record, "Qem-Atlas Ver4");
}

// The stored password field up to its terminator (bounded by the field).
QByteArray StoredPassword(const uint8_t* record)
{
    const auto* p = reinterpret_cast<const char*>(record + kPasswordOffset);
    // strnlen stops after 64 bytes, so a field filled to its end without a terminator is not read
    // past.
    return QByteArray(p, static_cast<qsizetype>(strnlen(p, kPasswordSize)));
}

void Descramble(uint8_t* record)
{
    QemScrambleBytes(record + kTextOffset, kScrambledBytes, QemGetFormatKey(QemFormatKey::LegacyId), false);
}

}  // namespace

int CheckLegacyFileId(uint8_t* record, int* code, const char* password)
{
    auto fail = [&](int c) {
        if (code) *code = c;
        return 0;
    };
    if (!record) return fail(kQemIoBadHeader);
    if (GetI32(record) != kLegacyFileIdSize ||
        static_cast<int32_t>(IdRecordChecksum(record + kTextOffset, kScrambledBytes)) != GetI32(record + 8))
        return fail(kQemIoBadHeader);
    // Any of the low 15 bits refuses the record; higher bits are not looked at.
    if (GetI32(record + 12) & 0x7FFF) return fail(kQemIoBadFlags);
    if (IsPlainId(record)) return 1;

    // Scrambled: an empty password never opens it.
    if (password && !*password) return fail(kQemIoNoPassword);
    std::vector<uint8_t> copy(record, record + kLegacyFileIdSize);
    Descramble(copy.data());
    if (!TextIs(copy.data(), "Qem-Atlas Ver5")) return fail(kQemIoNoPassword);
    const QByteArray stored = StoredPassword(copy.data());
    // Without a password only a record that stores none is opened; the
    // stored password is looked at after descrambling, never as stored.
    if (!stored.isEmpty() && (!password || stored != QByteArray(password))) return fail(kQemIoNoPassword);
    // Bytes 8 to 11 keep the check value of the scrambled form, so an accepted record should not
    // be checked a second time.
    std::memcpy(record, copy.data(), kLegacyFileIdSize);
    return 1;
}

int CompareFileVersion(const uint8_t* a, const uint8_t* b)
{
    // The first differing byte decides: 5,2,2,7,0 against 5,2,3,0,0 answers -1 at the third byte.
    for (int i = 0; i < 5; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int CompareRecordVersion(const uint8_t* record, const uint8_t* version)
{
    return CompareFileVersion(record + kVersionOffset, version);
}

void ConvertCoordRecord420(uint8_t* record692, const uint8_t* record420, const double* heights)
{
    constexpr int kHeightOffset = 420, kHeightFactor = 428, kTolerance = 436;
    std::memcpy(record692, record420, 420);
    auto putDouble = [&](int at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        PutU64(record692 + at, bits);
    };
    if (heights) {
        putDouble(kHeightOffset, heights[0]);
        putDouble(kHeightFactor, heights[1]);
    } else {
        // Without heights the 8 bytes at 420 stay as the caller left them. Bytes from 444 on are
        // not written in either case.
        putDouble(kHeightFactor, 1.0);
    }
    putDouble(kTolerance, 1e-15);
}
