/*
 * Writes a metafile object in its stored forms, reads it back and compares bytes, titles and
 * pictures, with outside tools as second judges. The helpers build an EMF in memory, move the
 * binary record through a memory file at a chosen position, and have a script generate WMF input.
 * Each test makes its own objects and, where it needs files, its own temporary directory, so the
 * tests share no state. Several of them need python3, xmllint, emf2svg-conv, wmf2gd or compare to
 * be installed.
 */
#include "engine/project/qem_metafile.h"

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/testing/run_tool.h"
#include "engine/project/wmf_to_emf.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/testing/emf_writer.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_writer.h"
#include "platform/core/testing/judges.h"

using QemTesting::RunTool;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// A small picture of libuemf's: a red square on a 40 x 30 mm frame.
QByteArray RedSquareEmf()
{
    // EMF frames are measured in hundredths of a millimetre, so 4000 by 3000 gives the 40 x 30 mm.
    EmfTestWriter e(4000, 3000, U_SIZEL{1024, 768}, U_SIZEL{320, 240});
    e.Add(U_EMRCREATEBRUSHINDIRECT_set(1, U_LOGBRUSH{U_BS_SOLID, U_RGB(255, 0, 0), 0}));
    // Object index 0 belongs to the metafile itself, so the brush is number 1. It must be selected
    // before the rectangle, which is filled with the current brush.
    e.Add(U_EMRSELECTOBJECT_set(1));
    e.Add(U_EMRRECTANGLE_set(U_RECTL{10, 10, 100, 80}));
    EXPECT_FALSE(e.Failed());
    return e.Bytes();
}

// Puts the record behind a number of filler bytes, so that offsets counted from the record can be
// told from those counted from the file. The filler stays in the result: with 100 bytes of it,
// field 704 is found at 804.
QByteArray Written(QemMetafile& m, int at)
{
    ZuMemFile file(nullptr, 0, 1024, true);
    const QByteArray pad(at, 'x');
    if (at) file.Write(pad.constData(), unsigned(at));
    EXPECT_EQ(m.WriteBinary(&file, nullptr, nullptr), 1);
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

// Takes the bytes by value because the memory file wants a writable pointer; the caller's array
// stays as it was.
int ReadAt(QemMetafile& m, QByteArray bytes, int at, bool old = false)
{
    ZuMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), uint64_t(bytes.size()), 0, false);
    file.Seek(at, CFile::begin);
    return old ? m.ReadBinaryOld(&file) : m.ReadBinary(&file, nullptr, nullptr);
}

