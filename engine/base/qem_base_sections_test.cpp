// The base pieces of engine records, checked on bytes.

#include <gtest/gtest.h>

#include <vector>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_script.h"
#include "util/core/zu_xml_object.h"

using namespace QemBytes;

namespace {

std::vector<uint8_t> Bytes(ZuMemFile& f)
{
    return std::vector<uint8_t>(f.GetBuffer(), f.GetBuffer() + f.GetLength());
}

std::unique_ptr<ZuMemFile> Blob(const QByteArray& bytes)
{
    auto f = std::make_unique<ZuMemFile>(true);
    f->Write(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return f;
}

QByteArray BlobBytes(ZuMemFile* f)
{
    return f ? QByteArray(reinterpret_cast<const char*>(f->GetBuffer()),
                          static_cast<qsizetype>(f->GetLength()))
             : QByteArray();
}

// Text data: int32 count, then UTF-16LE units.
void AppendText(std::vector<uint8_t>& out, const char* ascii)
{
    const size_t n = strlen(ascii);
    uint8_t head[4];
    PutI32(head, static_cast<int32_t>(n));
    out.insert(out.end(), head, head + 4);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(ascii[i]));
        out.push_back(0);
    }
}

void AppendDesc(std::vector<uint8_t>& out, int32_t count, int64_t length, int64_t offset)
{
    uint8_t d[24];
    QemSectionDesc{count, 0, length, offset}.Store(d);
    out.insert(out.end(), d, d + 24);
}

TEST(BaseSections, KeyPairsOnBytes)
{
    QemBase empty;
    ZuMemFile none;
    QemSectionDesc desc{5, 0, 5, 5};
    EXPECT_EQ(empty.WriteKeyPairSection(&none, desc, 0), 0);
    EXPECT_TRUE(desc.IsAbsent());
    EXPECT_EQ(none.GetLength(), 0u);

    QemBase o;
    o.SetKeyPair(QStringLiteral("A"), QStringLiteral("1"));
    o.GetKeyPairs().push_back({QStringLiteral("B"), QString()});
    ZuMemFile f;
    ASSERT_EQ(o.WriteKeyPairSection(&f, desc, 0), 1);
    std::vector<uint8_t> expected;
    AppendDesc(expected, 1, 6, 96);   // key A
    AppendDesc(expected, 1, 6, 102);  // value 1
    AppendDesc(expected, 1, 6, 108);  // key B
    AppendDesc(expected, 0, 0, 0);    // empty value: absent
    AppendText(expected, "A");
    AppendText(expected, "1");
    AppendText(expected, "B");
    EXPECT_EQ(Bytes(f), expected);
    EXPECT_EQ(desc.count, 2);
    EXPECT_EQ(desc.offset, 0);
    EXPECT_EQ(desc.length, 114);

    QemBase back;
    back.SetKeyPair(QStringLiteral("X"), QStringLiteral("old"));
    EXPECT_EQ(back.ReadKeyPairSection(&f, QemSectionDesc{}, 0), 0);  // absent: pairs stay
    ASSERT_EQ(back.GetKeyPairs().size(), 1u);
    EXPECT_EQ(back.ReadKeyPairSection(&f, desc, 0), 1);
    ASSERT_EQ(back.GetKeyPairs().size(), 2u);
    EXPECT_EQ(back.GetKeyPairs()[0].Key, QStringLiteral("A"));
    EXPECT_EQ(back.GetKeyPairs()[0].Value, QStringLiteral("1"));
    EXPECT_EQ(back.GetKeyPairs()[1].Key, QStringLiteral("B"));
    EXPECT_TRUE(back.GetKeyPairs()[1].Value.isEmpty());
}

