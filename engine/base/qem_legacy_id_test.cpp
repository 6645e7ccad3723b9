/*
 * Tests the identification record check and the converters, on a version 4 sample file and on
 * records built in memory. Helpers load or scramble a record and renew its check value; the case
 * tables then damage it or vary the password and compare the answer, the code and the bytes. The
 * last test covers section descriptors and frame records.
 */
#include "engine/base/qem_legacy_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_routines.h"
#include "engine/base/qem_sections.h"

using namespace QemBytes;

namespace {

std::vector<uint8_t> Ver4Record()
{
    QFile f(QStringLiteral(KIV_TESTDATA "/legacy_id_ver4.bin"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Needed after a change in bytes 16 to 495, or the check value would refuse the record before the
// rule under test is reached.
void Recheck(std::vector<uint8_t>& r) { PutU32(r.data() + 8, IdRecordChecksum(r.data() + 16, 480)); }

// A protected version 5 record: bytes 16-495 scrambled with the record key.
std::vector<uint8_t> Scrambled(const char* storedPassword)
{
    std::vector<uint8_t> r(496, 0);
    PutI32(r.data(), 496);
    // The zero fill supplies the terminator after these 14 characters, and leaves the flags at
    // offset 12 clear.
    std::memcpy(r.data() + 16, "Qem-Atlas Ver5", 14);
    r[32] = 5;
    std::strcpy(reinterpret_cast<char*>(r.data() + 240), storedPassword);
    // Scrambling comes before Recheck, because the check value is taken over the scrambled bytes.
    QemScrambleBytes(r.data() + 16, 480, QemGetFormatKey(QemFormatKey::LegacyId), true);
    Recheck(r);
    return r;
}

TEST(LegacyFileId, PlainRecordFromAnIndependentWriter)
{
    // A plain record is accepted whatever the password, even an empty one.
    for (const char* password : {static_cast<const char*>(nullptr), "", "x"}) {
        auto r = Ver4Record();
        int code = 0;
        EXPECT_EQ(CheckLegacyFileId(r.data(), &code, password), 1);
        EXPECT_EQ(code, 0);
    }
    // The sample's version is expected to be 5,2,2,7,0: above `older` at the fourth byte (7 over
    // 6) and below `newer` at the third.
    const uint8_t older[5] = {5, 2, 2, 6, 9}, same[5] = {5, 2, 2, 7, 0}, newer[5] = {5, 2, 3, 0, 0};
    const auto r = Ver4Record();
    EXPECT_EQ(CompareRecordVersion(r.data(), older), 1);
    EXPECT_EQ(CompareRecordVersion(r.data(), same), 0);
    EXPECT_EQ(CompareRecordVersion(r.data(), newer), -1);
    EXPECT_EQ(CompareFileVersion(same, newer), -1);
}

TEST(LegacyFileId, RefusedRecords)
{
    // Size and flags lie in the first 16 bytes, outside the check value, so those cases need no
    // Recheck. Flipping a bit of byte 200 without one is itself the mismatch under test.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        int code;
    } cases[] = {
        {"size 495", [](auto& r) { PutI32(r.data(), 495); }, kQemIoBadHeader},
        {"size 497", [](auto& r) { PutI32(r.data(), 497); }, kQemIoBadHeader},
        {"check value", [](auto& r) { r[200] ^= 1; }, kQemIoBadHeader},
        {"flag 0x0001", [](auto& r) { PutI32(r.data() + 12, 1); }, kQemIoBadFlags},
        {"flag 0x4000", [](auto& r) { PutI32(r.data() + 12, 0x4000); }, kQemIoBadFlags},
        {"unknown text",
         [](auto& r) {
             r[16] = 'X';
             Recheck(r);
         },
         kQemIoNoPassword},
    };
    for (const Case& c : cases) {
        auto r = Ver4Record();
        c.change(r);
        // Kept to show that a refusal leaves every byte of the record alone.
        const auto before = r;
        int code = 0;
        EXPECT_EQ(CheckLegacyFileId(r.data(), &code, "pw"), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(r, before) << c.what;
    }
}

TEST(LegacyFileId, ScrambledRecords)
{
    // Null opens a record that stores no password, while an empty text is refused even there. The
    // comparison is case-sensitive.
    struct Case {
        const char* stored;
        const char* given;
        int ok;
    } cases[] = {
        {"", nullptr, 1}, {"", "any", 1},     {"", "", 0},   {"pw", "pw", 1},
        {"pw", "PW", 0},  {"pw", nullptr, 0}, {"pw", "", 0},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since an accepted record is descrambled in place.
        auto r = Scrambled(c.stored);
        const auto before = r;
        int code = 0;
        EXPECT_EQ(CheckLegacyFileId(r.data(), &code, c.given), c.ok)
            << c.stored << "/" << (c.given ? c.given : "null");
        if (c.ok) {
            EXPECT_EQ(std::memcmp(r.data() + 16, "Qem-Atlas Ver5", 14), 0);
        } else {
            EXPECT_EQ(code, kQemIoNoPassword);
            EXPECT_EQ(r, before);
        }
    }
}

TEST(LegacyConverters, SectionDescriptorAndFrameRecord)
{
    // Length and count differ, so a converter that mixed them up would be noticed.
    QemSectionDesc16 in{100, 50, 4096};
    QemSectionDesc out;
    ConvertSectionDesc16(in, out);
    EXPECT_EQ(out.count, 50);
    EXPECT_EQ(out.length, 100);
    EXPECT_EQ(out.offset, 4096);
    ConvertSectionDesc16({-1, 1, 8}, out);
    EXPECT_EQ(out.length, -1);

    // The 0xEE fill marks bytes the converter must leave alone: 420 when no heights are given, and
    // 444 just past the tolerance.
    std::vector<uint8_t> old(420), current(692, 0xEE);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i);
    // Copied bytewise because an offset such as 428 is not a multiple of 8.
    auto getDouble = [&](int at) {
        double v;
        std::memcpy(&v, current.data() + at, 8);
        return v;
    };
    ConvertCoordRecord420(current.data(), old.data(), nullptr);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), current.begin()));
    EXPECT_EQ(current[420], 0xEE);  // offset kept
    EXPECT_EQ(getDouble(428), 1.0);
    EXPECT_EQ(getDouble(436), 1e-15);
    EXPECT_EQ(current[444], 0xEE);
    const double heights[2] = {-3.5, 0.25};
    ConvertCoordRecord420(current.data(), old.data(), heights);
    EXPECT_EQ(getDouble(420), -3.5);
    EXPECT_EQ(getDouble(428), 0.25);
}

}  // namespace