// There is no range check: the whole number must lie within the array.
int32_t I32(const QByteArray& b, qsizetype at)
{
    return QemBytes::GetI32(reinterpret_cast<const uint8_t*>(b.data() + at));
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray MakeWmf(const QString& path, const QStringList& options = {})
{
    // Starts at -1 so that a run which stores no exit status fails the check for 0.
    int exit = -1;
    RunTool(S("python3"), QStringList{S(KIV_TESTDATA "/make_wmf.py"), path} + options, &exit);
    EXPECT_EQ(exit, 0);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Pins the byte layout: a 956-byte head, then the EMF, then the title. The head starts with its
// own size and the EMF's size, and ends with 32 pairs of length and offset from byte 700, since
// 700 + 32 * 8 = 956. The title uses the first pair.
TEST(QemMetafile, BinaryFormAtTheStartAndInsideAFile)
{
    QemMetafile m;
    const QString title = S("abc");
    m.SetTitle(&title);
    m.SetHandle(SetEnhMetaFileBits(RedSquareEmf()));
    CoordInfoRecord frame = m.Rec();
    frame.Type = 3;
    frame.PaperScaleDenomi = 5000;
    m.SetRecord(frame);
    const int n = int(RedSquareEmf().size());

    const QByteArray first = Written(m, 0);
    EXPECT_EQ(I32(first, 0), 956);
    EXPECT_EQ(I32(first, 4), n);
    EXPECT_EQ(I32(first, 700), 8);
    EXPECT_EQ(I32(first, 704), 956 + n);
    EXPECT_EQ(first.mid(956, n), RedSquareEmf());
    // Three letters and a terminator in UTF-16 make 4 * 2 = 8 bytes, the length stored at 700. The
    // explicit 8 is needed because the text holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(first.mid(956 + n), QByteArray("a\0b\0c\0\0\0", 8));
    EXPECT_EQ(first.size(), 956 + n + 8);

    const QByteArray inside = Written(m, 100);
    // Still 956 + n, although the title now lies 100 bytes further into the file: stored offsets
    // count from the record's start.
    EXPECT_EQ(I32(inside, 100 + 704), 956 + n);
    // The other 31 pairs have length 0 and offset -100, which is file position 0 counted from a
    // record that starts at 100. For i = 1 the pair lies at 708 and 712 of the record.
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(I32(inside, 100 + 700 + 8 * i), 0) << i;
        EXPECT_EQ(I32(inside, 100 + 704 + 8 * i), -100) << i;
    }

    QemMetafile back;
    ASSERT_EQ(ReadAt(back, inside, 100), 1);
    EXPECT_EQ(back.GetTitle(), S("abc"));
    EXPECT_EQ(back.GetEnhMetafileBytes(), RedSquareEmf());
    EXPECT_EQ(back.Rec().Type, 3);
    EXPECT_DOUBLE_EQ(back.Rec().PaperScaleDenomi, 5000);
    EXPECT_FALSE(back.IsModified());
}

// A refused read must leave the picture the object already holds, shown by the same handle coming
// back, and, except in the last case, the title too.
TEST(QemMetafile, ReadersRefuseWhatHoldsNoPicture)
{
    QemMetafile empty;
    const QString none = S("none");
    empty.SetTitle(&none);
    const QByteArray bare = Written(empty, 0);
    // An object without a picture still writes a full record: data size 0, then a title of (4 + 1)
    // * 2 = 10 bytes.
    EXPECT_EQ(I32(bare, 4), 0);
    EXPECT_EQ(bare.size(), 956 + 10);

    QemMetafile reader;
    const QString kept = S("kept");
    reader.SetTitle(&kept);
    reader.SetHandle(SetEnhMetaFileBits(RedSquareEmf()));
    HENHMETAFILE handle = reader.GetHandle();
    QemMetafile full;
    full.SetHandle(SetEnhMetaFileBits(RedSquareEmf()));
    const QByteArray good = Written(full, 0);
    QByteArray foreign = good;
    // 956 is 0x03BC, stored low byte first, so 0xBB here makes the head claim 955 bytes.
    foreign[0] = char(0xBB);
    QByteArray rejected = good;
    // The sizes stay right, so the reader gets as far as the title before the data is turned down.
    rejected[956 + 40] = 'X';  // the header's signature
    struct Case {
        const char* what;
        QByteArray bytes;
        bool titleTaken;
    } cases[] = {
        {"no data", bare, false},
        {"short header", good.left(955), false},
        {"foreign header", foreign, false},
        {"short data", good.left(956 + 20), false},
        {"data that is no metafile", rejected, true},
    };
    // One reader goes through the cases in turn, so the case that replaces the title has to stay
    // last; after it, comparisons with the kept title would fail.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAt(reader, c.bytes, 0), 0) << c.what;
        EXPECT_EQ(reader.GetHandle(), handle) << c.what;
        if (!c.titleTaken) {
            EXPECT_EQ(reader.GetTitle(), S("kept")) << c.what;
        }
    }
    EXPECT_NE(reader.GetTitle(), S("kept"));  // the rejected data's title was read
}

