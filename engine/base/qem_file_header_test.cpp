/*
 * Checks the header record from both sides: fixtures and byte offsets pin the stored layout, while
 * round trips and deliberate damage pin what Read returns. Written and ReadBytes run a header
 * through memory files, and Resum repairs the sum after an edit so that the change gets past the
 * checksum to the parser. Other cases cover the start-up services, the older record form and the
 * mapping of exceptions to I/O codes. Several tests change process-wide state, such as the
 * application identifier or the format key, and set it again before they end.
 */
#include "engine/base/qem_file_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include <QtCore/QFile>

#include "engine/base/coord_info.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_engine_startup.h"
#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

// A file that does not open is reported but does not stop the caller, which then gets an empty
// vector.
std::vector<uint8_t> Fixture(const char* name)
{
    QFile f(QStringLiteral(KIV_TESTDATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The header is not const because Write stamps times[1] in it. The bytes are copied out before the
// memory file goes away.
std::vector<uint8_t> Written(QemFileHeader& header)
{
    ZuMemFile file;
    EXPECT_EQ(header.Write(&file), 1);
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Independent sum over the record part of `bytes`, stored after it.
void Resum(std::vector<uint8_t>& bytes)
{
    // The total is taken from the edited bytes, so call this after all other changes. The buffer
    // must still hold 8 bytes behind the record for the sum.
    const uint32_t total = GetU32(bytes.data() + 16);
    int64_t sum = 0;
    for (uint32_t i = 0; i < total; ++i) sum += bytes[i] & 0xE7;
    PutI64(bytes.data() + total, sum);
}

struct ReadResult {
    int ok;
    int code;
    QemFileHeader header;
    uint64_t position;
};

// Takes its own copy because the memory file works on a mutable buffer, which must live as long as
// the file does.
ReadResult ReadBytes(std::vector<uint8_t> bytes)
{
    // Read writes the code only on failure, so the 0 set here survives a successful read.
    ReadResult r{0, 0, QemFileHeader(0), 0};
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    r.ok = r.header.Read(&file, &r.code);
    r.position = file.GetPosition();
    return r;
}

TEST(QemFileHeader, ReadsARecordBuiltByAnIndependentWriter)
{
    auto bytes = Fixture("header_v700.bin");
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    // Starts with type 1 while the fixture holds 2, so the check below shows that the type came
    // from the file.
    QemFileHeader header(1);
    int code = 0;
    ASSERT_EQ(header.Read(&file, &code), 1);
    EXPECT_EQ(header.type, 2);
    EXPECT_EQ(header.version, 0x700);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(header.values[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(header.value64, 0x0102030405060708LL);
    EXPECT_EQ(header.texts[0], QStringLiteral("KIV2"));
    EXPECT_EQ(header.texts[1], QString::fromUtf8("日本"));
    EXPECT_TRUE(header.texts[4].isEmpty());
    EXPECT_EQ(header.times, (std::array<int64_t, 4>{}));
    // Read must stop right behind the 8-byte sum, because the content of an engine file follows
    // there without a gap.
    char body[4];
    ASSERT_EQ(file.Read(body, 4), 4u);
    EXPECT_EQ(std::string(body, 4), "BODY");
}

TEST(QemFileHeader, WrittenLayoutOfAPlainHeader)
{
    QemFileHeader::SetAppIdentifier(QStringLiteral("KIV2"));
    QemFileHeader header(kQemFileLayer);
    const auto bytes = Written(header);
    QemFileHeader::SetAppIdentifier(QStringLiteral("Qem7App"));

    // 96 + 768 + 64 + 8 + 12 + 32, then the sum.
    ASSERT_EQ(bytes.size(), 988u);
    // The fields of the head sit at offsets 0 to 19 and the rest of its 96 bytes is zero. The
    // total of 980 leaves out the sum, which is why the file is 8 bytes longer.
    const uint8_t* p = bytes.data();
    EXPECT_EQ(GetI32(p), 96);
    EXPECT_EQ(GetI32(p + 4), 2);
    EXPECT_EQ(GetI32(p + 8), 0x700);
    EXPECT_EQ(GetI32(p + 12), 32);
    EXPECT_EQ(GetU32(p + 16), 980u);
    for (int i = 20; i < 96; ++i) EXPECT_EQ(p[i], 0) << i;
    // Each offset is the previous one plus its length: 864 + 64 = 928, + 8 = 936, + 12 = 948, and
    // 948 + 32 = 980 is the total. The text takes 12 bytes, a 4-byte count and four UTF-16 units.
    struct Desc {
        int section, count;
        int64_t length, offset;
    } expected[] = {{0, 16, 64, 864}, {1, 1, 8, 928}, {10, 4, 12, 936}, {18, 4, 32, 948}};
    // A section without an expected row must have an all-zero descriptor; this includes the seven
    // empty texts, sections 11 to 17.
    for (int s = 0; s < 32; ++s) {
        const uint8_t* d = p + 96 + 24 * s;
        const Desc* e = nullptr;
        for (const Desc& x : expected) e = x.section == s ? &x : e;
        EXPECT_EQ(GetI32(d), e ? e->count : 0) << s;
        // Zero even for section 18, which is written with kQemSectionScrambled: the reader has to
        // know by itself which sections are scrambled.
        EXPECT_EQ(GetI32(d + 4), 0) << s;
        EXPECT_EQ(GetI64(d + 8), e ? e->length : 0) << s;
        EXPECT_EQ(GetI64(d + 16), e ? e->offset : 0) << s;
    }
    EXPECT_EQ(GetI32(p + 936), 4);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(p + 940), 4), QStringLiteral("KIV2"));
    int64_t sum = 0;
    for (int i = 0; i < 980; ++i) sum += p[i] & 0xE7;
    EXPECT_EQ(GetI64(p + 980), sum);

    const ReadResult r = ReadBytes(bytes);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.position, 988u);
    EXPECT_EQ(r.header.texts[0], QStringLiteral("KIV2"));
    // Write takes the time from the clock, so a few seconds of difference are allowed.
    EXPECT_NEAR(static_cast<double>(r.header.times[1]), static_cast<double>(std::time(nullptr)), 5);
}

TEST(QemFileHeader, ScrambledSectionsReadBackAndHideTheirText)
{
    QemFileHeader header(kQemFileProject);
    const QString password = QStringLiteral("secret-pw");
    header.SetString4(&password);
    header.texts[7] = QStringLiteral("seven");
    header.texts[3] = QStringLiteral("three");
    const auto bytes = Written(header);
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // Searches for the text as UTF-16, the form in which an unscrambled text is stored. The nine
    // characters make 18 bytes; a search for the 8-bit form would find nothing even in plain text.
    const QByteArray plain(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    EXPECT_EQ(raw.indexOf(plain), -1);

    ReadResult r = ReadBytes(bytes);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.header.texts[4], password);
    EXPECT_EQ(r.header.texts[7], QStringLiteral("seven"));
    EXPECT_EQ(r.header.texts[3], QStringLiteral("three"));
    EXPECT_EQ(r.header.times[1], header.times[1]);

    // Another key: other bytes, no error.
    QemSetFormatKey(QemFormatKey::Current, "AnotherKey1");
    r = ReadBytes(bytes);
    // Comes before the ASSERT, whose early return would otherwise leave AnotherKey1 set for later
    // tests.
    QemSetFormatKey(QemFormatKey::Current, {});
    // The sum covers the bytes as stored, so it holds under any key. A wrong key shows only in the
    // scrambled texts, and text 3 is not one of them.
    ASSERT_EQ(r.ok, 1);
    EXPECT_NE(r.header.texts[4], password);
    EXPECT_EQ(r.header.texts[3], QStringLiteral("three"));
}

TEST(QemFileHeader, DamagedRecords)
{
    const auto good = Fixture("header_v700.bin");
    const size_t tableByte = 96 + 24 * 10 + 8;  // a length byte of section 10
    // The expected codes follow the order of the checks in ReadRecord: head fields, space in the
    // file, sum, then the parse. Byte 900 lies in values[9], as 864 + 4 * 9 = 900; flipping its
    // bit 7 changes the masked sum, while bits 3 and 4 are not part of it.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int ok, code;
    } cases[] = {
        {"bit 0 in the table", [&](auto& b) { b[tableByte] ^= 0x01; }, 0, kQemIoChecksum},
        {"bit 7 in the data", [&](auto& b) { b[900] ^= 0x80; }, 0, kQemIoChecksum},
        {"bit 3 goes unnoticed", [&](auto& b) { b[900] ^= 0x08; }, 1, 0},
        {"bit 4 goes unnoticed", [&](auto& b) { b[900] ^= 0x10; }, 1, 0},
        {"total 96", [&](auto& b) { PutU32(b.data() + 16, 96); }, 0, kQemIoDamaged},
        {"head size 95", [&](auto& b) { PutI32(b.data(), 95); }, 0, kQemIoDamaged},
        {"total beyond the file", [&](auto& b) { PutU32(b.data() + 16, 0xFFFFFFF0u); }, 0, kQemIoReadError},
        {"cut in the record", [&](auto& b) { b.resize(500); }, 0, kQemIoReadError},
        {"cut in the sum", [&](auto& b) { b.resize(GetU32(b.data() + 16) + 4); }, 0, kQemIoReadError},
        {"cut in the head", [&](auto& b) { b.resize(50); }, 0, kQemIoReadError},
        {"31 descriptors",
         [&](auto& b) {
             // Needs a new sum: without it the changed count would end as kQemIoChecksum and never
             // reach the descriptor check in ParseRecord.
             PutI32(b.data() + 12, 31);
             Resum(b);
         },
         0, kQemIoDamaged},
    };
    for (const Case& c : cases) {
        // Every case damages a fresh copy, so the damage does not add up.
        auto bytes = good;
        c.damage(bytes);
        const ReadResult r = ReadBytes(bytes);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        // After a failure the header must be back at its defaults, with no field left from the
        // damaged record.
        if (!r.ok) {
            EXPECT_EQ(r.header.texts[0], QStringLiteral("Qem7App")) << c.what;
            EXPECT_EQ(r.header.type, 0) << c.what;
        }
    }
}

TEST(QemFileHeader, OddSectionsReadAsDefaults)
{
    auto bytes = Fixture("header_v700.bin");
    const uint32_t values = 864;  // section 0 data
    // This marker in the first value clears all sixteen, although the others still hold 2 to 16
    // from the fixture.
    PutU32(bytes.data() + values, 0xCCCCCCCCu);
    // Text 1 claims 0x4000001 units.
    const int64_t text1 = GetI64(bytes.data() + 96 + 24 * 11 + 16);
    // Descriptor 11 starts at 96 + 24 * 11 = 360 and keeps its data offset 16 bytes further on.
    // The data begin with the unit count, so this replaces the count and not the characters.
    PutI32(bytes.data() + text1, 0x4000001);
    Resum(bytes);
    ReadResult r = ReadBytes(bytes);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.header.values, (std::array<int32_t, 16>{}));
    EXPECT_TRUE(r.header.texts[1].isEmpty());
    // An unreadable neighbour does not affect the sections read before or after it.
    EXPECT_EQ(r.header.texts[0], QStringLiteral("KIV2"));

    // Text 0 descriptor with count 0 reads as empty; an offset outside the
    // record reads as empty too.
    bytes = Fixture("header_v700.bin");
    PutI32(bytes.data() + 96 + 24 * 10, 0);
    PutI64(bytes.data() + 96 + 24 * 11 + 16, 1 << 20);
    Resum(bytes);
    r = ReadBytes(bytes);
    ASSERT_EQ(r.ok, 1);
    // Empty, not "Qem7App": reading replaces the identifier that Reset had put into text 0.
    EXPECT_TRUE(r.header.texts[0].isEmpty());
    EXPECT_TRUE(r.header.texts[1].isEmpty());
}

// The lookup installed below captures nothing and reaches the test's project through this pointer.
QemBase* g_installedProject = nullptr;

TEST(QemFileHeader, StartUpInstallsTheApplicationsServices)
{
    EXPECT_EQ(QemFileHeader(1).texts[0], QStringLiteral("Qem7App"));
    QemBase project;
    g_installedProject = &project;
    QemEngineServices services;
    services.appIdentifier = QStringLiteral("KIV2");
    services.dataFolders = QStringList{QStringLiteral("/srv/charts")};
    services.projectLookup = [](int32_t id) {
        return QemBase::ProjectRef{nullptr, id == 3 ? g_installedProject : nullptr};
    };
    services.frameInfoMaker = [] {
        auto block = std::make_unique<QemRawBlock>();
        block->bytes = "frame";
        return std::unique_ptr<QemBlockData>(std::move(block));
    };
    InstallEngineBaseServices(services);
    EXPECT_EQ(QemFileHeader(1).texts[0], QStringLiteral("KIV2"));
    EXPECT_EQ(QemDocumentPath::DataFolders(), services.dataFolders);
    EXPECT_EQ(GetDistanceEllipsoid(), 1);
    // Finds its project by id through the installed lookup, which knows only id 3.
    QemBase member;
    member.SetProjectId(3);
    EXPECT_EQ(member.GetProjectObject(), &project);
    EXPECT_EQ(static_cast<QemRawBlock*>(MakeFrameInfo().get())->bytes, QByteArray("frame"));

    // The library's own defaults, as the other tests expect them.
    QemEngineServices plain;
    // Set explicitly because the struct's own default is 1.
    plain.distanceEllipsoid = 0;
    InstallEngineBaseServices(plain);
    EXPECT_EQ(QemFileHeader(1).texts[0], QStringLiteral("Qem7App"));
    // The same member finds nothing now: installing the plain services replaced the lookup with
    // null.
    EXPECT_EQ(member.GetProjectObject(), nullptr);
    EXPECT_TRUE(QemDocumentPath::DataFolders().isEmpty());
    EXPECT_EQ(QemClipboard::MimeType(QemClipboard::kImage), QStringLiteral("application/x-qem-qem7-image"));
    // This name begins with the whole MIME type of kImage, so only a full comparison tells index 7
    // from 6.
    EXPECT_EQ(QemClipboard::FormatOfMimeType(QStringLiteral("application/x-qem-qem7-image-info")),
              QemClipboard::kImageInfo);
    EXPECT_EQ(QemClipboard::FormatOfMimeType(QStringLiteral("text/plain")), -1);
}

// A null file is refused without a code, so callers can get the result 0 while code still holds
// its old value.
TEST(QemFileHeader, NullFile)
{
    QemFileHeader header(1);
    int code = 0;
    EXPECT_EQ(header.Read(nullptr, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(header.Write(nullptr), 0);
    EXPECT_EQ(header.WriteRecord(nullptr), 0);
}

}  // namespace

namespace {

TEST(QemFileHeader6, ReadsTheOlderForm)
{
    auto bytes = Fixture("header_v602.bin");
    ZuMemFile file(bytes.data(), bytes.size(), 0, false);
    // The default type is 0, so the 3 checked below comes from the fixture.
    QemFileHeader6 header;
    EXPECT_EQ(header.texts[0], QStringLiteral("Qem6App"));
    EXPECT_EQ(header.version, 0x602);
    int code = 0;
    ASSERT_EQ(header.Read(&file, &code), 1);
    EXPECT_EQ(header.type, 3);
    EXPECT_EQ(header.values[15], 7);
    EXPECT_EQ(header.texts[2], QStringLiteral("old"));
    EXPECT_EQ(file.GetPosition(), bytes.size());

    // The current reader does not take it: its table does not parse.
    file.SeekToBegin();
    QemFileHeader current(3);
    EXPECT_EQ(current.Read(&file, &code), 0);
    // The earlier successful read left code at 0, so this value comes from the second read.
    EXPECT_EQ(code, kQemIoDamaged);
}

}  // namespace

TEST(QemFileHeader, FileErrorsAndExhaustedMemoryBecomeTheirCodes)
{
    // Calls QemWriteFailure from inside the handler, as a real writer does, because it rethrows
    // the current exception to find its type.
    const auto failing = [](const std::function<void()>& body, int* code) {
        try {
            body();
        } catch (...) {
            return QemWriteFailure(code);
        }
        return 1;
    };
    int code = 0;
    EXPECT_EQ(failing([] { throw CFileException(CFileException::diskFull, 28); }, &code), 0);
    EXPECT_EQ(code, kQemIoWriteError);
    code = 0;
    EXPECT_EQ(failing([] { throw std::bad_alloc(); }, &code), 0);
    EXPECT_EQ(code, kQemIoWriteError);
    // Without a code pointer the result is still 0.
    EXPECT_EQ(failing([] { throw CFileException(); }, nullptr), 0);
    // Not a write failure: it reaches the caller, the code untouched.
    code = 0;
    // The rethrown logic_error matches neither handler and leaves QemIoFailure before the
    // assignment to code.
    EXPECT_THROW(failing([] { throw std::logic_error("bug"); }, &code), std::logic_error);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(failing([] {}, &code), 1);

    // A reader tells a file error from exhausted memory.
    const auto reading = [](const std::function<void()>& body, int* code) {
        try {
            body();
        } catch (...) {
            return QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
        }
        return 1;
    };
    EXPECT_EQ(reading([] { throw CFileException(CFileException::endOfFile, 0); }, &code), 0);
    EXPECT_EQ(code, kQemIoReadError);
    EXPECT_EQ(reading([] { throw std::bad_alloc(); }, &code), 0);
    EXPECT_EQ(code, kQemIoDamaged);
}