TEST(BaseSections, BlobsAndTextsRoundTripInOrder)
{
    QemBase o;
    o.SetBlob(7, Blob("seven"));
    o.SetBlob(3, Blob(QByteArray("\x00\x01\x02", 3)));
    o.SetNamedBlob(QStringLiteral("b"), Blob("bee"));
    o.SetNamedBlob(QStringLiteral("a"), Blob(""));
    const QString two = QStringLiteral("two");
    o.SetNamedText(QStringLiteral("T2"), &two);
    const QString one = QStringLiteral("一");
    o.SetNamedText(QStringLiteral("T1"), &one);

    ZuMemFile f;
    const uint8_t pad[8] = {};
    f.Write(pad, 8);  // the record starts at 8
    QemSectionDesc ids, names, texts;
    ASSERT_EQ(o.WriteBlobByIdSection(&f, ids, 8), 1);
    ASSERT_EQ(o.WriteBlobByNameSection(&f, names, 8), 1);
    ASSERT_EQ(o.WriteStringMapSection(&f, texts, 8), 1);

    // Ids ascending: 3 first, its bytes right after the table.
    const uint8_t* table = f.GetBuffer() + 8 + ids.offset;
    EXPECT_EQ(GetI32(table), 3);
    EXPECT_EQ(GetI64(table + 8), 3);
    EXPECT_EQ(GetI64(table + 16), ids.offset + 48);
    EXPECT_EQ(GetI32(table + 24), 7);
    EXPECT_EQ(ids.length, 48 + 3 + 5);

    QemBase back;
    EXPECT_EQ(back.ReadBlobByIdSection(&f, ids, 8), 2);
    EXPECT_EQ(back.ReadBlobByNameSection(&f, names, 8), 2);
    EXPECT_EQ(back.ReadStringMapSection(&f, texts, 8), 2);
    EXPECT_EQ(BlobBytes(back.GetBlob(3)), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(BlobBytes(back.GetBlob(7)), QByteArray("seven"));
    EXPECT_EQ(BlobBytes(back.GetNamedBlob(QStringLiteral("b"))), QByteArray("bee"));
    ASSERT_NE(back.GetNamedBlob(QStringLiteral("a")), nullptr);
    QString text;
    ASSERT_TRUE(back.GetNamedText(QStringLiteral("T1"), text));
    EXPECT_EQ(text, one);
    ASSERT_TRUE(back.GetNamedText(QStringLiteral("T2"), text));
    EXPECT_EQ(text, QStringLiteral("two"));
}

TEST(BaseSections, DamagedTablesReadNothingAndKeepWhatWasThere)
{
    QemBase o;
    o.SetBlob(1, Blob("one"));
    o.SetKeyPair(QStringLiteral("k"), QStringLiteral("v"));
    ZuMemFile f;
    QemSectionDesc blobs, pairs;
    o.WriteBlobByIdSection(&f, blobs, 0);
    o.WriteKeyPairSection(&f, pairs, 0);

    struct Case {
        const char* what;
        QemSectionDesc desc;
    } cases[] = {
        {"offset past the end", {1, 0, 24, 100000}},
        {"negative offset", {1, 0, 24, -8}},
        {"count beyond the file", {0x7FFFFFFF, 0, 24, 0}},
    };
    for (const Case& c : cases) {
        QemBase back;
        back.SetBlob(9, Blob("keep"));
        back.SetKeyPair(QStringLiteral("keep"), QStringLiteral("me"));
        EXPECT_EQ(back.ReadBlobByIdSection(&f, c.desc, 0), 0) << c.what;
        EXPECT_EQ(back.ReadKeyPairSection(&f, c.desc, 0), 0) << c.what;
        EXPECT_EQ(BlobBytes(back.GetBlob(9)), QByteArray("keep"));
        EXPECT_EQ(back.GetKeyPair(QStringLiteral("keep")), QStringLiteral("me"));
    }
    // A blob entry claiming more bytes than the file holds is skipped.
    PutI64(f.GetBuffer() + blobs.offset + 8, int64_t{1} << 40);
    QemBase back;
    EXPECT_EQ(back.ReadBlobByIdSection(&f, blobs, 0), 0);
    EXPECT_EQ(back.GetBlob(1), nullptr);
}

TEST(BaseSections, XmlObjectReplacedOnlyByAParsedTree)
{
    QemBase o;
    QemSectionDesc desc;
    ZuMemFile f;
    EXPECT_EQ(o.WriteXmlObjectSection(&f, desc, 0), 0);
    EXPECT_TRUE(desc.IsAbsent());
    auto tree = std::make_unique<ZuXmlObject>(QStringLiteral("Root"), QStringLiteral("r"));
    tree->AddChild(new ZuXmlObject(QStringLiteral("Child"), QStringLiteral("水深")));
    o.SetXmlObject(std::move(tree));
    ASSERT_EQ(o.WriteXmlObjectSection(&f, desc, 0), 1);
    EXPECT_EQ(desc.count, 1);
    EXPECT_EQ(static_cast<uint64_t>(desc.length), f.GetLength());

    QemBase back;
    ASSERT_EQ(back.ReadXmlObjectSection(&f, desc, 0), 1);
    ASSERT_NE(back.GetXmlObject(), nullptr);
    ASSERT_EQ(back.GetXmlObject()->GetChildCount(), 1);
    EXPECT_EQ(back.GetXmlObject()->GetChild(0)->GetData(), QStringLiteral("水深"));

    ZuMemFile garbage;
    garbage.Write("<KEY NAME=", 10);
    const ZuXmlObject* before = back.GetXmlObject();
    EXPECT_EQ(back.ReadXmlObjectSection(&garbage, QemSectionDesc{1, 0, 10, 0}, 0), 0);
    EXPECT_EQ(back.GetXmlObject(), before);
}

TEST(BaseSections, AccessDigestCarriesLevelsAndDetectsEveryFlippedBit)
{
    QemBase a;
    a.SetAccessLevels({10, 20, 30, 40});
    a.SetAccessOptions(1);
    ZuMemFile f;
    const uint8_t pad[4] = {};
    f.Write(pad, 4);
    QemSectionDesc desc;
    ASSERT_EQ(a.WriteAccessDigestBlock(&f, desc, 4), 1);
    EXPECT_EQ(desc.count, 1);
    EXPECT_EQ(desc.length, 148);

    // Independent check: the stored block deciphers to the documented layout.
    const QByteArray& key = QemGetFormatKey(QemFormatKey::AccessDigest);
    ZuCryptEx cipher(key.constData(), static_cast<int>(key.size()));
    uint8_t plain[148];
    ASSERT_EQ(cipher.Decrypt(f.GetBuffer() + 4, 148, plain, 148), 148);
    EXPECT_EQ(GetI32(plain), 148);
    EXPECT_EQ(GetI32(plain + 4), 1);
    EXPECT_EQ(plain[8], 10);
    EXPECT_EQ(plain[11], 40);
    EXPECT_EQ(QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(plain), 128),
                                       QCryptographicHash::Sha1),
              QByteArray(reinterpret_cast<const char*>(plain + 128), 20));

    QemBase b;
    ASSERT_EQ(b.ReadAccessDigestBlock(&f, desc, 4), 1);
    EXPECT_EQ(b.GetAccessLevels(), (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(b.GetAccessOptions(), 1);

    for (int bit = 0; bit < 148 * 8; ++bit) {
        ZuMemFile copy;
        copy.Write(f.GetBuffer(), static_cast<unsigned>(f.GetLength()));
        copy.GetBuffer()[4 + bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        QemBase c;
        c.SetAccessOptions(1);
        ASSERT_EQ(c.ReadAccessDigestBlock(&copy, desc, 4), 0) << "bit " << bit;
        ASSERT_EQ(c.GetAccessLevels(), (std::array<uint8_t, 4>{200, 200, 200, 200}));
        ASSERT_EQ(c.GetAccessOptions(), 0);
        EXPECT_FALSE(c.IsShowable(199));
        EXPECT_TRUE(c.IsShowable(200));
    }

    // No block: nothing changes.
    QemBase d;
    EXPECT_EQ(d.ReadAccessDigestBlock(&f, QemSectionDesc{}, 4), 0);
    EXPECT_EQ(d.GetAccessLevels(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(BaseSections, OlderDescriptorForm)
{
    // Key pairs: 32-byte entries of two 16-byte string descriptors; blobs and
    // texts: 16-byte entries {byte length; id or unused; offset}.
    std::vector<uint8_t> rec(64 + 16 + 16, 0);
    auto text16 = [&](const char* ascii, uint8_t* desc) {
        const int64_t at = static_cast<int64_t>(rec.size());
        AppendText(rec, ascii);
        QemSectionDesc16{static_cast<int32_t>(4 + 2 * strlen(ascii)), static_cast<int32_t>(strlen(ascii)), at}
            .Store(desc);
    };
    std::vector<uint8_t> descs(64);
    text16("K1", &descs[0]);
    text16("V1", &descs[16]);
    text16("K2", &descs[32]);
    std::copy(descs.begin(), descs.end(), rec.begin());
    // One blob of id 5 with 3 bytes.
    const int64_t blobAt = static_cast<int64_t>(rec.size());
    rec.insert(rec.end(), {'x', 'y', 'z'});
    PutI32(&rec[64], 3);
    PutI32(&rec[68], 5);
    PutI64(&rec[72], blobAt);
    // One named text N = "t".
    const int64_t textAt = static_cast<int64_t>(rec.size());
    AppendText(rec, "N");
    AppendText(rec, "t");
    PutI64(&rec[88], textAt);

    ZuMemFile f;
    f.Write(rec.data(), static_cast<unsigned>(rec.size()));
    QemBase o;
    EXPECT_EQ(o.ReadKeyPairSection16(&f, QemSectionDesc16{64, 2, 0}, 0), 1);
    EXPECT_EQ(o.ReadBlobByIdSection16(&f, QemSectionDesc16{16, 1, 64}, 0), 1);
    EXPECT_EQ(o.ReadStringMapSection16(&f, QemSectionDesc16{16, 1, 80}, 0), 1);
    ASSERT_EQ(o.GetKeyPairs().size(), 2u);
    EXPECT_EQ(o.GetKeyPairs()[0].Value, QStringLiteral("V1"));
    EXPECT_EQ(o.GetKeyPairs()[1].Key, QStringLiteral("K2"));
    EXPECT_TRUE(o.GetKeyPairs()[1].Value.isEmpty());
    EXPECT_EQ(BlobBytes(o.GetBlob(5)), QByteArray("xyz"));
    QString t;
    EXPECT_TRUE(o.GetNamedText(QStringLiteral("N"), t));
    EXPECT_EQ(t, QStringLiteral("t"));
}

class ScriptBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() + u'/';
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        Write(QStringLiteral("data/calc.js"), "function f() {}");
        Write(QStringLiteral("outside.js"), "do not touch");
    }
    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A block whose script lives in a file of that path.
    static void FileBlock(ZuMemFile& f, const QString& path, int values)
    {
        uint8_t head[160] = {};
        PutI32(head, 160);
        PutI32(head + 12, values);
        PutI32(head + 16, 1);
        f.Write(head, 160);
        WriteStringData(&f, path, 0);
        for (int i = 0; i < values; ++i) {
            uint8_t pair[8];
            PutI32(pair, i + 1);
            PutI32(pair + 4, 100 * (i + 1));
            f.Write(pair, 8);
        }
        f.SeekToBegin();
    }
    QTemporaryDir dir;
    QString folder;
};

TEST_F(ScriptBlock, InlineTextScrambledAndValues)
{
    QemBase o;
    const QString script = QStringLiteral("Function Depth()\r\n  Depth = 3\r\nEnd Function");
    o.SetScript(&script, 1);
    o.SetScriptValue(9, -1);
    o.SetScriptValue(2, 7);
    ZuMemFile f;
    ASSERT_EQ(o.WriteScriptBlock(&f), 1);
    const uint8_t* b = f.GetBuffer();
    EXPECT_EQ(GetI32(b), 160);
    EXPECT_EQ(GetI32(b + 4), script.size());
    EXPECT_EQ(GetI32(b + 8), 1);
    EXPECT_EQ(GetI32(b + 12), 2);
    EXPECT_EQ(GetI32(b + 16), 0);
    EXPECT_EQ(GetI32(b + 160), script.size());
    // Scrambled on file, values ascending after the text.
    EXPECT_NE(QByteArray(reinterpret_cast<const char*>(b + 164), 8), QByteArray("F\0u\0n\0c\0", 8));
    const uint8_t* values = b + 164 + 2 * script.size();
    EXPECT_EQ(GetI32(values), 2);
    EXPECT_EQ(GetI32(values + 4), 7);
    EXPECT_EQ(GetI32(values + 8), 9);
    EXPECT_EQ(GetI32(values + 12), -1);

    f.SeekToBegin();
    QemBase back;
    EXPECT_EQ(back.ReadScriptBlock(&f, nullptr, nullptr), script.size());
    EXPECT_EQ(back.GetScript(), script);
    EXPECT_EQ(back.GetScriptScrambled(), 1);
    EXPECT_EQ(back.GetScriptValue(9), -1);
    EXPECT_EQ(back.GetScriptValue(2), 7);
}

TEST_F(ScriptBlock, FileBesideTheDataFileIsFoundAndConfined)
{
    struct Case {
        QString path;
        bool loads;
    } cases[] = {
        {"calc.js", true},         {"C:\\old\\place\\calc.js", true},  // relocated beside the data file
        {"..\\outside.js", false}, {"../outside.js", false},          {dir.filePath("outside.js"), false},
        {"missing.js", false},
    };
    const QString base = dir.filePath(QStringLiteral("data"));
    for (const Case& c : cases) {
        ZuMemFile f;
        FileBlock(f, c.path, 1);
        QemBase o;
        const QString before = QStringLiteral("old text");
        o.SetScript(&before, 0);
        QString name;
        const int result = o.ReadScriptBlock(&f, &base, &name);
        EXPECT_EQ(name, c.path) << c.path.toStdString();
        EXPECT_EQ(o.GetScriptInFile(), 1);
        EXPECT_EQ(o.GetScript(), c.loads ? QStringLiteral("function f() {}") : before)
            << c.path.toStdString();
        EXPECT_EQ(result, c.loads ? 1 : 0);
        EXPECT_EQ(o.GetScriptValue(1), 100);  // values follow the path
        EXPECT_FALSE(o.IsScriptFileChosen());
        if (c.loads) {
            EXPECT_EQ(o.GetScriptFile(), dir.filePath(QStringLiteral("data/calc.js")));
        }
    }
}

TEST_F(ScriptBlock, AFileNamedByADataFileIsNeverWritten)
{
    ZuMemFile f;
    FileBlock(f, dir.filePath(QStringLiteral("outside.js")), 0);
    QemBase o;
    const QString base = dir.filePath(QStringLiteral("data"));
    o.ReadScriptBlock(&f, &base, nullptr);
    const QString edited = QStringLiteral("evil()");
    o.SetScript(&edited, 0);
    ZuMemFile out;
    ASSERT_EQ(o.WriteScriptBlock(&out), 1);
    EXPECT_EQ(Read(QStringLiteral("outside.js")), QByteArray("do not touch"));
    // The text is kept inside the record instead.
    EXPECT_EQ(GetI32(out.GetBuffer() + 16), 0);
    out.SeekToBegin();
    QemBase back;
    back.ReadScriptBlock(&out, nullptr, nullptr);
    EXPECT_EQ(back.GetScript(), edited);

    // A file the user chose is written, and the block names it.
    QemBase chosen;
    const QString path = dir.filePath(QStringLiteral("data/mine.js"));
    chosen.SetScript(&edited, 0);
    chosen.SetScriptFile(1, path);
    ZuMemFile out2;
    chosen.WriteScriptBlock(&out2);
    EXPECT_EQ(Read(QStringLiteral("data/mine.js")), QByteArray("evil()"));
    EXPECT_EQ(GetI32(out2.GetBuffer() + 16), 1);
}

TEST_F(ScriptBlock, ScrambledScriptFileMarksTheScript)
{
    ASSERT_NE(ZuScript::SaveFile(dir.filePath(QStringLiteral("data/hidden.js")), QStringLiteral("secret()"),
                                 ZuScript::kSaveScrambled),
              0);
    ZuMemFile f;
    FileBlock(f, QStringLiteral("hidden.js"), 0);
    QemBase o;
    const QString base = dir.filePath(QStringLiteral("data"));
    EXPECT_EQ(o.ReadScriptBlock(&f, &base, nullptr), 1);
    EXPECT_EQ(o.GetScript(), QStringLiteral("secret()"));
    EXPECT_EQ(o.GetScriptScrambled(), 1);
}

TEST_F(ScriptBlock, OlderHeadAndShortBlocks)
{
    ZuMemFile f;
    uint8_t head[128] = {};
    PutI32(head, 128);
    PutI32(head + 12, 1);
    f.Write(head, 128);
    WriteStringData(&f, QStringLiteral("x=1"), 0);
    const uint8_t pair[8] = {4, 0, 0, 0, 8, 0, 0, 0};
    f.Write(pair, 8);
    f.SeekToBegin();
    QemBase o;
    EXPECT_EQ(o.ReadScriptBlock(&f, nullptr, nullptr), 1);
    EXPECT_EQ(o.GetScript(), QStringLiteral("x=1"));
    EXPECT_EQ(o.GetScriptValue(4), 8);

    ZuMemFile bad;
    bad.Write(head, 40);
    bad.SeekToBegin();
    EXPECT_EQ(o.ReadScriptBlock(&bad, nullptr, nullptr), 0);

    // A value count the file cannot hold leaves the values as they were.
    ZuMemFile lying;
    uint8_t h[160] = {};
    PutI32(h, 160);
    PutI32(h + 12, 0x10000000);
    lying.Write(h, 160);
    WriteStringData(&lying, QStringLiteral("y"), 0);
    lying.SeekToBegin();
    EXPECT_EQ(o.ReadScriptBlock(&lying, nullptr, nullptr), 1);
    EXPECT_EQ(o.GetScriptValue(4), 8);
}

}  // namespace