// The older record is built by hand, because the writer used above makes the present form. Its
// head is 684 bytes, with the data size at 4 and the title's length and offset at 428 and 432.
TEST(QemMetafile, OlderFormWithAnEightBitTitle)
{
    const QByteArray emf = RedSquareEmf();
    QByteArray old(684, '\0');
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(old.data()), 684);
    QemBytes::PutU32(reinterpret_cast<uint8_t*>(old.data() + 4), uint32_t(emf.size()));
    old[8] = 3;                                                  // the older frame's type: paper
    const QByteArray title = QByteArray("\x92\x6e\x90\x7d", 4);  // 地図 in code page 932
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(old.data() + 428), int32_t(title.size() + 1));
    QemBytes::PutI32(reinterpret_cast<uint8_t*>(old.data() + 432), int32_t(684 + emf.size()));
    // The order has to match the offset stored above: the EMF from 684, the title right behind it,
    // then its zero byte, which the length of 4 + 1 = 5 counts.
    old += emf + title + '\0';
    QemMetafile m;
    ASSERT_EQ(ReadAt(m, old, 0, true), 1);
    EXPECT_EQ(m.GetTitle(), S("地図"));
    EXPECT_EQ(m.GetEnhMetafileBytes(), emf);
    // The head is whole here, but 10 bytes of EMF follow, fewer than the size stored at 4.
    EXPECT_EQ(ReadAt(m, old.left(684 + 10), 0, true), 0);
}

TEST(QemMetafile, EmfFilesInAndOutCheckedByEmf2svg)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(S("in.emf"));
    ASSERT_TRUE(WriteFile(in, RedSquareEmf()));
    QemMetafile m;
    // Nothing is loaded yet, so there is no picture to save.
    EXPECT_EQ(m.SaveEmfFile(dir.filePath(S("none.emf"))), 0);
    ASSERT_EQ(m.Load(in, nullptr, nullptr), 1);
    EXPECT_EQ(m.GetPathName(), in);
    const QString out = dir.filePath(S("out.emf"));
    ASSERT_EQ(m.SaveEmfFile(out), 1);
    int exit = -1;
    const QString svg = dir.filePath(S("out.svg"));
    RunTool(S("emf2svg-conv"), {S("-i"), out, S("-o"), svg}, &exit);
    EXPECT_EQ(exit, 0);
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.constData();
    EXPECT_TRUE(text.contains("#FF0000") || text.contains("#ff0000")) << text.constData();
    // Checks the saved header without the engine's own reader: record type 1, the signature at
    // byte 40, and the total size at 48, which must equal the file's length. The expected text has
    // two spaces because print adds one and the signature starts with one.
    EXPECT_EQ(RunTool(S("python3"), {S("-c"),
                                     S("import sys,struct;d=open(sys.argv[1],'rb').read();"
                                       "print(struct.unpack_from('<I',d,0)[0],d[40:44].decode(),"
                                       "struct.unpack_from('<I',d,48)[0]==len(d))"),
                                     out}),
              S("1  EMF True\n"));

    // The binary form saved as a file of its own reads back through Load.
    const QString own = dir.filePath(S("own.qmf"));
    ASSERT_EQ(m.SaveAs(own, nullptr, nullptr), 1);
    QemMetafile again;
    ASSERT_EQ(again.Load(own, nullptr, nullptr), 1);
    EXPECT_EQ(again.GetEnhMetafileBytes(), RedSquareEmf());
}

// Opening a pipe that has no writer blocks, and /dev/zero never ends, so a loader that read from
// either would hang the test instead of failing it.
TEST(QemMetafile, FilesThatAreNoRegularFilesAreNotOpened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(S("pipe.emf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QemMetafile m;
    int code = 0;
    EXPECT_EQ(m.Load(fifo, &code, nullptr), 0);
    EXPECT_EQ(m.LoadMetafileFile(fifo), 0);
    EXPECT_EQ(m.LoadMetafileFile(S("/dev/zero")), 0);
    EXPECT_EQ(m.LoadMetafileFile(dir.path()), 0);
    EXPECT_EQ(QemMetafile::LoadWmfFile(fifo), nullptr);
    EXPECT_EQ(m.GetHandle(), nullptr);
}

TEST(QemMetafile, XmlElementWithItsSideFiles)
{
    QTemporaryDir dir;
    const QString doc = dir.filePath(S("proj.xml"));
    ZuFile file;
    ASSERT_TRUE(file.Open(doc, CFile::modeCreate | CFile::modeWrite));
    ZuXmlWriter writer;
    writer.SetFile(&file);
    writer.SetFileName(doc);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    QemMetafile a, b, plan, empty;
    const QString path = dir.filePath(S("a/map.emf"));
    // Both objects get the same path and so ask for the side file map.emf; the second becomes
    // map-2.emf. The plan has no path and is named by its title, with the colon and the full stop
    // turned into underscores.
    for (QemMetafile* m : {&a, &b}) {
        m->SetPathName(&path);
        m->SetHandle(SetEnhMetaFileBits(RedSquareEmf()));
    }
    const QString planTitle = S("Plan: v1.2");
    plan.SetTitle(&planTitle);
    plan.SetHandle(SetEnhMetaFileBits(RedSquareEmf()));
    writer.WriteDeclaration();
    writer.Printf(0, u"<Doc>");
    // The empty object also answers 1 but adds no MetafilePath, so the count further down is 3 for
    // four objects.
    for (QemMetafile* m : {&a, &b, &plan, &empty}) EXPECT_EQ(m->WriteXml(&writer, 1, nullptr), 1);
    writer.Printf(0, u"</Doc>");
    // The buffered text has to reach the file, and the file be closed, before the tools and reads
    // below open it.
    writer.Flush();
    file.Close();

    const QString images = dir.filePath(S("proj.Images/"));
    for (const char* name : {"map.emf", "map-2.emf", "Plan_ v1_2.emf"}) {
        QFile side(images + S(name));
        ASSERT_TRUE(side.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(side.readAll(), RedSquareEmf()) << name;
    }
    int exit = -1;
    RunTool(S("xmllint"), {S("--noout"), doc}, &exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(RunTool(S("xmllint"), {S("--xpath"), S("count(//MetafilePath)"), doc}).trimmed(), S("3"));
    EXPECT_EQ(RunTool(S("xmllint"), {S("--xpath"), S("string(//QemMetafile[3]/Title)"), doc}).trimmed(),
              S("Plan: v1.2"));

    // Each element reads back with its picture; the frame is not read.
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype from = text.indexOf(S("<QemMetafile>"));
    // The closing tag is 14 characters long, so the cut takes in the whole first element.
    const qsizetype to = text.indexOf(S("</QemMetafile>")) + 14;
    const QString element = text.mid(from, to - from);
    // Element names are matched with regard to case: the lower-case copy gives no picture and
    // leaves the default title.
    for (const QString& form : {element, QString(element).replace(S("QemMetafile>"), S("qemmetafile>"))}) {
        const QString one = dir.filePath(S("one.xml"));
        ASSERT_TRUE(WriteFile(one, form.toUtf8()));
        QemMetafile back;
        const QString before = back.GetTitle();
        back.LoadXmlFile(one, 0, nullptr, nullptr);
        const bool lower = form.contains(S("qemmetafile"));
        EXPECT_EQ(back.GetHandle() != nullptr, !lower);
        EXPECT_EQ(back.GetTitle(), lower ? before : a.GetTitle());
        EXPECT_FALSE(back.IsModified());
    }
}

TEST(QemMetafile, WindowsMetafilesDrawLikeLibwmfDrawsThem)
{
    QTemporaryDir dir;
    const QString placeable = dir.filePath(S("t.wmf"));
    const QByteArray withHead = MakeWmf(placeable);
    // A placeable WMF starts with a 22-byte head whose key has 0xD7 as its first byte; the plain
    // file is the same without those 22 bytes.
    ASSERT_EQ(uint8_t(withHead[0]), 0xD7);
    const QByteArray plain = MakeWmf(dir.filePath(S("plain.wmf")), {S("--plain")});
    ASSERT_EQ(plain, withHead.mid(22));

    int code = -1;
    HENHMETAFILE fromHead = QemMetafile::LoadWmfFile(placeable, &code);
    ASSERT_NE(fromHead, nullptr) << code;
    HENHMETAFILE fromPlain = QemMetafile::LoadWmfFile(dir.filePath(S("plain.wmf")), &code);
    ASSERT_NE(fromPlain, nullptr) << code;
    // The same records either way: the head is skipped.
    EXPECT_EQ(fromHead->bytes, fromPlain->bytes);
    DeleteEnhMetaFile(fromPlain);

    QImage ours(200, 100, QImage::Format_RGB32);
    ours.fill(Qt::white);
    {
        // The inner block ends the device context before the image is saved and its pixels are
        // read.
        std::unique_ptr<CDC> dc = CDC::FromImage(&ours);
        const RECT dest{0, 0, 200, 100};
        ASSERT_TRUE(PlayEnhMetaFile(dc.get(), fromHead, &dest));
    }
    DeleteEnhMetaFile(fromHead);
    const QString oursPath = dir.filePath(S("ours.png"));
    ASSERT_TRUE(ours.save(oursPath));
    const QString theirs = dir.filePath(S("theirs.png"));
    int exit = -1;
    RunTool(S("wmf2gd"),
            {S("-t"), S("png"), S("--maxwidth=200"), S("--maxheight=100"), S("--maxsize"), S("-o"), theirs,
             placeable},
            &exit);
    ASSERT_EQ(exit, 0);
    QProcess compare;
    // AE counts the pixels that differ, and the 10% fuzz lets small colour differences pass. The
    // count comes on standard error, and null: discards the difference picture.
    KivTesting::StartJudge(compare, S("compare"),
                           {S("-metric"), S("AE"), S("-fuzz"), S("10%"), oursPath, theirs, S("null:")});
    ASSERT_TRUE(compare.waitForFinished(30000));
    const double differing = QString::fromUtf8(compare.readAllStandardError()).trimmed().toDouble();
    // The two renderers differ at the edges: libwmf fills rectangles one
    // pixel further right and down and ends wide lines square, where GDI
    // and our player end them round (about 750 pixels). A shape missing or
    // misplaced is a thousand pixels and more.
    EXPECT_LT(differing, 1000) << "pixels differing";
    EXPECT_EQ(ours.pixel(50, 30) & 0xFFFFFF, 0xFF0000u);  // red rectangle
    EXPECT_EQ(ours.pixel(40, 90) & 0xFFFFFF, 0x0000FFu);  // blue square: brush slot reused
}

// An empty result does not tell why a translation failed, so each case checks the code as well.
// For an unknown record the translator also hands out its function number.
TEST(QemMetafile, WindowsMetafilesTheTranslatorCannotTakeFailClearly)
{
    QTemporaryDir dir;
    const QByteArray wmf = MakeWmf(dir.filePath(S("u.wmf")), {S("--unknown")});
    int code = 0;
    uint16_t function = 0;
    EXPECT_TRUE(TranslateWmfToEmf(wmf, &code, &function).isEmpty());
    EXPECT_EQ(code, kWmfUnknownRecord);
    EXPECT_EQ(function, 0x0940);
    QemMetafile m;
    EXPECT_EQ(m.LoadMetafileFile(dir.filePath(S("u.wmf"))), 0);

    const QByteArray good = MakeWmf(dir.filePath(S("g.wmf")), {S("--plain")});
    QByteArray bigRecord = good;
    // The WMF header takes 18 bytes, and the size that follows counts 16-bit words, low byte
    // first. 0xFF here makes it at least 255 words, or 510 bytes.
    bigRecord[18] = char(0xFF);  // the first record's size
    // The end record is three words, 6 bytes, so cutting 8 removes it whole.
    QByteArray cut = good.left(good.size() - 8);
    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"record past the end", bigRecord, kWmfDamaged},
        {"no end record", cut, kWmfDamaged},
        {"no header", QByteArray("GIF89a........................"), kWmfNotWmf},
        {"header only", good.left(18) + QByteArray("\x03\0\0\0\0\0", 6), kWmfEmpty},
    };
    // The GIF text is longer than a WMF header, so it is refused for its content and not its
    // length. The last case is a good header followed at once by an end record (3 words, function
    // 0): well formed, but with nothing to draw.
    for (const Case& c : cases) {
        EXPECT_TRUE(TranslateWmfToEmf(c.bytes, &code).isEmpty()) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}
